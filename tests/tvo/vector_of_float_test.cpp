/*
 * Checks the stream layout of Vector_Of_Float in both directions against hand-written bytes, then
 * the route through a blob and the registry. The last tests cover input that must be refused: a
 * payload that ends early and an envelope with another class key.
 */
#include "tvo/vector_of_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "record_test_util.h"
#include "tvo/factory.h"

namespace tvo {
namespace {

using test::read_nested;
using test::hex;
using test::nested_bytes;

TEST(VectorOfFloat, LayoutIsCountThenRawFloats) {
  struct Case {
    FloatVector value;
    Bytes expected;
  };
  const Case cases[] = {
      {{}, hex("04 00 00 00  00 00 00 00")},
      {{1.0f, -2.0f}, hex("0c 00 00 00  02 00 00 00  00 00 80 3f  00 00 00 c0")},
      {{std::numeric_limits<float>::infinity()}, hex("08 00 00 00  01 00 00 00  00 00 80 7f")},
  };
  // The byte count is 4 for the element count plus 4 for each float: two floats give 12, or 0c.
  // Each case is written and read from the same bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.size());
    Vector_Of_Float v;
    v.value = c.value;
    EXPECT_EQ(nested_bytes(v), c.expected);
    std::uint64_t used = 0;
    EXPECT_EQ(read_nested<Vector_Of_Float>(c.expected, 57, &used)->value, c.value);
    EXPECT_EQ(used, c.expected.size());
  }
}

TEST(VectorOfFloat, DefaultIsEmpty) { EXPECT_TRUE(Vector_Of_Float().value.empty()); }

TEST(VectorOfFloat, SameFieldsWithoutByteCount) {
  // At class version 41 the fields stand without a byte count, so the first ulong is already the
  // element count.
  auto v = read_nested<Vector_Of_Float>(hex("01 00 00 00  00 00 c0 3f"), 41);
  EXPECT_EQ(v->value, FloatVector{1.5f});
}

TEST(VectorOfFloat, BlobRoundTripThroughRegistry) {
  Vector_Of_Float v;
  v.value = {0.1f, -0.0f, 3e38f};
  const Bytes blob = v.write_blob();
  ByteStream s = ByteStream::view(blob);
  std::unique_ptr<Object> obj = _produce(Packed_Object(s));
  auto* back = dynamic_cast<Vector_Of_Float*>(obj.get());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->value.size(), 3u);
  EXPECT_EQ(back->value, v.value);
  // -0.0 equals 0.0 in the comparison above, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(back->value[1]));
}

TEST(VectorOfFloat, PayloadCutShortGivesReadErrorAndNoRecord) {
  Vector_Of_Float v;
  v.value = {1.0f, 2.0f, 3.0f};
  test::expect_every_cut_fails(v);
}

TEST(VectorOfFloat, RefusesAnotherClassKey) {
  Packed_Object other{Vector_Of_Float()};
  // Only the key changes and the payload stays valid, so the error can come from the key alone.
  other.class_name = "tempandvolt";
  try {
    Vector_Of_Float::from_packed(other);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Cannot vectoroffloat.__init(tempandvolt)");
  }
}

}  // namespace
}  // namespace tvo
