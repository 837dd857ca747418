// The exports of an event that went through a blob and back, as the run loop gets it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/read_back.h"
#include "support/temp_dir.h"
#include "telvo_ec/exports.h"
#include "tvo/event.h"
#include "tvo/factory.h"

namespace telvo_ec {
namespace {

using test_support::files_in;
using test_support::read_file;

// A name already present has its configuration replaced, because of insert_or_assign.
void add_conf(tvo::Event& event, const std::string& name, const std::string& contents) {
  auto conf = std::make_unique<tvo::Conf>();
  conf->contents = contents;
  event.conf.insert_or_assign(name, std::move(conf));
}

// Writes the event to a blob and reads it back as the base type, then moves ownership to a pointer
// of the concrete type. The result is null when the blob yields something other than an Event, so
// callers assert on it first.
std::unique_ptr<tvo::Event> round_trip(const tvo::Event& event) {
  std::unique_ptr<tvo::Object> read = tvo::read_blob(event.write_blob());
  auto* read_event = dynamic_cast<tvo::Event*>(read.get());
  if (read_event == nullptr) return nullptr;
  // Release only after the cast has succeeded: on the early return above, `read` still owns the
  // object and frees it.
  read.release();
  return std::unique_ptr<tvo::Event>(read_event);
}

// GoogleTest builds a new fixture for each test, so a test may change event_ without affecting the
// others.
class EventExport : public testing::Test {
 protected:
  EventExport() {
    add_conf(event_, "weigh_main", "global=channels=1,3");
    add_conf(event_, "vehicle_main", "lane1=ch=2");
    add_conf(event_, "speed_main", "lane1=enabled=yes\nlane1=smp1_ch=3\nlane1=smp2_ch=1");
    // Three channels of two samples each; base -2 gives -2 and -4, the second column of
    // acqdata.tsv.
    for (float base : {0.5f, -2.0f, 0.1f}) {
      event_.acqdata.a.push_back(std::make_unique<tvo::ACQ_Analogue_Data>());
      event_.acqdata.a.back()->data = {base, base * 2};
    }
    auto vehicle = std::make_unique<tvo::Vehicle>();
    vehicle->_v = 12.5f;
    auto axle = std::make_unique<tvo::Axle>();
    axle->cw = 1000.5f;
    vehicle->axle.push_back(std::move(axle));
    event_.weighed_vehicles.push_back(std::move(vehicle));
    // A vehicle left at its defaults, without axles, to show what the export writes for missing
    // values.
    event_.weighed_vehicles.push_back(std::make_unique<tvo::Vehicle>());
  }
  tvo::Event event_;
  test_support::TempDir dir_;
};

TEST_F(EventExport, ConfigurationsChannelsAndVehicles) {
  const std::unique_ptr<tvo::Event> event = round_trip(event_);
  ASSERT_NE(event, nullptr);
  const Confs confs = get_confs(*event);
  export_confs(confs, dir_.path());
  export_acqdata_values(event->acqdata.a, dir_.path(), "acqdata.tsv", &confs);
  // "acqdata" is requested too, yet neither vehicle file gets a row for it.
  export_non_acqdata_values(*event, dir_.path(), {"acqdata", "speed", "temp", "gvw", "axle_weight", "rcs"});

  EXPECT_EQ(files_in(dir_.path()),
            (std::vector<std::string>{"acqdata.tsv", "confs", "vehicle_0.tsv", "vehicle_1.tsv"}));
  EXPECT_EQ(files_in(dir_.path() / "confs"),
            (std::vector<std::string>{"speed_main.conf", "vehicle_main.conf", "weigh_main.conf"}));
  EXPECT_EQ(read_file(dir_.path() / "confs/speed_main.conf"),
            "[lane1]\nenabled = yes\nsmp1_ch = 3\nsmp2_ch = 1\n\n");
  // Channel numbers count from 1. Channel 1 is in the weigh list and is lane1's smp2_ch, hence
  // "weigh,lane1_2"; channel 2 is the vehicle lane; channel 3 is smp1_ch, hence "weigh,lane1_1".
  EXPECT_EQ(read_file(dir_.path() / "acqdata.tsv"),
            "weigh,lane1_2\tlane1\tweigh,lane1_1\t\n0.5\t-2\t0.1\n1\t-4\t0.2\n");
  // Read from a stream, the floats are floats: temp and rcs no longer print as integers.
  EXPECT_EQ(read_file(dir_.path() / "vehicle_0.tsv"),
            "speed\t12.5\ntemp\t-273.0\ngvw\t1000.5\naxle_weight\t1000.5\nrcs\t0.0\n");
  // With no axles the gross weight is 0.0, while the per-axle columns stay empty.
  EXPECT_EQ(read_file(dir_.path() / "vehicle_1.tsv"),
            "speed\t0.0\ntemp\t-273.0\ngvw\t0.0\naxle_weight\t\nrcs\t\n");
}

// A vehicle read nested in an event carries no source path, trace or class version of its own.
TEST_F(EventExport, BaseFieldsOfANestedVehicle) {
  const std::unique_ptr<tvo::Event> event = round_trip(event_);
  ASSERT_NE(event, nullptr);
  test_support::RootLogCapture log;
  export_non_acqdata_values(*event, dir_.path(), {"source_filepath", "tcp_trace", "source_class_version"});
  EXPECT_EQ(read_file(dir_.path() / "vehicle_1.tsv"),
            "source_filepath\tNone\ntcp_trace\t\nsource_class_version\t*ERROR*\n");
  // The event holds two vehicles, and source_class_version fails for the one checked above.
  EXPECT_EQ(log.lines().size(), 2u);
}

// One bad entry is enough to throw, even beside the fixture's three good ones.
TEST_F(EventExport, BadConfigurationStopsGetConfs) {
  add_conf(event_, "broken", "no equals sign");
  EXPECT_THROW(get_confs(event_), tvo::ValueError);
}

TEST_F(EventExport, NoWeighedVehiclesNoFiles) {
  event_.weighed_vehicles.clear();
  export_non_acqdata_values(event_, dir_.path(), {"speed"});
  EXPECT_TRUE(files_in(dir_.path()).empty());
}

}  // namespace
}  // namespace telvo_ec
