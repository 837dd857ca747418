/*
 * Checks how an `Event` is named, laid out in bytes and read back from current and older streams.
 * Expected bytes are spelled out in hex for small records. For older class versions `EventStream`
 * writes a stream field by field, and the parameterized tests read it directly, write it back in
 * the current layout, or wrap it in an envelope first. Whole events are compared by their written
 * bytes. Since writing sorts map keys, the order in which entries were read is checked separately.
 */
#include "tvo/event.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "old_streams.h"
#include "record_samples.h"
#include "record_test_util.h"
#include "tvo/errors.h"
#include "tvo/factory.h"
#include "tvo/utils.h"

namespace tvo {
namespace {

using test::field_bytes;
using test::hex;
using test::nested_bytes;
using test::read_nested;
using test::sample_time;
using test::to_hex;
using test::write_nested;

// ---- file names ----------------------------------------------------------------------------------------

TEST(Splitext, LastExtensionOfTheLastComponent) {
  // Both kinds of slash end a directory part, so a dot in `dir.d` starts no extension. Leading
  // dots belong to the root: `.event` has no extension, while `..a.b` splits before its last dot.
  // The two parts joined give the name again, even for `x.`, whose extension is the dot alone.
  struct Case {
    const char* name;
    const char* root;
    const char* ext;
  } cases[] = {
      {"2024-03-06-12-34-56-789.acqdata", "2024-03-06-12-34-56-789", ".acqdata"},
      {"a.b.c", "a.b", ".c"},
      {"dir/run.event", "dir/run", ".event"},
      {"dir.d/run", "dir.d/run", ""},
      {"dir.d\\run", "dir.d\\run", ""},
      {"c:\\in\\x.vehicle", "c:\\in\\x", ".vehicle"},
      {".event", ".event", ""},
      {"..event", "..event", ""},
      {"dir/.event", "dir/.event", ""},
      {"..a.b", "..a", ".b"},
      {"x.", "x", "."},
      {"noext", "noext", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const auto [root, ext] = splitext(c.name);
    EXPECT_EQ(root, c.root) << c.name;
    EXPECT_EQ(ext, c.ext) << c.name;
  }
}

// The event's own `tmstmp` and `source_filepath` are set to other values here to show that neither
// has a say when the acquisition has sample times.
TEST(EventFilename, NamedAfterSampleZeroOfItsAcquisition) {
  Event ev;
  ev.tmstmp = sample_time(1);
  ev.source_filepath = "elsewhere/other.event";
  ev.acqdata.timestamps.insert_or_assign(
      0u, TimestampBias{DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789012), 0});
  EXPECT_EQ(ev.object_filename(), "2024-03-06-12-34-56-789.event");

  // Sample 0 lies half a second before the smallest key 256 at 512 samples a second.
  ev.acqdata.timestamps.clear();
  // 256 samples at the default rate of 512 make 0.5 s, which is taken off 56.789 to give 56.289.
  ev.acqdata.timestamps.insert_or_assign(256u, TimestampBias{sample_time(), 0});
  EXPECT_EQ(ev.object_filename(), "2024-03-06-12-34-56-289.event");

  // The envelope stores the name.
  EXPECT_EQ(Packed_Object(ev).object_filename, "2024-03-06-12-34-56-289.event");
}

// The acquisition's file name comes first, without its directories and with its last extension
// replaced: `run.5.acqdata` gives `run.5.event`. An empty path counts as absent, and then the
// acquisition's `tmstmp` is used. The event's own time and path are ignored again.
TEST(EventFilename, WithoutSampleTimesTheAcquisitionsOwnName) {
  struct Case {
    std::optional<std::string> acq_path;
    std::string want;
  } cases[] = {
      {std::nullopt, "2024-03-06-12-34-57-789.event"},
      {"", "2024-03-06-12-34-57-789.event"},
      {"in/run.5.acqdata", "run.5.event"},
      {"in\\run.acqdata", "run.event"},
      {"in/plain", "plain.event"},
      {"in/.hidden", ".hidden.event"},
  };
  for (const Case& c : cases) {
    Event ev;
    ev.tmstmp = sample_time(1);
    ev.source_filepath = "x/ignored.event";
    ev.acqdata.tmstmp = sample_time(57);
    ev.acqdata.source_filepath = c.acq_path;
    EXPECT_EQ(ev.object_filename(), c.want) << c.acq_path.value_or("(absent)");
  }
}

// An acquisition's `tmstmp` is not part of the stream. The value set here is lost on writing, and
// reading puts the current time in its place, so the same blob can get another name each time it
// is read.
TEST(EventFilename, ReadWithoutSampleTimesNamedAfterTheMomentOfReading) {
  Event ev;
  ev.acqdata.tmstmp = sample_time();
  const Bytes blob = ev.write_blob();
  // The moment of reading is not known exactly, so it is bracketed by the clock before and after.
  const DateTime before = DateTime::now();
  auto back = Event::from_blob(blob);
  const DateTime after = DateTime::now();
  EXPECT_GE(back->acqdata.tmstmp, before);
  EXPECT_LE(back->acqdata.tmstmp, after);
  EXPECT_EQ(back->object_filename(), datetime2ts(back->acqdata.tmstmp) + ".event");
}

// ---- Module_Trace_Item and Speed ------------------------------------------------------------------

TEST(ModuleTraceItem, Layout) {
  // The 20 bytes are 4 + 2 for the first string, 2 of padding, 4 for the empty string's count and
  // 8 for the time. The time is two little-endian 32-bit numbers: 1709728496 seconds, then 789000
  // microseconds.
  Module_Trace_Item m;
  m.module_name = "ab";
  m.timestamp = sample_time();
  const Bytes want =
      hex("14 00 00 00"                // byte count 20
          "02 00 00 00 61 62 00 00"    // module_name "ab", alignment
          "00 00 00 00"                // core_name ""
          "f0 62 e8 65 08 0a 0c 00");  // timestamp 2024-03-06 12:34:56.789
  EXPECT_EQ(to_hex(nested_bytes(m)), to_hex(want));
  auto back = read_nested<Module_Trace_Item>(want, OBJECT_VERSION);
  EXPECT_EQ(back->module_name, "ab");
  EXPECT_EQ(back->core_name, "");
  EXPECT_EQ(back->timestamp, sample_time());
}

TEST(ModuleTraceItem, UnreadCarriesTheMomentOfItsCreation) {
  const DateTime before = DateTime::now();
  Module_Trace_Item m;
  EXPECT_GE(m.timestamp, before);
  EXPECT_LE(m.timestamp, DateTime::now());
}

TEST(Speed, LayoutKeepsEachMultisetAsHeld) {
  Speed s;
  // Key 9 goes in before key 2, so the expected bytes show that writing sorts the keys.
  s.speed.insert_or_assign(9u, AvgMultiset{1.0f, {}});
  s.speed.insert_or_assign(2u, AvgMultiset{20.0f, {21.0f, 19.0f}});
  // The count of 36 is made up of 4 for the number of entries, 20 for key 2 with its two floats,
  // and 12 for key 9 with none.
  const Bytes want =
      hex("24 00 00 00"                            // byte count 36
          "02 00 00 00"                            // 2 entries, ascending keys
          "02 00 00 00 00 00 a0 41"                // key 2, avg 20.0
          "02 00 00 00 00 00 a8 41 00 00 98 41"    // multiset 21.0, 19.0: not sorted
          "09 00 00 00 00 00 80 3f 00 00 00 00");  // key 9, avg 1.0, empty multiset
  EXPECT_EQ(to_hex(nested_bytes(s)), to_hex(want));
  auto back = read_nested<Speed>(want, OBJECT_VERSION);
  ASSERT_EQ(back->speed.size(), 2u);
  EXPECT_EQ(back->speed.begin()->first, 2u);
  EXPECT_EQ(back->speed.at(2u).multiset, (FloatVector{21.0f, 19.0f}));
}

// ---- Event layout ------------------------------------------------------------------------------------

TEST(Event, DefaultsLayout) {
  // A default event is 84 bytes after its own byte count. Nested records keep a byte count even
  // when they hold nothing: `temp` is a count of 4 around a zero, and `acqdata` counts 32 with
  // those 8 bytes included.
  const Event ev;
  const Bytes want =
      hex("54 00 00 00"                // byte count 84
          "00 00 00 00"                // module_trace: 0
          "20 00 00 00 00 02 00 00"    // acqdata: byte count 32, sampling_rate 512
          "00 00 00 00 00 00 00 00"    // no channels, no samples
          "00 00 00 00 04 00 00 00"    // no time stamps; temp: byte count 4
          "00 00 00 00 00 00 00 00"    // temp: no readings; run_id 0
          "00 00 00 00"                // no digital channels
          "00 00 00 00 00 00 00 00"    // detected_vehicles, weighed_vehicles: 0 each
          "00 00 00 00"                // conf: 0 entries
          "04 00 00 00 00 00 00 00"    // speed: byte count 4, 0 entries
          "00 00 00 00"                // diag: 0 entries
          "08 00 00 00 00 00 00 00"    // dist: byte count 8, 0 entries
          "00 00 00 00"                //   filename ""
          "00 00 00 00 00 00 00 00");  // comment: 0 entries; stage_trace: 0 values
  EXPECT_EQ(to_hex(nested_bytes(ev)), to_hex(want));
  std::uint64_t consumed = 0;
  auto back = read_nested<Event>(want, OBJECT_VERSION, &consumed);
  // The outer byte count itself is consumed too, 88 bytes in all.
  EXPECT_EQ(consumed, want.size());
  EXPECT_EQ(to_hex(nested_bytes(*back)), to_hex(want));
}

// Every field of the two events as written, nested records included.
void expect_same_event(const Event& a, const Event& b) {
  // Writing puts map keys in ascending order, so two events that differ only in the order of their
  // entries pass as equal. `tmstmp` and the source path are not among the fields and need checks
  // of their own.
  EXPECT_EQ(to_hex(field_bytes(a)), to_hex(field_bytes(b)));
}

TEST(Event, EveryKindOfNestedRecordSurvivesTheEnvelope) {
  const auto ev = test::sample_event();
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    // `read_blob` chooses the class from the envelope and returns the base type; the cast shows
    // that it chose `Event`.
    std::unique_ptr<Object> rec = read_blob(ev->write_blob(compress));
    auto* back = dynamic_cast<Event*>(rec.get());
    ASSERT_NE(back, nullptr);
    expect_same_event(*back, *ev);
    EXPECT_EQ(back->tmstmp, ev->tmstmp);
    EXPECT_EQ(back->source_class_version, OBJECT_VERSION);
    ASSERT_EQ(back->module_trace.size(), 1u);
    EXPECT_EQ(back->module_trace[0]->module_name, "detector");
    EXPECT_EQ(back->acqdata.a.size(), 2u);
    EXPECT_EQ(back->acqdata.a[1]->shortdescription, "ch1");
    EXPECT_EQ(back->detected_vehicles.size(), 1u);
    ASSERT_EQ(back->weighed_vehicles.size(), 2u);
    EXPECT_EQ(back->weighed_vehicles[1]->axle.size(), 3u);
    // Maps come back in the writer's ascending order.
    ASSERT_EQ(back->conf.size(), 2u);
    // `channels` sorts before `site`, and the reader keeps the order it meets in the stream.
    EXPECT_EQ(back->conf.begin()->first, "channels");
    EXPECT_EQ(back->conf.at("site")->contents, "General=site=A1\nGeneral=lanes=2");
    EXPECT_EQ(back->speed.speed.at(2u).avg, 20.0f);
    EXPECT_EQ(back->diag.at("front")->a.size(), 1u);
    EXPECT_EQ(back->dist.dist.at(1u)->ch_order, std::vector<std::uint32_t>{3});
    EXPECT_EQ(back->comment.at("note"), "checked");
    EXPECT_EQ(back->stage_trace, (SetOfULong{3, 5}));
    EXPECT_EQ(back->object_filename(), "2024-03-06-12-34-56-789.event");
  }
}

// ---- Event streams of older class versions ------------------------------------------------------------

// An event stream of a given class version written field by field, one record of each kind in it.
class EventStream {
 public:
  // The version given here decides which optional fields `event` and its helpers write. It must be
  // the version the bytes are later read at, since the stream does not carry it.
  explicit EventStream(std::uint32_t cv) : cv_(cv), ocdr_(s_) {}

