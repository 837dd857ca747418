#include "platform/glob.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "platform/utf8.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// One element of a component pattern.
struct Element {
  enum class Kind { Star, Any, Set, Literal } kind;
  char32_t literal = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges{};  // inclusive
};

constexpr char32_t kRangeMark = 0xFFFFFFFF;  // a hyphen that joins two characters into a range

// The members of a set "[...]" whose text (without the brackets) is stuff, read as the common fnmatch
// does: a hyphen between two characters makes a range, a hyphen first or last stands for itself, and a
// range from a higher to a lower character is dropped together with its two ends.
Element parse_set(std::u32string_view stuff) {
  Element e{Element::Kind::Set};
  std::size_t i = 0;
  if (!stuff.empty() && stuff[0] == U'!') {
    e.negated = true;
    i = 1;
  }
  std::vector<std::u32string> chunks;
  std::size_t k = i + 1;
  while (k < stuff.size()) {
    const auto hyphen = stuff.find(U'-', k);
    if (hyphen == std::u32string_view::npos) break;
    chunks.emplace_back(stuff.substr(i, hyphen - i));
    i = hyphen + 1;
    k = hyphen + 3;
  }
  std::u32string last(stuff.substr(std::min(i, stuff.size())));
  if (!last.empty() || chunks.empty())
    chunks.push_back(std::move(last));
  else
    chunks.back() += U'-';
  for (std::size_t c = chunks.size() - 1; c > 0; --c) {
    if (!chunks[c - 1].empty() && !chunks[c].empty() && chunks[c - 1].back() > chunks[c].front()) {
      chunks[c - 1] = chunks[c - 1].substr(0, chunks[c - 1].size() - 1) + chunks[c].substr(1);
      chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(c));
    }
  }
  std::u32string seq;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    if (c) seq += kRangeMark;
    seq += chunks[c];
  }
  auto atom = [&](std::size_t p) { return seq[p] == kRangeMark ? U'-' : seq[p]; };
  for (std::size_t p = 0; p < seq.size();) {
    if (p + 2 < seq.size() && seq[p + 1] == kRangeMark) {
      e.ranges.emplace_back(atom(p), atom(p + 2));
      p += 3;
    } else {
      e.ranges.emplace_back(atom(p), atom(p));
      ++p;
    }
  }
  return e;
}

std::vector<Element> compile(std::u32string_view pat) {
  std::vector<Element> out;
  std::size_t i = 0;
  while (i < pat.size()) {
    const char32_t c = pat[i++];
    if (c == U'*') {
      if (out.empty() || out.back().kind != Element::Kind::Star) out.push_back({Element::Kind::Star});
    } else if (c == U'?') {
      out.push_back({Element::Kind::Any});
    } else if (c == U'[') {
      std::size_t j = i;
      if (j < pat.size() && pat[j] == U'!') ++j;
      if (j < pat.size() && pat[j] == U']') ++j;
      while (j < pat.size() && pat[j] != U']') ++j;
      if (j >= pat.size()) {
        out.push_back({Element::Kind::Literal, U'['});
      } else {
        out.push_back(parse_set(pat.substr(i, j - i)));
        i = j + 1;
      }
    } else {
      out.push_back({Element::Kind::Literal, c});
    }
  }
  return out;
}

bool matches_one(const Element& e, char32_t c) {
  switch (e.kind) {
    case Element::Kind::Any:
      return true;
    case Element::Kind::Literal:
      return e.literal == c;
    case Element::Kind::Set: {
      const bool in = std::any_of(e.ranges.begin(), e.ranges.end(),
                                  [c](const auto& r) { return r.first <= c && c <= r.second; });
      return in != e.negated;
    }
    case Element::Kind::Star:
      break;
  }
  return false;
}

bool match_elements(const std::vector<Element>& pat, std::u32string_view name) {
  // Backtracks to the last star only; that suffices for a match of the whole name.
  std::size_t p = 0, n = 0;
  std::optional<std::pair<std::size_t, std::size_t>> star;
  while (n < name.size()) {
    if (p < pat.size() && pat[p].kind == Element::Kind::Star) {
      star = {++p, n};
    } else if (p < pat.size() && matches_one(pat[p], name[n])) {
      ++p;
      ++n;
    } else if (star) {
      p = star->first;
      n = ++star->second;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p].kind == Element::Kind::Star) ++p;
  return p == pat.size();
}

// Path texts are joined the way the platform joins them: an absolute second part replaces the first,
// and no separator is doubled.
std::string join(const std::string& a, const std::string& b) {
  if (!b.empty() && b[0] == '/') return b;
  if (a.empty() || a.back() == '/') return a + b;
  return a + "/" + b;
}

