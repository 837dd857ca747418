#pragma once
// Helpers for record tests: bytes as hex text, nested reads and writes, and envelopes whose payload holds
// hand-made fields at a chosen class version.
#include <fmt/format.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tvo/ace.h"
#include "tvo/base.h"

namespace tvo::test {

// "01 00, ff | 7a" -> {0x01, 0x00, 0xff, 0x7a}: blanks, commas and bars separate; anything else is a typo.
inline Bytes hex(std::string_view text) {
  Bytes out;
  int hi = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '|') continue;
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                              : -1;
    if (d < 0) {
      ADD_FAILURE() << "bad hex digit '" << c << "'";
      continue;
    }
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

// Bytes as "01 00 FF", so that a failed comparison shows where the bytes differ.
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

// What marshal writes at the start of a stream: the byte count and the fields.
inline Bytes nested_bytes(const Object& rec) {
  ByteStream s;
  OutputCDR ocdr(s);
  rec.marshal(ocdr);
  return s.take();
}

// The fields alone, as derived_marshal writes them at the start of a stream.
inline Bytes field_bytes(const Object& rec) {
  ByteStream s;
  OutputCDR ocdr(s);
  rec.derived_marshal(ocdr);
  return s.take();
}

// fields behind their byte count, as a record stands in a stream of class version 42 or later.
inline Bytes counted(std::span<const std::uint8_t> fields) {
  ByteStream s;
  OutputCDR ocdr(s);
  ocdr.write_ulong(static_cast<std::int64_t>(fields.size()));
  ocdr.write_buf(fields);
  return s.take();
}

// A record of class T read by demarshal from the start of bytes; consumed gets the reader's byte count,
// also when the read fails.
template <class T>
std::unique_ptr<T> read_nested(std::span<const std::uint8_t> bytes, std::uint32_t class_version,
                               std::uint64_t* consumed = nullptr) {
  ByteStream s = ByteStream::view(bytes);
  InputCDR icdr(s);
  auto rec = std::make_unique<T>();
  struct Report {
    InputCDR& icdr;
    std::uint64_t* out;
    ~Report() {
      if (out) *out = icdr.rd_ptr;
    }
  } report{icdr, consumed};
  rec->demarshal(icdr, class_version);
  return rec;
}

// An envelope of class T's key at class_version whose payload is a time stamp, the byte count of fields
// from class version 42, and fields.
template <class T>
Packed_Object packed_at(std::span<const std::uint8_t> fields, std::uint32_t class_version) {
  T proto;
  Packed_Object po(proto);
  ByteStream s;
  OutputCDR ocdr(s);
  ocdr.write_timestamp(DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789000));
  if (class_version >= 42) ocdr.write_ulong(static_cast<std::int64_t>(fields.size()));
  ocdr.write_buf(fields);
  po.buf = s.take();
  po.buflen = static_cast<std::uint32_t>(po.buf.size());
  po.class_version = class_version;
  return po;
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

// f() must throw E with exactly this message.
template <class E, class F>
void expect_error(F&& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const E& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

}  // namespace tvo::test
