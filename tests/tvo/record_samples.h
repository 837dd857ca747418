/*
 * Builds filled records from small functions that nest into each other: channels go into an
 * acquisition; acquisitions, vehicles and distributions go into an event; a unit holds vectors of
 * mixed records. The values are constants or follow from the arguments, so two calls with equal
 * arguments fill the same fields alike. A builder for a nested part leaves the record's own tmstmp
 * as the constructor made it, and stamped sets it where the record stands alone or is a member of
 * a unit. sample_of_every_class puts the pieces together, and the order of its list is part of
 * what it promises.
 */
#pragma once
// Filled records of every registered class with fixed times, for tests, the benchmark and the seed files
// of the fuzz target: written by the library itself, so they are what a real writer gives.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tvo/acq_data.h"
#include "tvo/conf.h"
#include "tvo/distribution.h"
#include "tvo/event.h"
#include "tvo/factory.h"
#include "tvo/fltr.h"
#include "tvo/il.h"
#include "tvo/py.h"
#include "tvo/temp_and_volt.h"
#include "tvo/txt.h"
#include "tvo/vector_of_float.h"
#include "tvo/vehicle.h"

namespace tvo::test {

// Only the second can vary, so two sample times differ by whole seconds: sample_time(1) lies 55
// seconds before sample_time().
inline DateTime sample_time(int second = 56) {
  return DateTime::from_civil(2024, 3, 6, 12, 34, second, 789000);
}

// Takes ownership and hands the same record back, so it can wrap a builder inside a push_back. T
// stays the concrete class; the conversion to a pointer to Object is left to the container. rec
// must not be null, as it is dereferenced at once.
template <class T>
std::unique_ptr<T> stamped(std::unique_ptr<T> rec) {
  rec->tmstmp = sample_time(1);
  return rec;
}

// index tells channels apart: it is the phase of the curve, the number in both descriptions and
// the source of the disabled flag. With samples 0 the data stays empty and the other fields are
// filled as usual.
inline std::unique_ptr<ACQ_Analogue_Data> sample_channel(int index, std::size_t samples) {
  auto ch = std::make_unique<ACQ_Analogue_Data>();
  ch->data.resize(samples);
  // The phase is in radians, so channel 0 starts at 0 and channel 1 at about 841.5; mixed-up
  // channels therefore show in their first sample.
  for (std::size_t i = 0; i < samples; ++i)
    ch->data[i] = static_cast<float>(std::sin(0.01 * i + index) * 1000.0);
  ch->invalid_data = {{1.0f, 2.0f}};
  ch->MP_factor = 0.5f;
  ch->description = "channel " + std::to_string(index);
  ch->offsets.insert_or_assign(0u, 0.25f);
  ch->shortdescription = "ch" + std::to_string(index);
  ch->points = {{0.0f, 1.0f}};
  // Odd channels are disabled, so the default pair of channels covers both states of the flag.
  ch->disabled = index % 2 == 1;
  return ch;
}

inline std::unique_ptr<ACQ_Digital_Data> sample_digital() {
  auto dg = std::make_unique<ACQ_Digital_Data>();
  dg->number_of_samples = 8;
  dg->description = "loop";
  dg->value = 2.0f;
  dg->data = {{3.0f, 4.0f}};
  dg->shortdescription = "L";
  return dg;
}

// An acquisition with time stamps (sample 0 at sample_time()), readings, channels and one digital channel.
inline std::unique_ptr<ACQ_Data> sample_acq(int channels = 2, std::size_t samples = 8) {
  auto acq = std::make_unique<ACQ_Data>();
  // The same count that each channel's data is resized to below, so the acquisition and its
  // analogue channels agree on their length.
  acq->number_of_samples = static_cast<std::uint32_t>(samples);
  acq->timestamps.insert_or_assign(0u, TimestampBias{sample_time(), 3600});
  // This entry exists whatever samples is. A caller that needs sample 512 within the data must ask
  // for more than 512 samples.
  acq->timestamps.insert_or_assign(512u, TimestampBias{sample_time(57), 3600});
  acq->temp.value.insert_or_assign("T1", 21.5f);
  acq->run_id = 7;
  for (int i = 0; i < channels; ++i) acq->a.push_back(sample_channel(i, samples));
  acq->d.push_back(sample_digital());
  return acq;
}

// axles must not be negative, because it is cast to an unsigned size for groups. Zero is allowed
// and gives a vehicle with empty axle, groups and axle_distance.
inline std::unique_ptr<Vehicle> sample_vehicle(int axles = 3) {
  auto v = std::make_unique<Vehicle>();
  v->timestamp = sample_time();
  v->event_timestamp = sample_time();
  v->_v = 22.5;
  v->subclass = 113;
  for (int i = 0; i < axles; ++i) {
    auto a = std::make_unique<Axle>();
    // The values grow with i, so axles in the wrong order show up in a comparison: the third axle
    // has t0 200, bw 42, cw 52 and x 3.0.
    a->t0 = 100.0 * i;
    a->bw = 40.0 + i;
    a->cw = 50.0 + i;
    a->x = 1.5 * i;
    a->v = 0.04;
    a->rcs = 0.1;
    v->axle.push_back(std::move(a));
  }
  v->groups.assign(static_cast<std::size_t>(axles), 1);
  v->lane = 1;
  // Three axles have two gaps. The test for zero keeps 0 - 1 from becoming a huge unsigned size.
  // The 1.3 is a filler and does not follow from t0 and v, so calculate_axle_distance would
  // replace it with other values.
  v->axle_distance.assign(static_cast<std::size_t>(axles > 0 ? axles - 1 : 0), 1.3f);
  v->flags = Flag_QA_Green | Flag_Multiple_Presence;
  v->temp = 12.0;
  v->stage_trace = {1, 2};
  v->site = "A1";
  v->sum_of_signals = {1.0f, 2.0f};
  v->category = 2;
  v->axconfig = "11";
  v->output_module = "om";
  v->temps = {11.0f};
  v->aol = {{{1, 2}, {0.5f, 1.5f}}};
  v->vol = {Number(1.0), Number(2.0)};
  v->otherxml = {"<x/>"};
  v->output_app = "app";
  v->acf = 1.01;
  v->daf = 1.02;
  v->tyre_type = {1, 2};
  v->admp_sec = "s";
  v->alt_clss = {114};
  v->misc = "m";
  return v;
}

inline std::unique_ptr<Distributions> sample_dists() {
  auto ds = std::make_unique<Distributions>();
  auto d = std::make_unique<Distribution>();
  d->dist.insert_or_assign(3u, 0.5f);
  // Lists the one key that dist holds, so the order and the map agree.
  d->ch_order = {3};
  ds->dist.insert_or_assign(1u, std::move(d));
  ds->filename = "dists.txt";
  return ds;
}

// An event with every kind of nested record.
inline std::unique_ptr<Event> sample_event(int channels = 2, std::size_t samples = 8, int weighed = 2,
                                           int axles = 3) {
  auto ev = std::make_unique<Event>();
  ev->tmstmp = sample_time(1);
  auto mt = std::make_unique<Module_Trace_Item>();
  mt->module_name = "detector";
  mt->core_name = "core0";
  mt->timestamp = sample_time(2);
  ev->module_trace.push_back(std::move(mt));
  // acqdata is a member by value, so the content is moved out of the temporary record, whose
  // pointer then deletes the emptied shell. The same holds for dist below.
  ev->acqdata = std::move(*sample_acq(channels, samples));
  ev->detected_vehicles.push_back(sample_vehicle(2));
  // The arguments weighed and axles shape only this list; the detected vehicle above has two axles
  // in any case.
  for (int i = 0; i < weighed; ++i) ev->weighed_vehicles.push_back(sample_vehicle(axles));
  auto conf = std::make_unique<Conf>();
  conf->contents = "General=site=A1\nGeneral=lanes=2";
  ev->conf.insert_or_assign("site", std::move(conf));
  // An untouched Conf beside the filled one, so a map with both kinds of entry is covered.
  ev->conf.insert_or_assign("channels", std::make_unique<Conf>());
  // 20 is the mean of 21 and 19, written by hand; nothing here computes it.
  ev->speed.speed.insert_or_assign(2u, AvgMultiset{20.0f, {21.0f, 19.0f}});
  // diag holds its acquisitions by pointer. One channel of four samples makes this one differ from
  // the default acqdata.
  ev->diag.insert_or_assign("front", sample_acq(1, 4));
  ev->dist = std::move(*sample_dists());
  ev->comment.insert_or_assign("note", "checked");
  ev->stage_trace = {5, 3};
  return ev;
}

inline std::unique_ptr<IL_Knot> sample_knot(double x) {
  auto k = std::make_unique<IL_Knot>();
  k->x = x;
  k->y = 2 * x;
  k->x_range = {-1.0f, 1.0f};
  return k;
}

// The assignments run after the constructor has taken pts, so they replace what it left in those
// fields, while push_back adds to knots and points.
inline std::unique_ptr<IL> sample_il() {
  const IL_Point pts[] = {{0, 0}, {1, 2}, {3, 4}};
  auto il = std::make_unique<IL>(pts);
  il->tmstmp = sample_time(1);
  il->event_timestamp = sample_time();
  il->interval_index = 2;
  il->vehicles.push_back(sample_vehicle(2));
  il->lane = 1;
  il->xN = {0.5f};
  il->xP = {1.5f, 2.5f};
  il->knots.push_back(sample_knot(1));
  il->points.push_back(sample_knot(2));
  il->il_points = {{0.0f, 0.0f}, {1.0f, 2.0f}};
  // Equal to the largest y in pts, the 4 of the last point. It is set by hand, so the two must be
  // changed together.
  il->ymax = 4;
  il->opt_points = {0.5f};
  il->yp1 = 0.25;
  il->strip = 1;
  return il;
}

// A unit with members of several classes, a unit among them, and a log message.
inline std::unique_ptr<TVU> sample_tvu() {
  auto u = std::make_unique<TVU>();
  u->tmstmp = sample_time(1);
  ObjectVector<Object> data;
  data.push_back(stamped(sample_vehicle(2)));
  // The vehicle is already owned by the vector and is reached through its Object pointer, so these
  // two fields belong to the base class.
  data.back()->source_filepath = "in/v.vehicle";
  data.back()->tcp_trace = {"host"};
  ObjectVector<Object> dump;
  auto inner = std::make_unique<TVU>();
  ObjectVector<Object> inner_members;
  inner_members.push_back(stamped(std::make_unique<Txt>()));
  inner->map.insert_or_assign("txt", std::move(inner_members));
  // The inner unit is moved only after its map is filled, since inner is null from here on.
  dump.push_back(stamped(std::move(inner)));
  dump.push_back(stamped(sample_knot(3)));
  // Both vectors are moved into the map and must not be used afterwards.
  u->map.insert_or_assign("data", std::move(data));
  u->map.insert_or_assign("dump", std::move(dump));
  u->log("LM_INFO", "sample", true);
  return u;
}

// One filled record of every registered class, in the registry's order.
inline std::vector<std::unique_ptr<Object>> sample_of_every_class() {
  std::vector<std::unique_ptr<Object>> out;
  out.push_back(stamped(sample_channel(0, 4)));
  out.push_back(stamped(sample_acq()));
  out.push_back(stamped(sample_digital()));
  auto conf = std::make_unique<Conf>();
  conf->contents = "S=k=1";
  // A named pointer must be moved into stamped, while a builder's result is a temporary and binds
  // directly.
  out.push_back(stamped(std::move(conf)));
  auto dist = std::make_unique<Distribution>();
  dist->dist.insert_or_assign(2u, 1.5f);
  dist->ch_order = {2};
  out.push_back(stamped(std::move(dist)));
  out.push_back(stamped(sample_dists()));
  // sample_event, sample_il and sample_tvu set tmstmp to sample_time(1) themselves, so their
  // results go in without stamped.
  out.push_back(sample_event());
  auto mt = std::make_unique<Module_Trace_Item>();
  mt->module_name = "m";
  mt->timestamp = sample_time();
  out.push_back(stamped(std::move(mt)));
  auto speed = std::make_unique<Speed>();
  speed->speed.insert_or_assign(1u, AvgMultiset{3.0f, {4.0f}});
  out.push_back(stamped(std::move(speed)));
  auto filter = std::make_unique<Filter>();
  filter->value = {"^a$"};
  out.push_back(stamped(std::move(filter)));
  out.push_back(stamped(sample_knot(1)));
  const IL_Point pts[] = {{0, 1}, {2, 3}};
  out.push_back(stamped(std::make_unique<Interpolating_Vector>(pts)));
  out.push_back(sample_il());
  auto py = std::make_unique<Py>();
  py->contents = {"print(1)"};
  py->extension = {"py"};
  out.push_back(stamped(std::move(py)));
  auto tv = std::make_unique<Temp_And_Volt>();
  tv->value.insert_or_assign("V", 12.5f);
  out.push_back(stamped(std::move(tv)));
  auto txt = std::make_unique<Txt>();
  txt->contents = {"a"};
  txt->filename = "a.txt";
  out.push_back(stamped(std::move(txt)));
  auto axle = std::make_unique<Axle>();
  axle->cw = 5.0;
  out.push_back(stamped(std::move(axle)));
  out.push_back(stamped(sample_vehicle()));
  auto vf = std::make_unique<Vector_Of_Float>();
  vf->value = {1.0f, -1.0f};
  out.push_back(stamped(std::move(vf)));
  out.push_back(sample_tvu());
  return out;
}

}  // namespace tvo::test