// Joins only when both parts are there.
std::string join_nonempty(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a.empty() ? b : a;
  return join(a, b);
}

std::pair<std::string, std::string> split(const std::string& p) {
  const auto slash = p.rfind('/');
  std::string head = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  std::string tail = slash == std::string::npos ? p : p.substr(slash + 1);
  if (!head.empty() && head.find_first_not_of('/') != std::string::npos)
    head.erase(head.find_last_not_of('/') + 1);
  return {head, tail};
}

bool lexists(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(fs::symlink_status(p, ec));
}

bool isdir(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(fs::status(p, ec));
}

bool hidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

struct Entry {
  std::string name;
  bool is_dir;
};

// The entries of a folder ("" is the working directory), sorted by name. A folder that cannot be read
// has no entries for a pattern.
std::vector<Entry> list_dir(const std::string& dir, bool dirs_only) {
  std::vector<Entry> out;
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    const bool is_dir = it->is_directory(type_ec);
    if (!dirs_only || is_dir) out.push_back({it->path().filename().string(), is_dir});
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

using FolderId = std::pair<dev_t, ino_t>;

std::optional<FolderId> folder_id(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

// Everything below dir, depth first, as paths relative to dir; hidden names are left out.
void rlistdir(const std::string& dir, bool dirs_only, std::set<FolderId>& enclosing,
              const std::string& prefix, std::vector<std::string>& out) {
  for (const Entry& e : list_dir(dir, dirs_only)) {
    if (hidden(e.name)) continue;
    const std::string rel = prefix.empty() ? e.name : join(prefix, e.name);
    out.push_back(rel);
    if (!e.is_dir) continue;
    const std::string path = dir.empty() ? e.name : join(dir, e.name);
    // A link back to an enclosing folder would never end.
    const auto id = folder_id(path);
    if (!id || enclosing.contains(*id)) continue;
    enclosing.insert(*id);
    rlistdir(path, dirs_only, enclosing, rel, out);
    enclosing.erase(*id);
  }
}

std::vector<std::string> glob2(const std::string& dir, bool dirs_only) {
  std::vector<std::string> out;
  if (dir.empty() || isdir(dir)) out.emplace_back();
  std::set<FolderId> enclosing;
  if (auto id = folder_id(dir)) enclosing.insert(*id);
  rlistdir(dir, dirs_only, enclosing, "", out);
  return out;
}

std::vector<std::string> glob1(const std::string& dir, const std::string& pattern, bool dirs_only) {
  const auto compiled = compile(decode_utf8(pattern));
  std::vector<std::string> out;
  for (const Entry& e : list_dir(dir, dirs_only)) {
    if (hidden(e.name) && !hidden(pattern)) continue;
    if (match_elements(compiled, decode_utf8(e.name))) out.push_back(e.name);
  }
  return out;
}

std::vector<std::string> glob0(const std::string& dir, const std::string& basename) {
  if (basename.empty() ? isdir(dir) : lexists(join_nonempty(dir, basename))) return {basename};
  return {};
}

void iglob(const std::string& pathname, bool dirs_only, std::vector<std::string>& out) {
  const auto [dirname, basename] = split(pathname);
  if (!has_magic(pathname)) {
    if (basename.empty() ? isdir(dirname) : lexists(pathname)) out.push_back(pathname);
    return;
  }
  auto in_dir = [&](const std::string& dir) {
    if (!has_magic(basename)) return glob0(dir, basename);
    if (basename == "**") return glob2(dir, dirs_only);
    return glob1(dir, basename, dirs_only);
  };
  if (dirname.empty()) {
    for (auto& name : in_dir("")) out.push_back(std::move(name));
    return;
  }
  std::vector<std::string> dirs;
  if (dirname != pathname && has_magic(dirname))
    iglob(dirname, true, dirs);
  else
    dirs.push_back(dirname);
  for (const auto& dir : dirs)
    for (const auto& name : in_dir(dir)) out.push_back(join(dir, name));
}

}  // namespace

bool has_magic(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

bool fnmatch(std::string_view name, std::string_view pattern) {
  return match_elements(compile(decode_utf8(pattern)), decode_utf8(name));
}

std::vector<std::string> glob(std::string_view pattern) {
  std::vector<std::string> out;
  const std::string p(pattern);
  iglob(p, false, out);
  // A leading "**" yields the working directory itself as an empty text first; that is no match.
  if (p.starts_with("**") && !out.empty() && out.front().empty()) out.erase(out.begin());
  return out;
}

}  // namespace platform
