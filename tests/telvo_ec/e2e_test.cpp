// The built converter run end to end: command line, start-up, checks, the read scope, exit statuses.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "telvo_ec/app.h"
#include "telvo_ec/converter_fixture.h"
#include "telvo_ec/example_records.h"
#include "tvo/factory.h"
#include "tvo/txt.h"
#include "tvo/utils.h"

namespace test_support {
namespace {

using Converter = ConverterTest;

// The texts themselves are held against the converter's set-up in the parser's tests.
platform::ArgumentParser parser() {
  platform::ArgumentParser p = telvo_ec::make_parser("telvo_ec");
  p.set_columns(80);
  return p;
}
const std::string kUsage = parser().format_usage();
const std::string kHelp = parser().format_help();

const std::string kDefaultList =
    "['acqdata', 'admp_sec', 'append', 'axconfig', 'axle_distance', 'axle_time', 'axle_bare_weight', "
    "'axle_weight', 'category', 'flags', 'groups', 'gvw', 'lane', 'prepend', 'rcs', 'site', 'speed', "
    "'subclass', 'temp', 'timestamp', 'tyre_type', 'tzbias', 'vol']";

const tvo::DateTime kStart = tvo::DateTime::from_civil(2024, 3, 6, 12, 40, 0);

// What the record library says about these bytes.
std::string read_error(const std::string& bytes) {
  try {
    tvo::read_blob(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(Converter, HelpGoesToStandardOutputAndLogsNothing) {
  for (const auto& flag : {"-h", "--help", "--he"}) {
    const RunResult r = run({"in/*.event", flag, "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kHelp);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(tree(".").empty());
}

struct CommandLineError {
  std::vector<std::string> args;
  std::string error;
};

void PrintTo(const CommandLineError& c, std::ostream* os) { *os << testing::PrintToString(c.args); }

class ConverterCommandLineError : public ConverterTest,
                                  public testing::WithParamInterface<CommandLineError> {};

// Usage and the error on standard error, status 2, nothing logged and no log folder.
TEST_P(ConverterCommandLineError, EndsWithStatusTwo) {
  const RunResult r = run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kUsage + "telvo_ec: error: " + GetParam().error + "\n");
  EXPECT_TRUE(tree(".").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConverterCommandLineError,
    testing::Values(
        CommandLineError{{}, "the following arguments are required: filepath, exportdir"},
        CommandLineError{{"in/*.event"}, "the following arguments are required: exportdir"},
        CommandLineError{{"a", "b", "--bogus"}, "unrecognized arguments: --bogus"},
        CommandLineError{{"a", "b", "-c", "c"}, "unrecognized arguments: c"},
        CommandLineError{{"--d", "a", "b"}, "ambiguous option: --d could match --debug, --diag"},
        CommandLineError{{"-d", "in/*.event", "out"}, "argument -d/--debug: invalid int value: 'in/*.event'"},
        CommandLineError{{"a", "b", "-d", "x"}, "argument -d/--debug: invalid int value: 'x'"},
        CommandLineError{{"a", "b", "-e"}, "argument -e/--export: expected at least one argument"},
        CommandLineError{{"a", "b", "-e", "-c"}, "argument -e/--export: expected at least one argument"},
        CommandLineError{{"a", "b", "-t"}, "argument -t/--type: expected one argument"}));

TEST_F(Converter, VersionFallsBackToTheProgramsFolderName) {
  TempDir outside;  // no repository here, so git fails and says so on standard error
  const RunResult r = run_program(converter_binary(), {"none/*.event", "out"}, outside.path());
  EXPECT_EQ(r.status, 1);
  const std::string folder = std::filesystem::canonical(converter_binary()).parent_path().filename().string();
  EXPECT_NE(normalize_log(r.err).find(
                app_line("INFO", "Telvo Event Converter " + folder + " started. Exporting to \"out\".")),
            std::string::npos)
      << r.err;
}

// The version comes first: git runs for --help and for a command line that fails as well, and its
// trimmed output names the program.
TEST_F(Converter, VersionIsObtainedBeforeTheCommandLineIsRead) {
  TempDir bin;
  const auto calls = bin.path() / "calls";
  bin.file("git", "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\nprintf ' v-own \\n'\n");
  std::filesystem::permissions(bin.path() / "git", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env{"PATH=" + bin.path().string() + ":" + (path ? path : "")};

  RunResult r = run_program(converter_binary(), {"--help"}, work_, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHelp);
  EXPECT_EQ(read_text(calls), "describe --tags\n");
  r = run_program(converter_binary(), {"--d", "a", "b"}, work_, env);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(read_text(calls), "describe --tags\ndescribe --tags\n");
  EXPECT_TRUE(tree(".").empty());

  r = run_program(converter_binary(), {"none/*.event", "out"}, work_, env);
  EXPECT_EQ(r.status, 1);
  const std::string lines = normalize_log(r.err);
  EXPECT_EQ(lines.substr(0, lines.find('\n') + 1),
            app_line("INFO", "Telvo Event Converter v-own started. Exporting to \"out\"."));
}

TEST_F(Converter, LogFolderThatCannotBeMadeEndsTheRun) {
  file("logs", "a file, not a folder");
  const RunResult r = run({"in/*.event", "out", "--noprompt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "NotADirectoryError: [Errno 20] Not a directory: 'logs'\n");
  EXPECT_EQ(tree("."), (Tree{{"logs", "a file, not a folder"}}));
}

TEST_F(Converter, AcqdataTypeTakesOnlyTheOneValueAcqdata) {
  const std::string report =
      "ValueError: Cannot export other values than 'acqdata' when the input files are of type 'acqdata'\n";
  for (const std::vector<std::string>& exports :
       {std::vector<std::string>{"acqdata", "acqdata"}, {"speed"}, {"acqdata", "gvw"}}) {
    std::vector<std::string> args{"in/*.acqdata", "out", "-t", "acqdata", "-e"};
    args.insert(args.end(), exports.begin(), exports.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    expect_logged(r, "", report);
  }
  // A --noprompt warning stands before the refusal.
  const RunResult r = run({"in/*.acqdata", "out", "--type=acqdata", "-e", "x", "--nop"});
  EXPECT_EQ(r.status, 1);
  expect_logged(r, app_line("WARNING", "Argument --noprompt is deprecated. It is now default functionality."),
                report);
  EXPECT_FALSE(exists("out"));
}

TEST_F(Converter, PatternThatMatchesNothingEndsTheRunAfterTheStartLine) {
  file("in/a.event");
  const RunResult r = run({"in/*.event", "in/nothing*.event", "out"});
  EXPECT_EQ(r.status, 1);
  expect_logged(r, start_line("out"),
                "FileNotFoundError: A file provided does not exist or the fileglob does not expand to "
                "anything.: 'in/nothing*.event'\n");
  EXPECT_FALSE(exists("out"));
}

TEST_F(Converter, MatchWithoutTheTypeEndingEndsTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string pattern;
  };
  file("in/a.event");
  file("in/b.EVENT");
  file("in/c.acqdata");
  for (const Case& c :
       {Case{{"in/a.event", "in/*", "out"}, "in/*"}, Case{{"in/*.EVENT", "out"}, "in/*.EVENT"},
        Case{{"-t", "acqdata", "in/*.event", "out"}, "in/*.event"}, Case{{"in/**", "out"}, "in/**"}}) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1);
    const std::string report =
        "FileNotFoundError: A provided file extension doesn't match the 'type' "
        "parameter.: '" +
        c.pattern + "'\n";
    EXPECT_EQ(normalize_log(r.err), start_line("out") + report);
    std::filesystem::remove(work_ / "logs" / "telvo_ec.log");
  }
  EXPECT_FALSE(exists("out"));
}

TEST_F(Converter, ExportFolderThatCannotBeMadeEndsTheRun) {
  file("in/a.event");
  file("out", "a file");
  const RunResult r = run({"in/*.event", "out/sub"});
  EXPECT_EQ(r.status, 1);
  expect_logged(r, start_line("out/sub") + export_line(kDefaultList),
                "NotADirectoryError: [Errno 20] Not a directory: 'out/sub'\n");
}

// The start line shows the export folder as typed; the folder itself is its path value, so "" is the
// working directory and a failure names the folder without its empty and "." parts.
TEST_F(Converter, ExportFolderIsAPathValue) {
  record("in/a.acqdata", *example_acquisition(kStart));
  record("in/b.event", *example_acquisition(kStart));
  RunResult r = run({"-t", "acqdata", "in/*.acqdata", ""});
  EXPECT_EQ(r.status, 0);
  expect_logged(r, start_line("") + export_line("['acqdata']") + exit_line());
  EXPECT_TRUE(exists("a.tsv"));

  // Under "event" the target folder of in/b.event is b in the working directory.
  std::filesystem::remove_all(work_ / "logs");
  r = run({"in/*.event", "", "-e", "speed"});
  EXPECT_EQ(r.status, 1);
  expect_logged(r, start_line("") + export_line("['speed']"),
                "TypeError: Expected a record of class 'event', got one of class 'acqdata'\n");
  EXPECT_EQ(tree("b"), Tree{});
  EXPECT_TRUE(exists("b"));

  file("out/b", "a file");
  std::filesystem::remove_all(work_ / "logs");
  r = run({"in/*.event", "./out//", "-e", "speed"});
  EXPECT_EQ(r.status, 1);
  expect_logged(r, start_line("./out//") + export_line("['speed']"),
                "NotADirectoryError: [Errno 20] Not a directory: 'out/b'\n");

  std::filesystem::remove_all(work_ / "logs");
  r = run({"in/*.event", "./out/./b//sub", "-e", "speed"});
  EXPECT_EQ(r.status, 1);
  expect_logged(r, start_line("./out/./b//sub") + export_line("['speed']"),
                "NotADirectoryError: [Errno 20] Not a directory: 'out/b/sub'\n");
}

// Files that hold no record are logged and skipped, in the order of the sorted paths; the run goes on
// and ends with the exit line and status 0. A path matched twice is read twice; equal keys keep the order
// of the patterns and, within one, of the expansion (B before b).
TEST_F(Converter, UnreadableFilesAreSkippedInSortedOrder) {
  const std::string text = "not a record\n";
  file("data/sub/a.event");
  file("data/b.event", text);
  file("data/B.event", text);
  std::filesystem::create_directories(work_ / "data" / "dir.event");
  const RunResult r = run({"data/**/*.event", "./data/b.event", "out", "--confs"});
  EXPECT_EQ(r.status, 0);
  const auto skipped = [](const std::string& path, const std::string& message) {
    return app_line(
        "ERROR", "An error occurred while trying to open file " + path + ": " + message + ". File skipped.");
  };
  expect_logged(r, start_line("out") + export_line(kDefaultList) + skipped("data/B.event", read_error(text)) +
                       skipped("data/b.event", read_error(text)) + skipped("data/b.event", read_error(text)) +
                       skipped("data/dir.event", "[Errno 21] Is a directory: 'data/dir.event'") +
                       skipped("data/sub/a.event", read_error("")) + exit_line());
  EXPECT_EQ(tree("out"), Tree{});
}

// A socket file at path, left behind without a listener.
void make_socket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// A FIFO would block the read and a link to /dev/zero would never end: both are refused before anything
// is read, the socket and the dangling link fail their open as before, and the files around them convert.
TEST_F(Converter, FilesThatAreNoRegularFilesAreSkipped) {
  record("in/a.event", *example_event());
  ASSERT_EQ(::mkfifo((work_ / "in/b.event").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", work_ / "in/c.event");
  record("in/d.event", *example_event());
  std::filesystem::create_symlink("nowhere", work_ / "in/e.event");
  make_socket(work_ / "in/f.event");
  const RunResult r = run_program(converter_binary(), {"in/*.event", "out", "-e", "speed"}, work_, {},
                                  {.watchdog_seconds = 60});
  EXPECT_EQ(r.status, 0);
  const auto skipped = [](const std::string& name, const std::string& message) {
    return app_line("ERROR", "An error occurred while trying to open file in/" + name + ": " + message +
                                 ". File skipped.");
  };
  expect_logged(r, start_line("out") + export_line("['speed']") +
                       skipped("b.event", "Is a FIFO, not a regular file: 'in/b.event'") +
                       skipped("c.event", "Is a character device, not a regular file: 'in/c.event'") +
                       skipped("e.event", "[Errno 2] No such file or directory: 'in/e.event'") +
                       skipped("f.event", "[Errno 6] No such device or address: 'in/f.event'") + exit_line());
  const std::string vehicle_0 = "speed\t22.5\n";
  const std::string vehicle_1 = "speed\t-0.0\n";
  EXPECT_EQ(tree("out"), (Tree{{"a/", ""},
                               {"a/vehicle_0.tsv", vehicle_0},
                               {"a/vehicle_1.tsv", vehicle_1},
                               {"d/", ""},
                               {"d/vehicle_0.tsv", vehicle_0},
                               {"d/vehicle_1.tsv", vehicle_1}}));
}

// What a run in folder wrote: the exported files and the log, its time stamps and line numbers normalized.
Tree run_output(const std::filesystem::path& folder) {
  Tree t = read_tree(folder / "out");
  t["log"] = normalize_log(read_text(folder / "logs" / "telvo_ec.log"));
  return t;
}

// Started without a standard descriptor, the converter must not let a file it opens take its place:
// console lines would go into the log file (the first file opened at the default threshold) or into a
// vehicle table (the first one at threshold 30, where the first line is a warning from that export).
TEST_F(Converter, ClosedStandardDescriptorsLeaveTheOutputAsInANormalRun) {
  struct Case {
    std::vector<int> closed;
    std::string debug;
  };
  for (const Case& c : {Case{{2}, "20"}, Case{{2}, "30"}, Case{{1}, "20"}, Case{{0, 1, 2}, "30"}}) {
    SCOPED_TRACE(testing::PrintToString(c.closed) + " -d " + c.debug);
    const std::vector<std::string> args{"in/*.event", "out", "-e", "speed", "nosuch", "-d", c.debug};
    for (const char* folder : {"normal", "closed"})
      record(std::string(folder) + "/in/a.event", *example_event());
    const RunResult normal = run_program(converter_binary(), args, work_ / "normal");
    const RunResult closed =
        run_program(converter_binary(), args, work_ / "closed", {}, {.closed = c.closed});
    EXPECT_EQ(normal.status, 0);
    EXPECT_EQ(closed.status, 0);
    const Tree expected = run_output(work_ / "normal");
    EXPECT_EQ(expected.at("a/vehicle_0.tsv"), "speed\t22.5\nnosuch\t*ERROR*\n");
    EXPECT_EQ(run_output(work_ / "closed"), expected);
    std::filesystem::remove_all(work_ / "normal");
    std::filesystem::remove_all(work_ / "closed");
  }
}

// A --type text other than "event" and "acqdata": every file is read and nothing is written.
TEST_F(Converter, OtherTypeReadsButWritesNothing) {
  tvo::Txt txt;
  txt.contents = {"x"};
  record("in/a.txt", txt);
  file("in/b.txt");
  const RunResult r = run({"in/*.txt", "out", "-t", "txt", "-e", "speed", "it's"});
  EXPECT_EQ(r.status, 0);
  expect_logged(r, start_line("out") + export_line("['speed', \"it's\"]") +
                       app_line("ERROR", "An error occurred while trying to open file in/b.txt: " +
                                             read_error("") + ". File skipped.") +
                       exit_line());
  EXPECT_EQ(tree("out"), Tree{});
}

TEST_F(Converter, AcquisitionFilesBecomeOneTableEach) {
  record("in/2024-03-06-12-40-00-000.acqdata", *example_acquisition(kStart));
  record("in/raw.acqdata", *example_acquisition(kStart), false);
  const RunResult r = run({"-t", "acqdata", "in/*.acqdata", "out/tables"});
  EXPECT_EQ(r.status, 0);
  expect_logged(r, start_line("out/tables") + export_line("['acqdata']") + exit_line());
  const std::string table = "0\t2\t3\t\n0.1\t1.5\t-1\n2\t-2.25\t0.5\n-0\t-0\t12345.67773438\n";
  EXPECT_EQ(
      tree("out"),
      (Tree{{"tables/", ""}, {"tables/2024-03-06-12-40-00-000.tsv", table}, {"tables/raw.tsv", table}}));
}

// Under "acqdata" a record of another class ends the run (status 1, no exit line).
TEST_F(Converter, AcqdataTypeWithAnotherRecordEndsTheRun) {
  tvo::Txt txt;
  record("in/a.acqdata", txt);
  const RunResult r = run({"-t", "acqdata", "in/*.acqdata", "out"});
  EXPECT_EQ(r.status, 1);
  expect_logged(r, start_line("out") + export_line("['acqdata']"),
                "TypeError: Expected a record of class 'acqdata', got one of class 'txt'\n");
  EXPECT_EQ(tree("out"), Tree{});
}

// The threshold applies to both outputs: info by default, 10 for a bare -d, and the number given.
TEST_F(Converter, DebugLevelIsTheThresholdOfBothOutputs) {
  struct Case {
    std::vector<std::string> debug;
    bool info;
    bool warning;
  };
  file("in/a.event");
  for (const Case& c : {Case{{}, true, true}, Case{{"-d"}, true, true}, Case{{"--debug", "20"}, true, true},
                        Case{{"-d", "21"}, false, true}, Case{{"-d30"}, false, true},
                        Case{{"-d", "41"}, false, false}, Case{{"-d", "-5"}, true, true}}) {
    std::filesystem::remove_all(work_ / "logs");
    std::vector<std::string> args{"in/*.event", "out", "--noprompt"};
    args.insert(args.end(), c.debug.begin(), c.debug.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0);
    std::string lines;
    if (c.warning)
      lines += app_line("WARNING", "Argument --noprompt is deprecated. It is now default functionality.");
    if (c.info) lines += start_line("out") + export_line(kDefaultList);
    if (c.warning)
      lines += app_line("ERROR", "An error occurred while trying to open file in/a.event: " + read_error("") +
                                     ". File skipped.");
    if (c.info) lines += exit_line();
    expect_logged(r, lines);
  }
}

// The log file is appended to across runs.
TEST_F(Converter, LogFileIsAppendedTo) {
  file("in/a.event");
  run({"in/*.event", "out", "-d", "40"});
  run({"in/*.event", "out", "-d", "40"});
  const std::string line = file_lines(app_line(
      "ERROR",
      "An error occurred while trying to open file in/a.event: " + read_error("") + ". File skipped."));
  EXPECT_EQ(log_file(), line + line);
}

}  // namespace
}  // namespace test_support
