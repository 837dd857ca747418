#pragma once
// Small helpers for the stream tests: hex text to bytes and back, a writer and a reader over their own
// in-memory streams.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "record_test_util.h"
#include "tvo/ace.h"

namespace tvo::testing {

using test::hex;
using test::to_hex;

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
