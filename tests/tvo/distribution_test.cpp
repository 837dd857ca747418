#include "tvo/distribution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_test_util.h"
#include "tvo/errors.h"

namespace tvo {
namespace {

using test::counted;
using test::field_bytes;
using test::hex;
using test::read_nested;
using test::to_hex;

std::vector<std::uint32_t> keys(const OrderedMap<std::uint32_t, float>& m) {
  std::vector<std::uint32_t> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

// dist 5 -> 1.0, 2 -> 2.0 in that stream order, then ch_order 9, 5.
const Bytes kFields =
    hex("02 00 00 00  05 00 00 00 00 00 80 3f  02 00 00 00 00 00 00 40"  // dist
        " 02 00 00 00  09 00 00 00  05 00 00 00");                       // ch_order
constexpr std::size_t kMapBytes = 20;

// Without a byte count below 42; the reader stops where each version's layout ends.
TEST(Distribution, ReadsEachVersionsLayout) {
  struct Case {
    std::uint32_t version;
    std::vector<std::uint32_t> ch_order;
    std::size_t consumed;
  };
  const Case cases[] = {
      {13, {2, 5}, kMapBytes},      {41, {2, 5}, kMapBytes}, {52, {2, 5}, kMapBytes},
      {53, {9, 5}, kFields.size()},  // as stored: 9 is no key of dist, 2 is missing
      {57, {9, 5}, kFields.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const Bytes bytes = c.version >= 42 ? counted(std::span(kFields).first(c.consumed)) : kFields;
    std::uint64_t consumed = 0;
    auto d = read_nested<Distribution>(bytes, c.version, &consumed);
    EXPECT_EQ(consumed, c.version >= 42 ? c.consumed + 4 : c.consumed);
    EXPECT_EQ(keys(d->dist), (std::vector<std::uint32_t>{5, 2}));
    EXPECT_EQ(d->dist.at(5), 1.0f);
    EXPECT_EQ(d->ch_order, c.ch_order);
  }
}

TEST(Distribution, DerivedOrderIsWrittenBackWithTheMapAscending) {
  auto d = read_nested<Distribution>(counted(std::span(kFields).first(kMapBytes)), 52);
  EXPECT_EQ(to_hex(field_bytes(*d)),
            to_hex(hex("02 00 00 00  02 00 00 00 00 00 00 40  05 00 00 00 00 00 80 3f"
                       " 02 00 00 00  02 00 00 00  05 00 00 00")));
}

// Below 12 nothing is read; at 12 the map is read and then refused; a cut map fails on the read first.
TEST(Distribution, RefusesOldVersionsAtTheirPoints) {
  struct Case {
    std::uint32_t version;
    std::size_t bytes;
    std::string message;
    std::uint64_t consumed;
  };
  const Case cases[] = {
      {0, kFields.size(), "Distribution does not support class_versions less than 12", 0},
      {11, kFields.size(), "Distribution does not support class_versions less than 12", 0},
      {11, 0, "Distribution does not support class_versions less than 12", 0},
      {12, kFields.size(), "Distribution does not support class_versions less than 13", kMapBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::uint64_t consumed = 99;
    try {
      read_nested<Distribution>(std::span(kFields).first(c.bytes), c.version, &consumed);
      FAIL() << "no error";
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(consumed, c.consumed);
  }
  EXPECT_THROW(read_nested<Distribution>(std::span(kFields).first(kMapBytes - 1), 12), ReadError);
}

TEST(Distribution, RefusalReachesTheEnvelopeReader) {
  const Packed_Object po = test::packed_at<Distribution>(kFields, 12);
  try {
    Distribution::from_packed(po);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Distribution does not support class_versions less than 13");
  }
  EXPECT_EQ(Distribution::from_packed(test::packed_at<Distribution>(kFields, 13))->ch_order,
            (std::vector<std::uint32_t>{2, 5}));
}

// One default distribution under key 7, then filename "f".
const Bytes kSetFields =
    hex("01 00 00 00  07 00 00 00"               // dist: 1 entry, key 7
        " 08 00 00 00  00 00 00 00 00 00 00 00"  // from 42 its byte count; an empty map and ch_order
        " 01 00 00 00 66");                      // filename "f"

TEST(Distributions, FilenameFromVersion9) {
  // An empty map at version 8 is its count alone; the bytes after it are not read.
  std::uint64_t consumed = 0;
  const Bytes empty8 = hex("00 00 00 00  01 00 00 00 66");
  auto d8 = read_nested<Distributions>(empty8, 8, &consumed);
  EXPECT_EQ(consumed, 4u);
  EXPECT_TRUE(d8->dist.empty());
  EXPECT_EQ(d8->filename, "");
  auto d9 = read_nested<Distributions>(empty8, 9, &consumed);
  EXPECT_EQ(consumed, empty8.size());
  EXPECT_EQ(d9->filename, "f");
}

TEST(Distributions, EmptyMapReadsAtAnyVersion) {
  for (std::uint32_t version : {0u, 5u, 11u, 12u}) {
    auto d = read_nested<Distributions>(hex("00 00 00 00  00 00 00 00"), version);
    EXPECT_TRUE(d->dist.empty()) << version;
  }
}

TEST(Distributions, ElementsAreReadAtTheStreamsVersion) {
  // Version 13 to 52: no ch_order in the element, no byte counts below 42.
  const Bytes v13 = hex("01 00 00 00  07 00 00 00  01 00 00 00 04 00 00 00 00 00 00 3f  01 00 00 00 66");
  auto d = read_nested<Distributions>(v13, 13);
  ASSERT_EQ(d->dist.size(), 1u);
  EXPECT_EQ(d->dist.at(7)->ch_order, (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(d->filename, "f");

  auto d57 = read_nested<Distributions>(counted(kSetFields), 57);
  ASSERT_TRUE(d57->dist.contains(7));
  EXPECT_TRUE(d57->dist.at(7)->dist.empty());
  EXPECT_EQ(d57->filename, "f");
}

// One element, then filename; no byte counts at these versions.
TEST(Distributions, ElementRefusalEndsTheRead) {
  const Bytes old = hex("01 00 00 00  07 00 00 00  00 00 00 00  01 00 00 00 66");
  for (auto [version, message] :
       {std::pair{11u, "Distribution does not support class_versions less than 12"},
        std::pair{12u, "Distribution does not support class_versions less than 13"}}) {
    try {
      Distributions::from_packed(test::packed_at<Distributions>(old, version));
      FAIL() << "no error at " << version;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(Distributions, WritesKeysAscending) {
  Distributions d;
  for (std::uint32_t k : {9u, 4u}) {
    auto e = std::make_unique<Distribution>();
    e->dist.insert_or_assign(k, 1.0f);
    d.dist.insert_or_assign(k, std::move(e));
  }
  EXPECT_EQ(to_hex(field_bytes(d)),
            to_hex(hex("02 00 00 00"
                       " 04 00 00 00  10 00 00 00  01 00 00 00 04 00 00 00 00 00 80 3f"
                       "  00 00 00 00"  // key 4: its map, an empty ch_order
                       " 09 00 00 00  10 00 00 00  01 00 00 00 09 00 00 00 00 00 80 3f"
                       "  00 00 00 00"  // key 9
                       " 00 00 00 00")));
}

}  // namespace
}  // namespace tvo
