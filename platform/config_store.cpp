/*
 * Implements the storage, lookup, "%" substitution and INI output of the configuration store.
 * Writes go through set, which checks a value's percent signs and keeps the raw text; references
 * are resolved only when a value is read. The substituting reads share one path: the option name
 * is lower-cased, find locates the raw value in the section or the reserved defaults, and
 * substitute runs a short-lived Substitution over it. The getters differ mainly in what they do
 * when find comes back empty: throw, or return the fallback. Nothing expanded is cached, so
 * changing a referenced option shows in the next read, and to_ini writes values unexpanded.
 */
#include "platform/config_store.h"

#include <fmt/format.h>

#include <ostream>

#include "platform/latin1.h"
#include "platform/repr.h"

namespace platform {

// The base class is initialised before the members, so clipped_repr reads the name before it is
// moved into section_.
NoSectionError::NoSectionError(std::string section)
    : tvo::KeyError(clipped_repr(section)), section_(std::move(section)) {}

NoOptionError::NoOptionError(std::string option, std::string section)
    : tvo::KeyError(clipped_repr(option)), option_(std::move(option)), section_(std::move(section)) {}

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Guards against values that reference each other into an explosion of text (each level repeating the
// next): a real configuration value is far below either limit. Only what the references add counts, so a
// long value that references nothing is read as it is.
constexpr std::size_t kMaxAddedSize = std::size_t{1} << 20;
// A separate limit is needed because references to empty values add no bytes and would never reach
// kMaxAddedSize, however many there are.
constexpr std::size_t kMaxReferences = 100000;

// The comparison is exact, so "default" in lower case is an ordinary section name.
bool is_reserved(std::string_view section) { return section == ConfigStore::default_section; }

// End of a "%(name)s" reference that starts at position k, or npos. The name is everything up to the first
// ")" and must not be empty.
template <class CharAt>
std::size_t reference_end(std::size_t k, std::size_t size, CharAt char_at) {
  if (k + 1 >= size || char_at(k + 1) != '(') return npos;
  std::size_t close = k + 2;
  while (close < size && char_at(close) != ')') ++close;
  if (close == k + 2 || close + 1 >= size || char_at(close + 1) != 's') return npos;
  // For "%(a)s" at k = 0 the ")" is at 3 and the result is 5, one past the "s". A caller therefore
  // finds the name at offset 2 with a length of end - 4, here 1.
  return close + 2;
}

// A value may hold "%" only as "%%" or as the start of "%(name)s". The doubled signs are dropped first and
// the references looked for in what remains, so "%(a)%%s" passes here; reading it then fails.
void check_percent_signs(std::string_view value) {
  if (value.find('%') == npos) return;
  std::vector<std::size_t> kept;  // positions in value of what the "%%" pairs leave
  kept.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Pairs are taken from left to right, so "%%%(a)s" leaves "%(a)s", which is accepted, while
    // "%%%" leaves a lone sign, which is not.
    if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%')
      ++i;
    else
      kept.push_back(i);
  }
  // Scanning runs over indexes into kept, while errors need positions in the original value. In
  // "50%% %x" the kept positions are 0, 1, 4, 5, 6; the bad sign is at k = 3 and is reported as
  // position 5.
  const auto char_at = [&](std::size_t k) { return value[kept[k]]; };
  for (std::size_t k = 0; k < kept.size();) {
    if (char_at(k) != '%') {
      ++k;
      continue;
    }
    const std::size_t end = reference_end(k, kept.size(), char_at);
    if (end == npos)
      throw tvo::ValueError(
          fmt::format("invalid interpolation syntax in {} at position {}", clipped_repr(value), kept[k]));
    k = end;
  }
}

// Expands one raw value for one read. It holds views, references and a pointer to data owned by
// the caller and the store, so these must outlive it and the store must not change while run
// works. The output and the reference count are shared by all nesting levels, which makes both
// limits apply to the whole expansion. run moves the output away, so an object serves a single
// call.
class Substitution {
 public:
  Substitution(std::string_view section, const ConfigStore::Options* options,
               const ConfigStore::Options& defaults, const std::string& option, const std::string& raw)
      : section_(section), options_(options), defaults_(defaults), option_(option), raw_(raw) {}

  std::string run() {
    append(raw_, 1);
    return std::move(out_);
  }

