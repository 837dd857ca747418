/*
 * Builds command-line parsing, usage errors and help text from a table of registered arguments,
 * following Python's argparse. add_argument checks a specification and stores it as a
 * heap-allocated Action; parse_args turns the command line into a string with one letter for each
 * argument and matches the Actions' value counts against that string like small regular
 * expressions. Positionals and options are consumed alternately from left to right, and the
 * converted values land in a Namespace that was filled with the defaults first. Failures travel as
 * ArgumentError and a help request as HelpRequested; parse_or_report turns both into output and an
 * exit status. The formatting functions read the same Actions, so arguments must be added before
 * parsing or printing.
 */
#include "platform/argparse.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <regex>
#include <set>

#include "platform/utf8.h"

namespace platform {

// One registered argument. The parser owns it through a unique_ptr in actions_, so the raw
// pointers in option_strings_, Match and the parsing lambdas stay valid when that vector grows or
// the parser is moved.
struct ArgumentParser::Action {
  ArgAction action = ArgAction::Store;
  std::vector<std::string> option_strings;  // empty for a positional
  std::string dest;
  Nargs nargs;
  ArgType type = ArgType::Text;
  ArgValue default_value;
  ArgValue const_value;
  bool required = false;
  std::string metavar;
  std::string help;

  bool positional() const { return option_strings.empty(); }
};

// An argument that looks like an option: its action (null when the parser has none), the option
// string it stands for, and the value attached with "=" or directly after a short option.
struct ArgumentParser::Match {
  const Action* action = nullptr;
  std::string option_string;
  std::optional<std::string> explicit_arg;
};

namespace {

using Action = ArgumentParser::Action;
using Kind = Nargs::Kind;

// Lengths in the layout count code points, not bytes.
std::size_t text_length(std::string_view s) { return utf8_length(s); }

// The name used in error messages: an option shows its strings joined, such as "-d/--depth", a
// positional its metavar or else its dest.
std::string action_name(const Action& a) {
  if (!a.positional()) {
    std::string name;
    for (const auto& s : a.option_strings) name += (name.empty() ? "" : "/") + s;
    return name;
  }
  return a.metavar.empty() ? a.dest : a.metavar;
}

// The range from tab to carriage return covers line feed, vertical tab and form feed as well; 0x1c
// to 0x1f are the separator characters that Python also counts as white space. Bytes above 0x7f
// are not blanks here, so multi-byte characters are not split.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }

// int() of a text: surrounding white space, a sign, decimal digits with single underscores between
// them. Values beyond 64 bits saturate.
std::optional<std::int64_t> parse_int(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  std::uint64_t magnitude = 0;
  bool saturated = false;
  bool after_digit = false;
  for (char c : s) {
    if (c == '_') {
      // An underscore needs a digit directly before it, and the check after the loop demands a
      // digit at the end: "1_000" passes, while "_1", "1__0" and "1_" are refused.
      if (!after_digit) return std::nullopt;
      after_digit = false;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    after_digit = true;
    if (!saturated) {
      magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
      if (magnitude > static_cast<std::uint64_t>(kMax) + 1) saturated = true;
    }
  }
  if (!after_digit) return std::nullopt;
  if (negative) {
    // A magnitude of 2^63 has no positive int64_t counterpart, so the minimum is returned directly
    // instead of being cast and negated.
    if (saturated || magnitude > static_cast<std::uint64_t>(kMax))
      return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
  }
  if (saturated || magnitude > static_cast<std::uint64_t>(kMax)) return kMax;
  return static_cast<std::int64_t>(magnitude);
}

// "-5", "-12", "-.5", "-1.5": negative numbers, which count as values unless the parser has options
// that look like them.
bool looks_like_negative_number(std::string_view s) {
  if (s.size() < 2 || s[0] != '-') return false;
  std::string_view rest = s.substr(1);
  auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // all_of is true for an empty range, which is why "-.5" passes below with nothing before the
  // point. "-5." fails because a digit must follow the point, and "-1.2.3" fails because the part
  // after the first point holds another one.
  if (digits(rest)) return true;
  auto point = rest.find('.');
  return point != std::string_view::npos && point + 1 < rest.size() && digits(rest.substr(0, point)) &&
         digits(rest.substr(point + 1));
}

// One element of an argument's pattern over the classified command line ('A' a value, 'O' an option,
// '-' the "--" separator), as a regular expression would hold it: a character class with a count.
struct Token {
  // value lets the token cover an 'A', separator a '-'. With both set it stands for the class
  // [A-].
  bool value;
  bool separator;
  bool many;      // * instead of a single occurrence
  bool optional;  // ? or *
  // Index of the action the token came from, so that match_actions can add up the counts of one
  // action's tokens.
  std::size_t group;
};

// Translates the nargs of one action into tokens. A positional with exactly two values becomes -*
// A -* A -*, an option with the same nargs just A A.
void append_tokens(const Action& a, std::size_t group, std::vector<Token>& tokens) {
  // Options never take "--" as a value; positionals may have it anywhere between their values.
  const bool sep = a.positional();
  auto dashes = [&] {
    if (sep) tokens.push_back({false, true, true, true, group});
  };
  auto value = [&](bool optional) { tokens.push_back({true, false, false, optional, group}); };
  dashes();
  switch (a.nargs.kind) {
    case Kind::Single:
      value(false);
      break;
    case Kind::Optional:
      value(true);
      break;
    case Kind::ZeroOrMore:
      // For a positional this token covers separators too, so the closing dashes() is left out for
      // this kind at the end.
      tokens.push_back({true, sep, true, true, group});
      break;
    case Kind::OneOrMore:
      value(false);
      tokens.push_back({true, sep, true, true, group});
      break;
    case Kind::Exactly:
      for (int i = 0; i < a.nargs.count; ++i) {
        if (i > 0) dashes();
        value(false);
      }
      break;
    // A flag yields no tokens and therefore matches zero strings whatever follows it.
    case Kind::Zero:
      break;
  }
  if (a.nargs.kind != Kind::ZeroOrMore) dashes();
}

// An 'O' fits no token, so a run of values ends at the next option.
bool token_fits(const Token& t, char c) { return (c == 'A' && t.value) || (c == '-' && t.separator); }

// Greedy matching with backtracking, anchored at the start of the pattern, like re.match.
bool match_tokens(const std::vector<Token>& tokens, std::size_t ti, std::string_view pattern, std::size_t pos,
                  std::vector<std::size_t>& counts) {
  // The rest of the pattern may stay unmatched: success means that the tokens fit at the start,
  // and the caller works out what is left over.
  if (ti == tokens.size()) return true;
  const Token& t = tokens[ti];
  std::size_t most = 0;
  while (pos + most < pattern.size() && (t.many || most < 1) && token_fits(t, pattern[pos + most])) ++most;
  const std::size_t least = t.optional ? 0 : 1;
  // Tries the longest run first and gives back one string at a time. When a mandatory token finds
  // nothing, most is 0 and least is 1, so the body never runs and the match fails. counts[ti] is
  // overwritten on each try, so the counts mean something only after a true result.
  for (std::size_t n = most + 1; n-- > least;) {
    counts[ti] = n;
    if (match_tokens(tokens, ti + 1, pattern, pos + n, counts)) return true;
  }
  return false;
}

// The number of command-line strings each of the actions takes, or nothing when they cannot all match.
std::optional<std::vector<std::size_t>> match_actions(const std::vector<const Action*>& actions,
                                                      std::string_view pattern) {
  std::vector<Token> tokens;
  for (std::size_t g = 0; g < actions.size(); ++g) append_tokens(*actions[g], g, tokens);
  std::vector<std::size_t> counts(tokens.size());
  if (!match_tokens(tokens, 0, pattern, 0, counts)) return std::nullopt;
  std::vector<std::size_t> lengths(actions.size());
  // Folds the token counts back into one length per action. A one-or-more positional followed by a
  // single one, on "AAA", gives the lengths 2 and 1: the greedy token first takes too much and
  // then returns one 'A' to the second action.
  for (std::size_t i = 0; i < tokens.size(); ++i) lengths[tokens[i].group] += counts[i];
  return lengths;
}

// The single-action form of match_actions for options, with a failed match turned into an
// ArgumentError worded by nargs.
std::size_t match_argument(const Action& a, std::string_view pattern) {
  auto counts = match_actions({&a}, pattern);
  if (!counts) {
    std::string message;
    switch (a.nargs.kind) {
      case Kind::Single:
        message = "expected one argument";
        break;
      case Kind::Optional:
        message = "expected at most one argument";
        break;
      case Kind::OneOrMore:
        message = "expected at least one argument";
        break;
      // Of the kinds that end up here only Exactly can fail to match, so nargs.count holds the
      // number to report.
      default:
        message =
            "expected " + std::to_string(a.nargs.count) + (a.nargs.count == 1 ? " argument" : " arguments");
    }
    throw ArgumentError(action_name(a), message);
  }
  return (*counts)[0];
}

// Applies to strings from the command line only; default and const values go into the Namespace as
// they were registered, without conversion.
ArgValue convert(const Action& a, const std::string& text) {
  if (a.type == ArgType::Text) return text;
  if (auto v = parse_int(text)) return *v;
  throw ArgumentError(action_name(a), "invalid int value: " + quoted_repr(text));
}

ArgValue convert_list(const Action& a, const std::vector<std::string>& texts) {
  if (a.type == ArgType::Text) return texts;
  std::vector<std::int64_t> values;
  // std::get cannot meet another alternative here: the type is not Text, so convert returns an
  // int64_t or throws.
  for (const auto& t : texts) values.push_back(std::get<std::int64_t>(convert(a, t)));
  return values;
}

// Picks the stored value from the strings an action took. With an optional value, an option given
// bare ("--log") yields its const value and a positional without a string its default; an option
// that is absent never gets here and keeps the default set at the start of parse_args.
ArgValue values_of(const Action& a, const std::vector<std::string>& args) {
  if (a.action == ArgAction::StoreTrue) return a.const_value;
  if (args.empty() && a.nargs.kind == Kind::Optional) return a.positional() ? a.default_value : a.const_value;
  if (args.empty() && a.nargs.kind == Kind::ZeroOrMore && a.positional() &&
      !std::holds_alternative<std::monostate>(a.default_value))
    return a.default_value;
  if (args.size() == 1 && (a.nargs.kind == Kind::Single || a.nargs.kind == Kind::Optional))
    return convert(a, args[0]);
  // The remaining kinds store a list even for one string, so Exactly with a count of 1 gives a
  // list of one element, unlike Single. A zero-or-more argument without strings ends here with an
  // empty list, unless it is a positional with a default.
  return convert_list(a, args);
}

// Changes ASCII letters only, so the bytes of multi-byte characters pass through intact.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string metavar_of(const Action& a) {
  if (!a.metavar.empty()) return a.metavar;
  return a.positional() ? a.dest : upper(a.dest);
}

// The value part of usage and help. For a metavar FILE the kinds give "FILE", "[FILE]", "[FILE
// ...]", "FILE [FILE ...]" and, for exactly two, "FILE FILE".
std::string format_args(const Action& a) {
  const std::string m = metavar_of(a);
  switch (a.nargs.kind) {
    case Kind::Single:
      return m;
    case Kind::Optional:
      return "[" + m + "]";
    case Kind::ZeroOrMore:
      return "[" + m + " ...]";
    case Kind::OneOrMore:
      return m + " [" + m + " ...]";
    case Kind::Exactly: {
      std::string s;
      for (int i = 0; i < a.nargs.count; ++i) s += (i ? " " : "") + m;
      return s;
    }
    case Kind::Zero:
      break;
  }
  return {};
}

// The usage line names an option by its first string only and puts it in brackets unless it is
// required, as in "[-d DEPTH]".
std::string usage_part(const Action& a) {
  if (a.positional()) return format_args(a);
  std::string part = a.option_strings.front();
  if (a.nargs.kind != Kind::Zero) part += " " + format_args(a);
  return a.required ? part : "[" + part + "]";
}

// The left column of the help text repeats the value after each option string: "-d DEPTH, --depth
// DEPTH".
std::string invocation(const Action& a) {
  if (a.positional()) return metavar_of(a);
  std::string s;
  for (const auto& o : a.option_strings) {
    if (!s.empty()) s += ", ";
    s += o;
    if (a.nargs.kind != Kind::Zero) s += " " + format_args(a);
  }
  return s;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) s += sep;
    s += parts[i];
  }
  return s;
}

