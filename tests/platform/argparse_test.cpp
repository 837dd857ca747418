/*
 * Exercises the command-line parser through two parser setups: the converter's real one, and a
 * second one built here for forms the converter lacks. Tables of argument lists are run through
 * parse_args, and each row gives either the expected fields or the exact error text. Parsed values
 * of different types are first turned into text by render, so a row can hold plain strings.
 * Further tests compare whole usage and help texts, which depend on the column width given to
 * set_columns before formatting. The rest covers rejected argument definitions and two small
 * string helpers.
 */
#include "platform/argparse.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "telvo_ec/app.h"

namespace platform {
namespace {

// The converter's own command line, laid out at 80 columns.
ArgumentParser converter_parser() {
  ArgumentParser p = telvo_ec::make_parser("telvo_ec");
  // The expected usage and help texts have their line breaks fixed for this width, so changing it
  // breaks those comparisons even when parsing is unaffected.
  p.set_columns(80);
  return p;
}

// Turns a parsed value into text in Python's notation, so that one map of strings can describe
// fields of any type. The quotes keep types apart: the string option -t given "-5" renders as '-5'
// with quotes, while the integer option -d given "-5" renders as a bare -5.
std::string render(const ArgValue& v) {
  // std::visit needs a call operator for each alternative the value can hold, so a new alternative
  // needs an overload here too.
  struct Visitor {
    // Stands for a field without a value, such as num in the second parser when -n is not given
    // and has no default.
    std::string operator()(std::monostate) const { return "None"; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(const std::string& s) const { return quoted_repr(s); }
    std::string operator()(const std::vector<std::string>& l) const {
      std::string r = "[";
      // The separator goes in front of each element but the first, so one element gives ['a'] and
      // an empty list gives [].
      for (std::size_t i = 0; i < l.size(); ++i) r += (i ? ", " : "") + quoted_repr(l[i]);
      return r + "]";
    }
    std::string operator()(const std::vector<std::int64_t>& l) const {
      std::string r = "[";
      for (std::size_t i = 0; i < l.size(); ++i) r += (i ? ", " : "") + std::to_string(l[i]);
      return r + "]";
    }
  };
  return std::visit(Visitor{}, v);
}

using Fields = std::map<std::string, std::string>;

// What the converter yields for options that are not given. filepath and exportdir are missing
// here because they are required and have no default, so the rows state them. Note that debug is
// 20 when -d is absent, but 10 when -d stands without a value.
const Fields kConverterDefaults = {{"confs", "False"},    {"debug", "20"},   {"export", "[]"},
                                   {"type", "'event'"},   {"diag", "False"}, {"noprompt", "False"},
                                   {"shortname", "False"}};

struct ParseCase {
  std::vector<std::string> args;
  Fields fields;  // values apart from the defaults
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ParseCase. It makes a failing row show its argument list instead of raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << testing::PrintToString(c.args); }

class ConverterCommandLine : public testing::TestWithParam<ParseCase> {};

// Lays the row's fields over a copy of the defaults and compares the whole result. A row therefore
// also fails when an argument changes an option it should not touch.
TEST_P(ConverterCommandLine, Parses) {
  const auto& c = GetParam();
  const Namespace ns = converter_parser().parse_args(c.args);
  Fields expected = kConverterDefaults;
  // Indexing replaces a default or adds a field that has none, so the same step serves confs and
  // filepath alike.
  for (const auto& [k, v] : c.fields) expected[k] = v;
  for (const auto& [k, v] : expected) EXPECT_EQ(render(ns.get(k)), v) << k;
}

// Some rows rest on less obvious rules. " +1_0 " is read as 10, since surrounding blanks, a sign
// and a single underscore between digits are accepted. 99999999999999999999 does not fit 64 bits
// and is expected to become the largest value, 9223372036854775807. In "-cd30" the c is a flag,
// and d takes the rest, 30, as its value. In "-ce x" the last letter takes the following string.
// "-t event" equals the default, so its row lists no type.
INSTANTIATE_TEST_SUITE_P(
    Table, ConverterCommandLine,
    testing::Values(
        // Options before, among and after the positionals.
        ParseCase{{"a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}}},
        ParseCase{{"a", "b", "c", "d"}, {{"filepath", "['a', 'b', 'c']"}, {"exportdir", "'d'"}}},
        ParseCase{{"-c", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"confs", "True"}}},
        ParseCase{{"a", "-c", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"confs", "True"}}},
        ParseCase{{"a", "b", "-c"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"confs", "True"}}},
        ParseCase{{"a", "b", "c", "d", "-t", "event"},
                  {{"filepath", "['a', 'b', 'c']"}, {"exportdir", "'d'"}}},
        // Long options by unambiguous prefix, with "=" values.
        ParseCase{{"--co", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"confs", "True"}}},
        ParseCase{{"--shortna", "a", "b"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"shortname", "True"}}},
        ParseCase{{"--s", "--n", "--di", "a", "b"},
                  {{"filepath", "['a']"},
                   {"exportdir", "'b'"},
                   {"shortname", "True"},
                   {"noprompt", "True"},
                   {"diag", "True"}}},
        ParseCase{{"a", "b", "--de"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "10"}}},
        ParseCase{{"--deb=30", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "30"}}},
        ParseCase{{"--ty=acqdata", "a", "b"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"type", "'acqdata'"}}},
        // -d with and without its value; a negative number is a value, not an option.
        ParseCase{{"a", "b", "-d"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "10"}}},
        ParseCase{{"-d", "30", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "30"}}},
        ParseCase{{"a", "b", "-d30"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "30"}}},
        ParseCase{{"-d=30", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "30"}}},
        ParseCase{{"-d", "-5", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "-5"}}},
        ParseCase{{"-d", " +1_0 ", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "10"}}},
        ParseCase{{"--debug", "--diag", "a", "b"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "10"}, {"diag", "True"}}},
        ParseCase{{"-d", "99999999999999999999", "a", "b"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"debug", "9223372036854775807"}}},
        // -e takes values up to the next option-like argument; the last -e wins.
        ParseCase{{"-e", "x", "y", "-c", "a", "b"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"export", "['x', 'y']"}, {"confs", "True"}}},
        ParseCase{{"a", "b", "-e", "x", "y"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"export", "['x', 'y']"}}},
        ParseCase{{"a", "b", "-e", "x", "-c"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"export", "['x']"}, {"confs", "True"}}},
        ParseCase{{"-e", "x", "--", "a", "b"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"export", "['x']"}}},
        ParseCase{{"-e", "acqdata", "acqdata", "-t", "acqdata", "a", "b"},
                  {{"filepath", "['a']"},
                   {"exportdir", "'b'"},
                   {"export", "['acqdata', 'acqdata']"},
                   {"type", "'acqdata'"}}},
        ParseCase{{"-e", "a", "-e", "b", "--", "x", "y"},
                  {{"filepath", "['x']"}, {"exportdir", "'y'"}, {"export", "['b']"}}},
        ParseCase{{"-ex", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"export", "['x']"}}},
        ParseCase{{"a", "b", "-e", "-5"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"export", "['-5']"}}},
        ParseCase{{"a", "b", "-e", "x y", "-5", "-1.5", "-.5"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"export", "['x y', '-5', '-1.5', '-.5']"}}},
        ParseCase{{"-tx", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"type", "'x'"}}},
        ParseCase{{"-t", "-5", "a", "b"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"type", "'-5'"}}},
        // Flags joined in one string.
        ParseCase{{"a", "b", "-cd"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"confs", "True"}, {"debug", "10"}}},
        ParseCase{{"-cd30", "a", "b"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"confs", "True"}, {"debug", "30"}}},
        ParseCase{{"a", "b", "-ce", "x"},
                  {{"filepath", "['a']"}, {"exportdir", "'b'"}, {"confs", "True"}, {"export", "['x']"}}},
        // "--" ends the options; strings that only resemble options are values.
        ParseCase{{"--", "-c", "b"}, {{"filepath", "['-c']"}, {"exportdir", "'b'"}}},
        ParseCase{{"a", "--", "-c", "b"}, {{"filepath", "['a', '-c']"}, {"exportdir", "'b'"}}},
        ParseCase{{"--", "--", "a"}, {{"filepath", "['--']"}, {"exportdir", "'a'"}}},
        ParseCase{{"a", "b", "--"}, {{"filepath", "['a']"}, {"exportdir", "'b'"}}},
        ParseCase{{"a", "b", "--", "-d"}, {{"filepath", "['a', 'b']"}, {"exportdir", "'-d'"}}},
        ParseCase{{"-", "b"}, {{"filepath", "['-']"}, {"exportdir", "'b'"}}},
        ParseCase{{"-5", "b"}, {{"filepath", "['-5']"}, {"exportdir", "'b'"}}},
        ParseCase{{"-x y", "b"}, {{"filepath", "['-x y']"}, {"exportdir", "'b'"}}}));

