#pragma once
// Small helpers for the stream tests: hex text to bytes and back, a writer and a reader over their own
// in-memory streams.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tvo/ace.h"

namespace tvo::testing {

// "01 00, ff" -> {0x01, 0x00, 0xff}; spaces and commas are ignored.
inline Bytes hex(std::string_view text) {
  Bytes out;
  int hi = -1;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\n') continue;
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                              : -1;
    if (d < 0) ADD_FAILURE() << "bad hex digit '" << c << "'";
    if (hi < 0) {
      hi = d;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + d));
      hi = -1;
    }
  }
  if (hi >= 0) ADD_FAILURE() << "odd number of hex digits";
  return out;
}

// Bytes as "01 00 ff", so that a failed comparison shows where the bytes differ.
inline std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

// Normalises a hex text to the form to_hex gives.
inline std::string norm(std::string_view text) { return to_hex(hex(text)); }

// A writer over a fresh in-memory stream.
struct Writer {
  ByteStream stream;
  OutputCDR cdr{stream};
  std::string hex() const { return to_hex(stream.bytes()); }
  Bytes bytes() const { return Bytes(stream.bytes().begin(), stream.bytes().end()); }
};

// A reader over bytes given as hex text (or as bytes).
struct Reader {
  explicit Reader(std::string_view text) : stream(testing::hex(text)) {}
  explicit Reader(Bytes data) : stream(std::move(data)) {}
  ByteStream stream;
  InputCDR cdr{stream};
};

}  // namespace tvo::testing
