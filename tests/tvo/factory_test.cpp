/*
 * Tests that turn stored bytes, files and class keys back into records, and that pin the byte
 * layout of units, the records that hold lists of other records under names. Most cases write a
 * sample record, read it through read_blob, read_file, _produce or read_nested, and compare class,
 * header values and field bytes, the bytes as hex text. Others build a stream by hand with
 * OutputCDR, for class versions and malformed input that the current writer would not give. The
 * readers share one path: a class key selects the class, the class version selects the layout, and
 * any failure comes out as a typed exception. The last case uses a record of no bytes to check the
 * limit on element counts.
 */
#include "tvo/factory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "record_samples.h"
#include "record_test_util.h"
#include "support/temp_dir.h"
#include "tvo/errors.h"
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

using test::expect_error;

// Marshals a copy, so the caller's object stays as it was. Tests use it to get the bytes of an
// envelope after they have changed a field such as class_version or class_name by hand.
Bytes envelope_bytes(const Packed_Object& po) {
  ByteStream s;
  OutputCDR ocdr(s);
  Packed_Object copy = po;
  copy.marshal(ocdr);
  return s.take();
}

// ---- the registry ------------------------------------------------------------------------------------

const char* const kKeys[] = {"acqchanneldata",
                             "acqdata",
                             "acqdigitaldata",
                             "conf",
                             "dist",
                             "dists",
                             "event",
                             "module_trace_item",
                             "speed",
                             "filter",
                             "il_knot",
                             "Interpolating_Vector",
                             "il",
                             "py",
                             "tempandvolt",
                             "txt",
                             "axle",
                             "vehicle",
                             "vectoroffloat",
                             "tvu"};

// The i-th sample must be of the class named by the i-th key, so a new class needs an entry at the
// same place in both lists. The size check is an ASSERT because the loop indexes kKeys by the
// sample count.
TEST(Registry, EveryKeyProducesANewRecordOfItsClass) {
  const auto samples = test::sample_of_every_class();
  ASSERT_EQ(samples.size(), std::size(kKeys));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(kKeys[i]);
    ASSERT_EQ(samples[i]->class_name(), kKeys[i]);
    // Taken before the call, so that the new record's time stamp can be bounded from both sides: a
    // record without stored data carries the time at which it was made.
    const DateTime before = DateTime::now();
    std::unique_ptr<Object> rec = _produce(std::string(kKeys[i]));
    EXPECT_EQ(rec->class_name(), kKeys[i]);
    EXPECT_EQ(typeid(*rec), typeid(*samples[i]));
    EXPECT_GE(rec->tmstmp, before);
    EXPECT_LE(rec->tmstmp, DateTime::now());
    EXPECT_FALSE(rec->source_filepath.has_value());
    EXPECT_TRUE(rec->tcp_trace.empty());
    EXPECT_FALSE(rec->source_class_version.has_value());
  }
}

// The lookup neither folds case nor trims blanks, and the message repeats the key unchanged, so
// the empty key leaves nothing after the colon and blank. ZBUF may stand before a key in a blob
// but is no key itself.
TEST(Registry, KeysAreExactTexts) {
  for (const char* key : {"Vehicle", "", "interpolating_vector", "EVENT", " event", "event ", "ZBUF"})
    expect_error<ValueError>([&] { _produce(std::string(key)); },
                             std::string("Unknown class in _produce(): ") + key);
  const Vehicle* v = dynamic_cast<Vehicle*>(_produce(std::string("vehicle")).get());
  EXPECT_NE(v, nullptr);
}

// ---- read_blob and read_file ---------------------------------------------------------------------------

TEST(ReadBlob, EveryClassWithItsEnvelopeFields) {
  // The reference to the owning pointer is const, the record behind it is not, so the samples can
  // be given their envelope values in place.
  for (const auto& sample : test::sample_of_every_class()) {
    sample->source_filepath = "site/" + sample->class_name() + ".x";
    sample->tcp_trace = {"a", "b"};
    for (bool compress : {false, true}) {
      SCOPED_TRACE(sample->class_name() + (compress ? " compressed" : " raw"));
      std::unique_ptr<Object> back = read_blob(sample->write_blob(compress));
      EXPECT_EQ(typeid(*back), typeid(*sample));
      EXPECT_EQ(to_hex(field_bytes(*back)), to_hex(field_bytes(*sample)));
      EXPECT_EQ(back->tmstmp, sample->tmstmp);
      EXPECT_EQ(back->source_filepath, sample->source_filepath);
      EXPECT_EQ(back->tcp_trace, sample->tcp_trace);
      // The blob was written just now, so the version read from its envelope is the current one. A
      // record made from a bare key has no such version.
      EXPECT_EQ(back->source_class_version, OBJECT_VERSION);
    }
  }
}

