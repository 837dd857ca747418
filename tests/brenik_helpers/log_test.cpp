/*
 * Checks logger set-up from the outside: a test configures a logger, sends records through the
 * logging macros, then compares captured stderr and the files below the working directory with the
 * expected text. The fixture gives each test an empty temporary folder, so relative paths such as
 * logs/app.log start out missing, and resets the loggers afterwards, as they are shared by the
 * whole process. A capture has to begin before the record is sent and be fetched before the next
 * one begins. Size rotation is driven by files filled beforehand and the change of day by a clock
 * passed in as a function, so nothing here waits for time to pass.
 */
#include "brenik_helpers/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/hourly_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <ctime>
#include <functional>
#include <regex>

#include "test_support.h"

namespace bh = brenik_helpers;
using test_support::files_in;
using test_support::read_file;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

namespace fs = std::filesystem;

// Checks the shape of the time stamp only; the digits are not compared with the clock, so a test
// cannot fail because a second passed.
const std::string kFullTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";
const std::string kShortTime = R"(\d{2}:\d{2}:\d{2})";

// Puts a backslash before characters that have a meaning in a regular expression: "[log_test.cpp:
// " becomes "\[log_test\.cpp: ". In the replacement, $& stands for the character that was matched.
std::string escape(std::string_view text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(std::string(text), special, R"(\$&)");
}

// A regular expression for one line: `before` and `after` literally, the time stamp between them.
std::string line_re(std::string_view before, const std::string& time, std::string_view after) {
  // The line end belongs to the pattern, so patterns of several lines can be joined and matched
  // against a whole output.
  return escape(before) + time + escape(after) + "\n";
}

// What one logging call is expected to leave in the output.
struct Logged {
  std::string level_text;  // the level name as the line shows it, padded
  // Source line of the logging call, which the layout prints after the file name.
  int line;
  std::string message;
};

// Adds nothing to the folder fixture; it groups these tests under their own name and is the base
// of the rotation fixture.
class LogTest : public test_support::FolderTest {};

TEST_F(LogTest, ConsoleAndFileLinesHaveTheirLayouts) {
  // Level 10 on both outputs lets debug records through. The file is named by log_to instead of
  // the empty logger name, and no_date keeps the date out of the file name, so the lines carry it
  // instead.
  bh::init_logger("",
                  {.level = 10, .to_console = true, .console_level = 10, .log_to = "app", .no_date = true});
  CaptureStderr();
  std::vector<Logged> logged;
  // The pushed number is that of the macro call directly below. The two lines of such a pair must
  // stay adjacent, or the expected number no longer fits.
  logged.push_back({"DEBUG   ", __LINE__ + 1, "debug 1"});
  LOG_DEBUG("debug {}", 1);
  logged.push_back({"INFO    ", __LINE__ + 1, "info text"});
  LOG_INFO("info {}", "text");
  logged.push_back({"WARNING ", __LINE__ + 1, "warning"});
  LOG_WARNING("warning");
  logged.push_back({"ERROR   ", __LINE__ + 1, "error 2.5"});
  LOG_ERROR("error {}", 2.5);
  logged.push_back({"CRITICAL", __LINE__ + 1, "critical"});
  LOG_CRITICAL("critical");
  const std::string console = GetCapturedStderr();

  // One pattern per output, built in the order of the calls. As the match covers the whole text, a
  // lost, additional or swapped line fails the test.
  std::string console_re, file_re;
  for (const Logged& l : logged) {
    const std::string after = fmt::format(" {} [log_test.cpp: {}] {}", l.level_text, l.line, l.message);
    console_re += line_re("", kFullTime, after);
    // The file line differs from the console line by the logger name in front: "root" filled to
    // nine characters, then one space.
    file_re += line_re("root      ", kFullTime, after);
  }
  EXPECT_TRUE(std::regex_match(console, std::regex(console_re))) << console;
  const std::string file = read_file("logs/app.log");
  EXPECT_TRUE(std::regex_match(file, std::regex(file_re))) << file;
}

