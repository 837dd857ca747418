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

// Up to 200 characters a text is shown whole; a longer one by its first 200, then its length. A Latin-1
// character is one byte, and the escapes in a quoted head do not count against the 200.
TEST(Repr, ClippedTexts) {
  const std::string a200(200, 'a');
  std::string nul_escapes;
  for (int i = 0; i < 200; ++i) nul_escapes += "\\x00";
  struct Case {
    std::string in;
    std::string plain;
    std::string quoted;
  };
  const Case cases[] = {
      {"", "", "''"},
      {a200, a200, "'" + a200 + "'"},
      {a200 + "b", a200 + "... (201 characters in all)", "'" + a200 + "'... (201 characters in all)"},
      {std::string(300, '\xE9'), std::string(200, '\xE9') + "... (300 characters in all)",
       "'" + std::string(200, '\xE9') + "'... (300 characters in all)"},
      {std::string(250, '\0'), std::string(200, '\0') + "... (250 characters in all)",
       "'" + nul_escapes + "'... (250 characters in all)"},
      {"'" + a200, "'" + std::string(199, 'a') + "... (201 characters in all)",
       "\"'" + std::string(199, 'a') + "\"... (201 characters in all)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.size());
    EXPECT_EQ(clipped(c.in), c.plain);
    EXPECT_EQ(clipped_repr(c.in), c.quoted);
  }
}

}  // namespace
}  // namespace platform
