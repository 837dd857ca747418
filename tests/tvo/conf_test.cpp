#include "tvo/conf.h"

#include <gtest/gtest.h>

#include <string>

#include "record_test_util.h"
#include "tvo/errors.h"

namespace tvo {
namespace {

using test::field_bytes;
using test::hex;
using test::read_nested;
using test::to_hex;

// Before 23 a string stands in front of new_file and is dropped.
TEST(Conf, DropsTheLeadingStringBefore23) {
  const Bytes v22 =
      hex("03 00 00 00 6f 6c 64"           // dropped "old"
          " 00"                            // new_file false
          " 05 00 00 00 53 3d 6b 3d 31");  // contents "S=k=1"
  std::uint64_t consumed = 0;
  auto c = read_nested<Conf>(v22, 22, &consumed);
  EXPECT_EQ(consumed, v22.size());
  EXPECT_FALSE(c->new_file);
  EXPECT_EQ(c->contents, "S=k=1");
  EXPECT_EQ(to_hex(field_bytes(*c)), to_hex(hex("00 00 00 00  05 00 00 00 53 3d 6b 3d 31")));

  const Bytes v23 = hex("00 00 00 00  05 00 00 00 53 3d 6b 3d 31");
  c = read_nested<Conf>(v23, 23, &consumed);
  EXPECT_EQ(consumed, v23.size());
  EXPECT_FALSE(c->new_file);
  EXPECT_EQ(c->contents, "S=k=1");

  // The version-23 bytes at 22: the flag and padding are taken as the dropped string's count (0).
  c = read_nested<Conf>(hex("00 00 00 00  01  00 00 00  02 00 00 00 61 62"), 22);
  EXPECT_TRUE(c->new_file);
  EXPECT_EQ(c->contents, "ab");
}

TEST(Conf, DroppedStringCutShortIsAReadError) {
  EXPECT_THROW(read_nested<Conf>(hex("05 00 00 00 6f 6c 64"), 22), ReadError);
  EXPECT_THROW(Conf::from_packed(test::packed_at<Conf>(hex("05 00 00 00 6f 6c 64"), 22)), ReadError);
}

TEST(Conf, AnyNonzeroFlagIsTrueAndWrittenAsOne) {
  auto c = read_nested<Conf>(test::counted(hex("02 00 00 00  00 00 00 00")), 57);
  EXPECT_TRUE(c->new_file);
  EXPECT_EQ(to_hex(field_bytes(*c)), "01 00 00 00 00 00 00 00");
}

TEST(Conf, ContentsKeepLatin1Bytes) {
  Conf c;
  c.contents = "S=k=\xe9";
  auto back = Conf::from_blob(c.write_blob());
  EXPECT_EQ(back->contents, "S=k=\xe9");
}

}  // namespace
}  // namespace tvo