TEST_F(LogTest, PerDayFileLineHasTheShortTime) {
  // Without no_date the date goes into the file name, which is why the lines inside need only the
  // time of day.
  auto logger = bh::init_logger("day", {.level = 20, .console_level = 20});
  const int line = __LINE__ + 1;
  SPDLOG_LOGGER_WARN(logger, "a {}", "b");
  // The name is taken from the folder and checked by shape, not built from today's date, so the
  // result does not depend on the day of the run.
  ASSERT_EQ(files_in("logs").size(), 1u);
  const std::string name = files_in("logs")[0];
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d{2}-\d{2}_day\.log)"))) << name;
  EXPECT_TRUE(std::regex_match(
      read_file(fs::path("logs") / name),
      std::regex(line_re("day       ", kShortTime, fmt::format(" WARNING  [log_test.cpp: {}] a b", line)))))
      << read_file(fs::path("logs") / name);
}

TEST_F(LogTest, LoggerNameIsPaddedToNineAndALongerNameWrittenWhole) {
  struct Case {
    std::string name, file, prefix;
  };
  // A prefix is the name filled to nine characters plus one separating space: "ab" is followed by
  // 7 + 1 = 8 spaces, "ninechars" by the separating space alone. A longer name is not cut.
  const Case cases[] = {
      {"", "logs/.log", "root      "},  // the root logger, log file named by the empty name
      {"ab", "logs/ab.log", "ab        "},
      {"ninechars", "logs/ninechars.log", "ninechars "},
      {"longer.than.nine", "logs/longer.than.nine.log", "longer.than.nine "},
      // Filled by characters, not bytes: six characters in seven bytes take three filling spaces.
      {"w\xC3\xA4gung", "logs/w\xC3\xA4gung.log", "w\xC3\xA4gung    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto logger = bh::init_logger(c.name, {.level = 20, .console_level = 20, .no_date = true});
    SPDLOG_LOGGER_ERROR(logger, "m");
    const std::string text = read_file(c.file);
    // The prefix is compared literally and then cut off; what remains is matched by pattern, with
    // any source line number.
    EXPECT_EQ(text.substr(0, c.prefix.size()), c.prefix);
    EXPECT_TRUE(
        std::regex_match(text.substr(c.prefix.size()),
                         std::regex(kFullTime + escape(" ERROR    [log_test.cpp: ") + R"(\d+\] m\n)")));
  }
}

TEST_F(LogTest, PerDayFileOfTheRootLoggerIsNamedByTheDateAlone) {
  // With an empty name nothing stands between the underscore after the date and the extension.
  bh::init_logger("", {.level = 20, .console_level = 20});
  LOG_ERROR("m");
  const auto names = files_in("logs");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{4}-\d{2}-\d{2}_\.log)"))) << names[0];
}

