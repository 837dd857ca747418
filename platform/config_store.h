#pragma once
// In-memory INI configuration: sections of options with "%" interpolation, and its INI writer.
//
// Sections keep the order in which they were first added, options the order in which they were first set;
// setting an option again replaces its value in place. Section names keep their case; option names are
// compared without case and stored lower-cased (latin1_lower). "DEFAULT" is reserved: it cannot be added, an
// option set under an empty section name (or under "DEFAULT") goes there, and every section's reads fall
// back to it. All texts are ISO-8859-1 bytes; the writer emits UTF-8.
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tvo/errors.h"
#include "tvo/values.h"

namespace platform {

// A section that the store lacks. A missing-key error: the message is the quoted key, as a failed map
// lookup shows it ("'global'").
class NoSectionError : public tvo::KeyError {
 public:
  explicit NoSectionError(std::string section);
  const std::string& section() const noexcept { return section_; }

 private:
  std::string section_;
};

// An option that a section (and the reserved section) lacks. A missing-key error: the message is the quoted
// option name as it was asked for ("'channels'").
class NoOptionError : public tvo::KeyError {
 public:
  NoOptionError(std::string option, std::string section);
  const std::string& option() const noexcept { return option_; }
  const std::string& section() const noexcept { return section_; }

 private:
  std::string option_;
  std::string section_;
};

// Adding a section that is there already.
class DuplicateSectionError : public tvo::ValueError {
 public:
  using tvo::ValueError::ValueError;
  const char* kind() const noexcept override { return "DuplicateSectionError"; }
};

// Failures of "%" substitution when a value is read.
class InterpolationError : public tvo::ValueError {
 public:
  using tvo::ValueError::ValueError;
  const char* kind() const noexcept override { return "InterpolationError"; }
};
// A "%" that is neither "%%" nor the start of a "%(name)s" reference.
class InterpolationSyntaxError : public InterpolationError {
 public:
  using InterpolationError::InterpolationError;
  const char* kind() const noexcept override { return "InterpolationSyntaxError"; }
};
// A reference to an option that neither the section nor the reserved section holds.
class InterpolationMissingOptionError : public InterpolationError {
 public:
  using InterpolationError::InterpolationError;
  const char* kind() const noexcept override { return "InterpolationMissingOptionError"; }
};
// References nested deeper than ConfigStore::max_interpolation_depth (a cycle, for one).
class InterpolationDepthError : public InterpolationError {
 public:
  using InterpolationError::InterpolationError;
  const char* kind() const noexcept override { return "InterpolationDepthError"; }
};

class ConfigStore {
 public:
  using Options = tvo::OrderedMap<std::string, std::string>;

  static constexpr std::string_view default_section = "DEFAULT";
  static constexpr int max_interpolation_depth = 10;

  // The stored form of an option name.
  static std::string optionxform(std::string_view option);

  // Section names in the order first added; the reserved section is never among them.
  std::vector<std::string> sections() const;
  // Throws tvo::ValueError for "DEFAULT" and DuplicateSectionError for a section that is there.
  void add_section(std::string_view section);
  // False for "DEFAULT"; true for the empty name only once it was added.
  bool has_section(std::string_view section) const;

  // The section's option names, then those of the reserved section that it does not override.
  // "DEFAULT" gives the reserved section's own. Throws NoSectionError.
  std::vector<std::string> options(std::string_view section) const;
  // An empty section name or "DEFAULT" asks the reserved section; a missing section gives false.
  bool has_option(std::string_view section, std::string_view option) const;

  // Stores a value after checking its percent signs (tvo::ValueError for a bad one). An empty section name
  // or "DEFAULT" stores into the reserved section; any other section must exist (NoSectionError).
  void set(std::string_view section, std::string_view option, std::string_view value);

  // The value with "%%" turned into "%" and every "%(name)s" replaced by that option's value, looked up in
  // the same section and then the reserved section. Throws NoSectionError, NoOptionError or an
  // InterpolationError.
  std::string get(std::string_view section, std::string_view option) const;
  // As get, but a missing section or option gives `fallback`.
  std::string get(std::string_view section, std::string_view option, std::string_view fallback) const;
  // The value as stored.
  std::string get_raw(std::string_view section, std::string_view option) const;
  // 1, yes, true, on / 0, no, false, off in any letter case; tvo::ValueError for anything else.
  bool getboolean(std::string_view section, std::string_view option) const;
  // As getboolean, but a missing section or option gives `fallback`; a value that is no boolean word still
  // fails.
  bool getboolean(std::string_view section, std::string_view option, bool fallback) const;

  // (name, value) in the order of options(); values substituted as get does, or as stored with raw.
  std::vector<std::pair<std::string, std::string>> items(std::string_view section, bool raw = false) const;
  // The reserved section's options as stored.
  const Options& defaults() const noexcept { return defaults_; }

  // The INI text in UTF-8: the reserved section first when it holds options, then each section as a line
  // "[name]", a line "name = value" per option and an empty line. A line feed inside a value is written as
  // a line feed and a tab, so the value continues on an indented line. Throws tvo::OSError when the stream
  // fails.
  void write(std::ostream& out) const;
  std::string to_ini() const;

 private:
  struct Found {
    bool has_section = false;
    const Options* section = nullptr;  // nullptr for the reserved section
    const std::string* value = nullptr;
  };
  Found find(std::string_view section, const std::string& key) const;
  std::string substitute(std::string_view section, const Found& found, const std::string& key) const;

  tvo::OrderedMap<std::string, Options> sections_;
  Options defaults_;
};

}  // namespace platform
