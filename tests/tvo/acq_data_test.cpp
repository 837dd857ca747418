/*
 * Checks how acquisition records and their channels turn into bytes and back, and how a sample
 * number turns into a time. The layout tests compare a record with a hand-written dump. The
 * version tests lay out the fields by hand for a given class version, read them with demarshal and
 * compare the result, with a sentinel behind the record to show where the reader stopped. The last
 * groups cover sample_timestamp, which counts from the smallest stored key, and object_filename,
 * which uses the time of sample 0 when there are time stamps. The write_ and expect_ helpers share
 * fixed values, so the two must change together.
 */
#include "tvo/acq_data.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "record_test_util.h"
#include "tvo/factory.h"

namespace tvo {
namespace {

using test::read_nested;
using test::hex;
using test::kSentinel;
using test::nested_bytes;
using test::write_nested;

// The fraction matters to the file name tests: 56.789012 s appears there as 56-789, and half a
// second earlier as 56-289.
const DateTime kT0 = DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789012);

// ---- defaults ----------------------------------------------------------------------------------------

TEST(AcqDefaults, WrittenAndReadBack) {
  struct Case {
    std::string key;
    std::unique_ptr<Object> rec;
    Bytes expected;
  };
  // The leading byte count does not include its own four bytes. The analogue channel has seven
  // 4-byte fields and a one-byte flag, 7 * 4 + 1 = 29; the digital one has five fields, 20; the
  // acquisition has eight, 32, with temp taking two of them for its own byte count and its number
  // of readings.
  Case cases[] = {
      {"acqchanneldata", std::make_unique<ACQ_Analogue_Data>(),
       hex("1d 00 00 00"     // byte count 29
           "00 00 00 00"     // data
           "00 00 00 00"     // invalid_data
           "00 00 80 3f"     // MP_factor 1.0
           "00 00 00 00"     // description
           "00 00 00 00"     // offsets
           "00 00 00 00"     // shortdescription
           "00 00 00 00"     // points
           "00")},           // disabled
      {"acqdigitaldata", std::make_unique<ACQ_Digital_Data>(),
       hex("14 00 00 00"     // byte count 20
           "00 00 00 00"     // number_of_samples
           "00 00 00 00"     // description
           "00 00 80 3f"     // value 1.0
           "00 00 00 00"     // data
           "00 00 00 00")},  // shortdescription
      {"acqdata", std::make_unique<ACQ_Data>(),
       hex("20 00 00 00"     // byte count 32
           "00 02 00 00"     // sampling_rate 512
           "00 00 00 00"     // analogue channels: none
           "00 00 00 00"     // number_of_samples
           "00 00 00 00"     // timestamps: no entries, so no second copy and no biases below
           "04 00 00 00"     // temp: byte count
           "00 00 00 00"     // temp: no readings
           "00 00 00 00"     // run_id
           "00 00 00 00")},  // d: no digital channels
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.rec->class_name(), c.key);
    EXPECT_EQ(nested_bytes(*c.rec), c.expected);
    // Read back through a record the registry makes; it must end exactly where the bytes do.
    std::unique_ptr<Object> back = _produce(c.key);
    ByteStream s = ByteStream::view(c.expected);
    InputCDR icdr(s);
    back->demarshal(icdr, 57);
    // A matching field dump alone would not show a reader that stops early on trailing zeros, so
    // the read position is checked as well.
    EXPECT_EQ(icdr.rd_ptr, c.expected.size());
    EXPECT_EQ(nested_bytes(*back), c.expected);
  }
}

// These are the values a new record starts with; the byte dumps above depend on them, so a changed
// default has to be changed in both places.
TEST(AcqDefaults, FieldValues) {
  ACQ_Analogue_Data an;
  EXPECT_EQ(an.MP_factor, 1.0f);
  EXPECT_FALSE(an.disabled);
  ACQ_Digital_Data dg;
  EXPECT_EQ(dg.value, 1.0f);
  EXPECT_EQ(dg.number_of_samples, 0u);
  ACQ_Data acq;
  EXPECT_EQ(acq.sampling_rate, 512u);
  EXPECT_TRUE(acq.timestamps.empty() && acq.a.empty() && acq.d.empty());
  EXPECT_TRUE(acq.temp.value.empty());
}

// ---- layout of a filled acquisition -----------------------------------------------------------------