// Fills lines greedily like textwrap.wrap; a word longer than a whole line is cut to fill the line.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> chunks;  // words and single blanks, the next one last
  std::string word;
  for (char c : text) {
    if (!is_space(c)) {
      word += c;
    } else if (!word.empty()) {
      chunks.push_back(std::move(word));
      chunks.emplace_back(" ");
      word.clear();
    }
  }
  if (!word.empty()) chunks.push_back(std::move(word));
  if (!chunks.empty() && chunks.back() == " ") chunks.pop_back();
  // Reversed so that the next chunk can be taken cheaply from the back.
  std::reverse(chunks.begin(), chunks.end());

  std::vector<std::string> lines;
  while (!chunks.empty()) {
    std::vector<std::string> line;
    std::size_t len = 0;
    // The blank at which the previous line was broken must not open the next one.
    if (chunks.back() == " " && !lines.empty()) chunks.pop_back();
    while (!chunks.empty() && len + text_length(chunks.back()) <= width) {
      len += text_length(chunks.back());
      line.push_back(std::move(chunks.back()));
      chunks.pop_back();
    }
    // A word longer than the width fills the space left and its remainder stays as the next chunk:
    // "ab abcdefgh" at width 5 gives "ab ab", "cdefg" and "h". The width must be at least 1, since
    // at 0 the word would never get shorter and the loop would not end; format_help passes 11 or
    // more.
    if (!chunks.empty() && text_length(chunks.back()) > width) {
      // Cutting happens on code points, since a cut in the UTF-8 bytes could split a character.
      const std::u32string long_word = decode_utf8(chunks.back());
      line.push_back(encode_utf8(long_word.substr(0, width - len)));
      chunks.back() = encode_utf8(long_word.substr(width - len));
    }
    // Only the last piece is dropped when blank, so a blank before an empty cut stays, as in textwrap.
    if (!line.empty() && (line.back().empty() || line.back() == " ")) line.pop_back();
    if (!line.empty()) lines.push_back(join(line, ""));
  }
  return lines;
}

