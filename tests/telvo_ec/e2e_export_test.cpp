// The built converter run end to end over event files: what each option writes, and how a missing key
// and the other export errors end a file or the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "telvo_ec/converter_fixture.h"
#include "telvo_ec/example_records.h"

namespace test_support {
namespace {

using ConverterEvent = ConverterTest;

const std::string kStem = "2024-03-06-12-34-56-789";
const std::string kEventFile = "in/" + kStem + ".event";
const std::string kTarget = "out/" + kStem + "/";

const std::string kDefaultList =
    "['acqdata', 'admp_sec', 'append', 'axconfig', 'axle_distance', 'axle_time', 'axle_bare_weight', "
    "'axle_weight', 'category', 'flags', 'groups', 'gvw', 'lane', 'prepend', 'rcs', 'site', 'speed', "
    "'subclass', 'temp', 'timestamp', 'tyre_type', 'tzbias', 'vol']";

const std::string kRows = "0.1\t1.5\t-1\n2\t-2.25\t0.5\n-0\t-0\t12345.67773438\n";
const std::string kConfTitled = "weigh\tweigh,lane1,lane1_1\tlane2,lane1_2\t\n" + kRows;
const std::string kShortTitled = "F1\tF3\tT\xc3\xa9\t\n" + kRows;

const std::string kVehicle0 =
    "admp_sec\tA1\n"
    "append\t0.5\n"
    "axconfig\t11\n"
    "axle_distance\t3.2\n"
    "axle_time\t100.0\t180.0\n"
    "axle_bare_weight\t4000.5\t6000.0\n"
    "axle_weight\t4100.25\t6200.75\n"
    "category\t2\n"
    "flags\t1073741824\n"
    "groups\t1\t10\n"
    "gvw\t10301.0\n"
    "lane\t1\n"
    "prepend\t0.25\n"
    "rcs\t0.10000000149011612\t0.0\n"
    "site\tBr\xc3\xa9nik\n"
    "speed\t22.5\n"
    "subclass\t3\n"
    "temp\t12.5\n"
    "timestamp\t2024-03-06 12:34:57.039000\n"
    "tyre_type\t1\t2\n"
    "tzbias\t60\n"
    "vol\t1.5\t2.5\n";

// The defaults of a new vehicle, every float read back as a float.
const std::string kVehicle1 =
    "admp_sec\t\n"
    "append\t0.0\n"
    "axconfig\t\n"
    "axle_distance\t\n"
    "axle_time\t\n"
    "axle_bare_weight\t\n"
    "axle_weight\t\n"
    "category\t6\n"
    "flags\t0\n"
    "groups\t\n"
    "gvw\t0.0\n"
    "lane\t139\n"
    "prepend\t0.0\n"
    "rcs\t\n"
    "site\tNONE\n"
    "speed\t-0.0\n"
    "subclass\t140\n"
    "temp\t-273.0\n"
    "timestamp\t2024-03-06 12:34:56.789000\n"
    "tyre_type\t\n"
    "tzbias\t86400\n"
    "vol\t0.0\t0.0\n";

const std::string kWeighIni = "[global]\nchannels = 1,3\nmode = static\n\n";
const std::string kVehicleIni = "[lane1]\nch = 3\n\n[lane2]\nch = 4\n\n[Lane3]\nch = 1\n\n";
const std::string kSpeedIni =
    "[lane1]\nenabled = yes\nsmp1_ch = 3\nsmp2_ch = 4\n\n[lane2]\nenabled = no\nsmp1_ch = 1\nsmp2_ch = 1\n\n";
const std::string kDiag = "D1\tD2\t\n1\t0.25\n2\t-0.5\n";

// The tree below out/ with the event's folder prefixed to each name.
Tree event_tree(const std::vector<std::pair<std::string, std::string>>& files) {
  Tree t{{kStem + "/", ""}};
  for (const auto& [name, content] : files) t[kStem + "/" + name] = content;
  return t;
}

std::string skipped_warning(const std::string& name) {
  return log_line("WARNING", "tsv_export.cpp",
                  "No attribute with name " + name + " found in either root or weighed_vehicles. Skipping.");
}

TEST_F(ConverterEvent, DefaultExportList) {
  record(kEventFile, *example_event());
  const RunResult r = run({"in/*.event", "out"});
  EXPECT_EQ(r.status, 0);
  expect_logged(r, start_line("out") + export_line(kDefaultList) + exit_line());
  EXPECT_EQ(
      tree("out"),
      event_tree({{"acqdata.tsv", kConfTitled}, {"vehicle_0.tsv", kVehicle0}, {"vehicle_1.tsv", kVehicle1}}));
}

// Every option at once, and a second run into the same folder that replaces the files.
TEST_F(ConverterEvent, ConfsAndDiag) {
  record(kEventFile, *example_event());
  for (int i = 0; i < 2; ++i) {
    const RunResult r = run({"--confs", kEventFile, "--diag", "out", "-e", "speed", "gvw"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree("out"), event_tree({{"confs/", ""},
                                       {"confs/weigh_main.conf", kWeighIni},
                                       {"confs/vehicle_main.conf", kVehicleIni},
                                       {"confs/speed_main.conf", kSpeedIni},
                                       {"diag_a.tsv", kDiag},
                                       {"vehicle_0.tsv", "speed\t22.5\ngvw\t10301.0\n"},
                                       {"vehicle_1.tsv", "speed\t-0.0\ngvw\t0.0\n"}}));
  }
}

// Short names title the channels; the configurations are not converted, so --confs writes nothing.
TEST_F(ConverterEvent, ShortnameTitlesByShortDescription) {
  record(kEventFile, *example_event());
  const RunResult r = run({"in/*.event", "out", "--shortn", "--confs", "-e", "acqdata"});
  EXPECT_EQ(r.status, 0);
  expect_logged(r, start_line("out") + export_line("['acqdata']") + exit_line());
  EXPECT_EQ(tree("out"),
            event_tree({{"acqdata.tsv", kShortTitled}, {"vehicle_0.tsv", ""}, {"vehicle_1.tsv", ""}}));
}

// The list stays as given: its order, its repeats and names no vehicle has ("*ERROR*" and a warning).
TEST_F(ConverterEvent, ExportListWithRepeatsAndUnknownNames) {
  record(kEventFile, *example_event());
  const RunResult r = run({"in/*.event", "out", "-e", "speed", "nosuch", "gvw", "speed", "Speed"});
  EXPECT_EQ(r.status, 0);
  const std::string warnings = skipped_warning("nosuch") + skipped_warning("Speed");
  expect_logged(r, start_line("out") + export_line("['speed', 'nosuch', 'gvw', 'speed', 'Speed']") +
                       warnings + warnings + exit_line());
  const std::string lines = "nosuch\t*ERROR*\n";
  EXPECT_EQ(
      tree("out"),
      event_tree({{"vehicle_0.tsv", "speed\t22.5\n" + lines + "gvw\t10301.0\nspeed\t22.5\nSpeed\t*ERROR*\n"},
                  {"vehicle_1.tsv", "speed\t-0.0\n" + lines + "gvw\t0.0\nspeed\t-0.0\nSpeed\t*ERROR*\n"}}));
}

// A missing configuration, section or option drops the rest of that file; the next file is converted.
TEST_F(ConverterEvent, MissingKeyDropsTheRestOfThatFile) {
  struct Case {
    std::string name;
    std::string weigh_conf;  // empty: no weigh configuration
    std::string key;
    std::string critical;
  };
  const std::vector<Case> cases = {
      {"a", "", "None", log_line("CRITICAL", "confs.cpp", "No key for weigh!")},
      {"b", "other=channels=1", "'global'", ""},
      {"c", "global=mode=x", "'channels'", ""},
  };
  std::string lines;
  Tree expected;
  for (const Case& c : cases) {
    auto event = example_event();
    event->conf.erase("weigh_main");
    if (!c.weigh_conf.empty()) event->conf.insert_or_assign("weigh_x", conf(c.weigh_conf));
    record("in/" + c.name + ".event", *event);
    lines += c.critical + app_line("ERROR", "Failed to parse " + c.name + ": " + c.key);
    // The channel file is made before the lookups and stays empty; no vehicle file follows.
    expected[c.name + "/"] = "";
    expected[c.name + "/acqdata.tsv"] = "";
  }
  record("in/d.event", *example_event());
  expected["d/"] = "";
  expected["d/acqdata.tsv"] = kConfTitled;
  expected["d/vehicle_0.tsv"] = "speed\t22.5\n";
  expected["d/vehicle_1.tsv"] = "speed\t-0.0\n";
  const RunResult r = run({"in/*.event", "out", "-e", "speed", "acqdata"});
  EXPECT_EQ(r.status, 0);
  expect_logged(r, start_line("out") + export_line("['speed', 'acqdata']") + lines + exit_line());
  EXPECT_EQ(tree("out"), expected);
}

// Under "event" another record class ends the run: its folder was made, nothing is in it, no exit line.
TEST_F(ConverterEvent, AnotherRecordClassEndsTheRun) {
  record("in/a.event", *example_event());
  record("in/b.event", *example_acquisition(kAcquisitionStart));
  record("in/c.event", *example_event());
  const RunResult r = run({"in/*.event", "out", "-e", "speed"});
  EXPECT_EQ(r.status, 1);
  expect_logged(r, start_line("out") + export_line("['speed']"),
                "TypeError: Expected a record of class 'event', got one of class 'acqdata'\n");
  EXPECT_EQ(tree("out"), (Tree{{"a/", ""},
                               {"a/vehicle_0.tsv", "speed\t22.5\n"},
                               {"a/vehicle_1.tsv", "speed\t-0.0\n"},
                               {"b/", ""}}));
}

// A configuration line without two equals signs ends the run; --shortname skips the conversion.
TEST_F(ConverterEvent, MalformedConfigurationEndsTheRunUnlessShortnames) {
  auto event = example_event();
  event->conf.insert_or_assign("extra", conf("global=channels=1\nno equals sign"));
  record("in/a.event", *event);
  const RunResult r = run({"in/*.event", "out", "-e", "speed"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(normalize_log(r.err).substr(0, start_line("out").size()), start_line("out"));
  EXPECT_EQ(r.err.rfind("ValueError: ", std::string::npos) != std::string::npos, true) << r.err;
  EXPECT_EQ(tree("out"), (Tree{{"a/", ""}}));
  EXPECT_EQ(run({"in/*.event", "out", "-e", "speed", "--shortname"}).status, 0);
  EXPECT_EQ(tree("out/a").size(), 2u);
}

// A diagnostic name that is not a plain file name is refused before anything is written for it.
TEST_F(ConverterEvent, DiagNameOutsideTheFolderIsRefused) {
  for (const std::string name : {"../escape", "sub/x", "c:x", "a\\b"}) {
    auto event = example_event();
    auto acq = std::move(*event->diag.find("diag_a"));
    event->diag.clear();
    event->diag.insert_or_assign(name, std::move(acq));
    record("in/a.event", *event);
    const RunResult r = run({"in/*.event", "out", "--diag", "-e", "speed"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("ValueError: "), std::string::npos) << r.err;
    EXPECT_EQ(tree("."), (Tree{{"in/", ""},
                               {"in/a.event", read_text(work_ / "in/a.event")},
                               {"logs/", ""},
                               {"logs/telvo_ec.log", read_text(work_ / "logs/telvo_ec.log")},
                               {"out/", ""},
                               {"out/a/", ""}}))
        << name;
    std::filesystem::remove_all(work_ / "out");
  }
}

namespace fs = std::filesystem;

struct FileSystemFault {
  std::string name;
  void (*set_up)(const fs::path& target);  // target: the event's folder below the export folder "out"
  std::vector<std::string> options;
  std::string report;
  bool needs_permissions = false;  // root passes every permission check
};

void PrintTo(const FileSystemFault& c, std::ostream* os) { *os << c.name; }

class ConverterFileSystemFault : public ConverterTest, public testing::WithParamInterface<FileSystemFault> {
 protected:
  void TearDown() override {
    for (const fs::path& p : {work_ / "out", work_ / "out" / kStem})
      if (fs::is_directory(fs::symlink_status(p))) fs::permissions(p, fs::perms::owner_all);
    ConverterTest::TearDown();
  }
};

// A failure of the file system that ends the run is named by its error number alone, whichever step met
// it: making the event's folder, the "confs" folder in it, or opening a table.
TEST_P(ConverterFileSystemFault, IsNamedByItsErrorNumber) {
  const FileSystemFault& c = GetParam();
  if (c.needs_permissions && ::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
  record(kEventFile, *example_event());
  c.set_up(work_ / "out" / kStem);
  std::vector<std::string> args{kEventFile, "out", "-e", "speed"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const RunResult r = run(args);
  EXPECT_EQ(r.status, 1);
  expect_logged(r, start_line("out") + export_line("['speed']"), c.report + "\n");
}

void read_only(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConverterFileSystemFault,
    testing::Values(FileSystemFault{"FileWhereConfsGoes",
                                    [](const fs::path& t) {
                                      fs::create_directories(t);
                                      std::ofstream(t / "confs") << "x";
                                    },
                                    {"--confs"},
                                    "FileExistsError: [Errno 17] File exists: '" + kTarget + "confs'"},
                    FileSystemFault{
                        "FolderWhereATableGoes",
                        [](const fs::path& t) { fs::create_directories(t / "vehicle_0.tsv"); },
                        {},
                        "IsADirectoryError: [Errno 21] Is a directory: '" + kTarget + "vehicle_0.tsv'"},
                    FileSystemFault{"FileWhereTheEventFolderGoes",
                                    [](const fs::path& t) {
                                      fs::create_directories(t.parent_path());
                                      std::ofstream(t) << "x";
                                    },
                                    {},
                                    "NotADirectoryError: [Errno 20] Not a directory: 'out/" + kStem + "'"},
                    FileSystemFault{"TableLinkedIntoAMissingFolder",
                                    [](const fs::path& t) {
                                      fs::create_directories(t);
                                      fs::create_symlink("missing/t.tsv", t / "vehicle_0.tsv");
                                    },
                                    {},
                                    "FileNotFoundError: [Errno 2] No such file or directory: '" + kTarget +
                                        "vehicle_0.tsv'"},
                    FileSystemFault{"ReadOnlyExportFolder",
                                    [](const fs::path& t) { read_only(t.parent_path()); },
                                    {},
                                    "PermissionError: [Errno 13] Permission denied: 'out/" + kStem + "'",
                                    true},
                    FileSystemFault{"ReadOnlyEventFolder",
                                    [](const fs::path& t) { read_only(t); },
                                    {"--confs"},
                                    "PermissionError: [Errno 13] Permission denied: '" + kTarget + "confs'",
                                    true}),
    [](const testing::TestParamInfo<FileSystemFault>& info) { return info.param.name; });

// Two files with one stem share a folder: the later one replaces the files of the same names.
TEST_F(ConverterEvent, SameStemInTwoFoldersSharesOneTargetFolder) {
  auto one_vehicle = example_event();
  one_vehicle->weighed_vehicles.pop_back();
  one_vehicle->weighed_vehicles.front()->_v = tvo::Number(1.5);
  record("a/x.event", *example_event());
  record("b/x.event", *one_vehicle);
  const RunResult r = run({"b/*.event", "a/*.event", "out", "-e", "speed"});
  EXPECT_EQ(r.status, 0);
  // Sorted, a/x.event comes first, so b/x.event writes vehicle_0 last.
  EXPECT_EQ(tree("out"),
            (Tree{{"x/", ""}, {"x/vehicle_0.tsv", "speed\t1.5\n"}, {"x/vehicle_1.tsv", "speed\t-0.0\n"}}));
}

// An event without weighed vehicles writes its folder and channel file only.
TEST_F(ConverterEvent, EventWithoutVehicles) {
  auto event = example_event();
  event->weighed_vehicles.clear();
  record(kEventFile, *event);
  EXPECT_EQ(run({"in/*.event", "out"}).status, 0);
  EXPECT_EQ(tree("out"), event_tree({{"acqdata.tsv", kConfTitled}}));
}

}  // namespace
}  // namespace test_support
