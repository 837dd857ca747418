#include "brenik_helpers/version.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "brenik_helpers/log.h"
#include "platform/warnings.h"

extern char** environ;

namespace brenik_helpers {

namespace {

// ---- Text ----

// The length of the well-formed UTF-8 character at the start of `s` and its code point; 0 when the bytes
// there are no such character (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decode_utf8(std::string_view s, char32_t& cp) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

void check_utf8(std::string_view s) {
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = decode_utf8(s.substr(i), cp);
    if (n == 0)
      throw tvo::ValueError(fmt::format("'utf-8' codec can't decode byte 0x{:02x} in position {}",
                                        static_cast<unsigned char>(s[i]), i));
    i += n;
  }
}

// Text for a text file, which holds UTF-8. A byte that is no part of a UTF-8 character is what the platform
// makes of such a byte in a file name, one character that the file cannot hold; a run of them is named
// together.
void check_encodable(std::string_view text) {
  char32_t cp;
  std::size_t pos = 0;  // in characters
  for (std::size_t i = 0; i < text.size(); ++pos) {
    if (const std::size_t n = decode_utf8(text.substr(i), cp)) {
      i += n;
      continue;
    }
    std::size_t bad = 1;
    while (i + bad < text.size() && decode_utf8(text.substr(i + bad), cp) == 0) ++bad;
    const std::string what = bad == 1 ? fmt::format("character '\\udc{:02x}' in position {}",
                                                    static_cast<unsigned char>(text[i]), pos)
                                      : fmt::format("characters in position {}-{}", pos, pos + bad - 1);
    throw tvo::EncodingError(fmt::format("'utf-8' codec can't encode {}: surrogates not allowed", what));
  }
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view strip_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// White space as a text's strip() knows it: the ASCII kinds, the separators U+001C to U+001F and the
// Unicode spaces and line separators.
bool is_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view strip(std::string_view s) {
  std::size_t first = s.size(), last = 0;
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = decode_utf8(s.substr(i), cp);
    if (n == 0) n = 1, cp = 0xFFFD;
    if (!is_space(cp)) {
      if (first == s.size()) first = i;
      last = i + n;
    }
    i += n;
  }
  return first == s.size() ? std::string_view() : s.substr(first, last - first);
}

// Lines of a text file: a carriage return, a line feed or the two together end a line; a final line end
// makes no empty line after it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

struct Entry {
  std::string_view name, digest;
};

// An entry line: after trimming, a name and a digest separated by exactly one tab.
Entry split_entry(std::string_view line, const PathLike& file_name) {
  const std::string_view s = strip(line);
  const std::size_t tab = s.find('\t');
  if (tab == std::string_view::npos || s.find('\t', tab + 1) != std::string_view::npos)
    throw tvo::ValueError(
        fmt::format("Malformed line in version file {}: expected a name and a digest "
                    "separated by one tab, got '{}'",
                    file_name.string(), s));
  return {s.substr(0, tab), s.substr(tab + 1)};
}

// The last component of a path text, its empty and "." components dropped ("dist/bin/" gives "bin").
std::string last_component(const std::string& path) {
  std::string_view rest(path), last;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty() && part != ".") last = part;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return std::string(last);
}

// ---- Files ----

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A path that is not there, or cannot be because a parent of it is no folder.
bool is_missing(int err) { return err == ENOENT || err == ENOTDIR; }

// Whether opening the path could find a file; a failure other than its absence says it might.
bool may_exist(const PathLike& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 || !is_missing(errno);
}

// The open file, or nothing when it does not exist; other failures throw.
File open_existing(const PathLike& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr && !is_missing(errno)) tvo::throw_os_error(errno, path);
  return File(f);
}

void read_failed(std::FILE* f, const PathLike& path) {
  if (std::ferror(f)) tvo::throw_os_error(errno != 0 ? errno : EIO, path);
}

// Reads all of a file, or gives nothing when it does not exist.
std::optional<std::string> read_text(const PathLike& path) {
  File f = open_existing(path);
  if (!f) return std::nullopt;
  std::string text;
  std::array<char, 65536> buf;
  errno = 0;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get())) text.append(buf.data(), n);
  read_failed(f.get(), path);
  check_utf8(text);
  return text;
}