struct ErrorCase {
  std::vector<std::string> args;
  // Compared as a whole, so wording, quoting and the order of listed names all count.
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << testing::PrintToString(c.args); }

class ConverterCommandLineError : public testing::TestWithParam<ErrorCase> {};

// Expects an ArgumentError with exactly the row's message. An exception of an unrelated type
// leaves the test body, and GoogleTest reports that as a failure as well.
TEST_P(ConverterCommandLineError, Fails) {
  const auto& c = GetParam();
  try {
    converter_parser().parse_args(c.args);
    // Reached only when parse_args returns normally, which means that the bad arguments were
    // accepted.
    FAIL() << "no error";
  } catch (const ArgumentError& e) {
    // The message is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(e.what(), c.message);
  }
}

// Several messages follow from how greedily options take values. In "-e x a b" the option takes
// all three strings, so both positionals are missing. In "-t x a" the option takes only x,
// filepath gets a, and exportdir is missing. "-d a b" tries a as the optional number and does not
// fall back to treating it as a file. "--debug=" passes an explicit empty value, which is an
// invalid number, unlike a bare --debug. In "a -c b c" the option ends filepath at a, b becomes
// exportdir, and c is left over.
INSTANTIATE_TEST_SUITE_P(
    Table, ConverterCommandLineError,
    testing::Values(ErrorCase{{}, "the following arguments are required: filepath, exportdir"},
                    ErrorCase{{"a"}, "the following arguments are required: exportdir"},
                    ErrorCase{{"-c", "a"}, "the following arguments are required: exportdir"},
                    // Once an option stands after both positionals, a further string is left over.
                    ErrorCase{{"a", "b", "-c", "d"}, "unrecognized arguments: d"},
                    ErrorCase{{"a", "-c", "b", "c"}, "unrecognized arguments: c"},
                    ErrorCase{{"-x", "a", "b"}, "unrecognized arguments: -x"},
                    ErrorCase{{"a", "b", "--bogus=1", "-y"}, "unrecognized arguments: --bogus=1 -y"},
                    ErrorCase{{"--d", "a", "b"}, "ambiguous option: --d could match --debug, --diag"},
                    ErrorCase{{"--d=5", "a", "b"}, "ambiguous option: --d=5 could match --debug, --diag"},
                    // -d, -e and -t take the strings that follow them, patterns included.
                    ErrorCase{{"-d", "a", "b"}, "argument -d/--debug: invalid int value: 'a'"},
                    ErrorCase{{"--de", "a", "b"}, "argument -d/--debug: invalid int value: 'a'"},
                    ErrorCase{{"-cd", "a", "b"}, "argument -d/--debug: invalid int value: 'a'"},
                    ErrorCase{{"-e", "x", "a", "b"},
                              "the following arguments are required: filepath, exportdir"},
                    ErrorCase{{"-t", "x", "a"}, "the following arguments are required: exportdir"},
                    ErrorCase{{"a", "b", "-d", "c"}, "argument -d/--debug: invalid int value: 'c'"},
                    ErrorCase{{"--debug=", "a", "b"}, "argument -d/--debug: invalid int value: ''"},
                    ErrorCase{{"-d", "1__0", "a", "b"}, "argument -d/--debug: invalid int value: '1__0'"},
                    ErrorCase{{"-d", "0x10", "a", "b"}, "argument -d/--debug: invalid int value: '0x10'"},
                    ErrorCase{{"-d", "it's", "a", "b"}, "argument -d/--debug: invalid int value: \"it's\""},
                    ErrorCase{{"-dc", "a", "b"}, "argument -d/--debug: invalid int value: 'c'"},
                    ErrorCase{{"a", "b", "-e"}, "argument -e/--export: expected at least one argument"},
                    ErrorCase{{"-e", "-c", "a", "b"}, "argument -e/--export: expected at least one argument"},
                    ErrorCase{{"a", "b", "-t"}, "argument -t/--type: expected one argument"},
                    ErrorCase{{"-t", "-x", "a", "b"}, "argument -t/--type: expected one argument"},
                    ErrorCase{{"--confs=x", "a", "b"}, "argument -c/--confs: ignored explicit argument 'x'"},
                    ErrorCase{{"-cx", "a", "b"}, "argument -c/--confs: ignored explicit argument 'x'"},
                    ErrorCase{{"-e", "x", "-d", "a", "b"}, "argument -d/--debug: invalid int value: 'a'"}));

