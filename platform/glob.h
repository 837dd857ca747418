#pragma once
// File-pattern expansion in the manner of the common recursive glob: "*", "?" and bracketed sets
// ("[abc]", "[a-z]", "[!a-z]") match within one path component, and a component that is exactly "**"
// matches any number of folder levels, none included.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether a text holds any of "*", "?" and "[".
bool has_magic(std::string_view text);

// Whether a whole name matches a component pattern, with regard to case. There is no escape character;
// a "[" without its "]" stands for itself.
bool fnmatch(std::string_view name, std::string_view pattern);

// Expands a pattern against the file system. Matches are texts in the pattern's own form (a relative
// pattern gives relative texts), folders as well as files; a pattern without wildcards yields itself
// when that path exists. Names that begin with "." are matched only by a component that begins with
// "." itself, never by "**". A "**" component yields its folder with a trailing "/" ("a/**" gives "a/"
// first). Each folder is read in the byte order of its names; folders that cannot be read contribute
// nothing. A linked folder is followed, but not into a folder that encloses it.
std::vector<std::string> glob(std::string_view pattern);

}  // namespace platform