// COLUMNS takes precedence when it parses to a number from 1 to 99999. The ioctl fails when
// standard output is a pipe or a file, and 80 is used then.
int terminal_columns() {
  if (const char* env = std::getenv("COLUMNS")) {
    if (auto v = parse_int(env); v && *v > 0 && *v < 100000) return static_cast<int>(*v);
  }
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace

// The base class is initialized first and copies from both parameters, so moving them into the
// members afterwards is in order. An empty name marks an error of the whole command line and
// leaves out the "argument ...: " prefix.
ArgumentError::ArgumentError(std::string argument_name, std::string message)
    : std::runtime_error(argument_name.empty() ? message : "argument " + argument_name + ": " + message),
      argument_name_(std::move(argument_name)),
      message_(std::move(message)) {}

const ArgValue& Namespace::get(std::string_view dest) const {
  auto it = values_.find(dest);
  if (it == values_.end()) throw std::out_of_range("no argument with dest " + std::string(dest));
  return it->second;
}

// Quotes a text as Python's repr does: in single quotes, or in double quotes when the text has
// single quotes and no double ones. If it has both, single quotes are used and those inside are
// escaped.
std::string quoted_repr(std::string_view text) {
  const bool single = text.find('\'') != std::string_view::npos;
  const bool dbl = text.find('"') != std::string_view::npos;
  const char quote = single && !dbl ? '"' : '\'';
  std::string out(1, quote);
  static constexpr char kHex[] = "0123456789abcdef";
  for (char32_t cp : decode_utf8(text)) {
    if (cp == static_cast<char32_t>(quote) || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD) {
      // Two digits are enough, as the code points of this branch end at 0xAD.
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    } else {
      append_utf8(out, cp);
    }
  }
  out += quote;
  return out;
}

std::string program_name(std::string_view argv0) {
  auto slash = argv0.rfind('/');
  return std::string(slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1));
}