// Help takes effect at its place in the argument list: in "-h -d x" it ends parsing before the bad
// number is converted, while in "-d x -h" the number is met first. "-ch" shows that it also works
// as a later letter in a joined group.
TEST(ArgumentParser, HelpEndsParsingWhereItStands) {
  const auto parser = converter_parser();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--he"}, {"a", "b", "-h"}, {"-ch"}, {"-h", "-d", "x"}}) {
    EXPECT_THROW(parser.parse_args(args), HelpRequested) << args.front();
  }
  // An error met before the help option wins.
  EXPECT_THROW(parser.parse_args({"-d", "x", "-h"}), ArgumentError);
  // Here the help option stands first and the error still wins. The ambiguous prefix --d is
  // detected before any option takes effect, whereas a bad value is found only when its option is
  // reached.
  EXPECT_THROW(parser.parse_args({"--h", "--d"}), ArgumentError);
}

// Shared by the help test and the error report test. Continuation lines are indented by 16, the
// length of "usage: telvo_ec ". The first line is 73 characters long, and adding " [--diag]" would
// make it 82, past the 80 columns. The positionals start a line of their own.
constexpr const char* kConverterUsage =
    "usage: telvo_ec [-h] [-c] [-d [DEBUG]] [-e EXPORT [EXPORT ...]] [-t TYPE]\n"
    "                [--diag] [--noprompt] [--shortname]\n"
    "                filepath [filepath ...] exportdir\n";

