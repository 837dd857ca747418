#pragma once
// Types the library's operations accept.
#include <filesystem>

namespace brenik_helpers {

// A path given either as a text or as a path value: std::filesystem::path takes both, and its text form
// (string()) is the text as it was given.
using PathLike = std::filesystem::path;

}  // namespace brenik_helpers