// The help option is registered first and so heads the options in usage and help. Without
// add_help, "-h" and "--help" stay free for the program.
ArgumentParser::ArgumentParser(std::string prog, bool add_help) : prog_(std::move(prog)) {
  if (add_help)
    add_argument({"-h", "--help"},
                 {.action = ArgAction::Help, .dest = "help", .help = "show this help message and exit"});
}

// The destructor and the moves are defaulted here, where Action is a complete type, because the
// unique_ptr members need that to delete it.
ArgumentParser::~ArgumentParser() = default;
ArgumentParser::ArgumentParser(ArgumentParser&&) noexcept = default;
ArgumentParser& ArgumentParser::operator=(ArgumentParser&&) noexcept = default;

// Registers one argument. The checks come before the first change to option_strings_ and actions_,
// so a refused argument leaves the parser as it was. After the moves below, the default must be
// read from the Action and no longer from spec.
void ArgumentParser::add_argument(const std::vector<std::string>& names, ArgumentSpec spec) {
  if (names.empty()) throw std::invalid_argument("an argument needs a name");
  auto a = std::make_unique<Action>();
  a->action = spec.action;
  a->nargs = spec.nargs;
  a->type = spec.type;
  a->default_value = std::move(spec.default_value);
  a->const_value = std::move(spec.const_value);
  a->metavar = std::move(spec.metavar);
  a->help = std::move(spec.help);

  // A single name without a leading dash makes a positional. Several names are taken as option
  // strings, so a dashless one among them is refused below.
  const bool positional = names.size() == 1 && (names[0].empty() || names[0][0] != '-');
  if (positional) {
    if (spec.action != ArgAction::Store)
      throw std::invalid_argument("a positional argument stores its values");
    if (!spec.dest.empty()) throw std::invalid_argument("a positional argument's name is its dest");
    a->dest = names[0];
    // A zero-or-more positional without a default counts as required, yet an empty match marks it
    // as seen. It is therefore reported as missing only when a positional before it could not be
    // filled.
    a->required =
        spec.nargs.kind != Kind::Optional &&
        !(spec.nargs.kind == Kind::ZeroOrMore && !std::holds_alternative<std::monostate>(a->default_value));
  } else {
    std::string long_name;
    for (const auto& n : names) {
      if (n.size() < 2 || n[0] != '-')
        throw std::invalid_argument("invalid option string " + quoted_repr(n) +
                                    ": must start with a character '-'");
      for (const auto& [s, other] : option_strings_)
        if (s == n)
          throw std::invalid_argument("argument " + join(names, "/") + ": conflicting option string: " + n);
      if (long_name.empty() && n[1] == '-') long_name = n;
    }
    a->option_strings = names;
    a->required = spec.required;
    a->dest = spec.dest;
    // The dest comes from the first "--" name, or else from the first name: {"-d", "--max-depth"}
    // gives "max_depth", "-d" alone gives "d". A name made of dashes only leaves it empty and
    // needs an explicit dest.
    if (a->dest.empty()) {
      const std::string& from = long_name.empty() ? names[0] : long_name;
      a->dest = from.substr(from.find_first_not_of('-') == std::string::npos ? from.size()
                                                                             : from.find_first_not_of('-'));
      std::replace(a->dest.begin(), a->dest.end(), '-', '_');
    }
    if (a->dest.empty())
      throw std::invalid_argument("dest= is required for options like " + quoted_repr(names[0]));
  }

  if (spec.action != ArgAction::Store) {
    // Flags and help take no values whatever nargs the specification holds.
    a->nargs = {Kind::Zero, 0};
    if (spec.action == ArgAction::StoreTrue) {
      a->const_value = true;
      // An absent flag then reads as false instead of holding no value.
      if (std::holds_alternative<std::monostate>(a->default_value)) a->default_value = false;
    }
  } else if (spec.nargs.kind == Kind::Zero || (spec.nargs.kind == Kind::Exactly && spec.nargs.count < 1)) {
    throw std::invalid_argument("nargs for store actions must be != 0");
  }

  for (const auto& n : a->option_strings) {
    // The pointer must be taken before the unique_ptr is moved into actions_ below; the Action
    // itself stays where it is.
    option_strings_.emplace_back(n, a.get());
    // Once an option such as "-1" exists, parse_optional stops treating an unmatched "-5" as a
    // value.
    if (looks_like_negative_number(n)) has_negative_number_options_ = true;
  }
  actions_.push_back(std::move(a));
}

