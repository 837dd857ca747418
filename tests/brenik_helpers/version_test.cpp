/*
 * Runs the version functions against real files and a real git repository in a temporary folder,
 * and compares the written text, the parts and digests read back, and the type and wording of
 * errors. A version file holds the version text on its first line, then a line per file with name,
 * tab and MD5 digest. The generating tests let git supply the version, while the checking tests
 * start from a file written by hand and need no repository. The sequences of names do their work
 * at the first request, so several tests change files between the call and next(). The git command
 * and a shell must be available.
 */
#include "brenik_helpers/version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <regex>

#include "test_support.h"

namespace bh = brenik_helpers;
using test_support::read_file;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

namespace fs = std::filesystem;

// MD5 digests of small contents.
const std::string kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e";
// Digests of "a" and "abc", the contents that the fixtures below give to a.txt and c.txt.
const std::string kMd5A = "0cc175b9c0f1b6a831c399e269772661";
const std::string kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";

// Expected both without a tag and outside a repository; the two cases are not told apart.
const char* kNoTag = "This function must be called from a Git repository with at least one tag.";

// Gives the message of the expected error type or of one derived from it. An error of another type
// passes through and fails the test, and if nothing is thrown the returned text differs from the
// messages the tests expect.
template <class E, class F>
std::string error_text(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// Runs a git command in the working directory, quietly.
void git(const std::string& args) {
  // Identity, signing and branch name are set on the command line, so the user's git configuration
  // does not decide whether a commit or tag works. The arguments pass through a shell, which lets
  // a caller use quotes and command substitution.
  const std::string cmd =
      "git -c init.defaultBranch=main -c user.name=t -c user.email=t@example.com "
      "-c commit.gpgSign=false -c tag.gpgSign=false " +
      args + " >/dev/null 2>&1";
  // As the output is discarded, the command itself is the message. The assertion ends only this
  // helper; the calling test runs on, marked as failed.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class VersionTest : public test_support::FolderTest {
 protected:
  // The commit is needed because a tag has to point at something; it may be empty, so no file is
  // required. An empty tag text leaves the repository untagged.
  void make_repository(const std::string& tag) {
    git("init -q");
    git("commit -q --allow-empty -m one");
    if (!tag.empty()) git("tag '" + tag + "'");
  }
};

// ---- get_version ----

TEST_F(VersionTest, VersionTextIsWhatGitDescribeSays) {
  make_repository("1.4.2");
  EXPECT_EQ(bh::get_version(), "1.4.2");
  // One commit after the tag makes git append the distance and the abbreviated commit: 1.4.2-1-g
  // and hexadecimal digits. The cut at points and hyphens then gives five parts.
  git("commit -q --allow-empty -m two");
  const std::string version = bh::get_version();
  EXPECT_TRUE(std::regex_match(version, std::regex("1\\.4\\.2-1-g[0-9a-f]+"))) << version;
  const auto parts = bh::version_parts(version);
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[3], "1");
  EXPECT_EQ(parts[4], version.substr(version.rfind('-') + 1));
}

TEST_F(VersionTest, RepositoryWithoutATagGivesVersionError) {
  make_repository("");
  // The capture redirects the file descriptor, which the git process inherits, so its own message
  // ends up here too.
  CaptureStderr();
  EXPECT_EQ(error_text<bh::VersionError>([] { bh::get_version(); }), kNoTag);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("fatal:"));  // git's own message
}

TEST_F(VersionTest, FolderOutsideARepositoryGivesVersionError) {
  CaptureStderr();
  EXPECT_EQ(error_text<bh::VersionError>([] { bh::get_version(); }), kNoTag);
  GetCapturedStderr();
}

TEST_F(VersionTest, NoGitOnTheSearchPathGivesTheStartError) {
  // The tagged repository leaves the missing program as the only reason to fail. It has to be made
  // first, since the helper itself needs git on the search path.
  make_repository("1.0");
  fs::create_directory("empty-bin");
  // Copied, because the pointer from getenv may no longer be valid once setenv has replaced the
  // value.
  const std::string old_path = std::getenv("PATH");
  setenv("PATH", (dir_.path() / "empty-bin").c_str(), 1);
  const std::string what = error_text<tvo::FileNotFoundError>([] { bh::get_version(); });
  // Put back before the comparison, so the later tests find git again.
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(what, "[Errno 2] No such file or directory: 'git'");
}

