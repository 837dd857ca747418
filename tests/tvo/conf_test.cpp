/*
 * Reads `Conf` records from hex bytes at chosen class versions, writes them back, and turns their
 * `contents` text into a configuration store. The first tests check the byte layout through
 * `read_nested`, the envelope and `field_bytes`. The `ConfConf` tests mostly go through `conf_of`,
 * which sets `contents` and calls `conf()`; that call splits the text into section, option and
 * value and throws `ValueError` for text it refuses.
 */
#include "tvo/conf.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
  // The string takes 7 bytes and the flag the eighth, so the count of `contents` falls on offset 8
  // without padding.
  const Bytes v22 =
      hex("03 00 00 00 6f 6c 64"           // dropped "old"
          " 00"                            // new_file false
          " 05 00 00 00 53 3d 6b 3d 31");  // contents "S=k=1"
  std::uint64_t consumed = 0;
  auto c = read_nested<Conf>(v22, 22, &consumed);
  EXPECT_EQ(consumed, v22.size());
  EXPECT_FALSE(c->new_file);
  EXPECT_EQ(c->contents, "S=k=1");
  // Writing uses the current layout: no leading string, and three padding bytes after the flag to
  // align the next count to 4.
  EXPECT_EQ(to_hex(field_bytes(*c)), to_hex(hex("00 00 00 00  05 00 00 00 53 3d 6b 3d 31")));

  const Bytes v23 = hex("00 00 00 00  05 00 00 00 53 3d 6b 3d 31");
  c = read_nested<Conf>(v23, 23, &consumed);
  EXPECT_EQ(consumed, v23.size());
  EXPECT_FALSE(c->new_file);
  EXPECT_EQ(c->contents, "S=k=1");

  // The version-23 bytes at 22: the flag and padding are taken as the dropped string's count (0).
  c = read_nested<Conf>(hex("00 00 00 00  01  00 00 00  02 00 00 00 61 62"), 22);
  // With a count of 0 the dropped string ends at offset 4, so the flag is the 01 there and
  // `contents` is counted from offset 8.
  EXPECT_TRUE(c->new_file);
  EXPECT_EQ(c->contents, "ab");
}

// The count promises 5 bytes and 3 follow. A string that is dropped must still be read in full, on
// the direct path and through the envelope alike.
TEST(Conf, DroppedStringCutShortIsAReadError) {
  EXPECT_THROW(read_nested<Conf>(hex("05 00 00 00 6f 6c 64"), 22), ReadError);
  EXPECT_THROW(Conf::from_packed(test::packed_at<Conf>(hex("05 00 00 00 6f 6c 64"), 22)), ReadError);
}

TEST(Conf, AnyNonzeroFlagIsTrueAndWrittenAsOne) {
  auto c = read_nested<Conf>(test::counted(hex("02 00 00 00  00 00 00 00")), 57);
  EXPECT_TRUE(c->new_file);
  EXPECT_EQ(to_hex(field_bytes(*c)), "01 00 00 00 00 00 00 00");
}

// E9 alone is not valid UTF-8; it must come back as the same single byte.
TEST(Conf, ContentsKeepLatin1Bytes) {
  Conf c;
  c.contents = "S=k=\xe9";
  auto back = Conf::from_blob(c.write_blob());
  EXPECT_EQ(back->contents, "S=k=\xe9");
}

platform::ConfigStore conf_of(std::string text) {
  Conf c;
  c.contents = std::move(text);
  return c.conf();
}

using Items = std::vector<std::pair<std::string, std::string>>;

TEST(ConfConf, LaterLineReplacesInAnyCase) {
  const platform::ConfigStore store = conf_of("S=k=1\nS=K=2");
  EXPECT_EQ(store.sections(), std::vector<std::string>{"S"});
  EXPECT_EQ(store.items("S", true), (Items{{"k", "2"}}));
}