// A raw blob is written in one stream; its bytes must be those of packing the record and marshalling the
// envelope, for nested records with their back-patched byte counts and at every alignment of the payload.
TEST(WriteBlob, RawBlobIsThePackedEnvelope) {
  // Path lengths 0 to 4 move whatever follows the path through every remainder modulo 4; length 4
  // comes back to the remainder of length 0 with one more full word in between.
  for (const char* path : {"", "a", "ab", "abc", "abcd"}) {
    for (const auto& sample : test::sample_of_every_class()) {
      SCOPED_TRACE(sample->class_name() + " source path '" + path + "'");
      sample->source_filepath = std::string(path);
      sample->tcp_trace = {"x", "yz"};
      EXPECT_EQ(to_hex(sample->write_blob()), to_hex(envelope_bytes(Packed_Object(*sample))));
    }
  }
}

// Reading ends where the envelope ends, so tails of one, four and nine bytes must neither raise an
// error nor change a field. This lets several envelopes lie one after the other in a stream.
TEST(ReadBlob, BytesAfterTheEnvelopeAreNotLookedAt) {
  const auto ev = test::sample_event();
  Bytes blob = ev->write_blob(true);
  const std::string want = to_hex(field_bytes(*read_blob(blob)));
  for (const char* tail : {"00", "ff ff ff ff", "05 00 00 00 65 76 65 6e 74"}) {
    Bytes longer = blob;
    const Bytes t = hex(tail);
    longer.insert(longer.end(), t.begin(), t.end());
    EXPECT_EQ(to_hex(field_bytes(*read_blob(longer))), want) << tail;
  }
}

// The marker is stored like a key, a four-byte count of 4 and then the text, and the real class
// key follows it. It is accepted before raw and compressed payloads alike, so it does not tell
// whether the payload is compressed.
TEST(ReadBlob, ZbufMarkerBeforeTheClassKey) {
  Axle axle;
  axle.cw = 3.0;
  for (bool compress : {false, true}) {
    Bytes blob = hex("04 00 00 00 5a 42 55 46");  // "ZBUF"
    const Bytes rest = axle.write_blob(compress);
    blob.insert(blob.end(), rest.begin(), rest.end());
    std::unique_ptr<Object> back = read_blob(blob);
    ASSERT_EQ(back->class_name(), "axle");
    EXPECT_EQ(dynamic_cast<Axle&>(*back).cw.as_double(), 3.0);
  }
}

// An envelope version other than the current one is no error. The 99 ends up in
// source_class_version, and the payload is still read.
TEST(ReadBlob, StoredVersionIsKeptAndNotCompared) {
  Packed_Object po(Axle{});
  po.class_version = 99;
  std::unique_ptr<Object> back = read_blob(envelope_bytes(po));
  EXPECT_EQ(back->source_class_version, 99u);
}

// The cuts fall before the first byte, inside the first four-byte count, in the middle and one
// byte before the end. Each must raise ReadError, so a short input never yields a partly filled
// record.
TEST(ReadBlob, Failures) {
  const Bytes good = Vehicle().write_blob();
  // Cut envelopes.
  for (std::size_t n : {std::size_t{0}, std::size_t{3}, good.size() / 2, good.size() - 1})
    EXPECT_THROW(read_blob(std::span(good).first(n)), ReadError) << n;
  // An unknown key is refused once the envelope is read; a Latin-1 key shows as UTF-8.
  Packed_Object po(Vehicle{});
  // Record texts are Latin-1, so the last letter is the single byte e9 here, while the error
  // message shows it as the two bytes c3 a9.
  po.class_name = "caf\xe9";
  expect_error<ValueError>([&] { read_blob(envelope_bytes(po)); },
                           "Unknown class in _produce(): caf\xc3\xa9");
  // A compressed payload that does not inflate.
  Packed_Object zpo(Vehicle{});
  zpo.pack(Vehicle(), true);
  // Only the last payload byte is changed and its length stays the same, so the envelope still
  // reads in full and the error has to come from inflating.
  zpo.buf.back() ^= 0xff;
  EXPECT_THROW(read_blob(envelope_bytes(zpo)), DecompressionError);
}

