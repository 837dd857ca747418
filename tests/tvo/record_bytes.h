#pragma once
// Small helpers for record tests: hex fixtures, a record's nested bytes, and streams laid out as an
// older writer would have left them.
#include <cctype>
#include <cstdint>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "tvo/ace.h"
#include "tvo/base.h"

namespace tvo::test {

// "04 00 00 00 | fa" style fixtures; anything but hex digits is ignored.
inline Bytes hex(std::string_view text) {
  Bytes out;
  int hi = -1;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

// What marshal writes for a record nested at stream position 0: its byte count and its fields.
inline Bytes marshal_bytes(const Object& rec) {
  ByteStream s;
  OutputCDR ocdr(s);
  rec.marshal(ocdr);
  return s.take();
}

// Reads a nested record of class T from bytes at the given class version; `consumed` gets the reader's count.
template <class T>
std::unique_ptr<T> demarshal_bytes(const Bytes& bytes, std::uint32_t class_version,
                                   std::uint64_t* consumed = nullptr) {
  ByteStream s = ByteStream::view(bytes);
  InputCDR icdr(s);
  auto rec = std::make_unique<T>();
  rec->demarshal(icdr, class_version);
  if (consumed) *consumed = icdr.rd_ptr;
  return rec;
}

// Writes fields as a nested record of the given class version: behind a byte count from 42 on.
template <class Fields>
void write_nested(OutputCDR& ocdr, std::uint32_t class_version, Fields&& fields) {
  if (class_version < 42) {
    fields();
    return;
  }
  const std::uint64_t placeholder = ocdr.reserve_ulong();
  const std::uint64_t start = ocdr.wr_ptr;
  fields();
  ocdr.insert_ulong(static_cast<std::int64_t>(ocdr.wr_ptr - start), placeholder);
}

// Every payload cut short of its end fails with the stream's read error, and no record results.
template <class T>
void expect_every_cut_fails(const T& rec) {
  const Packed_Object full(rec);
  for (std::size_t n = 0; n < full.buf.size(); ++n) {
    SCOPED_TRACE(n);
    Packed_Object cut = full;
    cut.buf.resize(n);
    std::unique_ptr<T> back;
    EXPECT_THROW(back = T::from_packed(cut), ReadError);
    EXPECT_EQ(back, nullptr);
  }
}

constexpr std::uint32_t kSentinel = 0x5A5A5A5A;

}  // namespace tvo::test