  // Writes the fields in the order the reader expects them. Counts come before their elements, and
  // each nested record goes through `nested`, so that byte counts are present just at the versions
  // that have them.
  Bytes event() {
    nested([&] {
      ocdr_.write_ulong(1);  // module_trace
      nested([&] {
        ocdr_.write_string("det");
        ocdr_.write_string("c1");
        ocdr_.write_timestamp(sample_time(3));
      });
      acq(3, "main");
      ocdr_.write_ulong(0);  // detected_vehicles
      ocdr_.write_ulong(1);  // weighed_vehicles
      test::write_vehicle_at(ocdr_, cv_);
      // conf: out of ascending order on purpose
      ocdr_.write_ulong(2);
      conf("site", "S=k=2");
      conf("channels", "C=n=1");
      nested([&] {  // speed
        ocdr_.write_ulong(1);
        ocdr_.write_ulong(4);
        ocdr_.write_float(30.0f);
        ocdr_.write_vector_of_float({31.0f, 29.0f});
      });
      ocdr_.write_ulong(1);  // diag
      ocdr_.write_string("rear");
      acq(1, "diag");
      nested([&] {  // dist: distributions are refused below 13
        // Even one distribution would end the read with an error at these versions, so the map is
        // left empty and the rest of the event can still be checked.
        if (cv_ >= 13) {
          ocdr_.write_ulong(1);
          ocdr_.write_ulong(6);
          nested([&] {
            ocdr_.write_ulong(1);
            ocdr_.write_ulong(6);
            ocdr_.write_float(0.5f);
            // From 53 the channel order is stored; before that the reader derives it from the keys
            // of the map.
            if (cv_ >= 53) ocdr_.write_vector_of_ulong({6});
          });
        } else {
          ocdr_.write_ulong(0);
        }
        if (cv_ >= 9) ocdr_.write_string("d.txt");
      });
      // The keys are written as `z`, then `a`, so a reader that sorts can be told from one that
      // keeps the stream's order.
      if (cv_ >= 5) {
        ocdr_.write_ulong(2);
        ocdr_.write_string("z");
        ocdr_.write_string("last");
        ocdr_.write_string("a");
        ocdr_.write_string("first");
      }
      if (cv_ >= 12) {
        // Unsorted and with 8 twice: reading must give the set 2, 8.
        ocdr_.write_ulong(3);
        for (std::uint32_t v : {8u, 2u, 8u}) ocdr_.write_ulong(v);
      }
    });
    return s_.take();
  }

