#pragma once
// Quoted form of a text for error messages, as a dynamic language's repr() shows a string: single quotes
// (double quotes when the text holds a single quote and no double quote), backslash escapes for the quote,
// the backslash, tab, line feed, carriage return and the other unprintable characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `latin1` is a text of ISO-8859-1 bytes; so is the result.
std::string repr(std::string_view latin1);

// Record texts can be megabytes long, and a message goes to standard error and into the log. A message
// shows at most this many characters of such a text.
inline constexpr std::size_t max_shown_characters = 200;

// A record text (ISO-8859-1, one byte a character) as a message shows it: unchanged up to 200 characters,
// else its first 200 followed by "... (N characters in all)". Clip before converting to UTF-8, so that the
// cut never falls inside a character.
std::string clipped(std::string_view latin1);

// repr() by the same rule: the first 200 characters quoted, then "... (N characters in all)".
std::string clipped_repr(std::string_view latin1);

}  // namespace platform