TEST_F(VersionTest, VersionTextThatIsNotUtf8GivesTheDecoderError) {
  make_repository("");
  // The shell's printf turns octal 351 into the single byte 0xE9, which is not valid UTF-8 on its
  // own. It follows the "v", hence position 1 in the message.
  git("tag \"$(printf 'v\\351')\"");
  EXPECT_EQ(error_text<tvo::ValueError>([] { bh::get_version(); }),
            "'utf-8' codec can't decode byte 0xe9 in position 1");
}

TEST(VersionParts, HyphensAndPointsCut) {
  struct Case {
    std::string text;
    std::vector<std::string> parts;
  };
  // Each separator cuts, so n separators give n + 1 parts, empty ones included: "1..2" has two and
  // gives three. The empty text has none and gives one empty part, not an empty list.
  const Case cases[] = {
      {"1.4.2-3-gabc123", {"1", "4", "2", "3", "gabc123"}},
      {"v2", {"v2"}},
      {"", {""}},
      {"1..2", {"1", "", "2"}},
      {"-", {"", ""}},
      {"1.0-rc1.", {"1", "0", "rc1", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(bh::version_parts(c.text), c.parts) << c.text;
}

// ---- generate_version_file ----

class GenerateTest : public VersionTest {
 protected:
  void SetUp() override {
    make_repository("1.4.2");
    write_file("a.txt", "a");
    write_file("c.txt", "abc");
  }
};

TEST_F(GenerateTest, WithoutFilesOnlyTheVersionTextIsWritten) {
  // The result is the version cut into parts, while the file gets the text uncut and without a
  // line end.
  EXPECT_THAT(bh::generate_version_file("version.txt"), ElementsAre("1", "4", "2"));
  EXPECT_EQ(read_file("version.txt"), "1.4.2");
  // Longer than the new text, so a file that was not emptied first would show a remainder.
  write_file("version.txt", "older and longer content");
  bh::generate_version_file("version.txt", {});
  EXPECT_EQ(read_file("version.txt"), "1.4.2");
}

TEST_F(GenerateTest, MissingFileIsSkippedWithAWarning) {
  // A path below a regular file cannot exist either.
  for (const std::string missing : {"b.txt", "no/b.txt", "a.txt/b.txt"}) {
    SCOPED_TRACE(missing);
    // A new capture per round, so the expected list holds the warning of this round alone.
    test_support::RootLogCapture log;
    bh::generate_version_file("version.txt", {"a.txt", missing, "c.txt"});
    // The skipped file leaves no blank line behind; the entries around it follow each other
    // directly.
    EXPECT_EQ(read_file("version.txt"), "1.4.2\na.txt\t" + kMd5A + "\nc.txt\t" + kMd5Abc);
    EXPECT_THAT(log.lines(), ElementsAre("WARNING|Could not calculate hash for " + missing +
                                         " because it does not exist. Skipping."));
  }
}

TEST_F(GenerateTest, EntriesFollowTheListAndAFileListedTwiceComesOnce) {
  // The repeated c.txt keeps the place of its first mention.
  bh::generate_version_file("version.txt", {"c.txt", "a.txt", "c.txt"});
  EXPECT_EQ(read_file("version.txt"), "1.4.2\nc.txt\t" + kMd5Abc + "\na.txt\t" + kMd5A);
}

TEST_F(GenerateTest, OnlyNameEntersTheLastComponent) {
  fs::create_directories("dist/bin");
  write_file("dist/bin/prog.exe", "");
  // With the flag set, folders are dropped, and "./a.txt" is entered as "a.txt". Without it, the
  // path is entered exactly as given, including the leading "./".
  bh::generate_version_file("v1.txt", {"dist/bin/prog.exe", "./a.txt"}, true);
  EXPECT_EQ(read_file("v1.txt"), "1.4.2\nprog.exe\t" + kMd5Empty + "\na.txt\t" + kMd5A);
  bh::generate_version_file("v2.txt", {"dist/bin/prog.exe", "./a.txt"}, false);
  EXPECT_EQ(read_file("v2.txt"), "1.4.2\ndist/bin/prog.exe\t" + kMd5Empty + "\n./a.txt\t" + kMd5A);
}

// Without a line break the reader sees one long first line: there are no entries to find, and the
// whole text with its tabs and digests is taken for the version.
TEST_F(GenerateTest, EmptyLineBreakMakesOneLine) {
  bh::generate_version_file("version.txt", {"a.txt", "c.txt"}, false, "");
  const std::string line = "1.4.2a.txt\t" + kMd5A + "c.txt\t" + kMd5Abc;
  EXPECT_EQ(read_file("version.txt"), line);
  EXPECT_TRUE(bh::read_file_hashes("version.txt").empty());
  EXPECT_EQ(bh::read_version("version.txt"), bh::version_parts(line));
}

TEST_F(GenerateTest, NameTheVersionFileCannotHoldFailsAndChangesNothing) {
  // The position in the message counts from the start of the entry, its line break included: a
  // line feed and "caf" put the bad byte at 4, an empty break at 3. With two break characters and
  // "x", the two bytes of the cut-off sequence stand at 3-4. The entry of c.txt before it is not
  // counted.
  struct Case {
    std::string path;
    bool only_name;
    std::string newline_char;
    std::string error;  // empty: the file is written with `entry` for the path
    std::string entry;
  };
  // Bytes that are not UTF-8 count one character each, as the platform decodes such a file name.
  const Case cases[] = {
      {"caf\xE9.txt", false, "\n",
       "'utf-8' codec can't encode character '\\udce9' in position 4: surrogates not allowed", ""},
      {"caf\xE9.txt", false, "",
       "'utf-8' codec can't encode character '\\udce9' in position 3: surrogates not allowed", ""},
      {"\xC3\xA9\xC3(.txt", false, "\n",
       "'utf-8' codec can't encode character '\\udcc3' in position 2: surrogates not allowed", ""},
      {"x\xE2\x82.txt", false, "\r\n",
       "'utf-8' codec can't encode characters in position 3-4: surrogates not allowed", ""},
      {"d\xFF/a.txt", false, "\n",
       "'utf-8' codec can't encode character '\\udcff' in position 2: surrogates not allowed", ""},
      {"d\xFF/a.txt", true, "\n", "", "\na.txt\t" + kMd5A},  // only the last component is written
      {"caf\xC3\xA9.txt", false, "\n", "", "\ncaf\xC3\xA9.txt\t" + kMd5A},
  };
  fs::create_directory("d\xFF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    write_file(c.path, "a");
    // Marks the file, so a failure that had already emptied or rewritten it would show.
    write_file("version.txt", "old");
    // Shared by both branches: called directly where it must succeed, handed to error_text where
    // it must fail.
    const auto generate = [&] {
      bh::generate_version_file("version.txt", {"c.txt", c.path}, c.only_name, c.newline_char);
    };
    if (c.error.empty()) {
      generate();
      EXPECT_EQ(read_file("version.txt"), "1.4.2\nc.txt\t" + kMd5Abc + c.entry);
    } else {
      EXPECT_EQ(error_text<tvo::EncodingError>(generate), c.error);
      EXPECT_EQ(read_file("version.txt"), "old");
    }
    fs::remove(c.path);
  }
  // A file that does not exist gets no entry, so its name does not matter.
  bh::generate_version_file("version.txt", {"caf\xE9.txt", "c.txt"});
  // The existing c.txt after it is still entered, so the skipped name stops nothing.
  EXPECT_EQ(read_file("version.txt"), "1.4.2\nc.txt\t" + kMd5Abc);
}

TEST_F(GenerateTest, FileThatCannotBeReadLeavesTheVersionTextAlone) {
  // A folder exists, so it is not skipped like a missing file; reading it is an error.
  fs::create_directory("folder");
  EXPECT_THROW(bh::generate_version_file("version.txt", {"a.txt", "folder"}), tvo::OSError);
  // The version text was already written when the error came, but a.txt has no entry although it
  // was read first: entries are not written one by one as digests are made.
  EXPECT_EQ(read_file("version.txt"), "1.4.2");
}

TEST_F(VersionTest, FailingGitLeavesAnEmptyVersionFile) {
  // No repository is made here, so git fails. The old content is gone by then, because the version
  // file is opened and emptied before git is asked.
  write_file("version.txt", "old");
  CaptureStderr();
  EXPECT_EQ(error_text<bh::VersionError>([] { bh::generate_version_file("version.txt"); }), kNoTag);
  GetCapturedStderr();
  EXPECT_TRUE(fs::exists("version.txt"));
  EXPECT_EQ(read_file("version.txt"), "");
}

TEST_F(VersionTest, VersionFileThatCannotBeCreatedFailsBeforeGitRuns) {
  // Outside a repository: had git run, this would be a VersionError.
  EXPECT_EQ(error_text<tvo::FileNotFoundError>([] { bh::generate_version_file("no/such/folder/v.txt"); }),
            "[Errno 2] No such file or directory: 'no/such/folder/v.txt'");
}

TEST_F(VersionTest, DigestsAreMd5OfAllBytes) {
  write_file("empty", "");
  write_file("fox", "The quick brown fox jumps over the lazy dog");
  write_file("big", std::string(200'000, 'a'));  // more than one read block
  // The pairs come back in the order of the list, and an empty file has a digest like any other.
  EXPECT_THAT(bh::calculate_file_hashes({"empty", "fox", "big"}),
              ElementsAre(Pair("empty", kMd5Empty), Pair("fox", "9e107d9d372bb6826bd81d3542a419d6"),
                          Pair("big", "561b1994f6baacd6e5eaf4baaa12849f")));
}

// ---- Reading version files ----

TEST_F(VersionTest, ReadVersionTakesTheFirstLineOnly) {
  struct Case {
    std::string content;
    std::vector<std::string> parts;
  };
  // Line feed, carriage return and the pair of both end the first line, and blanks around the
  // version are dropped. Malformed later lines do not matter. An empty file or first line gives
  // one empty part.
  const Case cases[] = {
      {"", {""}},
      {"1.2-3", {"1", "2", "3"}},
      {"1.2-3\na\tb\nmalformed", {"1", "2", "3"}},
      {"  1.2 \r\nx", {"1", "2"}},
      {"1.2\rx", {"1", "2"}},
      {"\n1.2", {""}},
  };
  for (const Case& c : cases) {
    write_file("version.txt", c.content);
    EXPECT_EQ(bh::read_version("version.txt"), c.parts) << c.content;
  }
}

TEST_F(VersionTest, MissingVersionFileGivesVersionError) {
  write_file("file", "");
  // A path below a regular file cannot exist either.
  for (const std::string name : {"gone/version.txt", "file/version.txt"}) {
    SCOPED_TRACE(name);
    const std::string expected = "Version file " + name + " is missing!";
    EXPECT_EQ(error_text<bh::VersionError>([&] { bh::read_version(name); }), expected);
    EXPECT_EQ(error_text<bh::VersionError>([&] { bh::read_file_hashes(fs::path(name)); }), expected);
    EXPECT_EQ(error_text<bh::VersionError>([&] { bh::check_file_hashes(name); }), expected);
    EXPECT_EQ(error_text<bh::VersionError>([&] { bh::_get_all_hashes(name); }), expected);
    // The name sequence differs from the readers above: a missing file is reported by the system
    // error, and only once a name is requested.
    EXPECT_EQ(error_text<tvo::FileNotFoundError>([&] { bh::iter_all_files(name).next(); }),
              "[Errno 2] No such file or directory: '" + name + "'");
  }
}

TEST_F(VersionTest, ReadFileHashesKeepsLineOrder) {
  struct Case {
    std::string content;
    std::vector<std::pair<std::string, std::string>> hashes;
  };
  // Blanks and tabs around a line are removed before it is cut, so the tab at the end of "  a\t1
  // \t" does not count as a second separator. A version without entries gives an empty result, not
  // an error.
  const Case cases[] = {
      {"1.0", {}},
      {"1.0\n", {}},
      {"1.0\na\t1\nb\t2", {{"a", "1"}, {"b", "2"}}},
      {"1.0\r\na\t1\r\nb\t2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"1.0\ra\t1\rb\t2", {{"a", "1"}, {"b", "2"}}},
      {"1.0\n  a\t1 \t\n", {{"a", "1"}}},
      {"1.0\na\t1\nb\t2\na\t3", {{"a", "3"}, {"b", "2"}}},  // a name twice: first place, later digest
  };
  for (const Case& c : cases) {
    write_file("version.txt", c.content);
    const bh::FileHashes hashes = bh::read_file_hashes("version.txt");
    EXPECT_EQ(std::vector(hashes.begin(), hashes.end()), c.hashes) << c.content;
  }
}

TEST_F(VersionTest, MalformedEntryLineFailsTheReaders) {
  struct Case {
    std::string content;
    std::vector<std::string> names_before;  // what iter_all_files delivers before it fails
  };
  // An entry needs exactly one tab. In the last row the lone carriage return ends the version line
  // and the pair after it ends an empty one, so the first entry is already malformed.
  const Case cases[] = {
      {"1.0\na\t1\n\nb\t2", {"a"}},   // a blank line among the entries
      {"1.0\na\t1\nb", {"a"}},        // no tab
      {"1.0\na\t1\nb\t2\t3", {"a"}},  // two tabs
      {"1.0\r\r\na\t1", {}},          // a doubled line end makes a blank line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    write_file("version.txt", c.content);
    // The reader that collects the hashes gives nothing at all, while the sequence below first
    // delivers the names in front of the bad line.
    EXPECT_THROW(bh::read_file_hashes("version.txt"), tvo::ValueError);
    auto names = bh::iter_all_files("version.txt");
    for (const std::string& name : c.names_before) EXPECT_EQ(names.next(), name);
    EXPECT_THROW(names.next(), tvo::ValueError);
    EXPECT_EQ(names.next(), std::nullopt);  // an error ends the sequence
  }
}

TEST_F(VersionTest, VersionFileThatIsNotUtf8FailsTheReaders) {
  write_file("version.txt", "1.0\ncaf\xE9.txt\t1");
  // The bad byte is on the second line, which does not disturb reading the version.
  EXPECT_THAT(bh::read_version("version.txt"), ElementsAre("1", "0"));
  // "1.0" and its line end take positions 0 to 3, "caf" 4 to 6, so the bad byte is at 7, counted
  // from the start of the file.
  EXPECT_EQ(error_text<tvo::ValueError>([] { bh::read_file_hashes("version.txt"); }),
            "'utf-8' codec can't decode byte 0xe9 in position 7");
  EXPECT_THROW(bh::iter_all_files("version.txt").next(), tvo::ValueError);
  // Now the bad byte is in the version itself, and this reader fails too.
  write_file("version.txt", "1.\xFF");
  EXPECT_THROW(bh::read_version("version.txt"), tvo::ValueError);
}

TEST_F(VersionTest, IterAllFilesDeliversEveryNameInFileOrder) {
  write_file("version.txt", "1.0\nb\t1\na\t2\nb\t3");
  std::vector<std::string> names;
  for (const std::string& name : bh::iter_all_files("version.txt")) names.push_back(name);
  // A name listed twice is delivered twice, unlike in the hashes, where it has one place.
  EXPECT_THAT(names, ElementsAre("b", "a", "b"));
  write_file("version.txt", "1.0");
  EXPECT_THAT(bh::iter_all_files("version.txt").to_vector(), IsEmpty());
}

TEST_F(VersionTest, IterAllFilesFailsOnlyAtTheFirstRequest) {
  auto names = bh::iter_all_files("missing.txt");
  write_file("missing.txt", "1.0\nx\t1");  // made after the call, before the first request
  EXPECT_EQ(names.to_vector(), std::vector<std::string>{"x"});
  auto gone = bh::iter_all_files("gone.txt");
  // The call for the missing file went through; the error belongs to the first request.
  EXPECT_EQ(error_text<tvo::FileNotFoundError>([&] { gone.next(); }),
            "[Errno 2] No such file or directory: 'gone.txt'");
}

// ---- Checking file hashes ----

class CheckTest : public VersionTest {
 protected:
  // Written by hand with correct digests and without a repository, so a test changes one thing and
  // knows what must differ.
  void SetUp() override {
    write_file("a.txt", "a");
    write_file("c.txt", "abc");
    write_file("version.txt", "1.0\na.txt\t" + kMd5A + "\nc.txt\t" + kMd5Abc);
  }
};

TEST_F(CheckTest, UnchangedFilesPass) {
  EXPECT_TRUE(bh::check_file_hashes("version.txt"));
  EXPECT_THAT(bh::iter_incorrect_files("version.txt").to_vector(), IsEmpty());
  // Saved digest first, then the one computed from the file now.
  EXPECT_THAT(bh::_get_all_hashes("version.txt"),
              ElementsAre(Pair("a.txt", bh::SavedAndActual{kMd5A, kMd5A}),
                          Pair("c.txt", bh::SavedAndActual{kMd5Abc, kMd5Abc})));
  // With no entries there is nothing to contradict, so the check passes.
  write_file("only.txt", "1.0");
  EXPECT_TRUE(bh::check_file_hashes("only.txt"));
  EXPECT_THAT(bh::iter_incorrect_files("only.txt").to_vector(), IsEmpty());
}

TEST_F(CheckTest, ChangedFileIsDelivered) {
  write_file("a.txt", "changed");
  EXPECT_FALSE(bh::check_file_hashes("version.txt"));
  EXPECT_THAT(bh::iter_incorrect_files("version.txt").to_vector(), ElementsAre("a.txt"));
}

TEST_F(CheckTest, DigestsCompareAsTexts) {
  std::string upper = kMd5A;
  // The cast is needed because toupper is undefined for negative values, which a plain char may
  // have.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  write_file("version.txt", "1.0\na.txt\t" + upper);
  // The same digest in capitals counts as a change, as upper and lower case are not treated alike.
  EXPECT_FALSE(bh::check_file_hashes("version.txt"));
  EXPECT_THAT(bh::iter_incorrect_files("version.txt").to_vector(), ElementsAre("a.txt"));
}

TEST_F(CheckTest, DeletedFileFailsTheCheckButIsNotDelivered) {
  // Deleted, or listed below what is now a regular file.
  for (const std::string missing : {"a.txt", "c.txt/a.txt"}) {
    SCOPED_TRACE(missing);
    // Only the first round deletes something. In the second, c.txt is a regular file, so nothing
    // can exist below it.
    if (missing == "a.txt") fs::remove("a.txt");
    write_file("version.txt", "1.0\n" + missing + "\t" + kMd5A + "\nc.txt\t" + kMd5Abc);
    {
      // The inner block ends this capture before the next one begins, so the two lists stay
      // separate.
      test_support::RootLogCapture log;
      EXPECT_FALSE(bh::check_file_hashes("version.txt"));
      EXPECT_THAT(log.lines(), ElementsAre("WARNING|Could not calculate hash for " + missing +
                                           " because it does not exist. Skipping."));
    }
    test_support::RootLogCapture log;
    // The missing file is not among the incorrect ones, and c.txt is unchanged, so nothing is
    // delivered. Two warnings tell of the missing file instead: one from computing the digest, one
    // from comparing it.
    EXPECT_THAT(bh::iter_incorrect_files("version.txt").to_vector(), IsEmpty());
    EXPECT_THAT(log.lines(), ElementsAre("WARNING|Could not calculate hash for " + missing +
                                             " because it does not exist. Skipping.",
                                         "WARNING|Could not validate hash for " + missing +
                                             ". Make sure the file exists."));
  }
}

TEST_F(CheckTest, IncorrectFilesAreComputedAtTheFirstRequest) {
  auto incorrect = bh::iter_incorrect_files("version.txt");
  // Changed after the call but before the first request, and still noticed: the digests are
  // computed only then.
  write_file("c.txt", "changed after the call");
  EXPECT_EQ(incorrect.next(), "c.txt");
  EXPECT_EQ(incorrect.next(), std::nullopt);

  auto missing = bh::iter_incorrect_files("missing.txt");
  // Here a missing version file is a VersionError, unlike in the plain name sequence, but it also
  // waits for the first request.
  EXPECT_EQ(error_text<bh::VersionError>([&] { missing.next(); }), "Version file missing.txt is missing!");
}

TEST_F(CheckTest, OldNameWarnsAtTheCall) {
  CaptureStderr();
  // The warning must name the call directly below, so the two lines have to stay adjacent. That
  // call only warns; the missing file is reported at next() further down.
  const int line = __LINE__ + 1;
  auto never_read = bh::get_incorrect_files("missing.txt");
  EXPECT_EQ(GetCapturedStderr(),
            fmt::format("{}:{}: UserWarning: This function has been renamed and will be removed. "
                        "Use iter_incorrect_files.\n",
                        __FILE__, line));
  EXPECT_THROW(never_read.next(), bh::VersionError);
  write_file("a.txt", "changed");
  // Keeps what the call writes to stderr off the test output; here only the delivered names count.
  CaptureStderr();
  auto incorrect = bh::get_incorrect_files("version.txt");
  GetCapturedStderr();
  EXPECT_THAT(incorrect.to_vector(), ElementsAre("a.txt"));
}

}  // namespace