TEST(AcqData, GoldenBytesWithOneChannelAndOneTimeStamp) {
  ACQ_Data acq;
  acq.number_of_samples = 2;
  acq.run_id = 9;
  // DateTime arithmetic is in microseconds, so this is 10.5 s after MINDATE. It is stored as two
  // ulongs, 10 seconds (0a) and 500'000 microseconds (0x0007a120, low byte first).
  acq.timestamps.insert_or_assign(0, TimestampBias{MINDATE + 10'500'000, -60});
  auto ch = std::make_unique<ACQ_Analogue_Data>();
  ch->data = {1.0f, 2.0f};
  ch->shortdescription = "c";
  ch->disabled = true;
  acq.a.push_back(std::move(ch));
  // The outer count adds up as 40 bytes up to run_id, 48 for the channel, 4 for the digital count
  // and 20 for the second time stamp copy, 112 in all. The channel takes 48 bytes although its
  // count says 41: 4 for the count itself and 3 of alignment after the flag, which the count
  // leaves out. The second copy has no entry count of its own, so a reader has to remember the one
  // from the first copy.
  EXPECT_EQ(nested_bytes(acq), hex("70 00 00 00"                // byte count 112
                                    "00 02 00 00"                // sampling_rate 512
                                    "01 00 00 00"                // one analogue channel
                                    "02 00 00 00"                // number_of_samples
                                    "01 00 00 00"                // timestamps, first copy: count
                                    "00 00 00 00"                //   key 0
                                    "0a 00 00 00 20 a1 07 00"    //   10.5 s, no bias
                                    "04 00 00 00 00 00 00 00"    // temp: count, no readings
                                    "09 00 00 00"                // run_id
                                    "29 00 00 00"                // channel: byte count 41
                                    "02 00 00 00"                //   data: 2 samples
                                    "00 00 80 3f 00 00 00 40"    //   1.0 2.0
                                    "00 00 00 00"                //   invalid_data
                                    "00 00 80 3f"                //   MP_factor
                                    "00 00 00 00"                //   description
                                    "00 00 00 00"                //   offsets
                                    "01 00 00 00 63 00 00 00"    //   shortdescription "c"
                                    "00 00 00 00"                //   points
                                    "01 00 00 00"                //   disabled, then alignment
                                    "00 00 00 00"                // d: none
                                    "00 00 00 00"                // timestamps, second copy: key 0
                                    "0a 00 00 00 20 a1 07 00"    //   10.5 s
                                    "c4 ff ff ff"                //   bias -60
                                    "c4 ff ff ff"));             // the bias once more
}

