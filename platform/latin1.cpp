/*
 * Converts text between Latin-1 and UTF-8 and lower-cases Latin-1, working on byte values with no
 * locale involved. The way to UTF-8 accepts every byte, while the way back decodes strictly and
 * leaves through one of two throwing helpers at the first character it cannot take. A caller
 * therefore gets a complete result or an exception, not a partial text.
 */
#include "platform/latin1.h"

#include <fmt/format.h>

#include <cstdint>

#include "tvo/errors.h"

namespace platform {

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() + latin1.size() / 4);
  for (char ch : latin1) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      // The top two bits go into the lead byte and the low six into the second: 0xE9 gives 0xC3
      // 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

namespace {

// Both values describe the lead byte of the sequence, even when a later byte of it is at fault;
// pos counts bytes, not characters.
[[noreturn]] void throw_malformed(unsigned char byte, std::size_t pos) {
  throw tvo::EncodingError(
      fmt::format("'utf-8' codec can't decode byte 0x{:02x} in position {}: invalid UTF-8", byte, pos));
}

[[noreturn]] void throw_unencodable(std::uint32_t cp, std::size_t char_pos) {
  const std::string ch = cp <= 0xFFFF ? fmt::format("\\u{:04x}", cp) : fmt::format("\\U{:08x}", cp);
  throw tvo::EncodingError(fmt::format(
      "'latin-1' codec can't encode character '{}' in position {}: ordinal not in range(256)", ch, char_pos));
}

}  // namespace

std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Sequence length and the smallest code point it may carry (shorter forms are overlong).
    std::size_t len;
    std::uint32_t cp, min;
    // 0xC0 and 0xC1 are no valid leads, as they could carry only values below 0x80.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, min = 0x10000;
    } else {
      throw_malformed(b, i);
    }
    // Must precede the loop, which reads up to utf8[i + len - 1].
    if (utf8.size() - i < len) throw_malformed(b, i);
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) throw_malformed(b, i);
      cp = (cp << 6) | (c & 0x3F);
    }
    // The byte pattern alone does not suffice: 0xE0 0x80 0x80 passes the loop with cp 0, below its
    // minimum of 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw_malformed(b, i);
    // Latin-1 output holds one byte per character, so its size is the character position.
    if (cp > 0xFF) throw_unencodable(cp, out.size());
    out.push_back(static_cast<char>(cp));
    i += len;
  }
  return out;
}

std::string latin1_lower(std::string_view latin1) {
  std::string out(latin1);
  for (char& ch : out) {
    const auto b = static_cast<unsigned char>(ch);
    // Capitals lie 0x20 below their small letters, so 0xC9 becomes 0xE9; without the exception
    // 0xD7 would turn into the division sign 0xF7.
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) ch = static_cast<char>(b + 0x20);
  }
  return out;
}

}  // namespace platform
