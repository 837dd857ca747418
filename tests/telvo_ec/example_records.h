#pragma once
// Small records for the converter's end-to-end tests and for the bundled example files.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tvo/acq_data.h"
#include "tvo/conf.h"
#include "tvo/datetime.h"
#include "tvo/event.h"
#include "tvo/vehicle.h"

namespace test_support {

inline std::unique_ptr<tvo::ACQ_Analogue_Data> channel(const std::string& shortdescription,
                                                       std::vector<float> data) {
  auto c = std::make_unique<tvo::ACQ_Analogue_Data>();
  c->shortdescription = shortdescription;
  c->description = shortdescription + " channel";
  c->data = std::move(data);
  return c;
}

// An acquisition whose sample 0 lies at `start`, so its file is named after that time.
inline std::unique_ptr<tvo::ACQ_Data> acquisition(
    tvo::DateTime start, std::vector<std::unique_ptr<tvo::ACQ_Analogue_Data>> channels) {
  auto acq = std::make_unique<tvo::ACQ_Data>();
  acq->tmstmp = start;
  acq->sampling_rate = 512;
  std::size_t samples = 0;
  for (const auto& c : channels) samples = std::max(samples, c->data.size());
  acq->number_of_samples = static_cast<std::uint32_t>(samples);
  acq->timestamps.insert_or_assign(0, tvo::TimestampBias{start, 60});
  acq->a = std::move(channels);
  return acq;
}

// Four channels: samples that show the number text (0.1, -0.0, 1/512, a tiny negative), an empty
// channel, and a shorter last one that bounds the rows.
inline std::unique_ptr<tvo::ACQ_Data> example_acquisition(tvo::DateTime start) {
  std::vector<std::unique_ptr<tvo::ACQ_Analogue_Data>> channels;
  channels.push_back(channel("F1", {0.1f, 2.0f, -0.0f, 1.0f / 512}));
  channels.push_back(channel("F2", {}));
  channels.push_back(channel("F3", {1.5f, -2.25f, -3e-9f, 100.0f}));
  channels.push_back(channel("T\xe9", {-1.0f, 0.5f, 12345.678f}));
  return acquisition(start, std::move(channels));
}

inline std::unique_ptr<tvo::Axle> axle(float t0, float bw, float cw, float rcs) {
  auto a = std::make_unique<tvo::Axle>();
  a->t0 = tvo::Number(t0);
  a->bw = tvo::Number(bw);
  a->cw = tvo::Number(cw);
  a->v = tvo::Number(0.5);
  a->rcs = tvo::Number(rcs);
  return a;
}

// Two axles, a Latin-1 site name and values of every text kind; rcs 0.1 shows the widened float.
inline std::unique_ptr<tvo::Vehicle> example_vehicle(tvo::DateTime at) {
  auto v = std::make_unique<tvo::Vehicle>();
  v->timestamp = at + 250'000;
  v->event_timestamp = at;
  v->_v = tvo::Number(22.5);
  v->subclass = 3;
  v->axle.push_back(axle(100, 4000.5f, 4100.25f, 0.1f));
  v->axle.push_back(axle(180, 6000, 6200.75f, 0));
  v->groups = {1, 10};
  v->lane = 1;
  v->axle_distance = {3.2f};
  v->flags = tvo::Flag_QA_Green;
  v->temp = tvo::Number(12.5);
  v->site = "Br\xe9nik";
  v->category = 2;
  v->axconfig = "11";
  v->prepend = tvo::Number(0.25);
  v->append = tvo::Number(0.5);
  v->vol = {tvo::Number(1.5), tvo::Number(2.5)};
  v->tyre_type = {1, 2};
  v->tzbias = 60;
  v->admp_sec = "A1";
  return v;
}

// No axles: the axle columns are empty and the gross weight is 0.0.
inline std::unique_ptr<tvo::Vehicle> example_vehicle_without_axles(tvo::DateTime at) {
  auto v = std::make_unique<tvo::Vehicle>();
  v->timestamp = at;
  v->event_timestamp = at;
  v->_v = tvo::Number(-0.0);
  v->temp = tvo::Number(-273.0);
  return v;
}

inline std::unique_ptr<tvo::Conf> conf(const std::string& contents) {
  auto c = std::make_unique<tvo::Conf>();
  c->contents = contents;
  return c;
}

// The weigh, vehicle and speed configurations that title the example's channels 1, 3 and 4.
inline tvo::ObjectMap<std::string, tvo::Conf> example_confs() {
  tvo::ObjectMap<std::string, tvo::Conf> confs;
  confs.insert_or_assign("weigh_main", conf("global=channels=1,3\nglobal=mode=static"));
  confs.insert_or_assign("vehicle_main", conf("lane1=ch=3\nlane2=ch=4\nLane3=ch=1"));
  confs.insert_or_assign("speed_main", conf("lane1=enabled=yes\nlane1=smp1_ch=3\nlane1=smp2_ch=4\n"
                                            "lane2=enabled=no\nlane2=smp1_ch=1\nlane2=smp2_ch=1"));
  return confs;
}

inline const tvo::DateTime kEventStart = tvo::DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789'000);
inline const tvo::DateTime kAcquisitionStart = tvo::DateTime::from_civil(2024, 3, 6, 12, 40, 0);

// An event named 2024-03-06-12-34-56-789.event: the example acquisition, two weighed vehicles, the three
// configurations and one diagnostic acquisition.
inline std::unique_ptr<tvo::Event> example_event(tvo::DateTime start = kEventStart) {
  auto event = std::make_unique<tvo::Event>();
  event->tmstmp = start;
  event->acqdata = std::move(*example_acquisition(start));
  event->weighed_vehicles.push_back(example_vehicle(start));
  event->weighed_vehicles.push_back(example_vehicle_without_axles(start));
  event->detected_vehicles.push_back(example_vehicle(start));
  event->conf = example_confs();
  std::vector<std::unique_ptr<tvo::ACQ_Analogue_Data>> diag;
  diag.push_back(channel("D1", {1, 2}));
  diag.push_back(channel("D2", {0.25f, -0.5f}));
  event->diag.insert_or_assign("diag_a", acquisition(start, std::move(diag)));
  return event;
}

// The bundled example files: the example event and an acquisition file, each named by the library.
inline std::vector<std::filesystem::path> write_examples(const std::filesystem::path& folder) {
  const auto event = example_event();
  const auto acq = example_acquisition(kAcquisitionStart);
  std::vector<std::filesystem::path> written{folder / event->object_filename(),
                                             folder / acq->object_filename()};
  event->write_file(written[0]);
  acq->write_file(written[1]);
  return written;
}

}  // namespace test_support
