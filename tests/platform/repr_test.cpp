#include "platform/repr.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Repr, QuotesAndEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", "''"},
      {"global", "'global'"},
      {"it's", "\"it's\""},
      {"a'b\"c", "'a\\'b\"c'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"back\\slash", "'back\\\\slash'"},
      {"v\r", "'v\\r'"},
      {"\t\n", "'\\t\\n'"},
      {std::string("\x00\x1F\x7F", 3), "'\\x00\\x1f\\x7f'"},
      {"\x80\x9F\xA0\xAD", "'\\x80\\x9f\\xa0\\xad'"},
      {"caf\xE9 \xB0", "'caf\xE9 \xB0'"},
  };
  for (const Case& c : cases) EXPECT_EQ(repr(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace platform