// Reads a file's first line only, without its line end; nothing when the file does not exist.
std::optional<std::string> read_first_line(const PathLike& path) {
  File f = open_existing(path);
  if (!f) return std::nullopt;
  std::string line;
  errno = 0;
  for (int c; (c = std::getc(f.get())) != EOF && c != '\n' && c != '\r';)
    line.push_back(static_cast<char>(c));
  read_failed(f.get(), path);
  check_utf8(line);
  return line;
}

// The entry lines of a version file (all lines after the first); nothing when it does not exist.
std::optional<std::vector<std::string>> read_entry_lines(const PathLike& file_name) {
  const std::optional<std::string> text = read_text(file_name);
  if (!text) return std::nullopt;
  const std::vector<std::string_view> lines = split_lines(*text);
  std::vector<std::string> entries;
  for (std::size_t i = 1; i < lines.size(); ++i) entries.emplace_back(lines[i]);
  return entries;
}

VersionError missing_version_file(const PathLike& file_name) {
  return VersionError(fmt::format("Version file {} is missing!", file_name.string()));
}

// The MD5 digest of an open file's bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(std::FILE* f, const PathLike& path) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
    throw tvo::OSError("Cannot set up the MD5 digest");
  std::array<unsigned char, 65536> buf;
  errno = 0;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), f)) EVP_DigestUpdate(ctx.get(), buf.data(), n);
  read_failed(f, path);
  std::array<unsigned char, EVP_MAX_MD_SIZE> md;
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md.data(), &len);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

// ---- Process ----

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Finished {
  int status;
  std::string output;
};

// Runs a program found on the search path with the caller's standard input and error, capturing its
// standard output; no shell is involved.
Finished run_capturing(std::vector<std::string> argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw tvo::OSError(fmt::format("Cannot make a pipe: {}", std::strerror(errno)));
  Fd read_end(fds[0]), write_end(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  if (rc != 0) tvo::throw_os_error(rc, argv[0]);

  std::string output;
  int read_errno = 0;
  std::array<char, 4096> buf;
  for (;;) {
    const ssize_t n = ::read(read_end.get(), buf.data(), buf.size());
    if (n > 0) {
      output.append(buf.data(), static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      read_errno = errno;
      break;
    }
  }
  read_end.reset();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw tvo::OSError(fmt::format("Cannot wait for {}: {}", argv[0], std::strerror(errno)));
  }
  if (read_errno != 0)
    throw tvo::OSError(fmt::format("Cannot read the output of {}: {}", argv[0], std::strerror(read_errno)));
  return {status, std::move(output)};
}

}  // namespace

std::string get_version() {
  const Finished git = run_capturing({"git", "describe", "--tags"});
  if (!WIFEXITED(git.status) || WEXITSTATUS(git.status) != 0)
    throw VersionError("This function must be called from a Git repository with at least one tag.");
  const std::string_view text = strip_ascii(git.output);
  check_utf8(text);
  return std::string(text);
}

VersionParts version_parts(std::string_view version) {
  VersionParts parts(1);
  for (char c : version) {
    if (c == '-' || c == '.')
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  return parts;
}

namespace {

// What an entry holds before its tab and digest.
std::string entry_head(std::string_view newline_char, const std::string& path, bool only_name) {
  return fmt::format("{}{}", newline_char, only_name ? last_component(path) : path);
}

}  // namespace

VersionParts generate_version_file(const PathLike& file_name, const std::vector<PathLike>& files,
                                   bool only_name, std::string_view newline_char) {
  // A name the file cannot hold fails before the file is touched; a file that is not there gets no
  // entry, so its name does not count.
  for (const PathLike& path : files)
    if (may_exist(path)) check_encodable(entry_head(newline_char, path.string(), only_name));
  File out(std::fopen(file_name.c_str(), "wb"));
  if (!out) tvo::throw_os_error(errno, file_name);
  const auto write = [&](std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size())
      tvo::throw_os_error(errno != 0 ? errno : EIO, file_name);
  };
  const std::string version = get_version();
  // The version text goes first, so it stays in the file when a listed file cannot be read.
  write(version);
  if (!files.empty()) {
    const FileHashes hashes = calculate_file_hashes(files);
    std::string entries;
    for (const auto& [path, digest] : hashes) {
      const std::string head = entry_head(newline_char, path, only_name);
      check_encodable(head);  // for a file that appeared after the check above
      entries += fmt::format("{}\t{}", head, digest);
    }
    write(entries);
  }
  errno = 0;
  if (std::fclose(out.release()) != 0) tvo::throw_os_error(errno != 0 ? errno : EIO, file_name);
  return version_parts(version);
}