// Help texts start at column 24. An option's heading shares the line with its text if it leaves
// two blanks: "-t TYPE, --type TYPE" has 20 characters after an indent of 2 and ends at 22, so it
// fits. "-d [DEBUG], --debug [DEBUG]" ends at 29, so its text moves to the next line.
TEST(ArgumentParser, HelpTextLayout) {
  EXPECT_EQ(converter_parser().format_help(),
            std::string(kConverterUsage) +
                "\n"
                "positional arguments:\n"
                "  filepath              files (glob) that we want to process\n"
                "  exportdir             directory that exported data should be saved to\n"
                "\n"
                "options:\n"
                "  -h, --help            show this help message and exit\n"
                "  -c, --confs           passing this will cause the application to export all\n"
                "                        configuration files from event\n"
                "  -d [DEBUG], --debug [DEBUG]\n"
                "                        run application with debug output\n"
                "  -e EXPORT [EXPORT ...], --export EXPORT [EXPORT ...]\n"
                "                        list of values we want to export\n"
                "  -t TYPE, --type TYPE  type of the input files\n"
                "  --diag                passing this will cause the application to export all\n"
                "                        partial acq_data objects\n"
                "  --noprompt            deprecated\n"
                "  --shortname           passing this will cause acqdata shortname to be used\n"
                "                        instead of using configuration files for column names\n");
}

// Covers the three outcomes a main function has to tell apart: help goes to the output stream with
// status 0, an error goes to the error stream with status 2, and success writes nothing and
// carries the arguments. Each block has fresh streams, so no text leaks from one outcome to the
// next.
TEST(ArgumentParser, ReportsHelpAndErrorsForMain) {
  const auto parser = converter_parser();
  {
    std::ostringstream out, err;
    const auto outcome = parser.parse_or_report({"--help"}, out, err);
    EXPECT_FALSE(outcome.args);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(out.str(), parser.format_help());
    EXPECT_EQ(err.str(), "");
  }
  {
    std::ostringstream out, err;
    const auto outcome = parser.parse_or_report({"--d", "a", "b"}, out, err);
    EXPECT_FALSE(outcome.args);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(out.str(), "");
    // The error text is preceded by the usage, and its own line starts with the program name.
    EXPECT_EQ(err.str(), std::string(kConverterUsage) +
                             "telvo_ec: error: ambiguous option: --d could match --debug, --diag\n");
  }
  {
    std::ostringstream out, err;
    const auto outcome = parser.parse_or_report({"a", "b"}, out, err);
    // This has to be an assertion that stops the test, because the arguments are dereferenced
    // below.
    ASSERT_TRUE(outcome.args);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.args->texts("filepath"), std::vector<std::string>{"a"});
    // Joining both streams gives an empty string only if neither was written to.
    EXPECT_EQ(out.str() + err.str(), "");
  }
}

