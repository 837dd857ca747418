#pragma once
// Error kinds of the record library. Every error the library throws derives from Error, so callers can
// tell the library's failures from anything else; kind() names the kind in reports.
#include <stdexcept>
#include <string>

namespace tvo {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* kind() const noexcept = 0;
};

#define TVO_ERROR_KIND(Name, Text)                              \
  class Name : public Error {                                   \
   public:                                                      \
    using Error::Error;                                         \
    const char* kind() const noexcept override { return Text; } \
  };

// Data that ends before a value is complete, or cannot be decoded.
TVO_ERROR_KIND(ReadError, "ReadError")
// A value that its encoding cannot hold.
TVO_ERROR_KIND(RangeError, "RangeError")
// A text with a character above U+00FF written to a stream.
TVO_ERROR_KIND(EncodingError, "UnicodeEncodeError")
// A payload that is no valid zlib stream.
TVO_ERROR_KIND(DecompressionError, "DecompressionError")
// A value, class key or class version that the program rejects.
TVO_ERROR_KIND(ValueError, "ValueError")
// An abstract operation of Object called.
TVO_ERROR_KIND(NotImplementedError, "NotImplementedError")
// A missing map key.
TVO_ERROR_KIND(KeyError, "KeyError")
// A division by zero (a sampling rate or a speed of 0).
TVO_ERROR_KIND(ZeroDivisionError, "ZeroDivisionError")
// A path that does not exist.
TVO_ERROR_KIND(FileNotFoundError, "FileNotFoundError")
// A failure of the file system (open, read, write).
TVO_ERROR_KIND(OSError, "OSError")

#undef TVO_ERROR_KIND

}  // namespace tvo
