/*
 * Checks how a single vehicle value becomes tab-separated text and how a list of vehicles becomes
 * a folder of files. The table-driven part sets up a fresh vehicle, asks get_vehicle_column for a
 * value by name, compares the text and requires that nothing was logged. Names that cannot be
 * found give no value and a warning instead. The folder tests fill a list of vehicles, run
 * export_vehicles on a temporary folder and read the files back, which covers line order, repeated
 * names, the mark for missing values and the replacing of an existing file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/read_back.h"
#include "support/temp_dir.h"
#include "telvo_ec/exports.h"
#include "tvo/vehicle.h"

namespace telvo_ec {
namespace {

using test_support::files_in;
using test_support::read_file;
using LogCapture = test_support::RootLogCapture;

// The arguments are Number, so the kind the caller passes is kept: a cw of 3 stays an integer and
// prints without a point, while 10.0f prints as "10.0". Leaving out rcs gives an integer 0, which
// one case below relies on.
void add_axle(tvo::Vehicle& v, tvo::Number t0, tvo::Number bw, tvo::Number cw, tvo::Number rcs = 0) {
  auto axle = std::make_unique<tvo::Axle>();
  axle->t0 = t0;
  axle->bw = bw;
  axle->cw = cw;
  axle->rcs = rcs;
  v.axle.push_back(std::move(axle));
}

// One row: setup changes a default vehicle, value is the name asked for, and column is the exact
// text expected, with tabs between elements.
struct ColumnCase {
  const char* name;
  std::function<void(tvo::Vehicle&)> setup;
  std::string value;
  std::string column;
};
// The listing shows a case by its name, not its bytes.
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class VehicleColumn : public testing::TestWithParam<ColumnCase> {};

TEST_P(VehicleColumn, GivesTheValuesText) {
  tvo::Vehicle v;
  GetParam().setup(v);
  // The capture starts after the setup, so the empty log checked below speaks for the lookup
  // alone.
  LogCapture log;
  EXPECT_EQ(get_vehicle_column(v, GetParam().value), GetParam().column);
  EXPECT_TRUE(log.lines().empty());
}

// Leaves the vehicle as constructed, for cases that pin down the default values.
const auto defaults = [](tvo::Vehicle&) {};

INSTANTIATE_TEST_SUITE_P(
    Values, VehicleColumn,
    testing::Values(
        // Number kinds: integer defaults against floats read from a stream.
        ColumnCase{"temp_default", defaults, "temp", "-273"},
        ColumnCase{"temp_read", [](tvo::Vehicle& v) { v.temp = -273.0f; }, "temp", "-273.0"},
        ColumnCase{"acf_default", defaults, "acf", "0"}, ColumnCase{"vol_default", defaults, "vol", "0\t0"},
        ColumnCase{"vol_read",
                   [](tvo::Vehicle& v) {
                     // These floats are printed with the digits of a double. 0.5 is exact, but the
                     // single nearest to 0.1 widens to 0.10000000149011612.
                     v.vol = {0.5f, 0.1f};
                   },
                   "vol", "0.5\t0.10000000149011612"},
        ColumnCase{"speed_double_text", [](tvo::Vehicle& v) { v._v = 0.1f; }, "speed", "0.10000000149011612"},
        ColumnCase{"speed_default", defaults, "speed", "0.0"},
        ColumnCase{"field_v_as_speed", [](tvo::Vehicle& v) { v._v = 12.5f; }, "_v", "12.5"},
        ColumnCase{"prepend_negative_zero", [](tvo::Vehicle& v) { v.prepend = -0.0f; }, "prepend", "-0.0"},
        ColumnCase{"append_exponent", [](tvo::Vehicle& v) { v.append = 1e-5f; }, "append",
                   "9.999999747378752e-06"},
        ColumnCase{"daf_inf", [](tvo::Vehicle& v) { v.daf = -std::numeric_limits<float>::infinity(); }, "daf",
                   "-inf"},
        // Float vectors in single text.
        ColumnCase{"axle_distance",
                   [](tvo::Vehicle& v) {
                     // Unlike vol above, this vector prints the shortest text that identifies the
                     // single, so 0.1f is "0.1". The value 1e16 shows the switch to an exponent.
                     v.axle_distance = {0.1f, 2.5f, 1e16f};
                   },
                   "axle_distance", "0.1\t2.5\t1e+16"},
        ColumnCase{"temps_empty", defaults, "temps", ""},
        // Integers.
        ColumnCase{"flags_negative", [](tvo::Vehicle& v) { v.flags = -5; }, "flags", "-5"},
        ColumnCase{"lane_default", defaults, "lane", "139"},
        ColumnCase{"tzbias_default", defaults, "tzbias", "86400"},
        ColumnCase{"telvo_d_state", [](tvo::Vehicle& v) { v.telvo_d_state = 3; }, "telvo_d_state", "3"},
        // Texts in UTF-8.
        ColumnCase{"site_default", defaults, "site", "NONE"},
        ColumnCase{"site_latin1", [](tvo::Vehicle& v) { v.site = "Br\xfc\x63ke"; }, "site",
                   "Br\xc3\xbc\x63ke"},
        ColumnCase{"axconfig_empty", defaults, "axconfig", ""},
        ColumnCase{"otherxml",
                   [](tvo::Vehicle& v) {
                     // Each element is converted from Latin-1 on its own, so the single byte E9
                     // becomes the two bytes C3 A9 after the tab.
                     v.otherxml = {"<a/>", "\xe9"};
                   },
                   "otherxml", "<a/>\t\xc3\xa9"},
        // Time stamps.
        ColumnCase{"timestamp_whole_second",
                   [](tvo::Vehicle& v) { v.timestamp = tvo::DateTime::from_civil(2024, 3, 6, 7, 8, 9); },
                   "timestamp", "2024-03-06 07:08:09"},
        ColumnCase{
            "event_timestamp_micros",
            [](tvo::Vehicle& v) { v.event_timestamp = tvo::DateTime::from_civil(2024, 3, 6, 7, 8, 9, 120); },
            "event_timestamp", "2024-03-06 07:08:09.000120"},
        // Element lists.
        ColumnCase{"groups",
                   [](tvo::Vehicle& v) {
                     v.groups = {1, 10};
                   },
                   "groups", "1\t10"},
        ColumnCase{"groups_empty", defaults, "groups", ""},
        ColumnCase{"stage_trace_ascending",
                   [](tvo::Vehicle& v) {
                     // The values are given out of order to show that they come out ascending;
                     // tyre_type below keeps the order it was given.
                     v.stage_trace = {7, 1, 3};
                   },
                   "stage_trace", "1\t3\t7"},
        ColumnCase{"tyre_type",
                   [](tvo::Vehicle& v) {
                     // 4294967295 is the largest unsigned 32-bit value and must not turn into -1.
                     v.tyre_type = {2, 0, 4294967295u};
                   },
                   "tyre_type", "2\t0\t4294967295"},
        ColumnCase{"aol",
                   [](tvo::Vehicle& v) {
                     // Entries come out sorted by their first part, so the empty one leads and (1)
                     // stands before (1, 2). A first part with one member keeps a trailing comma,
                     // as in "(1,)", and floats show their double digits.
                     v.aol = {{{1, 2}, {0.5f, 1.5f}}, {{1}, {0.1f, 2.0f}}, {{}, {0.0f, -1.0f}}};
                   },
                   "aol", "((), (0.0, -1.0))\t((1,), (0.10000000149011612, 2.0))\t((1, 2), (0.5, 1.5))"},
        // Base record fields.
        ColumnCase{"source_filepath_absent", defaults, "source_filepath", "None"},
        ColumnCase{"source_filepath", [](tvo::Vehicle& v) { v.source_filepath = "in/\xe4.vehicle"; },
                   "source_filepath", "in/\xc3\xa4.vehicle"},
        ColumnCase{"tcp_trace_empty", defaults, "tcp_trace", ""},
        // Per-axle values and the gross weight.
        ColumnCase{"no_axles_weight", defaults, "axle_weight", ""},
        ColumnCase{"no_axles_bare_weight", defaults, "axle_bare_weight", ""},
        ColumnCase{"no_axles_time", defaults, "axle_time", ""},
        ColumnCase{"no_axles_rcs", defaults, "rcs", ""}, ColumnCase{"no_axles_gvw", defaults, "gvw", "0.0"},
        ColumnCase{"axles",
                   [](tvo::Vehicle& v) {
                     // bw and cw differ on purpose: axle_weight has to show cw, so a 900 in the
                     // result would mean the wrong field was read.
                     add_axle(v, 10.0f, 900.0f, 1000.5f, 0.25f);
                     add_axle(v, 130.5f, 1800.0f, 2000.25f);
                   },
                   "axle_weight", "1000.5\t2000.25"},
        ColumnCase{"axles_gvw",
                   [](tvo::Vehicle& v) {
                     // The gross weight is the sum of the cw values, 1000.5 + 2000.25 = 3000.75;
                     // the bw values would give 2700. Integer weights of 3 and 4 below give "7"
                     // without a point, while a vehicle without axles gives "0.0".
                     add_axle(v, 10.0f, 900.0f, 1000.5f);
                     add_axle(v, 130.5f, 1800.0f, 2000.25f);
                   },
                   "gvw", "3000.75"},
        ColumnCase{"axles_time", [](tvo::Vehicle& v) { add_axle(v, 10.0f, 0, 0), add_axle(v, 130.5f, 0, 0); },
                   "axle_time", "10.0\t130.5"},
        ColumnCase{"axles_bare_weight", [](tvo::Vehicle& v) { add_axle(v, 0, 0.1f, 0); }, "axle_bare_weight",
                   "0.10000000149011612"},
        ColumnCase{"axles_rcs_kinds",
                   [](tvo::Vehicle& v) { add_axle(v, 0, 0, 0, 0.5f), add_axle(v, 0, 0, 0); }, "rcs",
                   "0.5\t0"},
        ColumnCase{"axles_integer_gvw", [](tvo::Vehicle& v) { add_axle(v, 0, 0, 3), add_axle(v, 0, 0, 4); },
                   "gvw", "7"},
        ColumnCase{"axle_list", [](tvo::Vehicle& v) { add_axle(v, 0, 0, 0), add_axle(v, 0, 0, 0); }, "axle",
                   "axle\taxle"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VehicleColumnMissing, WarnsAndGivesNone) {
  tvo::Vehicle v;
  LogCapture log;
  // Names must match exactly: "v" does not find _v, "Speed" differs in case and "gvw " has a
  // trailing space. source_class_version counts as missing as long as nothing has set it; the next
  // test sets it.
  for (const char* name : {"nope", "source_class_version", "v", "qaflag", "Speed", "gvw "})
    EXPECT_EQ(get_vehicle_column(v, name), std::nullopt) << name;
  // One warning per lookup, in the order of the calls. The name is quoted as given, which is why
  // two spaces follow gvw.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "WARNING|No attribute with name nope found in either root or weighed_vehicles. Skipping.",
                "WARNING|No attribute with name source_class_version found in either root or "
                "weighed_vehicles. Skipping.",
                "WARNING|No attribute with name v found in either root or weighed_vehicles. Skipping.",
                "WARNING|No attribute with name qaflag found in either root or weighed_vehicles. "
                "Skipping.",
                "WARNING|No attribute with name Speed found in either root or weighed_vehicles. Skipping.",
                "WARNING|No attribute with name gvw  found in either root or weighed_vehicles. Skipping.",
            }));
}

TEST(VehicleColumnMissing, SourceClassVersionOnceRead) {
  tvo::Vehicle v;
  v.source_class_version = 57;
  EXPECT_EQ(get_vehicle_column(v, "source_class_version"), "57");
}

// Holds the vehicles to export and a temporary folder for the files, both new for each test.
class VehicleExport : public testing::Test {
 protected:
  // Each vehicle is its own heap object, so the returned reference stays good when more vehicles
  // are added.
  tvo::Vehicle& add_vehicle() {
    vehicles_.push_back(std::make_unique<tvo::Vehicle>());
    return *vehicles_.back();
  }
  tvo::ObjectVector<tvo::Vehicle> vehicles_;
  test_support::TempDir dir_;
};

TEST_F(VehicleExport, OneFilePerVehicleWithALinePerValue) {
  tvo::Vehicle& first = add_vehicle();
  first._v = 12.5f;
  first.groups = {1, 10};
  add_axle(first, 10.0f, 900.0f, 1000.5f);
  add_vehicle().site = "S\xfc\x64";
  // The file already exists under the name the second vehicle gets. The exact comparison further
  // down would show leftovers if the export appended to it.
  dir_.file("vehicle_1.tsv", "an older and longer file of the same name");
  LogCapture log;
  // Covers the special requests: acqdata gives no line at all, speed is asked for twice and
  // written twice, and nope does not exist.
  export_vehicles(
      vehicles_, dir_.path(),
      {"speed", "acqdata", "groups", "nope", "axle_weight", "speed", "site", "gvw", "temp", "vol"});
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"vehicle_0.tsv", "vehicle_1.tsv"}));
  // A missing value still gets its line, with *ERROR* in place of the text, so the lines stay in
  // step with the request.
  EXPECT_EQ(read_file(dir_.path() / "vehicle_0.tsv"),
            "speed\t12.5\ngroups\t1\t10\nnope\t*ERROR*\naxle_weight\t1000.5\nspeed\t12.5\nsite\tNONE\n"
            "gvw\t1000.5\ntemp\t-273\nvol\t0\t0\n");
  // An empty list leaves the name and its tab, as in "groups" here, which keeps it apart from a
  // missing value.
  EXPECT_EQ(read_file(dir_.path() / "vehicle_1.tsv"),
            "speed\t0.0\ngroups\t\nnope\t*ERROR*\naxle_weight\t\nspeed\t0.0\nsite\tS\xc3\xbc\x64\n"
            "gvw\t0.0\ntemp\t-273\nvol\t0\t0\n");
  // The unknown name is looked up once for each of the two vehicles.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(VehicleExport, OnlyAcqdataGivesEmptyFiles) {
  add_vehicle();
  add_vehicle();
  add_vehicle();
  // The files are created even though acqdata, the one value asked for, writes no line.
  export_vehicles(vehicles_, dir_.path(), {"acqdata"});
  EXPECT_EQ(files_in(dir_.path()),
            (std::vector<std::string>{"vehicle_0.tsv", "vehicle_1.tsv", "vehicle_2.tsv"}));
  for (const auto& name : files_in(dir_.path())) EXPECT_EQ(read_file(dir_.path() / name), "");
}

TEST_F(VehicleExport, NoVehiclesNoFiles) {
  export_vehicles(vehicles_, dir_.path(), {"speed"});
  EXPECT_TRUE(files_in(dir_.path()).empty());
}

// The export does not create the folder. A vehicle is added because without one there would be no
// file to open.
TEST_F(VehicleExport, MissingFolderIsAnOSErrorKind) {
  add_vehicle();
  EXPECT_THROW(export_vehicles(vehicles_, dir_.path() / "missing", {"speed"}), tvo::FileNotFoundError);
}

}  // namespace
}  // namespace telvo_ec