// Decides whether one string is an option. Nothing returned means a value, a Match with a null
// action means an unknown option, and several possible options throw ArgumentError.
std::optional<ArgumentParser::Match> ArgumentParser::parse_optional(const std::string& arg) const {
  if (arg.empty() || arg[0] != '-') return std::nullopt;
  auto exact = [&](std::string_view s) -> const Action* {
    for (const auto& [o, a] : option_strings_)
      if (o == s) return a;
    return nullptr;
  };
  // An exact name wins before prefixes are tried, so "--dir" stays usable beside "--dir-mode".
  if (const Action* a = exact(arg)) return Match{a, arg, std::nullopt};
  // A lone "-" is a value.
  if (arg.size() == 1) return std::nullopt;
  // This also serves short options: "-d=5" gives the value "5" without the equals sign.
  if (auto eq = arg.find('='); eq != std::string::npos) {
    if (const Action* a = exact(std::string_view(arg).substr(0, eq)))
      return Match{a, arg.substr(0, eq), arg.substr(eq + 1)};
  }

  std::vector<Match> candidates;
  if (arg[1] == '-') {
    // A long option by any prefix of its name; a value only after "=".
    auto eq = arg.find('=');
    // Without "=" eq is npos, and substr then returns the whole string.
    const std::string prefix = arg.substr(0, eq);
    std::optional<std::string> value;
    if (eq != std::string::npos) value = arg.substr(eq + 1);
    for (const auto& [o, a] : option_strings_)
      if (o.starts_with(prefix)) candidates.push_back({a, o, value});
  } else {
    // A short option with its value attached ("-d10"), or a single-dash option by prefix.
    const std::string short_prefix = arg.substr(0, 2);
    // Both readings can hold at once: with "-d" and "-dxy" registered, "-dx" finds two candidates
    // and is reported as ambiguous.
    for (const auto& [o, a] : option_strings_) {
      if (o == short_prefix)
        candidates.push_back({a, o, arg.substr(2)});
      else if (o.starts_with(arg))
        candidates.push_back({a, o, std::nullopt});
    }
  }
  // Option strings are counted, not actions, so a prefix shared by two names of the same option is
  // ambiguous as well.
  if (candidates.size() > 1) {
    std::vector<std::string> names;
    for (const auto& c : candidates) names.push_back(c.option_string);
    throw ArgumentError("", "ambiguous option: " + arg + " could match " + join(names, ", "));
  }
  if (candidates.size() == 1) return candidates.front();
  // Asked only after the option lookup has failed. "-5" then passes as a value, and so does a
  // string with a blank in it, such as a quoted "-a b".
  if (looks_like_negative_number(arg) && !has_negative_number_options_) return std::nullopt;
  if (arg.find(' ') != std::string::npos) return std::nullopt;
  return Match{nullptr, arg, std::nullopt};
}

