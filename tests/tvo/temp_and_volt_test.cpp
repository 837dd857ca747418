/*
 * Pins down the bytes of a Temp_And_Volt and how it reads them back, using hand-written hex
 * against nested_bytes and read_nested. Further tests go through a whole blob and the registry,
 * and cut the payload at every length.
 */
#include "tvo/temp_and_volt.h"

#include <gtest/gtest.h>

#include "record_test_util.h"
#include "tvo/factory.h"

namespace tvo {
namespace {

using test::read_nested;
using test::hex;
using test::nested_bytes;

TEST(TempAndVolt, DefaultsWriteOneEmptyMap) {
  Temp_And_Volt t;
  EXPECT_TRUE(t.value.empty());
  EXPECT_EQ(t.class_name(), "tempandvolt");
  EXPECT_EQ(nested_bytes(t), hex("04 00 00 00"    // byte count
                                  "00 00 00 00"));  // value: no readings
  std::uint64_t used = 0;
  EXPECT_TRUE(read_nested<Temp_And_Volt>(nested_bytes(t), 57, &used)->value.empty());
  // Four bytes of byte count and four of map size.
  EXPECT_EQ(used, 8u);
}

TEST(TempAndVolt, TwoReadingsTake28BytesInNameOrder) {
  Temp_And_Volt t;
  // Inserted out of order, so the order in the bytes must come from the map.
  t.value.insert_or_assign("b", 2.0f);
  t.value.insert_or_assign("a", 1.5f);
  const Bytes bytes = nested_bytes(t);
  // The byte count leaves itself out: 4 for the map size plus 2 * (4 length + 4 padded name + 4
  // float) = 28, in a stream of 32 bytes.
  EXPECT_EQ(bytes, hex("1c 00 00 00"                              // byte count 28
                       "02 00 00 00"                              // two readings
                       "01 00 00 00 61 00 00 00" "00 00 c0 3f"    // "a" 1.5
                       "01 00 00 00 62 00 00 00" "00 00 00 40"));  // "b" 2.0
  auto back = read_nested<Temp_And_Volt>(bytes, 57);
  ASSERT_EQ(back->value.size(), 2u);
  EXPECT_EQ(back->value.begin()->first, "a");  // the stream's order
  EXPECT_EQ(back->value.at("b"), 2.0f);
}

TEST(TempAndVolt, SameFieldsWithAndWithoutByteCount) {
  const Bytes fields = hex("01 00 00 00 02 00 00 00 74 31 00 00 00 00 20 41");  // "t1" 10.0
  Bytes counted = hex("10 00 00 00");
  // 0x10 is 16: map size 4, name length 4, "t1" padded to 4, float 4.
  counted.insert(counted.end(), fields.begin(), fields.end());
  for (auto [version, bytes] : {std::pair{41u, fields}, std::pair{57u, counted}}) {
    SCOPED_TRACE(version);
    std::uint64_t used = 0;
    auto t = read_nested<Temp_And_Volt>(bytes, version, &used);
    EXPECT_EQ(t->value.at("t1"), 10.0f);
    EXPECT_EQ(used, bytes.size());
  }
}

TEST(TempAndVolt, ReadReplacesEarlierReadings) {
  Temp_And_Volt src;
  src.value.insert_or_assign("x", 3.0f);
  const Bytes bytes = nested_bytes(src);
  Temp_And_Volt t;
  t.value.insert_or_assign("old", 1.0f);
  ByteStream s = ByteStream::view(bytes);
  InputCDR icdr(s);
  // demarshal runs on a record that already holds a reading, which must be gone afterwards.
  t.demarshal(icdr, 57);
  ASSERT_EQ(t.value.size(), 1u);
  EXPECT_FALSE(t.value.contains("old"));
}

TEST(TempAndVolt, LargerByteCountIsSkipped) {
  // A newer writer's extra ulong behind the map, then the next value of the enclosing record.
  const Bytes bytes = hex("08 00 00 00  00 00 00 00  ff ff ff ff  07 00 00 00");
  ByteStream s = ByteStream::view(bytes);
  InputCDR icdr(s);
  Temp_And_Volt t;
  t.demarshal(icdr, 57);
  EXPECT_TRUE(t.value.empty());
  // The byte count 8 covers the map size and the unknown ulong, so reading goes on at offset 12,
  // where the 7 stands.
  EXPECT_EQ(icdr.read_ulong(), 7u);
}

TEST(TempAndVolt, BlobRoundTripThroughRegistry) {
  Temp_And_Volt t;
  // The single byte E9 is not valid UTF-8, so the name must pass through as raw bytes.
  t.value.insert_or_assign("v\xe9", -12.25f);  // Latin-1 name
  const Bytes blob = t.write_blob(true);
  ByteStream s = ByteStream::view(blob);
  std::unique_ptr<Object> obj = _produce(Packed_Object(s));
  auto* back = dynamic_cast<Temp_And_Volt*>(obj.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->value, t.value);
  EXPECT_EQ(back->tmstmp, t.tmstmp);
  EXPECT_NE(dynamic_cast<Temp_And_Volt*>(_produce("tempandvolt").get()), nullptr);
}

TEST(TempAndVolt, PayloadCutShortGivesReadErrorAndNoRecord) {
  Temp_And_Volt t;
  t.value.insert_or_assign("ab", 1.0f);
  test::expect_every_cut_fails(t);
}

}  // namespace
}  // namespace tvo
