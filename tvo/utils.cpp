#include "tvo/utils.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

namespace {

// What a path that is no regular file names, for the refusal; folders have their own error number.
const char* special_file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "an unknown kind of file";
}

}  // namespace

RecordName record_text_of_name(const std::string& name) {
  try {
    return {utf8_to_latin1(name), false};
  } catch (const EncodingError&) {
    return {name, true};
  }
}

Bytes read_whole_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK a FIFO would block the open until a writer comes (it is cleared again for a regular
  // file); O_NOCTTY keeps a terminal from becoming the process's own.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw_os_error(errno, path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw_os_error(errno, path);
  if (S_ISDIR(st.st_mode)) throw_os_error(EISDIR, path);
  // A FIFO or a device has no end that fstat knows of (a link to /dev/zero never ends at all).
  if (!S_ISREG(st.st_mode))
    throw OSError(
        fmt::format("Is {}, not a regular file: '{}'", special_file_kind(st.st_mode), path.string()));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw_os_error(errno, path);
  Bytes out(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t got = 0;
  while (true) {
    // A full buffer is probed before it grows: a file of the size fstat gave must not be held twice over.
    std::uint8_t probe[4096];
    const bool full = got == out.size();
    const ssize_t n = full ? ::read(fd, probe, sizeof probe) : ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, path);
    }
    if (n == 0) break;
    if (full) out.insert(out.end(), probe, probe + n);
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

}  // namespace tvo