// The file name plays no part here: the class comes from the stored key, and source_filepath keeps
// the stored text. _produce on an InputFile differs, since there the name gives both.
TEST(ReadFile, EveryClassTakesKeyAndPathFromTheEnvelope) {
  test_support::TempDir dir;
  for (const auto& sample : test::sample_of_every_class()) {
    SCOPED_TRACE(sample->class_name());
    sample->source_filepath = "stored/path";
    // A name that says nothing of the class.
    const auto path = dir.path() / ("record-" + sample->class_name() + ".bin");
    sample->write_file(path);
    std::unique_ptr<Object> back = read_file(path);
    EXPECT_EQ(typeid(*back), typeid(*sample));
    EXPECT_EQ(to_hex(field_bytes(*back)), to_hex(field_bytes(*sample)));
    EXPECT_EQ(back->source_filepath, "stored/path");
  }
  // A missing file and a directory raise different exception types, so callers can tell them
  // apart.
  EXPECT_THROW(read_file(dir.path() / "missing.event"), FileNotFoundError);
  EXPECT_THROW(read_file(dir.path()), IsADirectoryError);
  // The library's own reads take regular files only too: a FIFO fails at once instead of blocking.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.event").c_str(), 0600), 0);
  EXPECT_THROW(read_file(dir.path() / "fifo.event"), OSError);
}

// ---- the kinds of source of _produce ---------------------------------------------------------------

TEST(Produce, PackedObject) {
  // The samples are built anew on each call, so the equal names show that what object_filename
  // needs has survived packing and producing.
  const Packed_Object po(*test::sample_il());
  std::unique_ptr<Object> rec = _produce(po);
  ASSERT_NE(dynamic_cast<IL*>(rec.get()), nullptr);
  EXPECT_EQ(rec->object_filename(), test::sample_il()->object_filename());
}

// Each call takes exactly one envelope and leaves the stream at the next, whether the payload is
// raw, as for the axle, or compressed, as for the event. At the end of the stream a further call
// raises ReadError; it does not return null.
TEST(Produce, ByteStreamAtItsPositionMovesPastTheEnvelope) {
  Bytes two = Axle().write_blob();
  const Bytes ev = test::sample_event()->write_blob(true);
  two.insert(two.end(), ev.begin(), ev.end());
  ByteStream s(std::move(two));
  EXPECT_EQ(_produce(s)->class_name(), "axle");
  EXPECT_EQ(_produce(s)->class_name(), "event");
  EXPECT_EQ(s.remaining(), 0u);
  EXPECT_THROW(_produce(s), ReadError);
}

TEST(Produce, InputCdrAtItsPosition) {
  const Bytes blob = test::sample_tvu()->write_blob();
  // The view reads the bytes of blob where they are, so blob has to outlive the stream and its
  // reader.
  ByteStream s = ByteStream::view(blob);
  InputCDR icdr(s);
  std::unique_ptr<Object> rec = _produce(icdr);
  EXPECT_EQ(rec->class_name(), "tvu");
  EXPECT_EQ(icdr.rd_ptr, blob.size());
}

// A borrowed object leaves buf empty, and payload() points into the caller's bytes. These must
// therefore outlive it, and code that handles packed objects has to go through payload() and not
// through buf. The read position still moves past the whole envelope.
TEST(Produce, RawPayloadReadWhereItLies) {
  Vehicle v;
  v.source_filepath = "in/v.vehicle";
  const Bytes blob = v.write_blob();
  ByteStream s = ByteStream::view(blob);
  InputCDR icdr(s);
  const Packed_Object po = Packed_Object::borrow(icdr);
  EXPECT_TRUE(po.buf.empty());
  EXPECT_GE(po.payload().data(), blob.data());
  EXPECT_LE(po.payload().data() + po.payload().size(), blob.data() + blob.size());
  EXPECT_EQ(po.source_filepath, "in/v.vehicle");
  EXPECT_EQ(icdr.rd_ptr, blob.size());
}

// The key is what follows the last dot in the last path component, with slash and backslash both
// ending a component. Dots at the start of the component do not begin an extension, so "..event"
// gives nothing while "..a.il" gives "il". Case is kept, because the registry compares exact
// texts.
TEST(Produce, ExtensionKeyOfANamedStream) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"x.event", "event"},
      {"in/2024.x.vehicle", "vehicle"},
      {"in\\a.b\\x.event", "event"},
      {"in.d/x", ""},
      {"in.d\\x", ""},
      {".event", ""},
      {"..event", ""},
      {"in/.event", ""},
      {"..a.il", "il"},
      {"x.", ""},
      {"x", ""},
      {"x.Interpolating_Vector", "Interpolating_Vector"},
  };
  for (const Case& c : cases) EXPECT_EQ(extension_key(c.name), c.key) << c.name;
}

