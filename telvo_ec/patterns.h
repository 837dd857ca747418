#pragma once
// The converter's input files: its patterns expanded, checked against the --type text and sorted.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tvo/errors.h"

namespace telvo_ec {

inline constexpr std::string_view kPatternMatchesNothing =
    "A file provided does not exist or the fileglob does not expand to anything.";
inline constexpr std::string_view kPatternTypeMismatch =
    "A provided file extension doesn't match the 'type' parameter.";

// A pattern that matches nothing, or one with a match that does not end with the --type text.
// what() is the message; the report shows the message and then the pattern.
class PatternError : public tvo::FileNotFoundError {
 public:
  PatternError(std::string_view message, std::string pattern)
      : tvo::FileNotFoundError(std::string(message)), pattern_(std::move(pattern)) {}
  const std::string& pattern() const noexcept { return pattern_; }

 private:
  std::string pattern_;
};

// Expands the patterns in order and checks each before the next; every match becomes a path value.
// The type test compares the end of the match's text with the whole type text, exactly ("" accepts
// all). Throws PatternError for the first pattern that fails.
std::vector<std::filesystem::path> expand_patterns(const std::vector<std::string>& patterns,
                                                   std::string_view type);

// expand_patterns(), then sorted by case-folded components; a path matched twice stands twice.
std::vector<std::filesystem::path> input_paths(const std::vector<std::string>& patterns,
                                               std::string_view type);

}  // namespace telvo_ec