TEST_F(LogTest, FileAndConsoleThresholdsApplySeparately) {
  // One pair of thresholds and one record sent through them. An absent value is passed on as
  // absent, not as zero, which is a threshold of its own here.
  struct Case {
    std::optional<int> level, console_level;
    int record;
    bool in_file, on_console;
    // The level expected on the logger itself, in these rows the lower of the two thresholds. A
    // logger drops records below its own level before an output sees them, so a higher value would
    // starve the more open output.
    int logger_level;
  };
  // In the third row an info record meets 30 for the file and 10 for the console: it must show on
  // the console only, and the logger has to stand at 10 for that. The row with 51 keeps even a
  // critical record out of the file. Zero and negative thresholds are taken as they are.
  const Case cases[] = {
      {10, 30, bh::level::debug, true, false, 10},
      {10, 30, bh::level::warning, true, true, 10},
      {30, 10, bh::level::info, false, true, 10},
      {25, 25, bh::level::info, false, false, 25},
      {25, 25, bh::level::warning, true, true, 25},
      {51, 20, bh::level::critical, false, true, 20},
      {0, 0, bh::level::debug, true, true, 0},
      {-5, 40, bh::level::debug, true, false, -5},
      // Absent thresholds are the root logger's, warning in a fresh process.
      {std::nullopt, std::nullopt, bh::level::info, false, false, 30},
      {std::nullopt, std::nullopt, bh::level::warning, true, true, 30},
      {std::nullopt, 10, bh::level::info, false, true, 10},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new name per row gives a logger without outputs; using one name again would add outputs to
    // those of the row before.
    const std::string name = fmt::format("t{}", n++);
    SCOPED_TRACE(name);
    auto logger = bh::init_logger(
        name, {.level = c.level, .to_console = true, .console_level = c.console_level, .no_date = true});
    EXPECT_EQ(bh::get_level(*logger), c.logger_level);
    CaptureStderr();
    logger->log(bh::to_spdlog_level(c.record), "record");
    EXPECT_EQ(!GetCapturedStderr().empty(), c.on_console);
    // The file is created by the first record that reaches it, so its existence alone tells
    // whether the record passed the file threshold.
    EXPECT_EQ(fs::exists("logs/" + name + ".log"), c.in_file);
  }
}

TEST_F(LogTest, AbsentThresholdsFollowTheRootLoggerAtTheCall) {
  // The level before any set-up, which absent thresholds fall back to.
  EXPECT_EQ(bh::get_level(*bh::root_logger()), 30);
  // No output is added here, yet the lower of 10 and 15 becomes the root logger's level.
  bh::init_logger("", {.level = 10, .console_level = 15, .to_file = false});
  EXPECT_EQ(bh::get_level(*bh::root_logger()), 10);
  // Both thresholds are absent and take over the 10 set above, so the debug record below passes
  // the logger as well as the console.
  auto other = bh::init_logger("other", {.to_console = true, .to_file = false});
  EXPECT_EQ(bh::get_level(*other), 10);
  CaptureStderr();
  SPDLOG_LOGGER_DEBUG(other, "shown");
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("DEBUG    [log_test.cpp: "));
}

TEST_F(LogTest, ExistOkReturnsALoggerWithHandlersUnchanged) {
  auto first = bh::init_logger("x", {.level = 20, .to_console = true, .console_level = 20, .no_date = true});
  CaptureStderr();
  // With exist_ok, a logger that has outputs comes back as it is: the other folder is not made,
  // the level stays 20 instead of 50, and no warning is printed.
  auto again =
      bh::init_logger("x", {.folder = "elsewhere", .level = 50, .console_level = 50, .exist_ok = true});
  EXPECT_EQ(GetCapturedStderr(), "");
  // Compares the pointers: it has to be the same logger object, not one with equal settings.
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->sinks().size(), 2u);
  EXPECT_EQ(bh::get_level(*again), 20);
  EXPECT_FALSE(fs::exists("elsewhere"));
}

TEST_F(LogTest, MoreHandlersOnALoggerAreWarnedAboutAtTheCallingLine) {
  auto logger =
      bh::init_logger("x", {.level = 20, .to_console = true, .console_level = 20, .to_file = false});
  CaptureStderr();
  // The warning names the place of the call to init_logger, so that call must stay directly below
  // this line.
  const int line = __LINE__ + 1;
  bh::init_logger("x", {.level = 20, .to_console = true, .console_level = 20, .to_file = false});
  EXPECT_EQ(
      GetCapturedStderr(),
      fmt::format("{}:{}: UserWarning: Logger x already has handlers. Are you sure you want to add more "
                  "handlers to it? This may lead to odd behaviour, such as duplicated output. Use "
                  "logging.getLogger(...) to access the logger.\n",
                  __FILE__, line));
  // The warning did not stop the set-up: the second console output was added, and one record now
  // makes two lines.
  CaptureStderr();
  SPDLOG_LOGGER_INFO(logger, "twice");
  const std::string out = GetCapturedStderr();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;

  bh::init_logger("", {.to_file = false});
  bh::init_logger("", {.to_file = false});  // no handlers yet: no warning
  bh::init_logger("", {.to_console = true, .to_file = false});
  CaptureStderr();
  // This call asks for no output, but the console output added just before is enough for the
  // warning. The empty logger name leaves two spaces in the text.
  bh::init_logger("", {.to_file = false});
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("UserWarning: Logger  already has handlers."));
}