// Works in four stages: set the defaults, classify the strings, consume positionals and options
// from left to right, then check for missing and leftover arguments. Throws ArgumentError or
// HelpRequested, and a Namespace is returned only on full success.
Namespace ArgumentParser::parse_args(const std::vector<std::string>& args) const {
  Namespace ns;
  for (const auto& a : actions_)
    if (a->action != ArgAction::Help) ns.set(a->dest, a->default_value);

  // Classify every string: 'O' an option, 'A' a value, '-' the "--" after which all are values.
  std::string pattern;
  // Keyed by the index in args. pattern has one character for each string, so an index means the
  // same place in args, pattern and options.
  std::map<std::size_t, Match> options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      pattern += '-';
      // Later strings are values even if they start with a dash, and a second "--" is one too.
      // With a known "-v", the line "-v a -- -x" becomes "OA-A".
      pattern.append(args.size() - i - 1, 'A');
      break;
    }
    if (auto m = parse_optional(args[i])) {
      options.emplace(i, std::move(*m));
      pattern += 'O';
    } else {
      pattern += 'A';
    }
  }

  std::set<const Action*> seen;
  auto take_action = [&](const Action& a, const std::vector<std::string>& values) {
    seen.insert(&a);
    // Leaves at once, before the check for required arguments, so help can be had from an
    // otherwise incomplete command line.
    if (a.action == ArgAction::Help) throw HelpRequested(format_help());
    ns.set(a.dest, values_of(a, values));
  };

  std::vector<std::string> extras;

  // Handles the option at index start and returns the index after the last string it used.
  auto consume_optional = [&](std::size_t start) -> std::size_t {
    const Match& m = options.at(start);
    const Action* action = m.action;
    std::string option_string = m.option_string;
    std::optional<std::string> explicit_arg = m.explicit_arg;
    // Actions are collected first and carried out after the loop, so a bad letter in a group like
    // "-vx" stores none of that group.
    std::vector<std::pair<const Action*, std::vector<std::string>>> taken;
    std::size_t stop = start + 1;
    if (action == nullptr) {
      // Parsing goes on after an unknown option, so the final error can list the leftovers
      // together.
      extras.push_back(args[start]);
      return start + 1;
    }
    for (;;) {
      if (explicit_arg) {
        // An attached value counts as exactly one 'A'. A flag matches none of it, and an option
        // that needs two values throws here.
        const std::size_t count = match_argument(*action, "A");
        if (count == 0 && option_string[1] != '-' && !explicit_arg->empty()) {
          // "-cd": a flag followed by more single-letter options in the same string.
          taken.push_back({action, {}});
          // With a flag "-v" and an option "-d", "-vd10" arrives as "-v" with "d10" attached. This
          // round records "-v" and goes on as "-d" with "10"; for "-vd" nothing is left attached,
          // and the next round reads the strings that follow.
          option_string = std::string("-") + (*explicit_arg)[0];
          std::string rest = explicit_arg->substr(1);
          const Action* next = nullptr;
          for (const auto& [o, a] : option_strings_)
            if (o == option_string) next = a;
          if (next == nullptr)
            throw ArgumentError(action_name(*action),
                                "ignored explicit argument " + quoted_repr(*explicit_arg));
          action = next;
          explicit_arg = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
        } else if (count == 1) {
          taken.push_back({action, {*explicit_arg}});
          break;
        } else {
          throw ArgumentError(action_name(*action),
                              "ignored explicit argument " + quoted_repr(*explicit_arg));
        }
      } else {
        const std::size_t first = start + 1;
        // The pattern after the option is matched greedily up to the next 'O' or '-', so an option
        // with an open number of values also takes strings that could have filled a positional.
        const std::size_t count = match_argument(*action, std::string_view(pattern).substr(first));
        stop = first + count;
        taken.push_back({action, std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(first),
                                                          args.begin() + static_cast<std::ptrdiff_t>(stop))});
        break;
      }
    }
    for (const auto& [a, values] : taken) take_action(*a, values);
    return stop;
  };

  // The positionals not yet filled, in the order they were added; consume_positionals removes them
  // from the front.
  std::vector<const Action*> positionals;
  for (const auto& a : actions_)
    if (a->positional()) positionals.push_back(a.get());

  auto consume_positionals = [&](std::size_t start) -> std::size_t {
    const std::string_view rest = std::string_view(pattern).substr(start);
    std::vector<std::size_t> counts;
    // Looks for the longest leading group of open positionals that fits here. For two single ones
    // and "x -v y", where "-v" is a flag, the pattern is "AOA": both cannot match at 0, so the
    // first takes "x" and the second gets "y" after the option. A positional that matches zero
    // strings is used up as well.
    for (std::size_t n = positionals.size(); n > 0; --n) {
      std::vector<const Action*> slice(positionals.begin(),
                                       positionals.begin() + static_cast<std::ptrdiff_t>(n));
      if (auto c = match_actions(slice, rest)) {
        counts = std::move(*c);
        break;
      }
    }
    for (std::size_t k = 0; k < counts.size(); ++k) {
      std::vector<std::string> values;
      bool separator_dropped = false;
      for (std::size_t i = start; i < start + counts[k]; ++i) {
        // The "--" separator itself is no value.
        if (pattern[i] == '-' && !separator_dropped) {
          separator_dropped = true;
          continue;
        }
        values.push_back(args[i]);
      }
      start += counts[k];
      take_action(*positionals[k], values);
    }
    positionals.erase(positionals.begin(), positionals.begin() + static_cast<std::ptrdiff_t>(counts.size()));
    return start;
  };

  std::size_t start = 0;
  // Option indices all lie before any "--", so whatever follows the last option is left to the
  // consume_positionals call after the loop.
  const std::size_t last_option = options.empty() ? 0 : options.rbegin()->first + 1;  // one past
  while (start < last_option) {
    // lower_bound always finds an entry, because start lies before the end of the last option.
    const std::size_t next_option = options.lower_bound(start)->first;
    if (start != next_option) {
      const std::size_t end = consume_positionals(start);
      if (end > start) {
        start = end;
        continue;
      }
    }
    // The positionals took nothing, so the strings up to the next option belong to no argument.
    if (!options.contains(start)) {
      extras.insert(extras.end(), args.begin() + static_cast<std::ptrdiff_t>(start),
                    args.begin() + static_cast<std::ptrdiff_t>(next_option));
      start = next_option;
    }
    start = consume_optional(start);
  }
  const std::size_t stop = consume_positionals(start);
  if (stop < args.size())
    extras.insert(extras.end(), args.begin() + static_cast<std::ptrdiff_t>(stop), args.end());

  std::vector<std::string> missing;
  for (const auto& a : actions_)
    if (a->required && !seen.contains(a.get())) missing.push_back(action_name(*a));
  // Missing arguments are reported ahead of unrecognized ones when both occur.
  if (!missing.empty())
    throw ArgumentError("", "the following arguments are required: " + join(missing, ", "));
  if (!extras.empty()) throw ArgumentError("", "unrecognized arguments: " + join(extras, " "));
  return ns;
}

