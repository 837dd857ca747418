#pragma once
// Path values built from texts, and their order by case-folded components.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A path value from a text: empty and "." components are dropped, ".." stays ("./in//x/" gives
// "in/x"); a text of nothing but such components gives ".". A root of exactly two slashes is kept.
std::filesystem::path path_from_text(std::string_view text);

// The components of a path, its root first when it has one ("/a/b" gives "/", "a", "b").
std::vector<std::string> path_parts(const std::filesystem::path& path);

// Lower-cases a UTF-8 text by the Unicode case mapping; a capital sigma at the end of a word becomes the
// final small sigma.
std::u32string lower_case(std::string_view text);

// Sorts paths ascending by their lower-cased components, compared component by component by code
// point, a path that is the start of another first; paths with equal keys keep their order.
void sort_paths_casefolded(std::vector<std::filesystem::path>& paths);

}  // namespace platform