VersionParts read_version(const PathLike& file_name) {
  const std::optional<std::string> line = read_first_line(file_name);
  if (!line) throw missing_version_file(file_name);
  return version_parts(strip(*line));
}

FileHashes calculate_file_hashes(const std::vector<PathLike>& files) {
  FileHashes hashes;
  for (const PathLike& path : files) {
    File f = open_existing(path);
    if (!f) {
      LOG_WARNING("Could not calculate hash for {} because it does not exist. Skipping.", path.string());
      continue;
    }
    hashes.insert_or_assign(path.string(), md5_hex(f.get(), path));
  }
  return hashes;
}

FileHashes read_file_hashes(const PathLike& file_name) {
  const auto lines = read_entry_lines(file_name);
  if (!lines) throw missing_version_file(file_name);
  FileHashes hashes;
  for (const std::string& line : *lines) {
    const Entry e = split_entry(line, file_name);
    hashes.insert_or_assign(std::string(e.name), std::string(e.digest));
  }
  return hashes;
}

namespace {

struct SavedAndCurrent {
  FileHashes saved, current;
};

SavedAndCurrent saved_and_current(const PathLike& file_name) {
  SavedAndCurrent h{read_file_hashes(file_name), {}};
  std::vector<PathLike> names;
  for (const auto& [name, digest] : h.saved) names.emplace_back(name);
  h.current = calculate_file_hashes(names);
  return h;
}

}  // namespace

HashComparison _get_all_hashes(const PathLike& file_name) {
  const SavedAndCurrent h = saved_and_current(file_name);
  HashComparison all;
  for (const auto& [name, saved] : h.saved) {
    if (const std::string* actual = h.current.find(name))
      all.insert_or_assign(name, SavedAndActual{saved, *actual});
    else
      LOG_WARNING("Could not validate hash for {}. Make sure the file exists.", name);
  }
  return all;
}

bool check_file_hashes(const PathLike& file_name) {
  const SavedAndCurrent h = saved_and_current(file_name);
  if (h.saved.size() != h.current.size()) return false;
  for (const auto& [name, saved] : h.saved) {
    const std::string* actual = h.current.find(name);
    if (actual == nullptr || *actual != saved) return false;
  }
  return true;
}

LazySequence<std::string> iter_incorrect_files(const PathLike& file_name) {
  return LazySequence<std::string>([file_name, names = std::optional<std::vector<std::string>>(),
                                    i = std::size_t{0}]() mutable -> std::optional<std::string> {
    if (!names) {
      names.emplace();
      for (const auto& [name, pair] : _get_all_hashes(file_name))
        if (pair.saved != pair.actual) names->push_back(name);
    }
    if (i == names->size()) return std::nullopt;
    return (*names)[i++];
  });
}

LazySequence<std::string> get_incorrect_files(const PathLike& file_name, std::source_location where) {
  platform::warn("This function has been renamed and will be removed. Use iter_incorrect_files.", where);
  return iter_incorrect_files(file_name);
}

LazySequence<std::string> iter_all_files(const PathLike& file_name) {
  return LazySequence<std::string>([file_name, lines = std::optional<std::vector<std::string>>(),
                                    i = std::size_t{0}]() mutable -> std::optional<std::string> {
    if (!lines) {
      lines = read_entry_lines(file_name);
      if (!lines) tvo::throw_os_error(ENOENT, file_name);
    }
    if (i == lines->size()) return std::nullopt;
    return std::string(split_entry((*lines)[i++], file_name).name);
  });
}

}  // namespace brenik_helpers
