#pragma once
// The program's version text, from the tags of the repository it runs in, and the version file that
// records it with the MD5 digests of a deployed program's files.
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "brenik_helpers/aliases.h"
#include "brenik_helpers/exceptions.h"
#include "brenik_helpers/lazy_sequence.h"
#include "tvo/values.h"

namespace brenik_helpers {

using VersionParts = std::vector<std::string>;
// Path text (or name) to its digest, 32 lower-case hexadecimal digits, in the order of first listing.
using FileHashes = tvo::OrderedMap<std::string, std::string>;

struct SavedAndActual {
  std::string saved;   // the digest in the version file
  std::string actual;  // the digest of the file now
  bool operator==(const SavedAndActual&) const = default;
};
using HashComparison = tvo::OrderedMap<std::string, SavedAndActual>;

// The trimmed standard output of "git describe --tags", run in the working directory; git's own error
// output goes to standard error. Throws VersionError when git fails, tvo::FileNotFoundError when there is
// no git to start, tvo::ValueError when its output is not UTF-8.
std::string get_version();

// The version text with every "-" made a "." and cut at every "."; empty pieces stay.
VersionParts version_parts(std::string_view version);

// Writes the version text and, for each listed file that exists, `newline_char`, its name (the last
// component with only_name), a tab and its digest; no line end after the last entry. Returns the version
// parts. The file is created (emptied) before git runs and stays empty when that fails. An entry name that is
// not UTF-8 throws tvo::EncodingError before the file is touched.
VersionParts generate_version_file(const PathLike& file_name, const std::vector<PathLike>& files = {},
                                   bool only_name = false, std::string_view newline_char = "\n");

// The version parts of the version file's first line. Throws VersionError when the file is missing.
// Every reader throws tvo::ValueError for text that is not UTF-8.
VersionParts read_version(const PathLike& file_name);

// The digests of the files that exist; each missing one is skipped with a warning on the root logger.
FileHashes calculate_file_hashes(const std::vector<PathLike>& files);

// The names and digests of the version file's entry lines. Throws VersionError when the file is missing,
// tvo::ValueError when an entry line is not a name and a digest separated by one tab.
FileHashes read_file_hashes(const PathLike& file_name);

// Saved and current digest of every listed name that has a current one; internal, open for tests.
HashComparison _get_all_hashes(const PathLike& file_name);

// Whether every listed file exists and has its saved digest.
bool check_file_hashes(const PathLike& file_name);

// The names whose current digest differs from the saved one, computed at the first request.
LazySequence<std::string> iter_incorrect_files(const PathLike& file_name);

// Old name of iter_incorrect_files: warns through the warnings channel at the call.
LazySequence<std::string> get_incorrect_files(const PathLike& file_name,
                                              std::source_location where = std::source_location::current());

// Every name of the version file's entry lines in file order, read at the first request. A missing file
// throws tvo::FileNotFoundError there, a malformed line tvo::ValueError when the sequence reaches it.
LazySequence<std::string> iter_all_files(const PathLike& file_name);

}  // namespace brenik_helpers