// A parser with the forms the converter does not use.
ArgumentParser other_parser(int columns) {
  // The name has 49 characters, more than the 40 columns used by the wrapping test, so the usage
  // cannot place its parts beside it.
  ArgumentParser p("a-rather-long-program-name-for-wrapping-tests-xyz");
  p.set_columns(columns);
  // The count applies before conversion to integers, so src becomes a list of two numbers,
  // rendered as [1, 2].
  p.add_argument({"src"}, {.nargs = Nargs::exactly(2), .type = ArgType::Integer, .help = "two numbers"});
  p.add_argument({"extra"},
                 {.nargs = Nargs::zero_or_more(),
                  .help = "anything else, with a help text long enough to wrap around more than one "
                          "line of the layout"});
  // This name affects the whole parser: because an option looks like a negative number, "-5" is
  // reported as unrecognized here, while the converter takes it as a value.
  p.add_argument({"-1", "--one"}, {.action = ArgAction::StoreTrue, .dest = "one"});
  // The metavar is repeated once for each value, which gives "[-n N N]" in the usage.
  p.add_argument({"-n", "--num"},
                 {.nargs = Nargs::exactly(2), .type = ArgType::Integer, .metavar = "N", .help = "a pair"});
  // Without a dest, the field name comes from the long option with its dash turned into an
  // underscore, quiet_mode. Being required, it appears in the usage without brackets.
  p.add_argument({"-q", "--quiet-mode"}, {.required = true, .help = "required option"});
  // Absent and empty differ here: without the option the field is None, and a bare --foobar gives
  // an empty list.
  p.add_argument({"--foobar"}, {.nargs = Nargs::zero_or_more()});
  // Gives three distinct results: D when the option is absent, C when it stands without a value,
  // and otherwise the value itself, as in "-oy", which gives y.
  p.add_argument(
      {"-o"},
      {.nargs = Nargs::optional(),
       .default_value = std::string("D"),
       .const_value = std::string("C"),
       .help = "optional with const supercalifragilisticexpialidociousandmoreandmoreandmorewords ok"});
  return p;
}

// Describes either a success or a failure, chosen by whether message is empty. The member
// initializers let a row leave out the part it does not need.
struct OtherCase {
  std::vector<std::string> args;
  Fields fields{};        // checked when message is empty
  std::string message{};  // the expected error
};

void PrintTo(const OtherCase& c, std::ostream* os) { *os << testing::PrintToString(c.args); }

class OtherCommandLine : public testing::TestWithParam<OtherCase> {};

