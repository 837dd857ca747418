#pragma once
// Texts of record files are kept as their ISO-8859-1 bytes; text files and file names are UTF-8.
// These convert at that edge.
#include <string>
#include <string_view>

namespace platform {

// Every byte is one character U+0000..U+00FF; cannot fail.
std::string latin1_to_utf8(std::string_view latin1);

// Throws tvo::EncodingError for a character above U+00FF or a malformed UTF-8 sequence.
std::string utf8_to_latin1(std::string_view utf8);

// Lower-cases A-Z and the Latin-1 capitals U+00C0..U+00DE except U+00D7 (the multiplication sign): the only
// Latin-1 characters whose Unicode lower case differs from them. Every other byte stays.
std::string latin1_lower(std::string_view latin1);

}  // namespace platform
