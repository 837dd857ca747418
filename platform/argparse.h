#pragma once
// An argparse-style command-line parser: positionals and options, long options by any unambiguous
// prefix, "--opt=value" and "-oVALUE" forms, "--" ending the options, generated usage and help.
// parse_args() only throws; the caller decides how the process ends (see parse_or_report()).
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// A parsed value: none, a flag, an integer, a text, or a list of texts or integers.
using ArgValue = std::variant<std::monostate, bool, std::int64_t, std::string, std::vector<std::string>,
                              std::vector<std::int64_t>>;

// A command-line error. what() is the text that follows "prog: error: ".
class ArgumentError : public std::runtime_error {
 public:
  // argument_name empty: an error of the whole command line rather than of one argument.
  ArgumentError(std::string argument_name, std::string message);
  const std::string& argument_name() const noexcept { return argument_name_; }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string argument_name_;
  std::string message_;
};

// Thrown by parse_args() when -h/--help is met; carries the help text for standard output.
class HelpRequested : public std::exception {
 public:
  explicit HelpRequested(std::string help_text) : help_text_(std::move(help_text)) {}
  const std::string& help_text() const noexcept { return help_text_; }
  const char* what() const noexcept override { return "help requested"; }

 private:
  std::string help_text_;
};

enum class ArgAction {
  Store,      // keeps the value(s) given; the last occurrence wins
  StoreTrue,  // a flag: true when given, false by default
  Help,       // prints the help text (throws HelpRequested)
};

enum class ArgType { Text, Integer };

// How many command-line values an argument takes.
struct Nargs {
  enum class Kind { Single, Optional, ZeroOrMore, OneOrMore, Exactly, Zero };
  Kind kind = Kind::Single;
  int count = 1;  // Exactly only

  static constexpr Nargs single() { return {Kind::Single, 1}; }            // one value, kept as a scalar
  static constexpr Nargs optional() { return {Kind::Optional, 1}; }        // "?": none (then const) or one
  static constexpr Nargs zero_or_more() { return {Kind::ZeroOrMore, 0}; }  // "*": a list
  static constexpr Nargs one_or_more() { return {Kind::OneOrMore, 0}; }    // "+": a list
  static constexpr Nargs exactly(int n) { return {Kind::Exactly, n}; }     // n >= 1: a list
};

struct ArgumentSpec {
  ArgAction action = ArgAction::Store;
  Nargs nargs = Nargs::single();
  ArgType type = ArgType::Text;
  ArgValue default_value{};  // none unless given; a flag's default is false
  ArgValue const_value{};    // the value of a bare option whose value is optional
  bool required = false;     // options only; a positional is required unless it may take no values
  std::string dest{};        // empty: from the first long option, else the first short one
  std::string metavar{};     // empty: dest, upper-cased for options
  std::string help{};
};

// The parsed command line: every argument's value by its dest.
class Namespace {
 public:
  // Throws std::out_of_range for a dest the parser does not know, std::bad_variant_access for a value
  // of another kind.
  const ArgValue& get(std::string_view dest) const;
  bool flag(std::string_view dest) const { return std::get<bool>(get(dest)); }
  std::int64_t integer(std::string_view dest) const { return std::get<std::int64_t>(get(dest)); }
  const std::string& text(std::string_view dest) const { return std::get<std::string>(get(dest)); }
  const std::vector<std::string>& texts(std::string_view dest) const {
    return std::get<std::vector<std::string>>(get(dest));
  }
  const std::vector<std::int64_t>& integers(std::string_view dest) const {
    return std::get<std::vector<std::int64_t>>(get(dest));
  }
  bool is_none(std::string_view dest) const { return std::holds_alternative<std::monostate>(get(dest)); }
  void set(const std::string& dest, ArgValue value) { values_[dest] = std::move(value); }

 private:
  std::map<std::string, ArgValue, std::less<>> values_;
};

struct ParseOutcome {
  std::optional<Namespace> args;  // empty when the process is to end with exit_status
  int exit_status = 0;
};

class ArgumentParser {
 public:
  // prog is the name the usage shows; add_help adds -h/--help.
  explicit ArgumentParser(std::string prog, bool add_help = true);
  ~ArgumentParser();
  ArgumentParser(ArgumentParser&&) noexcept;
  ArgumentParser& operator=(ArgumentParser&&) noexcept;

  // names: one name for a positional ("filepath"), or option strings ("-d", "--debug").
  // A malformed definition throws std::invalid_argument.
  void add_argument(const std::vector<std::string>& names, ArgumentSpec spec = {});

  // Throws ArgumentError for a command-line error and HelpRequested for -h/--help.
  Namespace parse_args(const std::vector<std::string>& args) const;

  // parse_args() for main(): help goes to out (status 0), an error as usage and "prog: error: ..."
  // to err (status 2).
  ParseOutcome parse_or_report(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err) const;

  // Writes the usage and the error line; returns 2, the exit status for a command-line error.
  int report_error(const ArgumentError& error, std::ostream& err) const;

  std::string format_usage() const;
  std::string format_help() const;

  // Layout width in terminal columns (the text keeps two free). Unset: $COLUMNS, else the terminal
  // on standard output, else 80.
  void set_columns(int columns) { columns_ = columns; }
  const std::string& prog() const noexcept { return prog_; }

  struct Action;

 private:
  struct Match;
  std::optional<Match> parse_optional(const std::string& arg) const;
  int layout_width() const;

  std::string prog_;
  std::optional<int> columns_;
  std::vector<std::unique_ptr<Action>> actions_;
  std::vector<std::pair<std::string, const Action*>> option_strings_;  // in definition order
  bool has_negative_number_options_ = false;
};

// The program's name as the usage shows it: the last component of argv[0].
std::string program_name(std::string_view argv0);

// Python-style repr of a text (single quotes unless it holds only single ones), as error messages show it.
std::string quoted_repr(std::string_view text);

}  // namespace platform