 private:
  void nested(const std::function<void()>& fields) { write_nested(ocdr_, cv_, fields); }

  // Writes an acquisition with `channels` analog channels and one digital channel. `name` becomes
  // each analog channel's description, and with the index added its short description, so the
  // third channel of `main` is `main2`.
  void acq(std::uint32_t channels, const std::string& name) {
    nested([&] {
      ocdr_.write_ulong(512);
      // The number of channels stands here, well before the channels themselves, which follow
      // after the time stamps, `temp` and `run_id`.
      ocdr_.write_ulong(channels);
      ocdr_.write_ulong(2);  // number_of_samples
      ocdr_.write_ulong(1);  // first time-stamp copy: one entry
      ocdr_.write_ulong(0);
      ocdr_.write_timestamp(sample_time());
      nested([&] {  // temp
        ocdr_.write_ulong(1);
        ocdr_.write_string("T");
        ocdr_.write_float(20.0f);
      });
      ocdr_.write_ulong(11);  // run_id
      for (std::uint32_t i = 0; i < channels; ++i)
        nested([&] {
          ocdr_.write_vector_of_float({1.0f, 2.0f});
          ocdr_.write_ulong(0);  // invalid_data
          ocdr_.write_float(1.0f);
          ocdr_.write_string(name);
          ocdr_.write_ulong(0);  // offsets
          ocdr_.write_string(name + std::to_string(i));
          if (cv_ >= 20) ocdr_.write_ulong(0);  // points
          // Written as true from version 50 on; a channel from an older stream must come back with
          // `disabled` false.
          if (cv_ > 49) ocdr_.write_boolean(true);
        });
      ocdr_.write_ulong(1);  // digital channels
      nested([&] {
        ocdr_.write_ulong(2);
        ocdr_.write_string("loop");
        ocdr_.write_float(1.0f);
        ocdr_.write_ulong(0);
        if (cv_ >= 4) ocdr_.write_string("L");
      });
      // From 47 time-stamp data follows the channels as well. The 3600 comes back as the `tzbias`
      // of sample 0, where older streams leave it at 86400.
      if (cv_ >= 47) {
        ocdr_.write_ulong(0);
        ocdr_.write_timestamp(sample_time());
        ocdr_.write_long(3600);
        ocdr_.write_long(3600);
      }
    });
  }