 private:
  void append(std::string_view rest, int depth) {
    // The raw value is depth 1, so with a limit of 10 the eleventh nested call throws. An option x
    // holding "%(x)s" ends this way instead of recursing forever.
    if (depth > ConfigStore::max_interpolation_depth)
      throw InterpolationDepthError(
          fmt::format("Recursion limit exceeded in value substitution: option {} in section {} contains an "
                      "interpolation key which cannot be substituted in {} steps. Raw value: {}",
                      clipped_repr(option_), clipped_repr(section_), ConfigStore::max_interpolation_depth,
                      clipped_repr(raw_)));
    while (!rest.empty()) {
      const std::size_t p = rest.find('%');
      // Without a sign p is npos and substr yields all the remaining text, so the tail is emitted
      // before the return.
      emit(rest.substr(0, p));
      if (p == npos) return;
      rest.remove_prefix(p);
      // A "%" at the very end has no next character; the '\0' stands in for it and leads to the
      // syntax error branch.
      const char next = rest.size() > 1 ? rest[1] : '\0';
      if (next == '%') {
        emit("%");
        rest.remove_prefix(2);
      } else if (next == '(') {
        const std::size_t end = reference_end(0, rest.size(), [&](std::size_t k) { return rest[k]; });
        if (end == npos)
          throw InterpolationSyntaxError(
              fmt::format("bad interpolation variable reference {}", clipped_repr(rest)));
        // Stored option names are lower-cased, so the referenced name must be too: "%(Root)s"
        // finds "root".
        const std::string name = ConfigStore::optionxform(rest.substr(2, end - 4));
        rest.remove_prefix(end);
        const std::string* value = lookup(name);
        if (!value)
          throw InterpolationMissingOptionError(fmt::format(
              "Bad value substitution: option {} in section {} contains an interpolation key {} which is "
              "not a valid option name. Raw value: {}",
              clipped_repr(option_), clipped_repr(section_), clipped_repr(name), clipped_repr(raw_)));
        if (++references_ > kMaxReferences) throw InterpolationError(too_large("references", kMaxReferences));
        // A value without "%" is copied directly and does not count as a nesting level, so plain
        // text referenced from depth 10 still resolves.
        if (value->find('%') != npos)
          append(*value, depth + 1);
        else
          emit(*value);
      } else {
        throw InterpolationSyntaxError(
            fmt::format("'%' must be followed by '%' or '(', found: {}", clipped_repr(rest)));
      }
    }
  }

  // The search starts in the section being read even when the reference comes from a default
  // value. A default "%(root)s/logs" thus picks up a section's own "root" before the reserved one.
  // options_ is null when the reserved section itself is read.
  const std::string* lookup(const std::string& name) const {
    if (options_)
      if (const std::string* v = options_->find(name)) return v;
    return defaults_.find(name);
  }

  // The result may outgrow the raw value by the limit at most.
  void emit(std::string_view text) {
    // Checked before appending, so the output never grows past the limit. The raw size is part of
    // the allowance, which lets a long value without references pass.
    if (out_.size() + text.size() > raw_.size() + kMaxAddedSize)
      throw InterpolationError(too_large("bytes beyond its raw value", kMaxAddedSize));
    out_ += text;
  }

  std::string too_large(std::string_view what, std::size_t limit) const {
    return fmt::format(
        "Value substitution too large: option {} in section {} needs more than {} {}. Raw value: {}",
        clipped_repr(option_), clipped_repr(section_), limit, what, clipped_repr(raw_));
  }

  std::string_view section_;
  const ConfigStore::Options* options_;
  const ConfigStore::Options& defaults_;
  const std::string& option_;
  const std::string& raw_;
  std::string out_;
  std::size_t references_ = 0;
};

// Continuation lines of a multi-line value are indented with a tab.
void append_section(std::string& out, std::string_view name, const ConfigStore::Options& options) {
  out += '[';
  out += latin1_to_utf8(name);
  out += "]\n";
  for (const auto& [key, value] : options) {
    out += latin1_to_utf8(key);
    out += " = ";
    std::string_view rest = value;
    // Each pass writes one line and opens the next with a tab; the text after the last line feed
    // is written below the loop. The value "a\nb" under key k becomes "k = a", then a tab and "b".
    for (std::size_t nl; (nl = rest.find('\n')) != npos; rest.remove_prefix(nl + 1)) {
      out += latin1_to_utf8(rest.substr(0, nl));
      out += "\n\t";
    }
    out += latin1_to_utf8(rest);
    out += '\n';
  }
  out += '\n';
}

}  // namespace

std::string ConfigStore::optionxform(std::string_view option) { return latin1_lower(option); }

std::vector<std::string> ConfigStore::sections() const {
  std::vector<std::string> out;
  out.reserve(sections_.size());
  for (const auto& [name, options] : sections_) out.push_back(name);
  return out;
}

void ConfigStore::add_section(std::string_view section) {
  if (is_reserved(section))
    throw tvo::ValueError(fmt::format("Invalid section name: {}", clipped_repr(section)));
  std::string name(section);
  // This check must come before the insert_or_assign below, which would otherwise replace an
  // existing section's options with an empty set.
  if (sections_.contains(name))
    throw DuplicateSectionError(fmt::format("Section {} already exists", clipped_repr(name)));
  sections_.insert_or_assign(name, Options{});
}

bool ConfigStore::has_section(std::string_view section) const {
  return sections_.contains(std::string(section));
}

std::vector<std::string> ConfigStore::options(std::string_view section) const {
  std::vector<std::string> out;
  if (!is_reserved(section)) {
    const Options* options = sections_.find(std::string(section));
    if (!options) throw NoSectionError(std::string(section));
    for (const auto& [key, value] : *options) out.push_back(key);
    for (const auto& [key, value] : defaults_)
      if (!options->contains(key)) out.push_back(key);
    return out;
  }
  for (const auto& [key, value] : defaults_) out.push_back(key);
  return out;
}