// The front end for a main function: an empty first member means that the program should end with
// the second as its status, 0 after help and 2 after an error. Exceptions of other types pass
// through.
ParseOutcome ArgumentParser::parse_or_report(const std::vector<std::string>& args, std::ostream& out,
                                             std::ostream& err) const {
  try {
    return {parse_args(args), 0};
  } catch (const HelpRequested& help) {
    out << help.help_text() << std::flush;
    return {std::nullopt, 0};
  } catch (const ArgumentError& e) {
    return {std::nullopt, report_error(e, err)};
  }
}

int ArgumentParser::report_error(const ArgumentError& error, std::ostream& err) const {
  err << format_usage() << prog_ << ": error: " << error.what() << '\n' << std::flush;
  return 2;
}

// Two columns stay free at the right edge, as in argparse: 80 columns give a width of 78.
int ArgumentParser::layout_width() const { return (columns_ ? *columns_ : terminal_columns()) - 2; }

namespace {

// The usage text without "usage: ", wrapped as argparse's formatter does.
std::string usage_body(const std::string& prog, const std::vector<const Action*>& optionals,
                       const std::vector<const Action*>& positionals, long width) {
  // The prefix is measured here but not returned; both callers put it in front.
  const std::string prefix = "usage: ";
  std::vector<std::string> opt_usage;
  std::vector<std::string> pos_usage;
  for (const Action* a : optionals) opt_usage.push_back(usage_part(*a));
  for (const Action* a : positionals) pos_usage.push_back(usage_part(*a));
  std::vector<std::string> all = opt_usage;
  all.insert(all.end(), pos_usage.begin(), pos_usage.end());
  std::string usage = prog;
  if (!all.empty()) usage += " " + join(all, " ");
  if (static_cast<long>(text_length(prefix) + text_length(usage)) <= width) return usage;

  // Cuts the usage into pieces that must not be broken. "[-d DEPTH]" stays whole despite its
  // blank, while "FILE [FILE ...]" gives two pieces.
  static const std::regex part_re(R"(\(.*?\)+(?=\s|$)|\[.*?\]+(?=\s|$)|\S+)");
  auto split_parts = [](const std::string& text) {
    std::vector<std::string> parts;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), part_re); it != std::sregex_iterator();
         ++it)
      parts.push_back(it->str());
    return parts;
  };
  const auto opt_parts = split_parts(join(opt_usage, " "));
  const auto pos_parts = split_parts(join(pos_usage, " "));

  auto get_lines = [&](const std::vector<std::string>& parts, const std::string& indent, bool first) {
    std::vector<std::string> lines;
    std::vector<std::string> line;
    // Starts one below the indent because each part adds its own length plus one blank, and the
    // first part has no blank before it.
    long line_len = static_cast<long>(text_length(first ? prefix : indent)) - 1;
    for (const auto& part : parts) {
      if (line_len + 1 + static_cast<long>(text_length(part)) > width && !line.empty()) {
        lines.push_back(indent + join(line, " "));
        line.clear();
        line_len = static_cast<long>(text_length(indent)) - 1;
      }
      line.push_back(part);
      line_len += static_cast<long>(text_length(part)) + 1;
    }
    if (!line.empty()) lines.push_back(indent + join(line, " "));
    // The first line follows "usage: " directly, so its indent is taken off again.
    if (first && !lines.empty()) lines[0] = lines[0].substr(indent.size());
    return lines;
  };

  std::vector<std::string> lines;
  // A program name within three quarters of the width gets continuation lines aligned behind it:
  // "tool" gives an indent of 7 + 4 + 1 = 12. A longer name stands on a line of its own, and the
  // arguments follow with an indent of 7.
  if (static_cast<double>(text_length(prefix) + text_length(prog)) <= 0.75 * static_cast<double>(width)) {
    const std::string indent(text_length(prefix) + text_length(prog) + 1, ' ');
    std::vector<std::string> head{prog};
    if (!opt_parts.empty()) {
      head.insert(head.end(), opt_parts.begin(), opt_parts.end());
      lines = get_lines(head, indent, true);
      // When the usage has to wrap, the positionals begin on a new line after the options.
      auto more = get_lines(pos_parts, indent, false);
      lines.insert(lines.end(), more.begin(), more.end());
    } else if (!pos_parts.empty()) {
      head.insert(head.end(), pos_parts.begin(), pos_parts.end());
      lines = get_lines(head, indent, true);
    } else {
      lines = {prog};
    }
  } else {
    const std::string indent(text_length(prefix), ' ');
    auto parts = opt_parts;
    parts.insert(parts.end(), pos_parts.begin(), pos_parts.end());
    lines = get_lines(parts, indent, false);
    // Options and positionals share a line if they fit into one; otherwise they are laid out again
    // as separate groups.
    if (lines.size() > 1) {
      lines = get_lines(opt_parts, indent, false);
      auto more = get_lines(pos_parts, indent, false);
      lines.insert(lines.end(), more.begin(), more.end());
    }
    lines.insert(lines.begin(), prog);
  }
  return join(lines, "\n");
}

}  // namespace