TEST(Produce, NamedStream) {
  const Bytes ev = test::sample_event()->write_blob(true);
  // An event named as an event: the name becomes the source path.
  InputFile named("in/run.event", ev);
  // A byte stream offers a read operation too; its own overload takes it, with the stored path.
  static_assert(isinstance_file(named) && isinstance_file(ByteStream()));
  std::unique_ptr<Object> rec = _produce(named);
  ASSERT_NE(dynamic_cast<Event*>(rec.get()), nullptr);
  EXPECT_EQ(rec->source_filepath, "in/run.event");
  // The extension names another registered class than the envelope.
  InputFile wrong("in/run.vehicle", ev);
  // The message names the class of the extension first and the class found in the envelope second.
  // The two must agree even though both are registered.
  expect_error<ValueError>([&] { _produce(wrong); }, "Cannot vehicle.__init(event)");
  // No extension: the empty key, but only once the envelope was read.
  InputFile bare("in/run", ev);
  expect_error<ValueError>([&] { _produce(bare); }, "Unknown class in _produce(): ");
  // This name has no extension either, yet the cut envelope raises ReadError and not the
  // unknown-key error, which proves the order of the two checks.
  InputFile bare_cut("in/run", Bytes(ev.begin(), ev.begin() + 10));
  EXPECT_THROW(_produce(bare_cut), ReadError);
  // Read from the stream's position on.
  Bytes prefixed = hex("de ad be ef");
  prefixed.insert(prefixed.end(), ev.begin(), ev.end());
  InputFile moved("x.event", prefixed);
  // Without this read the stream would still stand at the four foreign bytes, and they would be
  // taken for the start of the envelope.
  std::uint8_t skip[4];
  ASSERT_EQ(moved.read(skip, 4), 4u);
  EXPECT_EQ(_produce(moved)->class_name(), "event");
}

TEST(Produce, OpenFile) {
  test_support::TempDir dir;
  // Writes the sample vehicle under the given name and reads it back through an opened InputFile,
  // so that the source path in the result comes from the file's own path.
  const auto read_named = [&](const std::string& name) {
    const auto path = dir.path() / name;
    test::sample_vehicle()->write_file(path);
    InputFile file(path);
    std::unique_ptr<Object> rec = _produce(file);
    EXPECT_EQ(rec->class_name(), "vehicle");
    return rec;
  };
  // The stored path is a record text: Latin-1.
  const auto path = dir.path() / "caf\xc3\xa9.vehicle";
  EXPECT_EQ(read_named("caf\xc3\xa9.vehicle")->source_filepath, utf8_to_latin1(path.string()));
  EXPECT_THROW(InputFile(dir.path() / "none.vehicle"), FileNotFoundError);

  // A name without a Latin-1 form is read as its bytes; writing it, alone or as a unit's member, would
  // change the name.
  std::unique_ptr<Object> rec = read_named("\xE2\x82\xAC.vehicle");
  EXPECT_EQ(rec->source_filepath, (dir.path() / "\xE2\x82\xAC.vehicle").string());
  EXPECT_THROW(rec->write_blob(), EncodingError);
  // A member's base header carries its source path, so a path that cannot be written as Latin-1
  // makes the write of the enclosing unit fail too.
  TVU u;
  ObjectVector<Object> members;
  members.push_back(std::move(rec));
  u.map.insert_or_assign("data", std::move(members));
  EXPECT_THROW(u.write_blob(), EncodingError);
}

// ---- TVU ---------------------------------------------------------------------------------------------

TEST(TVU, EmptyPayloadIs21Bytes) {
  // The byte count covers only what comes after it: 4 for the names, 4 for the log messages and 1
  // for dump make 9. With the 8 bytes of time stamp and the 4 of the count itself the payload has
  // 21.
  TVU u;
  u.tmstmp = sample_time();
  const Packed_Object po(u);
  EXPECT_EQ(to_hex(po.buf), to_hex(hex("f0 62 e8 65 08 0a 0c 00"  // time stamp
                                       "09 00 00 00"              // byte count 9
                                       "00 00 00 00"              // no names
                                       "00 00 00 00"              // no log messages
                                       "00")));                   // dump false
  auto back = TVU::from_packed(po);
  EXPECT_TRUE(back->map.empty());
  EXPECT_TRUE(back->log_messages.empty());
  EXPECT_FALSE(back->dump);
}

