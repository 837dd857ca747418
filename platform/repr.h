#pragma once
// Quoted form of a text for error messages, as a dynamic language's repr() shows a string: single quotes
// (double quotes when the text holds a single quote and no double quote), backslash escapes for the quote,
// the backslash, tab, line feed, carriage return and the other unprintable characters.
#include <string>
#include <string_view>

namespace platform {

// `latin1` is a text of ISO-8859-1 bytes; so is the result.
std::string repr(std::string_view latin1);

}  // namespace platform