  void conf(const std::string& name, const std::string& contents) {
    ocdr_.write_string(name);
    nested([&] {
      // Before 23 this string stands in front of the flag, and the reader must skip it to find the
      // other two fields.
      if (cv_ < 23) ocdr_.write_string("old");
      ocdr_.write_boolean(false);
      ocdr_.write_string(contents);
    });
  }

  std::uint32_t cv_;
  // `ocdr_` is built on `s_`, and members are constructed in the order of declaration, so the
  // stream has to stand first.
  ByteStream s_;
  OutputCDR ocdr_;
};

// The parameter is the class version at which the stream is both written and read.
class EventVersions : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(EventVersions, ReadsWhatTheVersionCarries) {
  const std::uint32_t cv = GetParam();
  const Bytes stream = EventStream(cv).event();
  std::uint64_t consumed = 0;
  auto ev = read_nested<Event>(stream, cv, &consumed);
  // Ending exactly at the last byte shows that no field was taken for another version's, even
  // where there is no byte count to rely on.
  EXPECT_EQ(consumed, stream.size());

  ASSERT_EQ(ev->module_trace.size(), 1u);
  EXPECT_EQ(ev->module_trace[0]->core_name, "c1");
  EXPECT_EQ(ev->module_trace[0]->timestamp, sample_time(3));
  EXPECT_EQ(ev->acqdata.run_id, 11u);
  ASSERT_EQ(ev->acqdata.a.size(), 3u);
  EXPECT_EQ(ev->acqdata.a[2]->shortdescription, "main2");
  EXPECT_EQ(ev->acqdata.a[2]->disabled, cv > 49);
  EXPECT_EQ(ev->acqdata.d[0]->shortdescription, cv >= 4 ? "L" : "");
  // A field the stream lacks gets a fixed default, as here and for the vehicle's `site`, `tzbias`
  // and `misc` below.
  EXPECT_EQ(ev->acqdata.timestamps.at(0u).tzbias, cv >= 47 ? 3600 : 86400);
  EXPECT_EQ(ev->acqdata.temp.value.at("T"), 20.0f);
  EXPECT_TRUE(ev->detected_vehicles.empty());
  ASSERT_EQ(ev->weighed_vehicles.size(), 1u);
  const Vehicle& v = *ev->weighed_vehicles[0];
  EXPECT_EQ(v.subclass, 113);
  ASSERT_EQ(v.axle.size(), 1u);
  EXPECT_EQ(v.axle[0]->rcs.as_double(), 2.0);
  EXPECT_EQ(v.site, cv >= 22 ? "A9" : "NONE");
  EXPECT_EQ(v.tzbias, cv >= 47 ? 7200 : 86400);
  EXPECT_EQ(v.misc, cv >= 57 ? "m" : "");
  // The stream's order, not the writer's.
  ASSERT_EQ(ev->conf.size(), 2u);
  EXPECT_EQ(ev->conf.begin()->first, "site");
  EXPECT_EQ(ev->conf.at("channels")->contents, "C=n=1");
  EXPECT_FALSE(ev->conf.at("site")->new_file);
  EXPECT_EQ(ev->speed.speed.at(4u).multiset, (FloatVector{31.0f, 29.0f}));
  ASSERT_EQ(ev->diag.size(), 1u);
  EXPECT_EQ(ev->diag.at("rear")->a[0]->description, "diag");
  EXPECT_EQ(ev->dist.dist.size(), cv >= 13 ? 1u : 0u);
  EXPECT_EQ(ev->dist.filename, cv >= 9 ? "d.txt" : "");
  if (cv >= 5) {
    ASSERT_EQ(ev->comment.size(), 2u);
    EXPECT_EQ(ev->comment.begin()->first, "z");
  } else {
    EXPECT_TRUE(ev->comment.empty());
  }
  // The stream holds 8, 2, 8; below 12 nothing is read for this field and the set stays empty.
  EXPECT_EQ(ev->stage_trace, cv >= 12 ? (SetOfULong{2, 8}) : SetOfULong{});
}

// Writing uses the current layout whatever version was read, so an old event gains the fields its
// stream lacked, filled with defaults. The bytes must then read back at `OBJECT_VERSION` to an
// equal event.
TEST_P(EventVersions, WrittenBackWithAllTenFields) {
  const std::uint32_t cv = GetParam();
  auto ev = read_nested<Event>(EventStream(cv).event(), cv);
  const Bytes out = nested_bytes(*ev);
  std::uint64_t consumed = 0;
  auto back = read_nested<Event>(out, OBJECT_VERSION, &consumed);
  EXPECT_EQ(consumed, out.size());
  expect_same_event(*back, *ev);
  // Ascending keys on writing, whatever order was read.
  EXPECT_EQ(back->conf.begin()->first, "channels");
  if (cv < 5) {
    // comment and stage_trace end the record as two counts of 0.
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(to_hex(std::span(out).last(8)), "00 00 00 00 00 00 00 00");
  } else {
    EXPECT_EQ(back->comment.begin()->first, "a");
  }
  if (cv >= 12) {
    // The repeated stage is written once.
    EXPECT_EQ(to_hex(std::span(out).last(12)), "02 00 00 00 02 00 00 00 08 00 00 00");
  }
}

TEST_P(EventVersions, ReadFromAnEnvelope) {
  const std::uint32_t cv = GetParam();
  Bytes fields = EventStream(cv).event();
  // packed_at puts the byte count in front itself.
  if (cv >= 42) fields.erase(fields.begin(), fields.begin() + 4);
  Packed_Object po = test::packed_at<Event>(fields, cv);
  // The path travels in the envelope, not among the event's fields, and is handed to the record on
  // reading. The class version reaches it the same way and tells the reader which layout to
  // expect.
  po.source_filepath = "in/x.event";
  ByteStream s;
  OutputCDR ocdr(s);
  po.marshal(ocdr);
  std::unique_ptr<Object> rec = read_blob(s.take());
  auto* ev = dynamic_cast<Event*>(rec.get());
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->source_class_version, cv);
  EXPECT_EQ(ev->source_filepath, "in/x.event");
  EXPECT_EQ(ev->tmstmp, sample_time());
  EXPECT_EQ(ev->acqdata.a.size(), 3u);
}