// The outer count takes in everything after it: 12 + 4 + 8 + 4 + 24 + 16 + 5 = 73. The member's
// own count of 24 covers just its six floats; its base header follows outside that count, so a
// reader must not expect the header within it.
TEST(TVU, MembersWithTheirClassKeysAndBaseHeaders) {
  TVU u;
  ObjectVector<Object> members;
  auto axle = std::make_unique<Axle>();
  axle->cw = 2.0;
  axle->tmstmp = sample_time();
  members.push_back(std::move(axle));
  u.map.insert_or_assign("b", std::move(members));
  const Bytes want =
      hex("49 00 00 00"                          // byte count 73
          "01 00 00 00 01 00 00 00 62 00 00 00"  // 1 name: "b", alignment
          "01 00 00 00"                          // 1 member
          "04 00 00 00 61 78 6c 65"              // its class key "axle"
          "18 00 00 00"                          // its byte count 24
          "00 00 00 00 00 00 00 00 00 00 00 40"  // t0, bw, cw 2.0
          "00 00 00 00 00 00 00 00 00 00 00 00"  // x, v, rcs
          "f0 62 e8 65 08 0a 0c 00"              // its base header: tmstmp,
          "00 00 00 00 00 00 00 00"              //   absent source path as "", no trace
          "00 00 00 00 00");                     // no log messages, dump false
  EXPECT_EQ(to_hex(nested_bytes(u)), to_hex(want));
  auto back = read_nested<TVU>(want, OBJECT_VERSION);
  const Object& m = *back->map.at("b").at(0);
  EXPECT_EQ(m.class_name(), "axle");
  EXPECT_EQ(m.tmstmp, sample_time());
  // The format has no mark for an absent path. It is written as the empty text and comes back as a
  // present but empty one, so the difference is lost on a round trip.
  EXPECT_EQ(m.source_filepath, "");
  EXPECT_FALSE(m.source_class_version.has_value());
}

// A unit stream of class version cv: the names "dump" then "data", an axle under "data" with its base
// header from 4 (trace from 8), and from 3 one log message and dump true.
Bytes tvu_stream(std::uint32_t cv) {
  ByteStream s;
  OutputCDR o(s);
  write_nested(o, cv, [&] {
    o.write_ulong(2);
    o.write_string("dump");
    o.write_ulong(0);
    o.write_string("data");
    o.write_ulong(1);
    o.write_string("axle");
    // The member's fields form a nested block of their own, and its base header is written after
    // that block has been closed, as in the current layout.
    write_nested(o, cv, [&] {
      for (float f : {1.0f, 2.0f, 3.0f}) o.write_float(f);
      // Before version 23 an axle has three floats, from then on six. The third is cw in both
      // layouts, so the reader of this stream can expect 3.0 at any version.
      if (cv >= 23)
        for (float f : {4.0f, 5.0f, 6.0f}) o.write_float(f);
    });
    if (cv >= 4) {
      o.write_timestamp(sample_time());
      o.write_string("in/a.axle");
      if (cv >= 8) o.write_vector_of_string({"t"});
    }
    if (cv >= 3) {
      o.write_vector_of_pair_ulong_pair_string_string({{128, {"src", "msg"}}});
      o.write_boolean(true);
    }
  });
  return s.take();
}

TEST(TVU, MemberHeadersByClassVersion) {
  // The versions stand on both sides of each change: 2 and 3 for log messages and dump, 3 and 4
  // for member headers, 7 and 8 for the trace, 41 and 42 for byte counts.
  for (std::uint32_t cv : {2u, 3u, 4u, 7u, 8u, 41u, 42u, 57u}) {
    SCOPED_TRACE(cv);
    const Bytes stream = tvu_stream(cv);
    const DateTime before = DateTime::now();
    // Must equal the full stream length. A reader that left out a field of some version could
    // otherwise still give plausible values and go unnoticed.
    std::uint64_t consumed = 0;
    auto u = read_nested<TVU>(stream, cv, &consumed);
    EXPECT_EQ(consumed, stream.size());
    // The stream's order of names.
    ASSERT_EQ(u->map.size(), 2u);
    EXPECT_EQ(u->map.begin()->first, "dump");
    const Object* m = u->data();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dynamic_cast<const Axle&>(*m).cw.as_double(), 3.0);
    if (cv >= 4) {
      EXPECT_EQ(m->tmstmp, sample_time());
      EXPECT_EQ(m->source_filepath, "in/a.axle");
    } else {
      // With no stored header the member keeps the time at which it was made during the read, so
      // only a lower bound can be checked.
      EXPECT_GE(m->tmstmp, before);
      EXPECT_FALSE(m->source_filepath.has_value());
    }
    EXPECT_EQ(m->tcp_trace, cv >= 8 ? std::vector<std::string>{"t"} : std::vector<std::string>{});
    if (cv >= 3) {
      ASSERT_EQ(u->log_messages.size(), 1u);
      EXPECT_EQ(u->log_messages[0], (PairULongPairString{128, {"src", "msg"}}));
    } else {
      EXPECT_TRUE(u->log_messages.empty());
    }
    EXPECT_EQ(u->dump, cv >= 3);

    // Written back: "data" before "dump", every member with its full header.
    auto back = read_nested<TVU>(nested_bytes(*u), OBJECT_VERSION);
    EXPECT_EQ(back->map.begin()->first, "data");
    EXPECT_EQ(back->data()->tmstmp, m->tmstmp);
    EXPECT_EQ(to_hex(nested_bytes(*back)), to_hex(nested_bytes(*u)));
  }
}