TEST_P(OtherCommandLine, Parses) {
  const auto& c = GetParam();
  const auto parser = other_parser(80);
  if (!c.message.empty()) {
    try {
      parser.parse_args(c.args);
      FAIL() << "no error";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // Without this return, the same failing arguments would be parsed again below, outside the try
    // block.
    return;
  }
  const Namespace ns = parser.parse_args(c.args);
  // Only the listed fields are compared, unlike the converter's test, so a row says nothing about
  // the others.
  for (const auto& [k, v] : c.fields) EXPECT_EQ(render(ns.get(k)), v) << k;
}

// "-11" is the flag -1 given twice in one joined string, so it just sets one. In "-n 1 1 2 -q x"
// the option takes 1 and 1, which leaves a single string where src needs two. In "1 -- 2 -q x" the
// -q stands behind the "--" and is a plain value, so the required option counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Table, OtherCommandLine,
    testing::Values(
        OtherCase{{"1", "2", "-q", "x"},
                  {{"src", "[1, 2]"},
                   {"extra", "[]"},
                   {"one", "False"},
                   {"num", "None"},
                   {"quiet_mode", "'x'"},
                   {"foobar", "None"},
                   {"o", "'D'"}}},
        OtherCase{{"-q", "x", "1", "2", "3", "4"}, {{"src", "[1, 2]"}, {"extra", "['3', '4']"}}},
        // The two values of src must stand together (an option between them splits them), and a "*"
        // positional without a default is required.
        OtherCase{{"1", "-q", "x", "2"}, {}, "the following arguments are required: src, extra"},
        OtherCase{{"-1", "1", "2", "--quiet", "x"}, {{"one", "True"}, {"quiet_mode", "'x'"}}},
        // With an option that looks like a negative number, such strings are options.
        OtherCase{{"-2", "1", "2", "-q", "x"}, {}, "unrecognized arguments: -2"},
        OtherCase{{"1", "2", "-q", "x", "-5", "-1"}, {}, "unrecognized arguments: -5"},
        OtherCase{{"1", "2", "-q", "x", "-11"}, {{"one", "True"}}},
        OtherCase{{"-n", "1", "2", "1", "2", "-q", "x"}, {{"num", "[1, 2]"}}},
        OtherCase{{"-n", "1", "1", "2", "-q", "x"}, {}, "the following arguments are required: src, extra"},
        OtherCase{{"1", "2", "-q", "x", "-n", "1"}, {}, "argument -n/--num: expected 2 arguments"},
        OtherCase{{"-n", "1", "x", "3", "4", "-q", "x"}, {}, "argument -n/--num: invalid int value: 'x'"},
        OtherCase{{"1", "2", "-q", "x", "--foob"}, {{"foobar", "[]"}}},
        OtherCase{{"1", "2", "-q", "x", "--foobar=a"}, {{"foobar", "['a']"}}},
        OtherCase{{"1", "2", "-q", "x", "-o"}, {{"o", "'C'"}}},
        OtherCase{{"1", "2", "-qx", "-oy"}, {{"quiet_mode", "'x'"}, {"o", "'y'"}}},
        // After "--" everything is a value, even between the values of one positional.
        OtherCase{{"1", "--", "2", "-q", "x"}, {}, "the following arguments are required: -q/--quiet-mode"},
        OtherCase{{"-q", "x", "1", "--", "2", "-1", "-n"}, {{"src", "[1, 2]"}, {"extra", "['-1', '-n']"}}},
        // The "*" positional was filled (with nothing) together with src.
        OtherCase{{"1", "2", "-q", "x", "--", "-1", "-n"}, {}, "unrecognized arguments: -- -1 -n"},
        OtherCase{{"1", "2"}, {}, "the following arguments are required: -q/--quiet-mode"},
        OtherCase{{"-q", "x"}, {}, "the following arguments are required: src, extra"},
        OtherCase{{"x", "2", "-q", "y"}, {}, "argument src: invalid int value: 'x'"}));

// The lines are filled to 38 characters, two less than the width. Help starts at column 18, which
// leaves 20 for text, so the long word is cut into pieces of 20, beginning with
// "supercalifragilistic". In the usage, the line ending in -q has 28 characters, and " QUIET_MODE"
// would make it 39, so the value moves to the next line.
TEST(ArgumentParser, WrapsUsageAndHelpToTheWidth) {
  EXPECT_EQ(other_parser(40).format_help(),
            "usage: a-rather-long-program-name-for-wrapping-tests-xyz\n"
            "       [-h] [-1] [-n N N] -q\n"
            "       QUIET_MODE\n"
            "       [--foobar [FOOBAR ...]]\n"
            "       [-o [O]]\n"
            "       src src [extra ...]\n"
            "\n"
            "positional arguments:\n"
            "  src             two numbers\n"
            "  extra           anything else, with\n"
            "                  a help text long\n"
            "                  enough to wrap\n"
            "                  around more than one\n"
            "                  line of the layout\n"
            "\n"
            "options:\n"
            "  -h, --help      show this help\n"
            "                  message and exit\n"
            "  -1, --one\n"
            "  -n N N, --num N N\n"
            "                  a pair\n"
            "  -q QUIET_MODE, --quiet-mode QUIET_MODE\n"
            "                  required option\n"
            "  --foobar [FOOBAR ...]\n"
            // A word longer than a line fills the line; the blank before the cut stays.
            "  -o [O]          optional with const \n"
            "                  supercalifragilistic\n"
            "                  expialidociousandmor\n"
            "                  eandmoreandmorewords\n"
            "                  ok\n");
}