std::string ArgumentParser::format_usage() const {
  std::vector<const Action*> optionals;
  std::vector<const Action*> positionals;
  // Usage lists options before positionals whatever order they were added in.
  for (const auto& a : actions_) (a->positional() ? positionals : optionals).push_back(a.get());
  return "usage: " + usage_body(prog_, optionals, positionals, layout_width()) + "\n";
}

std::string ArgumentParser::format_help() const {
  const long width = layout_width();
  std::vector<const Action*> optionals;
  std::vector<const Action*> positionals;
  for (const auto& a : actions_) (a->positional() ? positionals : optionals).push_back(a.get());

  constexpr long kIndent = 2;
  // The help column starts at 24 at most, and further left on narrow terminals, but not below 4,
  // which keeps action_width from going negative. At width 78 with "-h, --help" as the only
  // argument, the longest entry is 10 + 2 = 12, so help starts at column 14 and the invocation has
  // 10 columns.
  const long max_help_position = std::min<long>(24, std::max<long>(width - 20, 2 * kIndent));
  long action_max_length = 0;
  for (const auto& a : actions_)
    action_max_length = std::max(action_max_length, static_cast<long>(text_length(invocation(*a))) + kIndent);
  const long help_position = std::min(action_max_length + 2, max_help_position);
  // The lower bound of 11 keeps the width positive for wrap, even on a very narrow terminal.
  const long help_width = std::max<long>(width - help_position, 11);
  const long action_width = help_position - kIndent - 2;

  auto format_action = [&](const Action& a) {
    const std::string header = invocation(a);
    const std::string indent(kIndent, ' ');
    const std::string help_indent(static_cast<std::size_t>(help_position), ' ');
    if (a.help.empty()) return indent + header + "\n";
    const std::vector<std::string> help_lines = wrap(a.help, static_cast<std::size_t>(help_width));
    std::string out;
    if (static_cast<long>(text_length(header)) <= action_width) {
      // The first help line stands beside the invocation.
      out = indent + header + std::string(static_cast<std::size_t>(action_width) - text_length(header), ' ') +
            "  ";
      if (help_lines.empty()) return out + "\n";
      out += help_lines[0] + "\n";
    } else {
      // An invocation too long for its column gets its own line, and the help text starts on the
      // next one.
      out = indent + header + "\n";
      if (!help_lines.empty()) out += help_indent + help_lines[0] + "\n";
    }
    for (std::size_t i = 1; i < help_lines.size(); ++i) out += help_indent + help_lines[i] + "\n";
    return out;
  };

  std::string help = "usage: " + usage_body(prog_, optionals, positionals, width) + "\n";
  auto section = [&](const char* heading, const std::vector<const Action*>& list) {
    // A group without arguments gets no heading.
    if (list.empty()) return;
    help += std::string("\n") + heading + ":\n";
    for (const Action* a : list) help += format_action(*a);
  };
  section("positional arguments", positionals);
  section("options", optionals);
  return help;
}

}  // namespace platform