// The second "x" replaces the empty list of the first without moving the name behind "y". The map
// therefore ends with two names, although the stream announces three.
TEST(TVU, RepeatedNameKeepsItsFirstPlaceAndItsLastMembers) {
  ByteStream s;
  OutputCDR o(s);
  o.write_ulong(3);
  o.write_string("x");
  o.write_ulong(0);
  o.write_string("y");
  o.write_ulong(0);
  o.write_string("x");
  o.write_ulong(1);
  o.write_string("txt");
  Txt txt;
  txt.tmstmp = sample_time();
  // A member consists of its fields and then its base header; swapping these two calls would make
  // a stream that the unit reader misreads.
  txt.marshal(o);
  txt.base_marshal(o);
  o.write_ulong(0);
  o.write_boolean(false);
  // The stream was written without the leading byte count that a unit of the current version
  // starts with, so it is added here.
  auto u = read_nested<TVU>(test::counted(s.take()), OBJECT_VERSION);
  ASSERT_EQ(u->map.size(), 2u);
  EXPECT_EQ(u->map.begin()->first, "x");
  ASSERT_EQ(u->map.at("x").size(), 1u);
  EXPECT_EQ(u->map.at("x")[0]->tmstmp, sample_time());
}

TEST(TVU, UnitsInsideUnits) {
  const auto u = test::sample_tvu();
  for (bool compress : {false, true}) {
    auto back = read_blob(u->write_blob(compress));
    auto* unit = dynamic_cast<TVU*>(back.get());
    ASSERT_NE(unit, nullptr);
    const auto& dump = unit->map.at("dump");
    ASSERT_EQ(dump.size(), 2u);
    const auto* inner = dynamic_cast<const TVU*>(dump[0].get());
    ASSERT_NE(inner, nullptr);
    // The inner unit and its member carry a time other than the default sample time, so a header
    // assigned to the wrong record would show.
    EXPECT_EQ(inner->tmstmp, sample_time(1));
    ASSERT_EQ(inner->map.at("txt").size(), 1u);
    EXPECT_EQ(inner->map.at("txt")[0]->class_name(), "txt");
    EXPECT_EQ(inner->map.at("txt")[0]->tmstmp, sample_time(1));
    EXPECT_EQ(to_hex(field_bytes(*unit)), to_hex(field_bytes(*u)));
  }
  // An old stream nests by the outer stream's class version: no member headers at 3, inside either unit.
  ByteStream s;
  OutputCDR o(s);
  o.write_ulong(1);
  o.write_string("n");
  o.write_ulong(1);
  o.write_string("tvu");
  o.write_ulong(1);  // the inner unit: one name
  o.write_string("m");
  o.write_ulong(1);
  o.write_string("vectoroffloat");
  o.write_vector_of_float({1.5f});
  o.write_ulong(0);  // inner log messages, dump
  o.write_boolean(true);
  o.write_ulong(0);  // outer log messages, dump
  o.write_boolean(false);
  const Bytes old = s.take();
  std::uint64_t consumed = 0;
  // The 3 is given for the outer unit alone, and no version is stored inside. The inner unit must
  // take it over, or it would look for member headers and byte counts that are not there.
  auto outer = read_nested<TVU>(old, 3, &consumed);
  EXPECT_EQ(consumed, old.size());
  const auto& inner = dynamic_cast<const TVU&>(*outer->map.at("n")[0]);
  EXPECT_TRUE(inner.dump);
  EXPECT_EQ(dynamic_cast<const Vector_Of_Float&>(*inner.map.at("m")[0]).value, FloatVector{1.5f});
}