TEST(AcqData, RoundTripKeepsKeysBiasesAndChannelOrder) {
  ACQ_Data acq;
  acq.sampling_rate = 1000;
  acq.number_of_samples = 3;
  acq.run_id = 77;
  // The larger key goes in first, so the ascending order expected after reading must come from the
  // writer and not from the order of insertion.
  acq.timestamps.insert_or_assign(900, TimestampBias{kT0, 3600});
  // Key 5 lies 895 samples before key 900, which at 1000 samples per second is 895'000 us, so the
  // two entries agree with each other.
  acq.timestamps.insert_or_assign(5, TimestampBias{kT0 - 895'000, -7200});
  acq.temp.value.insert_or_assign("T1", 21.5f);
  for (int i = 0; i < 3; ++i) {
    auto ch = std::make_unique<ACQ_Analogue_Data>();
    ch->data = {float(i), float(i) + 0.5f, -float(i)};
    ch->invalid_data = {{0.5f, 1.5f}};
    ch->MP_factor = 2.0f;
    // The byte e9 is outside ASCII and has to come back unchanged. The digit is appended
    // separately because a hex escape swallows any hex digits that follow it in the literal.
    ch->description = "channel \xe9" + std::to_string(i);
    ch->offsets.insert_or_assign(3, 0.25f);
    ch->offsets.insert_or_assign(1, -0.25f);
    ch->shortdescription = "ch" + std::to_string(i);
    ch->points = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    // Only the middle channel is disabled. Together with the numbered descriptions and data this
    // makes a swapped or repeated channel show up.
    ch->disabled = i == 1;
    acq.a.push_back(std::move(ch));
  }
  auto dg = std::make_unique<ACQ_Digital_Data>();
  dg->number_of_samples = 3;
  dg->description = "door";
  // Zero differs from the default of 1.0, so a value that was not read would be noticed.
  dg->value = 0.0f;
  dg->data = {{2.5f, 0.25f}};
  dg->shortdescription = "dd";
  acq.d.push_back(std::move(dg));

  // The blob must give the same record with and without compression.
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    auto back = ACQ_Data::from_blob(acq.write_blob(compress));
    EXPECT_EQ(back->sampling_rate, 1000u);
    EXPECT_EQ(back->number_of_samples, 3u);
    EXPECT_EQ(back->run_id, 77u);
    // Written in ascending key order; the reader keeps the stream's order.
    ASSERT_EQ(back->timestamps.size(), 2u);
    EXPECT_EQ(back->timestamps.begin()->first, 5u);
    EXPECT_EQ(back->timestamps.at(5), acq.timestamps.at(5));
    EXPECT_EQ(back->timestamps.at(900), acq.timestamps.at(900));
    EXPECT_EQ(back->temp.value, acq.temp.value);
    ASSERT_EQ(back->a.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const auto& x = *back->a[i];
      const auto& y = *acq.a[i];
      EXPECT_EQ(x.data, y.data);
      EXPECT_EQ(x.invalid_data, y.invalid_data);
      EXPECT_EQ(x.MP_factor, y.MP_factor);
      EXPECT_EQ(x.description, y.description);
      // Offsets were inserted as 3 then 1, so key 1 in front shows that this map is written in
      // ascending order too.
      EXPECT_EQ(x.offsets.begin()->first, 1u);
      EXPECT_EQ(x.offsets.at(3), 0.25f);
      EXPECT_EQ(x.shortdescription, y.shortdescription);
      EXPECT_EQ(x.points, y.points);
      EXPECT_EQ(x.disabled, y.disabled);
    }
    ASSERT_EQ(back->d.size(), 1u);
    EXPECT_EQ(back->d[0]->number_of_samples, 3u);
    EXPECT_EQ(back->d[0]->description, "door");
    EXPECT_EQ(back->d[0]->value, 0.0f);
    EXPECT_EQ(back->d[0]->data, acq.d[0]->data);
    EXPECT_EQ(back->d[0]->shortdescription, "dd");
  }
}

// Reading into a record already in use must clear it, not append to it. An empty record is the
// sharpest input for this: its counts are all zero, so any entry left afterwards is an old one.
TEST(AcqData, ReadReplacesEverythingHeld) {
  ACQ_Data acq;
  acq.timestamps.insert_or_assign(1, TimestampBias{kT0, 0});
  acq.a.push_back(std::make_unique<ACQ_Analogue_Data>());
  acq.d.push_back(std::make_unique<ACQ_Digital_Data>());
  acq.temp.value.insert_or_assign("x", 1.0f);
  acq.run_id = 4;
  const Bytes empty = nested_bytes(ACQ_Data());
  ByteStream s = ByteStream::view(empty);
  InputCDR icdr(s);
  acq.demarshal(icdr, 57);
  EXPECT_TRUE(acq.timestamps.empty() && acq.a.empty() && acq.d.empty() && acq.temp.value.empty());
  EXPECT_EQ(acq.run_id, 0u);
}

TEST(AcqData, RegistryBuildsItFromAPackedObjectAndRefusesOtherKeys) {
  ACQ_Data acq;
  acq.run_id = 3;
  Packed_Object po(acq);
  std::unique_ptr<Object> obj = _produce(po);
  auto* back = dynamic_cast<ACQ_Data*>(obj.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->run_id, 3u);
  // Only the class name in the envelope changes while the payload stays a valid acquisition, so
  // the refusal must come from the name check.
  po.class_name = "event";
  try {
    ACQ_Data::from_packed(po);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Cannot acqdata.__init(event)");
  }
}

// ---- class-version thresholds -----------------------------------------------------------------------

// The fields of an analogue channel as a writer of class version v laid them out.
void write_analogue(OutputCDR& o, std::uint32_t v) {
  // Fields added by later class versions stand at the end: points from version 20, disabled from
  // version 50. The version also goes to write_nested, because the framing around the fields
  // depends on it as well as the fields do.
  write_nested(o, v, [&] {
    o.write_vector_of_float({4.0f, 5.0f});
    o.write_intervals_float({{1.0f, 2.0f}});
    o.write_float(3.0);
    o.write_string("desc");
    o.write_map_ulong_to_float({{2, 0.5f}});
    o.write_string("sd");
    if (v >= 20) o.write_vector_of_pair_float_float({{6.0f, 7.0f}});
    if (v >= 50) o.write_boolean(true);
  });
}

void expect_analogue(const ACQ_Analogue_Data& c, std::uint32_t v) {
  EXPECT_EQ(c.data, (FloatVector{4.0f, 5.0f}));
  EXPECT_EQ(c.invalid_data, (std::vector<Interval>{{1.0f, 2.0f}}));
  EXPECT_EQ(c.MP_factor, 3.0f);
  EXPECT_EQ(c.description, "desc");
  EXPECT_EQ(c.offsets.at(2), 0.5f);
  EXPECT_EQ(c.shortdescription, "sd");
  // Below version 20 the stream holds no points, and the list must stay empty instead of taking
  // bytes from whatever follows.
  EXPECT_EQ(c.points, (v >= 20 ? std::vector<PairFloat>{{6.0f, 7.0f}} : std::vector<PairFloat>{}));
  EXPECT_EQ(c.disabled, v >= 50);
}

void write_digital(OutputCDR& o, std::uint32_t v) {
  // The short description is the one field that depends on the version, present from 4 on.
  write_nested(o, v, [&] {
    o.write_ulong(12);
    o.write_string("dig");
    o.write_float(0.5);
    o.write_intervals_float({{8.0f, 9.0f}});
    if (v >= 4) o.write_string("ds");
  });
}

void expect_digital(const ACQ_Digital_Data& c, std::uint32_t v) {
  EXPECT_EQ(c.number_of_samples, 12u);
  EXPECT_EQ(c.description, "dig");
  EXPECT_EQ(c.value, 0.5f);
  EXPECT_EQ(c.data, (std::vector<Interval>{{8.0f, 9.0f}}));
  // A version 3 channel has no short description and reads back as an empty string.
  EXPECT_EQ(c.shortdescription, v >= 4 ? "ds" : "");
}

// Bytes of a record followed by a sentinel ulong, so a reader that takes too much or too little shows.
template <class Write>
Bytes with_sentinel(Write&& write) {
  ByteStream s;
  OutputCDR o(s);
  write(o);
  // After a version 50 or later analogue channel the last field is a single byte, so this ulong
  // also checks that reader and writer agree on the alignment in between.
  o.write_ulong(kSentinel);
  return s.take();
}

template <class T>
std::unique_ptr<T> read_then_sentinel(const Bytes& bytes, std::uint32_t v) {
  ByteStream s = ByteStream::view(bytes);
  InputCDR icdr(s);
  auto rec = std::make_unique<T>();
  rec->demarshal(icdr, v);
  // A reader that stops too early or too late finds other bytes here. The checks do not end the
  // test, so the record is still returned and its fields are compared too.
  EXPECT_EQ(icdr.read_ulong(), kSentinel);
  EXPECT_EQ(icdr.rd_ptr, bytes.size());
  return rec;
}

TEST(AcqThresholds, AnalogueChannel) {
  // The versions sit in pairs on both sides of a change: 19 and 20 for points, 49 and 50 for
  // disabled, 41 and 42 for the framing. Versions 0 and 57 are the ends of the tested range.
  for (std::uint32_t v : {0u, 19u, 20u, 41u, 42u, 49u, 50u, 57u}) {
    SCOPED_TRACE(v);
    const Bytes bytes = with_sentinel([&](OutputCDR& o) { write_analogue(o, v); });
    expect_analogue(*read_then_sentinel<ACQ_Analogue_Data>(bytes, v), v);
  }
}

TEST(AcqThresholds, DigitalChannel) {
  for (std::uint32_t v : {0u, 3u, 4u, 41u, 42u, 57u}) {
    SCOPED_TRACE(v);
    const Bytes bytes = with_sentinel([&](OutputCDR& o) { write_digital(o, v); });
    expect_digital(*read_then_sentinel<ACQ_Digital_Data>(bytes, v), v);
  }
}

const DateTime kA = MINDATE + 50'000'000;   // 50 s
const DateTime kB = MINDATE + 100'000'000;  // 100 s
// One second later than kB, so the time found for key 7 tells which of the two copies it was taken
// from.
const DateTime kB2 = MINDATE + 101'000'000;

// An acquisition with keys stored 7 then 2 in the first copy; from class version 47 the second copy
// (2 then 7, key 7 with another time stamp) and the biases once more.
void write_acquisition(OutputCDR& o, std::uint32_t v) {
  write_nested(o, v, [&] {
    o.write_ulong(1000);  // sampling_rate
    o.write_ulong(1);     // analogue channels
    o.write_ulong(3);     // number_of_samples
    // The number of entries for the first copy. The second copy below is written without one and
    // relies on this value.
    o.write_ulong(2);
    o.write_ulong(7);
    o.write_timestamp(kB);
    o.write_ulong(2);
    o.write_timestamp(kA);
    write_nested(o, v, [&] { o.write_map_string_to_float({{"t", 20.0f}}); });
    o.write_ulong(5);  // run_id
    write_analogue(o, v);
    o.write_ulong(1);  // digital channels
    write_digital(o, v);
    // The second copy comes after the digital channels, at the very end of the record, so the
    // reader has to get through both channel lists before it can replace the time stamps.
    if (v >= 47) {
      o.write_ulong(2);
      o.write_timestamp(kA);
      o.write_long(120);
      o.write_ulong(7);
      o.write_timestamp(kB2);
      o.write_long(-60);
      // These differ from the 120 and -60 stored with the entries, so a reader that kept them as
      // biases would fail the comparison.
      o.write_long(111);  // biases once more: read and dropped
      o.write_long(222);
    }
  });
}

TEST(AcqThresholds, AcquisitionTimeStampCopies) {
  // 46 and 47 lie on both sides of the second time stamp copy. The lower versions carry the
  // channel and framing changes through a whole acquisition, where one wrong length would shift
  // everything after it.
  for (std::uint32_t v : {0u, 3u, 41u, 42u, 46u, 47u, 57u}) {
    SCOPED_TRACE(v);
    const Bytes bytes = with_sentinel([&](OutputCDR& o) { write_acquisition(o, v); });
    auto acq = read_then_sentinel<ACQ_Data>(bytes, v);
    EXPECT_EQ(acq->sampling_rate, 1000u);
    EXPECT_EQ(acq->number_of_samples, 3u);
    EXPECT_EQ(acq->run_id, 5u);
    EXPECT_EQ(acq->temp.value.at("t"), 20.0f);
    ASSERT_EQ(acq->a.size(), 1u);
    expect_analogue(*acq->a[0], v);
    ASSERT_EQ(acq->d.size(), 1u);
    expect_digital(*acq->d[0], v);
    ASSERT_EQ(acq->timestamps.size(), 2u);
    if (v < 47) {
      EXPECT_EQ(acq->timestamps.begin()->first, 7u);
      // The first copy holds no bias, so entries from older versions come back with 86400. The
      // stored order, 7 before 2, is kept.
      EXPECT_EQ(acq->timestamps.at(7), (TimestampBias{kB, 86400}));
      EXPECT_EQ(acq->timestamps.at(2), (TimestampBias{kA, 86400}));
    } else {
      // The second copy replaces the first as a whole, its order included.
      EXPECT_EQ(acq->timestamps.begin()->first, 2u);
      EXPECT_EQ(acq->timestamps.at(7), (TimestampBias{kB2, -60}));
      EXPECT_EQ(acq->timestamps.at(2), (TimestampBias{kA, 120}));
    }
  }
}

TEST(AcqData, ChannelWithLargerByteCountIsSkippedToTheNext) {
  const Bytes bytes = with_sentinel([](OutputCDR& o) {
    write_nested(o, 57, [&] {
      o.write_ulong(512);
      o.write_ulong(2);
      o.write_ulong(0);
      o.write_ulong(0);
      write_nested(o, 57, [&] { o.write_ulong(0); });  // temp
      o.write_ulong(0);
      write_nested(o, 57, [&] {
        // derived_marshal writes the fields without a byte count, so the extra ulong falls inside
        // the count made by the surrounding write_nested. The count becomes 29 bytes of fields, 3
        // of alignment and 4 of extra data, 36. The reader must use it to jump ahead; otherwise ff
        // ff ff ff would be taken for the byte count of the next channel.
        ACQ_Analogue_Data().derived_marshal(o);
        o.write_ulong(0xFFFFFFFF);  // a newer writer's field
      });
      write_analogue(o, 57);
      o.write_ulong(0);
    });
  });
  auto acq = read_then_sentinel<ACQ_Data>(bytes, 57);
  ASSERT_EQ(acq->a.size(), 2u);
  EXPECT_TRUE(acq->a[0]->data.empty());
  // The second channel comes out whole only if the reader resumed exactly at the end of the first.
  expect_analogue(*acq->a[1], 57);
}

// The record has two time stamps, a temperature, a string, samples, points and a channel of each
// kind, so cuts can fall inside many sorts of field and also in the second time stamp copy.
TEST(AcqData, PayloadCutShortGivesReadErrorAndNoRecord) {
  ACQ_Data acq;
  acq.timestamps.insert_or_assign(0, TimestampBias{kT0, 60});
  acq.timestamps.insert_or_assign(8, TimestampBias{kT0 + 1, 60});
  acq.temp.value.insert_or_assign("t", 1.0f);
  auto ch = std::make_unique<ACQ_Analogue_Data>();
  ch->data = {1.0f, 2.0f, 3.0f};
  ch->description = "abc";
  ch->points = {{1.0f, 1.0f}};
  acq.a.push_back(std::move(ch));
  acq.d.push_back(std::make_unique<ACQ_Digital_Data>());
  acq.d.back()->shortdescription = "x";
  test::expect_every_cut_fails(acq);
}

TEST(AcqData, HugeChannelCountWithoutDataIsAReadError) {
  // In the version 41 layout there are no byte counts: sampling_rate 512, then 4'294'967'295
  // analogue channels, then zeros for number_of_samples, the time stamps, temp and run_id. The
  // data ends where the first channel should start, so the read must fail there.
  const Bytes bytes = hex("00 02 00 00  ff ff ff ff  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");
  ByteStream s = ByteStream::view(bytes);
  InputCDR icdr(s);
  ACQ_Data acq;
  EXPECT_THROW(acq.demarshal(icdr, 41), ReadError);
}

// ---- sample_timestamp --------------------------------------------------------------------------------

TEST(SampleTimestamp, OffsetsRoundToTheNearestMicrosecondTiesToEven) {
  struct Case {
    std::uint32_t rate;
    std::uint32_t first;
    std::int64_t sample;
    std::int64_t offset_us;
  };
  // The offset is (sample - first) / rate in seconds: 512, 256, 768 gives 512 / 512 = 1 s, and 3,
  // 0, 2 gives 666'666.67, rounded to 666'667 us. The 48'000 case is exactly ...937.5 us on paper,
  // which would go to the even 938. The quotient held as a double is slightly smaller, though, and
  // with the whole seconds split off the fraction comes to about 336'937.4999, hence 937. Changing
  // the order of the arithmetic changes this result.
  const Case cases[] = {
      {512, 256, 256, 0},
      {512, 256, 768, 1'000'000},
      {512, 256, 0, -500'000},
      {3, 0, 1, 333'333},
      {3, 0, 2, 666'667},
      {3, 0, -1, -333'333},
      {3, 0, -2, -666'667},
      {2'000'000, 0, 1, 0},   // 0.5 us
      {2'000'000, 0, 3, 2},   // 1.5 us
      {2'000'000, 0, 5, 2},   // 2.5 us
      {2'000'000, 0, -1, 0},  // -0.5 us
      {2'000'000, 0, -3, -2},
      {2'000'000, 0, (std::int64_t{1} << 40) + 1, 549'755'813'888},  // ...888.5 us
      // Whole seconds are kept apart from the fraction: a plain seconds * 1e6 gives ...938 here.
      {48'000, 0, 70'632'400'173, 1'471'508'336'937},
      {7, 0, 205'556'905'149, 29'365'272'164'142'857},
      {7, 100, 4'000'000'123, 571'428'574'714'286},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::int64_t>{c.rate, c.first, c.sample}));
    ACQ_Data acq;
    acq.sampling_rate = c.rate;
    // This entry goes in first and has another time, so picking the first inserted key or the
    // wrong time stamp would shift the offsets.
    acq.timestamps.insert_or_assign(c.first + 10, TimestampBias{kT0 - 5, 1});  // not the smallest key
    acq.timestamps.insert_or_assign(c.first, TimestampBias{kT0, 86400});
    // The two entries have different biases, yet the expected offset contains neither: the bias
    // plays no part in the result.
    EXPECT_EQ(acq.sample_timestamp(c.sample) - kT0, c.offset_us);
  }
}

TEST(SampleTimestamp, FirstKeyNeedsNoSamplingRate) {
  ACQ_Data acq;
  // At the stored key the distance is zero and the time stamp is returned as it is. One sample
  // further the rate is needed, and a rate of zero is reported as an error.
  acq.sampling_rate = 0;
  acq.timestamps.insert_or_assign(40, TimestampBias{kT0, 0});
  EXPECT_EQ(acq.sample_timestamp(40), kT0);
  try {
    acq.sample_timestamp(41);
    FAIL() << "no error";
  } catch (const ZeroDivisionError& e) {
    EXPECT_STREQ(e.what(), "division by zero");
  }
}

TEST(SampleTimestamp, Failures) {
  ACQ_Data none;
  EXPECT_THROW(none.sample_timestamp(), ValueError);

  ACQ_Data acq;
  acq.sampling_rate = 1;
  // The last whole second of year 9999. At one sample per second, sample 0 is still valid while
  // sample 1 already falls in year 10000.
  acq.timestamps.insert_or_assign(0, TimestampBias{DateTime::from_civil(9999, 12, 31, 23, 59, 59), 0});
  EXPECT_EQ(acq.sample_timestamp(0), DateTime::from_civil(9999, 12, 31, 23, 59, 59));
  // 18446744073710 s is 2^64 us and a little: a time far out of range, however its microseconds are counted.
  for (std::int64_t sample : {std::int64_t{1}, std::int64_t{18'446'744'073'710}, std::int64_t{-18'446'744'073'710},
                              std::int64_t{1'000'000'000'000'000}, INT64_MAX, INT64_MIN}) {
    SCOPED_TRACE(sample);
    // Counted in 64-bit microseconds, 18'446'744'073'710 s would wrap round to 448'384 us, and
    // 23:59:59.448384 looks like a valid time. The range therefore has to be checked before such a
    // product is formed. INT64_MAX and INT64_MIN test the ends of the argument's range.
    EXPECT_THROW(acq.sample_timestamp(sample), RangeError);
  }
}

// ---- object_filename ---------------------------------------------------------------------------------

TEST(AcqObjectFilename, TimeOfSampleZeroWhenThereAreTimeStamps) {
  ACQ_Data acq;
  acq.timestamps.insert_or_assign(256, TimestampBias{kT0, 0});  // sample 0: half a second earlier
  // The default rate is 512, so key 256 is 0.5 s after sample 0, and 56.789 becomes 56.289 in the
  // name.
  EXPECT_EQ(acq.object_filename(), "2024-03-06-12-34-56-289.acqdata");
  // Read from a file the name still comes from the time stamps.
  auto back = ACQ_Data::from_packed(Packed_Object::from_file_bytes(acq.write_blob(), "/data/1.acqdata"));
  EXPECT_EQ(back->source_filepath, "/data/1.acqdata");
  EXPECT_EQ(back->object_filename(), "2024-03-06-12-34-56-289.acqdata");
  // The envelope carries the name.
  EXPECT_EQ(Packed_Object(acq).object_filename, "2024-03-06-12-34-56-289.acqdata");
}

TEST(AcqObjectFilename, BaseNameWithoutTimeStamps) {
  ACQ_Data acq;
  // With no time stamps the name falls back to the record's own time, and once a source path is
  // set, to the last part of that path, here split at backslashes.
  acq.tmstmp = kT0;
  EXPECT_EQ(acq.object_filename(), "2024-03-06-12-34-56-789.acqdata");
  acq.source_filepath = "C:\\data\\1.acqdata";
  EXPECT_EQ(acq.object_filename(), "1.acqdata");
}

TEST(AcqObjectFilename, SamplingRateZero) {
  ACQ_Data acq;
  acq.sampling_rate = 0;
  acq.timestamps.insert_or_assign(0, TimestampBias{kT0, 0});
  EXPECT_EQ(acq.object_filename(), "2024-03-06-12-34-56-789.acqdata");
  // Key 0 has to go first. As the smallest key it would still give the time of sample 0 without a
  // division, and the error expected below would not occur.
  acq.timestamps.clear();
  acq.timestamps.insert_or_assign(5, TimestampBias{kT0, 0});
  EXPECT_THROW(acq.object_filename(), ZeroDivisionError);
  // Writing needs the name for the envelope, so a record whose name cannot be worked out cannot be
  // written either.
  EXPECT_THROW(acq.write_blob(), ZeroDivisionError);
}

}  // namespace
}  // namespace tvo
