#pragma once
// Error kinds of the record library. Every error the library throws derives from Error, so callers can
// tell the library's failures from anything else; kind() names the kind in reports.
#include <cerrno>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tvo {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* kind() const noexcept = 0;
};

#define TVO_ERROR_KIND(Name, Base, Text)                        \
  class Name : public Base {                                    \
   public:                                                      \
    using Base::Base;                                           \
    const char* kind() const noexcept override { return Text; } \
  };

// Data that ends before a value is complete, or cannot be decoded.
TVO_ERROR_KIND(ReadError, Error, "ReadError")
// A value that its encoding cannot hold.
TVO_ERROR_KIND(RangeError, Error, "RangeError")
// A text with a character above U+00FF written to a stream.
TVO_ERROR_KIND(EncodingError, Error, "UnicodeEncodeError")
// A payload that is no valid zlib stream.
TVO_ERROR_KIND(DecompressionError, Error, "DecompressionError")
// A value, class key or class version that the program rejects.
TVO_ERROR_KIND(ValueError, Error, "ValueError")
// An abstract operation of Object called.
TVO_ERROR_KIND(NotImplementedError, Error, "NotImplementedError")
// A missing map key.
TVO_ERROR_KIND(KeyError, Error, "KeyError")
// A division by zero (a sampling rate or a speed of 0).
TVO_ERROR_KIND(ZeroDivisionError, Error, "ZeroDivisionError")
// A failure of the file system (open, read, write, make a folder). The kinds below are the failures that
// os_error() names by their error number.
TVO_ERROR_KIND(OSError, Error, "OSError")
// A path that does not exist.
TVO_ERROR_KIND(FileNotFoundError, OSError, "FileNotFoundError")
TVO_ERROR_KIND(FileExistsError, OSError, "FileExistsError")
TVO_ERROR_KIND(IsADirectoryError, OSError, "IsADirectoryError")
TVO_ERROR_KIND(NotADirectoryError, OSError, "NotADirectoryError")
TVO_ERROR_KIND(PermissionError, OSError, "PermissionError")

#undef TVO_ERROR_KIND

// The error of a failure of the file system with the error number err. Its class depends on err alone,
// so a failure reads the same whichever path met it: ENOENT FileNotFoundError, EEXIST FileExistsError,
// EISDIR IsADirectoryError, ENOTDIR NotADirectoryError, EACCES and EPERM PermissionError, OSError for the
// rest.
inline std::exception_ptr os_error(int err, const std::string& message) {
  switch (err) {
    case ENOENT:
      return std::make_exception_ptr(FileNotFoundError(message));
    case EEXIST:
      return std::make_exception_ptr(FileExistsError(message));
    case EISDIR:
      return std::make_exception_ptr(IsADirectoryError(message));
    case ENOTDIR:
      return std::make_exception_ptr(NotADirectoryError(message));
    case EACCES:
    case EPERM:
      return std::make_exception_ptr(PermissionError(message));
    default:
      return std::make_exception_ptr(OSError(message));
  }
}

// The message of a failure at a path: "[Errno 2] No such file or directory: 'path'".
inline std::string os_error_message(int err, const std::filesystem::path& path) {
  return "[Errno " + std::to_string(err) + "] " + std::generic_category().message(err) + ": '" +
         path.string() + "'";
}

// Throws os_error() for err with os_error_message().
[[noreturn]] inline void throw_os_error(int err, const std::filesystem::path& path) {
  std::rethrow_exception(os_error(err, os_error_message(err, path)));
}

}  // namespace tvo