TEST(TVU, NestingDepthIsBounded) {
  // depth units, each the only member of the one before.
  const auto chain = [](int depth) {
    // Built from the top down. The raw pointer is taken before the unit is moved into its parent's
    // list, because next is empty afterwards; the parent keeps the unit alive. The loop starts at
    // 1 since the top unit counts as one level.
    auto top = std::make_unique<TVU>();
    TVU* at = top.get();
    for (int i = 1; i < depth; ++i) {
      auto next = std::make_unique<TVU>();
      TVU* raw = next.get();
      ObjectVector<Object> members;
      members.push_back(std::move(next));
      at->map.insert_or_assign("u", std::move(members));
      at = raw;
    }
    return top->write_blob(true);
  };
  // The limit itself is still allowed, and one level more is refused with an error in place of
  // ever deeper recursion.
  EXPECT_EQ(read_blob(chain(TVU::kMaxNesting))->class_name(), "tvu");
  expect_error<ReadError>([&] { read_blob(chain(TVU::kMaxNesting + 1)); },
                          "units nested deeper than 64 levels");
  // The failed read leaves nothing behind: the next one starts at the top again.
  EXPECT_EQ(read_blob(chain(TVU::kMaxNesting))->class_name(), "tvu");
}

// One bad member fails the whole unit, and its exception type comes through unchanged. In the
// first stream nothing follows the key, so the ValueError also shows that the key is checked
// before the member's bytes are read.
TEST(TVU, MemberFailuresEndTheRead) {
  ByteStream s;
  OutputCDR o(s);
  o.write_ulong(1);
  o.write_string("data");
  o.write_ulong(1);
  o.write_string("Vehicle");
  expect_error<ValueError>([&] { read_nested<TVU>(test::counted(s.take()), OBJECT_VERSION); },
                           "Unknown class in _produce(): Vehicle");
  // A distribution below its lowest class version.
  ByteStream s2;
  OutputCDR o2(s2);
  o2.write_ulong(1);
  o2.write_string("d");
  o2.write_ulong(1);
  o2.write_string("dist");
  o2.write_ulong(0);
  // Class version 11 has no byte counts, hence the stream is passed on without a count in front.
  EXPECT_THROW(read_nested<TVU>(s2.take(), 11), ValueError);
}

// A missing name and an empty list both give null, so callers have one case to test. With several
// members the first is returned, and the unit keeps ownership of it.
TEST(TVU, Data) {
  TVU u;
  EXPECT_EQ(u.data(), nullptr);
  u.map.insert_or_assign("data", ObjectVector<Object>());
  EXPECT_EQ(u.data(), nullptr);
  ObjectVector<Object> two;
  two.push_back(std::make_unique<Axle>());
  two.push_back(std::make_unique<Vehicle>());
  u.map.insert_or_assign("data", std::move(two));
  ASSERT_NE(u.data(), nullptr);
  EXPECT_EQ(u.data()->class_name(), "axle");
}

TEST(TVU, ObjectFilename) {
  // Builds a unit with one name; a null member registers that name with an empty list. The unit's
  // time ends in second 01 and the sample vehicle's in 56, so an expected name tells which record
  // it was taken from.
  const auto with = [](const char* name, std::unique_ptr<Object> member) {
    TVU u;
    u.tmstmp = sample_time(1);
    ObjectVector<Object> members;
    if (member) members.push_back(std::move(member));
    u.map.insert_or_assign(name, std::move(members));
    return u;
  };
  // Neither name: the base rule.
  TVU plain = with("other", test::sample_vehicle());
  EXPECT_EQ(plain.object_filename(), "2024-03-06-12-34-01-789.tvu");
  // An empty source path counts as no path, so the time stamp still supplies the name.
  plain.source_filepath = "";
  EXPECT_EQ(plain.object_filename(), "2024-03-06-12-34-01-789.tvu");
  plain.source_filepath = "in\\unit.tvu";
  EXPECT_EQ(plain.object_filename(), "unit.tvu");

  // "dump" when "data" is empty; a member's extension replaced.
  TVU u = with("data", nullptr);
  ObjectVector<Object> dump;
  dump.push_back(test::sample_vehicle());
  u.map.insert_or_assign("dump", std::move(dump));
  EXPECT_EQ(u.object_filename(), "2024-03-06-12-34-56-789.tvu");

  // "data" first.
  auto ev = test::sample_event();
  // With no time stamps left, the event is named after the source path of its acquisition data.
  // Only the last extension is replaced, so "run.7.acqdata" becomes "run.7.tvu". The unit still
  // has its "dump" member, which "data" now outranks.
  ev->acqdata.timestamps.clear();
  ev->acqdata.source_filepath = "x/run.7.acqdata";
  ObjectVector<Object> data;
  data.push_back(std::move(ev));
  u.map.insert_or_assign("data", std::move(data));
  EXPECT_EQ(u.object_filename(), "run.7.tvu");

  // A member that cannot name itself is passed over.
  auto bad = std::make_unique<ACQ_Data>();
  // A sampling rate of zero with a time stamp present makes the member's own naming fail. The
  // failure must not leave object_filename; the unit falls back to its own source path, and
  // packing it gives the same name.
  bad->sampling_rate = 0;
  bad->timestamps.insert_or_assign(5u, TimestampBias{sample_time(), 0});
  TVU failing = with("data", std::move(bad));
  failing.source_filepath = "in/u.tvu";
  EXPECT_EQ(failing.object_filename(), "u.tvu");
  EXPECT_EQ(Packed_Object(failing).object_filename, "u.tvu");
}