TEST_F(LogTest, FolderIsMadeEvenWithoutAFileOutput) {
  // The three nested folders are created although no file will be written; only the console output
  // is attached.
  auto logger = bh::init_logger("x", {.folder = "a/b/c", .to_console = true, .to_file = false});
  EXPECT_TRUE(fs::is_directory("a/b/c"));
  EXPECT_TRUE(fs::is_empty("a/b/c"));
  EXPECT_EQ(logger->sinks().size(), 1u);
  bh::init_logger("y", {.folder = "a/b/c", .to_file = false});  // an existing folder is fine
}

TEST_F(LogTest, FolderThatCannotBeMadeStopsTheSetUp) {
  // A regular file takes the place of the default folder, so the folder cannot be created.
  write_file("logs", "a file in the way");
  EXPECT_THROW(bh::init_logger("", {.level = 10, .to_console = true, .console_level = 10, .no_date = true}),
               fs::filesystem_error);
  // The failure must come before the logger is touched: no console output is left attached, and
  // the level is still 30 although 10 was asked for.
  EXPECT_TRUE(bh::root_logger()->sinks().empty());
  EXPECT_EQ(bh::get_level(*bh::root_logger()), 30);
}

TEST_F(LogTest, UnwritableLogFileIsReportedPerRecordAndLoggingGoesOn) {
  // With make_dir off, set-up accepts a folder that does not exist. The trouble shows only when a
  // record tries to open the file.
  bh::init_logger("", {.folder = "missing",
                       .level = 20,
                       .to_console = true,
                       .console_level = 20,
                       .log_to = "app",
                       .make_dir = false,
                       .no_date = true});
  // Two rounds show that the failure is reported for each record, not just once, and that the
  // console output still gets its line.
  for (int i = 0; i < 2; ++i) {
    CaptureStderr();
    LOG_INFO("record {}", i);
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr(fmt::format("] record {}\n", i)));
    // The path was made absolute at set-up.
    EXPECT_THAT(err,
                HasSubstr("--- Logging error in logger root ---\nCannot open log file " +
                          (fs::current_path() / "missing/app.log").string() + ": No such file or directory"));
  }
  // Creating the folder is enough: the next record tries to open the file again, without a new
  // set-up.
  fs::create_directory("missing");
  CaptureStderr();
  LOG_INFO("record 2");
  EXPECT_THAT(GetCapturedStderr(), ::testing::Not(HasSubstr("Logging error")));
  EXPECT_THAT(read_file("missing/app.log"), HasSubstr("] record 2\n"));
}

TEST_F(LogTest, FileLayoutCanBeGivenWithCapitalLevelNames) {
  // Covers the ways to fit a level name: filled on the right, on the left, on both sides, and cut
  // to three characters. Centring INFO in nine leaves five spaces, two before and three after;
  // CRITICAL leaves one, which goes after it.
  auto logger = bh::init_logger(
      "x", {.fmt = "%l|[%-8l][%8l][%=9l][%3!l] %n %v", .level = 10, .console_level = 10, .no_date = true});
  SPDLOG_LOGGER_INFO(logger, "m");
  SPDLOG_LOGGER_CRITICAL(logger, "n");
  EXPECT_EQ(read_file("logs/x.log"),
            "INFO|[INFO    ][    INFO][  INFO   ][INF] x m\n"
            "CRITICAL|[CRITICAL][CRITICAL][CRITICAL ][CRI] x n\n");
}