// `b=x=4` replaces the value of `x` but leaves it in front of `z`, the place its first line gave
// it.
TEST(ConfConf, SectionsAndOptionsInFirstOrder) {
  const platform::ConfigStore store = conf_of("b=x=1\na=y=2\nb=Z=3\nb=x=4");
  EXPECT_EQ(store.sections(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(store.items("b", true), (Items{{"x", "4"}, {"z", "3"}}));
  EXPECT_EQ(store.items("a", true), (Items{{"y", "2"}}));
}

// Nothing is trimmed: blanks stay, a carriage return ends its value, an empty value is a value.
TEST(ConfConf, PartsAreStoredAsTheyAre) {
  const platform::ConfigStore store = conf_of(" S = Opt = v \r\n S =e=\r\n S =last=1");
  EXPECT_EQ(store.sections(), std::vector<std::string>{" S "});
  EXPECT_EQ(store.items(" S ", true), (Items{{" opt ", " v \r"}, {"e", "\r"}, {"last", "1"}}));
  EXPECT_EQ(conf_of("S=k=").get_raw("S", "k"), "");
}

// `get` expands what was stored: `%%` becomes one percent sign, and `%(a)s` takes the expanded
// value of `a`.
TEST(ConfConf, PercentSignsAreCheckedWhenStored) {
  const platform::ConfigStore store = conf_of("S=a=50%%\nS=b=%(a)s!");
  EXPECT_EQ(store.get("S", "a"), "50%");
  EXPECT_EQ(store.get("S", "b"), "50%!");
}

// The empty section name is added like any other, while its options go into the reserved section.
TEST(ConfConf, EmptySectionNameStoresIntoTheReservedSection) {
  // `k` is found under `S` because the options of the reserved section serve as defaults there.
  const platform::ConfigStore store = conf_of("=k=1\nS=j=2");
  EXPECT_EQ(store.sections(), (std::vector<std::string>{"", "S"}));
  EXPECT_EQ(store.defaults(), (platform::ConfigStore::Options{{"k", "1"}}));
  EXPECT_EQ(store.get("S", "k"), "1");
}

// Every line needs exactly three parts, and the store refuses the reserved section and a stray "%"; the first
// line refused ends the operation.
TEST(ConfConf, RefusedTextIsAValueError) {
  const std::pair<std::string, std::string> cases[] = {
      {"S=a=1\nS=b=50%", "invalid interpolation syntax in '50%' at position 2"},
      {"DEFAULT=k=1", "Invalid section name: 'DEFAULT'"},
      {"S=a=%(\nS=k", "invalid interpolation syntax in '%(' at position 0"},
      {"", "Configuration line 1 has 1 part where section=option=value needs 3: ''"},
      {"S=k=1\n", "Configuration line 2 has 1 part where section=option=value needs 3: ''"},
      {"S=k=1\n\nS=j=2", "Configuration line 2 has 1 part where section=option=value needs 3: ''"},
      {"just text", "Configuration line 1 has 1 part where section=option=value needs 3: 'just text'"},
      {"S=k", "Configuration line 1 has 2 parts where section=option=value needs 3: 'S=k'"},
      {"S=k=a=b", "Configuration line 1 has 4 parts where section=option=value needs 3: 'S=k=a=b'"},
      {"S=k=1\nS=k=1\r\nT=u\r",
       "Configuration line 3 has 2 parts where section=option=value needs 3: 'T=u\\r'"},
      {"S=k=1\nS=\xe9=1=",
       "Configuration line 2 has 4 parts where section=option=value needs 3: 'S=\xe9=1='"},
  };
  for (const auto& [text, message] : cases) {
    try {
      conf_of(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(ConfConf, EachCallMakesANewStoreAndLeavesTheRecord) {
  Conf c;
  c.contents = "S=k=1";
  platform::ConfigStore first = c.conf();
  first.set("S", "k", "changed");
  c.contents = "T=k=2";
  EXPECT_EQ(c.conf().sections(), std::vector<std::string>{"T"});
  EXPECT_EQ(first.get("S", "k"), "changed");
  EXPECT_EQ(c.contents, "T=k=2");
  EXPECT_TRUE(c.new_file);
}

}  // namespace
}  // namespace tvo