bool ConfigStore::has_option(std::string_view section, std::string_view option) const {
  const std::string key = optionxform(option);
  if (section.empty() || is_reserved(section)) return defaults_.contains(key);
  const Options* options = sections_.find(std::string(section));
  return options && (options->contains(key) || defaults_.contains(key));
}

void ConfigStore::set(std::string_view section, std::string_view option, std::string_view value) {
  // Only the syntax is checked here. A reference may name an option that does not exist yet; that
  // shows when the value is read. The check precedes the section lookup, so a bad value is
  // reported even if the section is missing too.
  if (!value.empty()) check_percent_signs(value);
  Options* target = &defaults_;
  if (!section.empty() && !is_reserved(section)) {
    target = sections_.find(std::string(section));
    if (!target) throw NoSectionError(std::string(section));
  }
  target->insert_or_assign(optionxform(option), std::string(value));
}

// Reports three outcomes: has_section false for an unknown section, has_section true with a null
// value for a missing option, or both set. The key must already be lower-cased. An empty section
// name is looked up like any other here, whereas set and has_option map it to the reserved
// section. The pointers refer into the store and are meant for use within the calling read.
ConfigStore::Found ConfigStore::find(std::string_view section, const std::string& key) const {
  Found found;
  if (!is_reserved(section)) {
    found.section = sections_.find(std::string(section));
    if (!found.section) return found;
    found.value = found.section->find(key);
  }
  found.has_section = true;
  if (!found.value) found.value = defaults_.find(key);
  return found;
}

// found.value must not be null; callers check it first or take the key from options().
std::string ConfigStore::substitute(std::string_view section, const Found& found,
                                    const std::string& key) const {
  return Substitution(section, found.section, defaults_, key, *found.value).run();
}

std::string ConfigStore::get(std::string_view section, std::string_view option) const {
  const std::string key = optionxform(option);
  const Found found = find(section, key);
  if (!found.has_section) throw NoSectionError(std::string(section));
  // The error carries the option as the caller spelled it, not the lower-cased key used for the
  // search.
  if (!found.value) throw NoOptionError(std::string(option), std::string(section));
  return substitute(section, found, key);
}

std::string ConfigStore::get(std::string_view section, std::string_view option,
                             std::string_view fallback) const {
  const std::string key = optionxform(option);
  const Found found = find(section, key);
  // A null value covers both a missing section and a missing option. The fallback is returned as
  // given, without substitution, and a value that exists but fails to expand still throws.
  if (!found.value) return std::string(fallback);
  return substitute(section, found, key);
}

std::string ConfigStore::get_raw(std::string_view section, std::string_view option) const {
  const Found found = find(section, optionxform(option));
  if (!found.has_section) throw NoSectionError(std::string(section));
  if (!found.value) throw NoOptionError(std::string(option), std::string(section));
  return *found.value;
}

namespace {

// Surrounding blanks are not trimmed, so " yes" is rejected. The message shows the value in its
// original letter case.
bool to_boolean(const std::string& value) {
  const std::string word = latin1_lower(value);
  if (word == "1" || word == "yes" || word == "true" || word == "on") return true;
  if (word == "0" || word == "no" || word == "false" || word == "off") return false;
  throw tvo::ValueError(fmt::format("Not a boolean: {}", clipped(value)));
}

}  // namespace

bool ConfigStore::getboolean(std::string_view section, std::string_view option) const {
  return to_boolean(get(section, option));
}

bool ConfigStore::getboolean(std::string_view section, std::string_view option, bool fallback) const {
  const std::string key = optionxform(option);
  const Found found = find(section, key);
  if (!found.value) return fallback;
  return to_boolean(substitute(section, found, key));
}

std::vector<std::pair<std::string, std::string>> ConfigStore::items(std::string_view section,
                                                                    bool raw) const {
  std::vector<std::pair<std::string, std::string>> out;
  // options() throws for an unknown section, and the keys it returns are in stored form and
  // present in the section or the defaults, so find gives a value for each. Without raw, one value
  // that fails to expand aborts the whole call.
  for (std::string& key : options(section)) {
    const Found found = find(section, key);
    std::string value = raw ? *found.value : substitute(section, found, key);
    // The key is moved only now because substitute above still needs it.
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

std::string ConfigStore::to_ini() const {
  std::string out;
  // Empty defaults get no header, whereas a named section without options is still written, so it
  // is not lost from the text.
  if (!defaults_.empty()) append_section(out, default_section, defaults_);
  for (const auto& [name, options] : sections_) append_section(out, name, options);
  return out;
}

void ConfigStore::write(std::ostream& out) const {
  // The text is built in full first, so an exception while building it leaves the stream
  // untouched.
  const std::string text = to_ini();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw tvo::OSError("Failed to write the INI text");
}

}  // namespace platform
