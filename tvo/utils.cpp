#include "tvo/utils.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tvo/errors.h"

namespace tvo {

std::string datetime2ts(DateTime ts, bool iso, bool dateonly, bool timeonly) {
  const CivilTime c = ts.civil();
  const int ms = c.microsecond / 1000;
  if (dateonly) return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
  if (timeonly) return fmt::format("{:02}:{:02}:{:02}.{:03}", c.hour, c.minute, c.second, ms);
  if (iso)
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", c.year, c.month, c.day, c.hour, c.minute,
                       c.second, ms);
  return fmt::format("{:04}-{:02}-{:02}-{:02}-{:02}-{:02}-{:03}", c.year, c.month, c.day, c.hour, c.minute,
                     c.second, ms);
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char ch : latin1) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      out.push_back(static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
      ++i;
      continue;
    }
    throw EncodingError(
        fmt::format("'latin-1' codec can't encode the character at position {}: ordinal not in range(256)", i));
  }
  return out;
}

namespace {

[[noreturn]] void throw_os_error(int e, const std::filesystem::path& path) {
  const std::string msg = fmt::format("[Errno {}] {}: '{}'", e, std::strerror(e), path.string());
  if (e == ENOENT) throw FileNotFoundError(msg);
  throw OSError(msg);
}

}  // namespace

Bytes read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_os_error(errno, path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw_os_error(errno, path);
  if (S_ISDIR(st.st_mode)) throw_os_error(EISDIR, path);
  Bytes out(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t got = 0;
  while (true) {
    if (got == out.size()) out.resize(out.size() < 4096 ? 4096 : out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, path);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

}  // namespace tvo
