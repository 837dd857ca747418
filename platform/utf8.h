#pragma once
// UTF-8 texts as sequences of code points, the unit in which names are matched, compared and measured.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Decodes UTF-8; every byte that is not part of a valid sequence becomes U+DC80..U+DCFF, as a
// file system's names decode on platforms that keep undecodable bytes.
std::u32string decode_utf8(std::string_view text);

// Encodes code points as UTF-8; U+DC80..U+DCFF become their original single bytes again.
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t cp);

// The number of code points of a UTF-8 text.
std::size_t utf8_length(std::string_view text);

}  // namespace platform