TEST_F(LogTest, LoggerNameIsFilledAndCutByCharacters) {
  // The name has three characters in six bytes. Filling to five adds two spaces, centring in six
  // puts one before and two after, and cutting to two keeps four bytes. Counting bytes would add
  // no spaces and could cut a character in half.
  auto logger = bh::init_logger(
      "\xC3\xA4\xC3\xB6\xC3\xBC",
      {.fmt = "[%-5n][%5n][%=6n][%2!n]", .level = 10, .console_level = 10, .log_to = "x", .no_date = true});
  SPDLOG_LOGGER_INFO(logger, "m");
  EXPECT_EQ(read_file("logs/x.log"),
            "[\xC3\xA4\xC3\xB6\xC3\xBC  ][  \xC3\xA4\xC3\xB6\xC3\xBC][ \xC3\xA4\xC3\xB6\xC3\xBC  ]"
            "[\xC3\xA4\xC3\xB6]\n");
}

TEST_F(LogTest, RelativeFolderIsFixedAtSetUp) {
  struct Case {
    // An absent folder means the default one, while an empty path means the working directory
    // itself.
    std::optional<fs::path> folder;
    bool no_date;
    fs::path expected_folder;  // relative to the working directory at set-up
  };
  const Case cases[] = {
      {std::nullopt, true, "logs"},
      {std::nullopt, false, "logs"},
      {"a/b", true, "a/b"},
      {"./a/../c", false, "c"},
      {"", true, "."},
      {"", false, "."},
  };
  fs::create_directory("elsewhere");
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = fmt::format("r{}", n++);
    SCOPED_TRACE(name);
    auto logger = bh::init_logger(
        name, {.folder = c.folder, .fmt = "%v", .level = 20, .console_level = 20, .no_date = c.no_date});
    // The working directory changes between set-up and the first record. As the file is opened
    // only by that record, a path still relative at this point would end up in elsewhere.
    fs::current_path("elsewhere");
    CaptureStderr();
    SPDLOG_LOGGER_INFO(logger, "m");
    EXPECT_EQ(GetCapturedStderr(), "");
    // Back to the start before reading, because the expected folders are relative to it.
    fs::current_path(dir_.path());
    // Rows share folders, and a file name may begin with a date, so the file is picked out by the
    // part made from the logger name, such as "r1.log".
    std::vector<std::string> mine;
    for (const std::string& file : files_in(c.expected_folder))
      if (file.find(name + ".log") != std::string::npos) mine.push_back(file);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(read_file(c.expected_folder / mine[0]), "m\n");
  }
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

TEST_F(LogTest, LogFileIsOpenedAtTheFirstRecordAndAppendedTo) {
  auto logger = bh::init_logger("x", {.fmt = "%v", .level = 20, .console_level = 20, .no_date = true});
  EXPECT_FALSE(fs::exists("logs/x.log"));
  SPDLOG_LOGGER_INFO(logger, "one");
  EXPECT_EQ(read_file("logs/x.log"), "one\n");
  // Forgets the logger, so the next set-up starts with a new one that has to open the existing
  // file again. The old line must survive that.
  bh::reset_loggers();
  logger = bh::init_logger("x", {.fmt = "%v", .level = 20, .console_level = 20, .no_date = true});
  SPDLOG_LOGGER_INFO(logger, "two");
  EXPECT_EQ(read_file("logs/x.log"), "one\ntwo\n");
}

