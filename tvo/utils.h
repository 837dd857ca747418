#pragma once
#include <concepts>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/latin1.h"
#include "tvo/datetime.h"
#include "tvo/values.h"

namespace tvo {

// Text of a time stamp as record file names carry it: "2024-03-06-12-34-56-789" by default,
// "2024-03-06T12:34:56.789Z" with iso, the date alone with dateonly, "12:34:56.789" with timeonly.
// Milliseconds are truncated, never rounded into the next second.
std::string datetime2ts(DateTime ts, bool iso = false, bool dateonly = false, bool timeonly = false);

// True for a source that offers a read operation (an open file, an in-memory byte stream).
template <class T>
constexpr bool isinstance_file(const T&) {
  return requires(T& f, char* c, unsigned char* u, std::size_t n) { f.read(c, n); } ||
         requires(T& f, unsigned char* u, std::size_t n) { f.read(u, n); };
}

// Record strings are ISO-8859-1; text files and file names are UTF-8.
using platform::latin1_to_utf8;
using platform::utf8_to_latin1;

// A file name as the platform gives it (UTF-8), as a record text: its ISO-8859-1 form. A name that has none
// (a character above U+00FF, bytes that are not UTF-8) keeps its bytes, and unencodable says so: written
// back as they are, those bytes would name another file.
struct RecordName {
  std::string text;
  bool unencodable = false;
};
RecordName record_text_of_name(const std::string& name);

// All bytes of a regular file, links followed. A failure is the OSError kind that its error number names
// (FileNotFoundError when it does not exist, IsADirectoryError for a folder ...). A FIFO or a device is
// refused with an OSError that names it before anything is read: it would block or never end.
Bytes read_whole_file(const std::filesystem::path& path);

}  // namespace tvo