// With a short name the parts line up behind "usage: p ", at column 9. A bracketed group is not
// broken: the one for --alpha has 27 characters and runs to 36, past the 30 columns. "names [names
// ...]" ends at 26, and " last" would make it 31, so last gets its own line.
TEST(ArgumentParser, UsageOfAShortProgramKeepsItsPartsBesideTheName) {
  ArgumentParser p("p");
  p.set_columns(30);
  p.add_argument({"--alpha"}, {.nargs = Nargs::one_or_more()});
  p.add_argument({"names"}, {.nargs = Nargs::one_or_more()});
  p.add_argument({"last"});
  EXPECT_EQ(p.format_usage(),
            "usage: p [-h]\n"
            "         [--alpha ALPHA [ALPHA ...]]\n"
            "         names [names ...]\n"
            "         last\n");
}

// Bad definitions are refused when the argument is added, before anything is parsed. The cases are
// an empty name list, a name already in use, an option mixed with a positional, a bare "--", a
// flag action on a positional, and an option taking exactly zero values.
TEST(ArgumentParser, RejectsMalformedDefinitions) {
  ArgumentParser p("p");
  EXPECT_THROW(p.add_argument({}), std::invalid_argument);
  EXPECT_THROW(p.add_argument({"-h"}), std::invalid_argument);  // taken by the help option
  EXPECT_THROW(p.add_argument({"-x", "y"}), std::invalid_argument);
  EXPECT_THROW(p.add_argument({"--"}), std::invalid_argument);
  EXPECT_THROW(p.add_argument({"pos"}, {.action = ArgAction::StoreTrue}), std::invalid_argument);
  EXPECT_THROW(p.add_argument({"-z"}, {.nargs = Nargs::exactly(0)}), std::invalid_argument);
  // Succeeds only if the refused call with "-x" and "y" registered nothing; otherwise -x would
  // already be taken, as -h is above.
  p.add_argument({"-x"});
  EXPECT_EQ(p.parse_args({"-x", "1"}).text("x"), "1");
}

// The second constructor argument leaves out the built-in help option, so -h vanishes from the
// usage and is no longer known to the parser.
TEST(ArgumentParser, WithoutHelpOption) {
  ArgumentParser p("p", false);
  p.add_argument({"x"});
  EXPECT_EQ(p.format_usage(), "usage: p x\n");
  try {
    // The unknown -h and the missing x are both errors here, and the missing positional is the one
    // reported.
    p.parse_args({"-h"});
    FAIL();
  } catch (const ArgumentError& e) {
    // Both sides are C strings, so EXPECT_EQ would compare their addresses.
    EXPECT_STREQ(e.what(), "the following arguments are required: x");
  }
}

// Single quotes are the normal form. Double quotes are used when the text holds an apostrophe but
// no double quote; if it holds both, single quotes stay and the apostrophe is escaped.
TEST(QuotedRepr, QuotesAndEscapesLikePython) {
  EXPECT_EQ(quoted_repr("x"), "'x'");
  EXPECT_EQ(quoted_repr("it's"), "\"it's\"");
  EXPECT_EQ(quoted_repr("a\"b'c"), "'a\"b\\'c'");
  EXPECT_EQ(quoted_repr("a\\b\tc\nd\x01"), "'a\\\\b\\tc\\nd\\x01'");
  // These two bytes are valid UTF-8 for one printable character and pass through unchanged.
  EXPECT_EQ(quoted_repr("\xc3\xa9"), "'\xc3\xa9'");
  EXPECT_EQ(quoted_repr("\xff"), "'\\udcff'");
}

// Takes the text after the last slash, and a name without a slash comes back whole.
TEST(ProgramName, IsTheLastComponent) {
  EXPECT_EQ(program_name("/usr/local/bin/telvo_ec"), "telvo_ec");
  EXPECT_EQ(program_name("./telvo_ec"), "telvo_ec");
  EXPECT_EQ(program_name("telvo_ec"), "telvo_ec");
}

}  // namespace
}  // namespace platform