TEST_F(LogTest, RemoveHandlersTakesFileOutputsOrAllOff) {
  auto logger = bh::init_logger("x", {.fmt = "%v", .level = 20, .to_console = true, .console_level = 20});
  // The second set-up on the same logger warns; this capture keeps that text and the first record
  // off the test output.
  CaptureStderr();
  bh::init_logger("x", {.fmt = "%v", .level = 20, .console_level = 20, .log_to = "y", .no_date = true});
  // The dated file and the console from the first set-up, and y.log from the second.
  ASSERT_EQ(logger->sinks().size(), 3u);
  SPDLOG_LOGGER_INFO(logger, "before");
  GetCapturedStderr();
  // With true only the file outputs go, both of them here; without the argument, as further down,
  // the console output goes too.
  bh::remove_handlers(*logger, true);
  ASSERT_EQ(logger->sinks().size(), 1u);
  CaptureStderr();
  SPDLOG_LOGGER_INFO(logger, "after");
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("] after\n"));
  EXPECT_EQ(read_file("logs/y.log"), "before\n");
  bh::remove_handlers(*logger);
  EXPECT_TRUE(logger->sinks().empty());
}

TEST_F(LogTest, RemoveHandlersTakesTheFacilitysOwnFileOutputsToo) {
  namespace sinks = spdlog::sinks;
  struct Case {
    std::string name;
    // Builds a file output on the given path by the library's own class, not through init_logger.
    std::function<spdlog::sink_ptr(const std::string& file)> make;
  };
  // The variants with and without a mutex are different types, so recognising one of them does not
  // cover the other.
  const Case cases[] = {
      {"basic", [](auto& f) { return std::make_shared<sinks::basic_file_sink_mt>(f); }},
      {"basic_st", [](auto& f) { return std::make_shared<sinks::basic_file_sink_st>(f); }},
      {"rotating", [](auto& f) { return std::make_shared<sinks::rotating_file_sink_mt>(f, 1000, 1); }},
      {"daily", [](auto& f) { return std::make_shared<sinks::daily_file_sink_mt>(f, 0, 0); }},
      {"daily_format", [](auto& f) { return std::make_shared<sinks::daily_file_format_sink_st>(f, 0, 0); }},
      {"hourly", [](auto& f) { return std::make_shared<sinks::hourly_file_sink_mt>(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = fs::path("own") / c.name;
    fs::create_directories(folder);
    auto logger =
        bh::init_logger(c.name, {.fmt = "%v", .level = 20, .to_console = true, .console_level = 20});
    // Kept to check afterwards that this very output is the one left over. The set-up also
    // attached a file output of its own, which has to go as well.
    const spdlog::sink_ptr console = logger->sinks()[0];
    spdlog::sink_ptr file = c.make((folder / "f.log").string());
    file->set_formatter(bh::make_formatter("%v"));
    // Moved in, so the test keeps no reference of its own. An output that is destroyed on removal
    // closes its file, which writes out buffered text before the file is read below.
    logger->sinks().push_back(std::move(file));
    CaptureStderr();
    SPDLOG_LOGGER_INFO(logger, "before");
    bh::remove_handlers(*logger, true);
    SPDLOG_LOGGER_INFO(logger, "after");
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("] after\n"));
    EXPECT_THAT(logger->sinks(), ElementsAre(console));
    // Some of these classes put the date or hour into the file name, so the file is found by
    // listing the folder.
    const auto names = files_in(folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(read_file(folder / names[0]), "before\n");
  }
}

TEST_F(LogTest, LoggerWithoutHandlersShowsWarningsAndAboveAsTheMessageAlone) {
  // Level 10 lets the info record pass the logger, so it is the missing output that holds it back.
  // What is shown has no time, name or level in front.
  bh::set_level(*bh::root_logger(), 10);
  CaptureStderr();
  LOG_INFO("not shown");
  LOG_WARNING("shown {}", 1);
  LOG_CRITICAL("also shown");
  EXPECT_EQ(GetCapturedStderr(), "shown 1\nalso shown\n");
}

// ---- Size rotation ----

class RotationTest : public LogTest {
 protected:
  // Goes through init_logger each time, so a second call without a reset would attach a second
  // file output; a test that logs more than once keeps the result. The layout is the bare message,
  // which makes a line exactly the message plus its line end.
  std::shared_ptr<spdlog::logger> logger() {
    return bh::init_logger("r", {.fmt = "%v", .level = 20, .console_level = 20, .no_date = true});
  }
  static constexpr std::size_t kLimit = bh::kLogFileLimit;
  // Made here because the tests put log files in place before the logger is set up.
  void SetUp() override { fs::create_directory("logs"); }
};

TEST_F(RotationTest, RotatesWhenTheLineWouldBringTheFileToTheLimit) {
  struct Case {
    std::string name;
    std::size_t before;   // bytes in the file beforehand
    std::string message;  // its line adds a line end
    bool rotates;
  };
  // "abcde" makes a line of 6. From kLimit - 6 it reaches the limit exactly and rotates; from
  // kLimit - 7 it ends at kLimit - 1 and stays. The accented line counts as 5, so kLimit - 6 stays
  // and kLimit - 5 rotates. Its literal is split because b, c and d are hexadecimal digits and
  // would be read as part of the escape before them.
  const Case cases[] = {
      {"reaches the limit", kLimit - 6, "abcde", true},
      {"one below the limit", kLimit - 7, "abcde", false},
      {"already over the limit", kLimit + 3, "a", true},
      // The line counts in characters: six bytes, five characters.
      {"bytes reach, characters do not", kLimit - 6,
       "\xC3\xA9"
       "bcd",
       false},
      {"characters reach", kLimit - 5,
       "\xC3\xA9"
       "bcd",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The logger and the backup of the row before must go: the old logger would get a second
    // output, and a left-over backup would look like a rotation.
    bh::reset_loggers();
    fs::remove("logs/r.log.1");
    const std::string old(c.before, 'x');
    write_file("logs/r.log", old);
    SPDLOG_LOGGER_INFO(logger(), "{}", c.message);
    if (c.rotates) {
      EXPECT_EQ(read_file("logs/r.log"), c.message + "\n");
      EXPECT_EQ(read_file("logs/r.log.1"), old);
    } else {
      EXPECT_EQ(read_file("logs/r.log"), old + c.message + "\n");
      EXPECT_FALSE(fs::exists("logs/r.log.1"));
    }
  }
}

TEST_F(RotationTest, SecondRotationReplacesTheBackup) {
  write_file("logs/r.log.1", "oldest\n");
  write_file("logs/r.log", std::string(kLimit - 6, 'x'));
  auto log = logger();
  SPDLOG_LOGGER_INFO(log, "abcde");
  EXPECT_EQ(read_file("logs/r.log.1"), std::string(kLimit - 6, 'x'));
  // kLimit - 7 characters and the line end make kLimit - 6, and the 6 bytes of "abcde" already in
  // the file bring the sum to the limit.
  const std::string second(kLimit - 6 - 1, 'y');  // its line brings the file from 6 bytes to the limit
  SPDLOG_LOGGER_INFO(log, "{}", second);
  EXPECT_EQ(read_file("logs/r.log.1"), "abcde\n");
  EXPECT_EQ(read_file("logs/r.log"), second + "\n");
  // One backup is kept: "oldest" and then the file of x are gone, and no further number appears.
  EXPECT_THAT(files_in("logs"), ElementsAre("r.log", "r.log.1"));
}

TEST_F(RotationTest, LineLongerThanTheLimitIsWrittenWholeIntoANewFile) {
  write_file("logs/r.log", "a\n");
  auto log = logger();
  // Longer than the limit even in an empty file. It is neither split nor dropped, and the small
  // file before it becomes the backup.
  const std::string longer(kLimit + 10, 'z');
  SPDLOG_LOGGER_INFO(log, "{}", longer);
  EXPECT_EQ(read_file("logs/r.log"), longer + "\n");
  EXPECT_EQ(read_file("logs/r.log.1"), "a\n");
  SPDLOG_LOGGER_INFO(log, "b");
  EXPECT_EQ(read_file("logs/r.log"), "b\n");
  EXPECT_EQ(read_file("logs/r.log.1"), longer + "\n");
}

TEST_F(RotationTest, EmptyFileIsNotMovedOverTheBackup) {
  write_file("logs/r.log.1", "keep\n");
  const std::string longer(kLimit + 10, 'z');
  // There is no r.log yet, so the long line meets an empty file. Rotating here would gain nothing
  // and would lose the backup's content.
  SPDLOG_LOGGER_INFO(logger(), "{}", longer);
  EXPECT_EQ(read_file("logs/r.log"), longer + "\n");
  EXPECT_EQ(read_file("logs/r.log.1"), "keep\n");
}

// ---- Per-day file ----

std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute,
                                                 int second) {
  // The structure counts years from 1900 and months from 0.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether summer time applies, so the fields are read as
  // local wall-clock time.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST_F(LogTest, PerDayFileSwitchesAtMidnight) {
  using namespace std::chrono;
  fs::create_directory("days");
  auto now = local_time(2023, 12, 31, 23, 59, 59);
  // The clock function refers to the variable, so assigning to it moves the handler's time. The
  // variable has to stay alive while records are sent.
  auto handler = std::make_shared<bh::DailyRotatingFileHandler>("app", "days", true, [&] { return now; });
  handler->set_formatter(bh::make_formatter("%v"));
  EXPECT_EQ(handler->baseFilename, "days/2023-12-31_app.log");
  EXPECT_EQ(handler->today, 2023y / December / 31);
  EXPECT_FALSE(fs::exists(handler->baseFilename));  // delayed to the first record

  // This logger gets its handler by hand, as init_logger has no way here to pass a clock.
  auto logger = bh::get_logger("daily");
  bh::set_level(*logger, 10);
  logger->sinks().push_back(handler);
  SPDLOG_LOGGER_INFO(logger, "before midnight");
  // Two seconds on, but on another date. The first record after that must already land in the new
  // file, and the next one must not switch again.
  now = local_time(2024, 1, 1, 0, 0, 1);
  SPDLOG_LOGGER_INFO(logger, "after midnight");
  SPDLOG_LOGGER_INFO(logger, "later");

  EXPECT_EQ(read_file("days/2023-12-31_app.log"), "before midnight\n");
  EXPECT_EQ(read_file("days/2024-01-01_app.log"), "after midnight\nlater\n");
  EXPECT_EQ(handler->today, 2024y / January / 1);
  EXPECT_EQ(handler->baseFilename, "days/2024-01-01_app.log");
  EXPECT_THAT(files_in("days"), ElementsAre("2023-12-31_app.log", "2024-01-01_app.log"));
}

TEST_F(LogTest, PerDayRolloverTestLooksOnlyAtTheDate) {
  auto now = local_time(2024, 2, 28, 12, 0, 0);
  // An empty folder gives a file name without any folder in front.
  bh::DailyRotatingFileHandler handler("h", "", false, [&] { return now; });
  EXPECT_EQ(handler.baseFilename, "2024-02-28_h.log");
  EXPECT_TRUE(fs::exists("2024-02-28_h.log"));  // not delayed: opened at once
  const spdlog::details::log_msg record("h", spdlog::level::info, "x");
  now = local_time(2024, 2, 28, 23, 59, 59);
  // One second before midnight is still the same date, although almost twelve hours have passed
  // since the file was opened.
  EXPECT_EQ(handler.shouldRollover(record, ""), 0);
  now = local_time(2024, 2, 29, 0, 0, 0);
  // The question has a side effect: a yes also moves the file name on to the new date. Asking
  // again at the same time therefore gives 0.
  EXPECT_EQ(handler.shouldRollover(record, ""), 1);
  EXPECT_EQ(handler.baseFilename, "2024-02-29_h.log");
  EXPECT_EQ(handler.shouldRollover(record, ""), 0);
  EXPECT_EQ(handler.getFileName(), "2024-02-29_h.log");
}

}  // namespace