// Each call appends the numeric value of the level, 128 for LM_ERROR and 1 for LM_SHUTDOWN, with a
// source text that log supplies itself. The last argument overwrites dump, so the second call
// turns it off again.
TEST(TVU, Log) {
  TVU u;
  u.log("LM_ERROR", "m\xe9", true);
  u.log("LM_SHUTDOWN", "", false);
  ASSERT_EQ(u.log_messages.size(), 2u);
  EXPECT_EQ(u.log_messages[0], (PairULongPairString{128, {"Telvo-Pi", "m\xe9"}}));
  EXPECT_EQ(u.log_messages[1].first, 1u);
  EXPECT_FALSE(u.dump);
  // Set to true first, so that the rejected call, which passes false, would be seen if it changed
  // dump before looking up the level.
  u.dump = true;
  expect_error<KeyError>([&] { u.log("LM_NOPE", "x", false); }, "'LM_NOPE'");
  EXPECT_EQ(u.log_messages.size(), 2u);
  EXPECT_TRUE(u.dump);
  // Cleared by clear and by reading.
  u.clear();
  EXPECT_TRUE(u.log_messages.empty());
  EXPECT_FALSE(u.dump);
}

// ---- containers whose records take no bytes --------------------------------------------------------

class Nothing final : public Record<Nothing> {
 public:
  static std::string Class_Name() { return "nothing"; }
  Nothing() { clear(); }
  void clear() override {}
  void derived_demarshal(InputCDR&, std::uint32_t) override {}
  void derived_marshal(OutputCDR&) const override {}
};

// Ignores the key. It is handed to the reader in place of the registry, which does not know this
// class.
std::unique_ptr<Object> produce_nothing(const std::string&) { return std::make_unique<Nothing>(); }

TEST(Containers, RecordsOfNoBytesCannotOutnumberTheBytesLeft) {
  // Writes a count followed by the given number of one-byte fillers and returns how many records
  // were read. Version 41 is the last without byte counts, so a record of this class takes nothing
  // from the stream.
  const auto read = [](std::uint32_t count, std::size_t left) {
    ByteStream s;
    OutputCDR o(s);
    o.write_ulong(count);
    for (std::size_t i = 0; i < left; ++i) o.write_boolean(false);
    const Bytes bytes = s.take();
    ByteStream in = ByteStream::view(bytes);
    InputCDR icdr(in);
    return read_vector_of_object<Nothing>(icdr, "nothing", 41, std::nullopt, &produce_nothing).size();
  };
  // The accepted and refused pairs fit a limit of one record more than the bytes left: 1 with 0
  // and 3 with 2 pass, 2 with 0 does not. Without such a limit a few bytes could ask for four
  // billion records.
  EXPECT_EQ(read(0, 0), 0u);
  EXPECT_EQ(read(1, 0), 1u);
  EXPECT_EQ(read(3, 2), 3u);
  EXPECT_EQ(read(9, 100), 9u);
  EXPECT_THROW(read(2, 0), ReadError);
  EXPECT_THROW(read(4000000000u, 64), ReadError);
  // From class version 42 every record takes its byte count at least.
  ByteStream s;
  OutputCDR o(s);
  o.write_ulong(4000000000u);
  // A byte count of zero serves one record. The next finds the stream at its end, so the huge
  // element count has to end in ReadError.
  o.write_ulong(0);
  const Bytes bytes = s.take();
  ByteStream in = ByteStream::view(bytes);
  InputCDR icdr(in);
  EXPECT_THROW(read_vector_of_object<Nothing>(icdr, "nothing", 42, std::nullopt, &produce_nothing),
               ReadError);
}

}  // namespace
}  // namespace tvo
