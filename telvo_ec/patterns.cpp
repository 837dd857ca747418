/*
 * Globs each pattern, checks the matched texts and gathers them as one list of paths, which
 * input_paths then sorts as a whole.
 */
#include "telvo_ec/patterns.h"

#include "platform/glob.h"
#include "platform/paths.h"

namespace telvo_ec {

std::vector<std::filesystem::path> expand_patterns(const std::vector<std::string>& patterns,
                                                   std::string_view type) {
  std::vector<std::filesystem::path> paths;
  for (const auto& pattern : patterns) {
    const std::vector<std::string> matches = platform::glob(pattern);
    // Tested separately, since an empty match list would pass the type loop below unnoticed.
    if (matches.empty()) throw PatternError(kPatternMatchesNothing, pattern);
    // This compares text, not a parsed extension: type "tsv" accepts "a.tsv" and also "atsv".
    for (const auto& match : matches)
      if (!match.ends_with(type)) throw PatternError(kPatternTypeMismatch, pattern);
    for (const auto& match : matches) paths.push_back(platform::path_from_text(match));
  }
  return paths;
}

std::vector<std::filesystem::path> input_paths(const std::vector<std::string>& patterns,
                                               std::string_view type) {
  auto paths = expand_patterns(patterns, type);
  platform::sort_paths_casefolded(paths);
  return paths;
}

}  // namespace telvo_ec
