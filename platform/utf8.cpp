/*
 * Decodes UTF-8 into code points and encodes them back without ever failing. Bytes that form no
 * valid sequence travel as code points U+DC80..U+DCFF, which the encoder turns into the same bytes
 * again, so any input survives a round trip.
 */
#include "platform/utf8.h"

#include <algorithm>

namespace platform {

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Stays 0 for ASCII, and also for a stray continuation byte or a lead from 0xF8 up, which the
    // validity test then refuses.
    std::size_t extra = 0;
    char32_t cp = lead;
    char32_t least = 0;
    if (lead >= 0xC0 && lead < 0xE0) {
      extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      extra = 3, cp = lead & 0x07, least = 0x10000;
    }
    // Requires the last continuation byte to lie inside the text before the loop reads it.
    bool valid = lead < 0x80 || (extra > 0 && i + extra < text.size());
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      valid = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Refusing encoded surrogates keeps the escape range unambiguous: 0xED 0xB2 0x80 becomes three
    // escapes, not U+DC80.
    if (valid && extra > 0) valid = cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (valid) {
      out.push_back(cp);
      i += extra + 1;
    } else {
      // Only the lead is consumed and the next byte is tried afresh: a cut-off 0xE2 0x82 gives
      // U+DCE2, U+DC82.
      out.push_back(0xDC00 + lead);
      ++i;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp >= 0xDC80 && cp <= 0xDCFF) {
    out += static_cast<char>(cp - 0xDC00);
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

std::size_t utf8_length(std::string_view text) { return decode_utf8(text).size(); }

}  // namespace platform
