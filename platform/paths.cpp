/*
 * Takes path texts apart into a root and components, builds path values from them and orders paths
 * without regard to case, all without touching the file system. One splitter serves both building
 * and listing, so the two agree on which components count. Sorting derives a lower-cased key from
 * those components once per path, orders indices by the keys and then moves the paths into place.
 */
#include "platform/paths.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <numeric>

#include "platform/casing.h"
#include "platform/utf8.h"

namespace platform {
namespace {

struct Split {
  // Empty for a relative path, otherwise "/" or "//".
  std::string root;
  std::vector<std::string> parts;
};

Split split_text(std::string_view text) {
  Split s;
  // The search finds nothing in an empty text or one of slashes alone; the minimum turns that into
  // the text's length, so the loop below does not run.
  const std::size_t slashes = std::min(text.find_first_not_of('/'), text.size());
  // One slash, or three and more, give "/": "///a" has the root "/" and the part "a".
  if (slashes > 0) s.root = slashes == 2 ? "//" : "/";
  std::size_t i = slashes;
  while (i < text.size()) {
    std::size_t j = std::min(text.find('/', i), text.size());
    std::string_view part = text.substr(i, j - i);
    if (!part.empty() && part != ".") s.parts.emplace_back(part);
    i = j + 1;
  }
  return s;
}

// The locale whose case mapping is Unicode's; without it only ASCII letters fold.
locale_t unicode_ctype() {
  // Created once and kept for the life of the process. newlocale returns null when the locale is
  // not available, and lower_case then takes its ASCII branch.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// A capital sigma ends a word, and lowers to the final form, when a cased letter stands before it and none
// after it, case-ignorable characters passed over on both sides.
bool final_sigma(const std::u32string& cps, std::size_t i) {
  std::size_t before = i;
  while (before > 0 && is_case_ignorable(cps[before - 1])) --before;
  // A sigma with no cased letter before it, such as one standing alone, is not final.
  if (before == 0 || !is_cased(cps[before - 1])) return false;
  std::size_t after = i + 1;
  while (after < cps.size() && is_case_ignorable(cps[after])) ++after;
  return after == cps.size() || !is_cased(cps[after]);
}

}  // namespace

std::filesystem::path path_from_text(std::string_view text) {
  Split s = split_text(text);
  std::string out = s.root;
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    if (i) out += '/';
    out += s.parts[i];
  }
  return out.empty() ? std::filesystem::path(".") : std::filesystem::path(out);
}

std::vector<std::string> path_parts(const std::filesystem::path& path) {
  Split s = split_text(path.native());
  if (!s.root.empty()) s.parts.insert(s.parts.begin(), s.root);
  return s.parts;
}

std::u32string lower_case(std::string_view text) {
  std::u32string out;
  const locale_t loc = unicode_ctype();
  const std::u32string cps = decode_utf8(text);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t cp = cps[i];
    if (cp == 0x130) {  // capital I with dot above lowers to i and a combining dot
      out += U"i\u0307";
    } else if (cp == 0x3A3) {
      // The test looks at the original code points on both sides, which is why the whole text is
      // decoded before the loop.
      out += final_sigma(cps, i) ? U'\u03C2' : U'\u03C3';
    } else if (loc != static_cast<locale_t>(nullptr)) {
      // towlower_l maps one character to one and sees no neighbours, so the two cases above need
      // branches of their own.
      out += static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
    } else {
      out += (cp >= U'A' && cp <= U'Z') ? cp + (U'a' - U'A') : cp;
    }
  }
  return out;
}

void sort_paths_casefolded(std::vector<std::filesystem::path>& paths) {
  std::vector<std::vector<std::u32string>> keys;
  keys.reserve(paths.size());
  for (const auto& p : paths) {
    std::vector<std::u32string> key;
    for (const auto& part : path_parts(p)) key.push_back(lower_case(part));
    keys.push_back(std::move(key));
  }
  // Sorting indices leaves keys and paths untouched, so keys[i] still belongs to paths[i] during
  // the sort.
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<std::filesystem::path> sorted;
  sorted.reserve(paths.size());
  // Each index occurs once in order, so no path is moved from twice.
  for (std::size_t i : order) sorted.push_back(std::move(paths[i]));
  paths = std::move(sorted);
}

}  // namespace platform
