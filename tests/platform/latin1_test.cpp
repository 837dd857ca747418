/*
 * Checks the conversion between Latin-1 and UTF-8 in both directions, the errors for text that
 * cannot be converted, and lowering within Latin-1. Characters that are valid but do not fit in
 * one byte and byte sequences that are not UTF-8 both raise tvo::EncodingError, and the message
 * tells them apart.
 */
#include "platform/latin1.h"

#include <gtest/gtest.h>

#include "tvo/errors.h"

namespace platform {
namespace {

TEST(Latin1, ToUtf8) {
  EXPECT_EQ(latin1_to_utf8(""), "");
  EXPECT_EQ(latin1_to_utf8("plain ASCII\t\n"), "plain ASCII\t\n");
  EXPECT_EQ(latin1_to_utf8("caf\xE9"), "caf\xC3\xA9");
  // The lengths are given because the first byte is NUL, which would otherwise end the literal.
  // Two bytes below 0x80 stay single and four become pairs: 2 + 4 * 2 = 10.
  EXPECT_EQ(latin1_to_utf8(std::string("\x00\x7F\x80\xBF\xC0\xFF", 6)),
            std::string("\x00\x7F\xC2\x80\xC2\xBF\xC3\x80\xC3\xBF", 10));
}

TEST(Latin1, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = latin1_to_utf8(all);
  // The lower 128 bytes keep their size and the upper 128 double, 384 bytes in all.
  EXPECT_EQ(utf8.size(), 128u + 2 * 128u);
  EXPECT_EQ(utf8_to_latin1(utf8), all);
}

TEST(Latin1, CharacterAboveFFIsRefused) {
  struct Case {
    const char* utf8;
    const char* message;
  };
  // In the second case the accented letter still fits, so the refused character is number 1
  // although it starts at byte 2. Code points beyond four hexadecimal digits are written with \U
  // and eight digits.
  const Case cases[] = {
      {"ab\xE2\x82\xAC",
       "'latin-1' codec can't encode character '\\u20ac' in position 2: ordinal not in range(256)"},
      // The position counts characters, not bytes.
      {"\xC3\xA9\xC4\x80",
       "'latin-1' codec can't encode character '\\u0100' in position 1: ordinal not in range(256)"},
      {"\xF0\x9F\x98\x80",
       "'latin-1' codec can't encode character '\\U0001f600' in position 0: ordinal not in range(256)"},
  };
  for (const Case& c : cases) {
    try {
      utf8_to_latin1(c.utf8);
      ADD_FAILURE() << c.utf8;
    } catch (const tvo::EncodingError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Latin1, MalformedUtf8IsRefused) {
  const char* cases[] = {
      "\xC3",              // cut short
      "a\x80",             // continuation byte alone
      "\xC3\x41",          // second byte no continuation
      "\xC0\x80",          // overlong NUL
      "\xC1\xBF",          // overlong
      "\xE0\x80\x80",      // overlong, three bytes
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF8\x88\x80\x80\x80",
      "\xFF",
  };
  for (const char* c : cases) EXPECT_THROW(utf8_to_latin1(c), tvo::EncodingError) << c;
  try {
    // Two ASCII characters come first, so the message has to name the offending byte and not the
    // start of the text.
    utf8_to_latin1("ab\xFF");
    ADD_FAILURE();
  } catch (const tvo::EncodingError& e) {
    EXPECT_STREQ(e.what(), "'utf-8' codec can't decode byte 0xff in position 2: invalid UTF-8");
  }
}

TEST(Latin1, Lower) {
  struct Case {
    unsigned char in, out;
  };
  // Capitals lie 0x20 below their small letters, from 0x41 to 0x5A and from 0xC0 to 0xDE except
  // 0xD7. The neighbours "@", "[", 0xBF and 0xDF check the edges of these ranges.
  const Case cases[] = {
      {'A', 'a'},   {'Z', 'z'},   {'@', '@'},   {'[', '['}, {'a', 'a'}, {'1', '1'}, {0xC0, 0xE0},  // À
      {0xD6, 0xF6},                                                                                // Ö
      {0xD7, 0xD7},  // × has no lower case
      {0xD8, 0xF8},  // Ø
      {0xDE, 0xFE},  // Þ
      {0xDF, 0xDF},  // ß is lower case already
      {0xB5, 0xB5},  // µ
      {0xBF, 0xBF}, {0xE0, 0xE0}, {0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(latin1_lower(std::string(1, static_cast<char>(c.in))), std::string(1, static_cast<char>(c.out)))
        << int(c.in);
  }
  EXPECT_EQ(latin1_lower("Kanal \xC4 \xD7 X"), "kanal \xE4 \xD7 x");
}

}  // namespace
}  // namespace platform