// The pairs stand on both sides of a change in the format: 4 and 5 for `comment`, 11 and 12 for
// `stage_trace`, 41 and 42 for byte counts. 57 is the current version.
INSTANTIATE_TEST_SUITE_P(ClassVersions, EventVersions, ::testing::Values(4u, 5u, 11u, 12u, 41u, 42u, 57u));

TEST(EventRead, ComesBackEmptyBeforeReading) {
  // Reading replaces everything the record held, nested records included.
  Event ev = std::move(*test::sample_event());
  // The bytes of a default event hold empty maps and lists, so an entry left over from the sample
  // event would show up when `ev` is written again.
  const Bytes defaults = nested_bytes(Event());
  ByteStream s = ByteStream::view(defaults);
  InputCDR icdr(s);
  ev.demarshal(icdr, OBJECT_VERSION);
  EXPECT_EQ(to_hex(nested_bytes(ev)), to_hex(defaults));
}

TEST(EventRead, CutStreamsFailWithNoRecord) { test::expect_every_cut_fails(*test::sample_event(1, 2, 1, 2)); }

TEST(EventRead, AnotherClassKeyIsRefused) {
  // The envelope itself is valid but holds a vehicle. `Event::from_packed` compares the class key
  // and throws instead of reading the fields as an event.
  Packed_Object po(Vehicle{});
  try {
    Event::from_packed(po);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Cannot event.__init(vehicle)");
  }
}

TEST(EventWrite, ErrorsOfTheFieldWritersPassOn) {
  Event ev;
  ev.comment.insert_or_assign("k", std::string(1, 'x'));
  auto mt = std::make_unique<Module_Trace_Item>();
  // One microsecond before the epoch cannot be written as a time stamp. The error arises inside a
  // nested record and must reach the caller of `write_blob` with its type unchanged.
  mt->timestamp = MINDATE - 1;  // before 1970
  ev.module_trace.push_back(std::move(mt));
  EXPECT_THROW(ev.write_blob(), RangeError);
}

}  // namespace
}  // namespace tvo
