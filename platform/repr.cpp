/*
 * Renders Latin-1 texts for messages, quoted with escapes or plain, and cuts long ones. The
 * clipping functions shorten the input first and then append a note with the full length.
 */
#include "platform/repr.h"

#include <fmt/format.h>

namespace platform {

namespace {

// C0 and C1 controls, DEL, the no-break space and the soft hyphen are not printable.
bool printable(unsigned char b) { return b >= 0x20 && b != 0x7F && !(b >= 0x80 && b <= 0xA0) && b != 0xAD; }

}  // namespace

std::string repr(std::string_view latin1) {
  // A text it's is shown as "it's"; if it also holds a double quote, single quotes are used and
  // the inner one is escaped.
  const char quote =
      latin1.find('\'') != std::string_view::npos && latin1.find('"') == std::string_view::npos ? '"' : '\'';
  std::string out;
  out.reserve(latin1.size() + 2);
  out.push_back(quote);
  for (char ch : latin1) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == quote || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (!printable(b)) {
      // Two hex digits suffice for a byte: 0xA0 becomes \xa0.
      out += fmt::format("\\x{:02x}", b);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back(quote);
  return out;
}

namespace {

std::string length_note(std::size_t characters) {
  return fmt::format("... ({} characters in all)", characters);
}

}  // namespace

std::string clipped(std::string_view latin1) {
  if (latin1.size() <= max_shown_characters) return std::string(latin1);
  return std::string(latin1.substr(0, max_shown_characters)) + length_note(latin1.size());
}

std::string clipped_repr(std::string_view latin1) {
  if (latin1.size() <= max_shown_characters) return repr(latin1);
  // Cutting before quoting counts characters of the text, not of its escapes, and cannot split an
  // escape; the result may thus exceed the limit.
  return repr(latin1.substr(0, max_shown_characters)) + length_note(latin1.size());
}

}  // namespace platform
