// The record protocol of Object and the Packed_Object envelope, with small record classes of our own.
#include "tvo/base.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alloc_probe.h"
#include "cdr_test_support.h"
#include "tvo/errors.h"
#include "tvo/utils.h"

namespace tvo {
namespace {

using testing::hex;
using testing::norm;
using testing::Reader;
using testing::to_hex;
using testing::Writer;

const DateTime kT = DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789000);

// One boolean: with the time stamp and the byte count its payload is 13 bytes.
class Flag final : public Record<Flag> {
 public:
  static std::string Class_Name() { return "acqdata"; }
  Flag() { clear(); }
  bool flag;
  void clear() override { flag = false; }
  void derived_demarshal(InputCDR& icdr, std::uint32_t) override { flag = icdr.read_boolean(); }
  void derived_marshal(OutputCDR& ocdr) const override { ocdr.write_boolean(flag); }
};

// A field of every version and one from version 50 on; notes the version it was read in.
class Versioned final : public Record<Versioned> {
 public:
  static std::string Class_Name() { return "versioned"; }
  Versioned() { clear(); }
  std::uint32_t a;
  std::string b;
  std::optional<std::uint32_t> read_in;
  void clear() override {
    a = 1;
    b = "dflt";
    read_in.reset();
  }
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override {
    read_in = class_version;
    a = icdr.read_ulong();
    if (class_version >= 50) b = icdr.read_string();
  }
  void derived_marshal(OutputCDR& ocdr) const override {
    ocdr.write_ulong(a);
    ocdr.write_string(b);
  }
};

// A nested record followed by a field of its own.
class Holder final : public Record<Holder> {
 public:
  static std::string Class_Name() { return "holder"; }
  Holder() { clear(); }
  Versioned child;
  std::uint32_t tail;
  void clear() override { tail = 0; }
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override {
    child.demarshal(icdr, class_version);
    tail = icdr.read_ulong();
  }
  void derived_marshal(OutputCDR& ocdr) const override {
    child.marshal(ocdr);
    ocdr.write_ulong(tail);
  }
};

class Empty final : public Record<Empty> {
 public:
  static std::string Class_Name() { return "empty"; }
  void clear() override {}
  void derived_demarshal(InputCDR&, std::uint32_t) override {}
  void derived_marshal(OutputCDR&) const override {}
};

// Supplies none of the abstract operations.
class Bare final : public Record<Bare> {
 public:
  static std::string Class_Name() { return "bare"; }
};

// Its writer fails after it has written a field.
class Broken final : public Record<Broken> {
 public:
  static std::string Class_Name() { return "broken"; }
  void clear() override {}
  void derived_demarshal(InputCDR&, std::uint32_t) override {}
  void derived_marshal(OutputCDR& ocdr) const override {
    ocdr.write_ulong(1);
    ocdr.write_float(1e39);
  }
};

// The envelope of the 88-byte example: a Flag with no source path, time stamp kT, flag true.
const char* const kExample =
    "07 00 00 00"                                   // byte count of the class key
    "61 63 71 64 61 74 61"                          // acqdata
    "00"                                            // alignment
    "39 00 00 00"                                   // class version 57
    "1F 00 00 00"                                   // byte count of the file name, 31
    "32 30 32 34 2D 30 33 2D 30 36 2D 31 32 2D 33"  // 2024-03-06-12-3
    "34 2D 35 36 2D 37 38 39 2E 61 63 71 64 61 74"  // 4-56-789.acqdat
    "61"                                            // a
    "00"                                            // alignment
    "00 00 00 00"                                   // source path, empty
    "00 00 00 00"                                   // message priority
    "00 00 00 00"                                   // compressed size: raw payload
    "0D 00 00 00"                                   // raw size 13
    "F0 62 E8 65"                                   // payload: seconds of the time stamp
    "08 0A 0C 00"                                   //   microseconds, 789000
    "01 00 00 00"                                   //   byte count of the fields
    "01"                                            //   flag
    "00 00 00"                                      // alignment
    "00 00 00 00";                                  // trace count

Flag example_flag() {
  Flag f;
  f.tmstmp = kT;
  f.flag = true;
  return f;
}

Bytes payload_of(const Object& rec) {
  ByteStream s;
  OutputCDR o(s);
  o.write_timestamp(rec.tmstmp);
  rec.marshal(o);
  return s.take();
}

// An envelope's fields before its payload: class key, version 57, empty file name and source path, the
// priority and the two sizes.
void write_head(OutputCDR& o, std::uint32_t zbuflen, std::uint32_t buflen, std::uint32_t priority = 0) {
  o.write_string("acqdata");
  o.write_ulong(57);
  o.write_string("");
  o.write_string("");
  o.write_ulong(priority);
  o.write_ulong(zbuflen);
  o.write_ulong(buflen);
}

std::string what_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- the envelope -----------------------------------------------------------------------------------

TEST(Envelope, ExampleLayout) {
  const Bytes blob = example_flag().write_blob();
  EXPECT_EQ(blob.size(), 88u);
  EXPECT_EQ(to_hex(blob), norm(kExample));
}

TEST(Envelope, ExampleReadsBack) {
  Reader r(kExample);
  Packed_Object po(r.cdr);
  EXPECT_EQ(r.cdr.rd_ptr, 88u);
  EXPECT_EQ(po.class_name, "acqdata");
  EXPECT_EQ(po.class_version, 57u);
  EXPECT_EQ(po.object_filename, "2024-03-06-12-34-56-789.acqdata");
  EXPECT_EQ(po.source_filepath, std::string());
  EXPECT_EQ(po.msg_priority, 0u);
  EXPECT_EQ(po.zbuflen, 0u);
  EXPECT_EQ(po.buflen, 13u);
  EXPECT_EQ(to_hex(po.buf), norm("F0 62 E8 65 08 0A 0C 00 01 00 00 00 01"));
  EXPECT_TRUE(po.tcp_trace.empty());

  auto f = Flag::from_packed(po);
  EXPECT_TRUE(f->flag);
  EXPECT_EQ(f->tmstmp, kT);
}

TEST(Envelope, PackWithoutAndWithCompression) {
  Versioned v;
  v.a = 9;
  v.b = "text";
  v.tcp_trace = {"one", "two"};
  const Bytes raw = payload_of(v);

  Packed_Object plain(v);
  EXPECT_EQ(plain.class_name, "versioned");
  EXPECT_EQ(plain.class_version, 57u);
  EXPECT_EQ(plain.object_filename, v.object_filename());
  EXPECT_EQ(plain.source_filepath, std::nullopt);
  EXPECT_EQ(plain.msg_priority, 0u);
  EXPECT_EQ(plain.zbuflen, 0u);
  EXPECT_EQ(plain.buflen, raw.size());
  EXPECT_EQ(plain.buf, raw);
  EXPECT_EQ(plain.tcp_trace, v.tcp_trace);

  Packed_Object packed(v);
  packed.pack(v, true);
  EXPECT_EQ(packed.buflen, raw.size());
  EXPECT_EQ(packed.zbuflen, packed.buf.size());
  EXPECT_NE(packed.zbuflen, 0u);
  EXPECT_EQ(zlib_decompress(packed.buf), raw);
}

TEST(Envelope, ZbufMarker) {
  // "ZBUF" first: the class key follows.
  Reader marked("04 00 00 00 5A 42 55 46"  // ZBUF
                "04 00 00 00 63 6F 6E 66"  // conf
                "39 00 00 00"              // 57
                "00 00 00 00 00 00 00 00"  // file name, source path
                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  Packed_Object po(marked.cdr);
  EXPECT_EQ(po.class_name, "conf");
  EXPECT_EQ(po.class_version, 57u);
  // Written again, the marker is gone.
  Writer w;
  po.marshal(w.cdr);
  EXPECT_EQ(w.hex(), norm("04 00 00 00 63 6F 6E 66 39 00 00 00 00 00 00 00 00 00 00 00"
                          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));

  // Any other first string is the class key, and the class version follows it.
  Reader lower("04 00 00 00 7A 62 75 66"  // zbuf
               "2A 00 00 00"              // 42
               "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  Packed_Object zl(lower.cdr);
  EXPECT_EQ(zl.class_name, "zbuf");
  EXPECT_EQ(zl.class_version, 42u);
}

TEST(Envelope, EmptyPayloadFailsTheRecordAtItsTimestamp) {
  Reader r("07 00 00 00 61 63 71 64 61 74 61 00 39 00 00 00 00 00 00 00 00 00 00 00"
           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  Packed_Object po(r.cdr);
  EXPECT_TRUE(po.buf.empty());
  EXPECT_THROW(Flag::from_packed(po), ReadError);
}

TEST(Envelope, CompressedPayloadIsInflatedAndKeepsStoredRawSize) {
  const Bytes raw = hex("01 02 03 04 05");
  const Bytes z = zlib_compress(raw);
  Writer w;
  write_head(w.cdr, static_cast<std::uint32_t>(z.size()), 999, 3);  // a raw size that does not match
  w.cdr.write_buf(z);
  w.cdr.write_vector_of_string({"t"});
  Reader r(w.bytes());
  Packed_Object po(r.cdr);
  EXPECT_EQ(po.zbuflen, 0u);
  EXPECT_EQ(po.buflen, 999u);
  EXPECT_EQ(po.buf, raw);
  EXPECT_EQ(po.msg_priority, 3u);
  EXPECT_EQ(po.tcp_trace, std::vector<std::string>{"t"});
  EXPECT_EQ(r.stream.remaining(), 0u);
}

TEST(Envelope, BytesAfterTheZlibStreamAreIgnored) {
  Bytes z = zlib_compress(hex("AA BB"));
  z.push_back(0x55);
  z.push_back(0x66);
  EXPECT_EQ(to_hex(zlib_decompress(z)), norm("AA BB"));
}

TEST(Envelope, MarshalCompressesOnceAndKeepsACompressedPayload) {
  const Flag f = example_flag();
  Packed_Object po(f);
  po.pack(f, true);
  const Bytes z = po.buf;
  const std::uint32_t zlen = po.zbuflen;
  // Already compressed: written unchanged with its stored size, with or without compress.
  for (bool compress : {true, false}) {
    Writer w;
    po.marshal(w.cdr, compress);
    EXPECT_EQ(po.buf, z);
    EXPECT_EQ(po.zbuflen, zlen);
    Reader r(w.bytes());
    Packed_Object back(r.cdr);
    EXPECT_EQ(back.buf, payload_of(f));
  }

  // Raw, marshalled with compress: the packed object holds the compressed payload from then on.
  Packed_Object raw(f);
  Writer w;
  raw.marshal(w.cdr, true);
  EXPECT_NE(raw.zbuflen, 0u);
  EXPECT_EQ(zlib_decompress(raw.buf), payload_of(f));
}

TEST(Envelope, RoundTripKeepsEveryField) {
  Writer w;
  w.cdr.write_string("conf");
  w.cdr.write_ulong(12);
  w.cdr.write_string("name.conf");
  w.cdr.write_string("C:\\data\\x.conf");
  w.cdr.write_ulong(128);
  w.cdr.write_ulong(0);
  w.cdr.write_ulong(3);
  w.cdr.write_buf(hex("01 02 03"));
  w.cdr.write_vector_of_string({"a", "\xE9"});
  const Bytes stored = w.bytes();

  Reader r(stored);
  Packed_Object po(r.cdr);
  EXPECT_EQ(po.class_version, 12u);
  EXPECT_EQ(po.object_filename, "name.conf");
  EXPECT_EQ(po.source_filepath, "C:\\data\\x.conf");
  EXPECT_EQ(po.msg_priority, 128u);
  Writer again;
  po.marshal(again.cdr);
  EXPECT_EQ(again.hex(), to_hex(stored));
}

TEST(Envelope, ReaderAlignmentCountsFromWhereTheReaderBegan) {
  // A boolean, then the envelope, by one writer: the envelope's alignment counts from the boolean.
  Writer w;
  w.cdr.write_boolean(true);
  Packed_Object po(example_flag());
  po.marshal(w.cdr);
  Reader r(w.bytes());
  r.cdr.read_boolean();
  Packed_Object back(r.cdr);
  EXPECT_EQ(back.class_name, "acqdata");
  EXPECT_EQ(back.buf, po.buf);
  EXPECT_EQ(r.stream.remaining(), 0u);
}

TEST(Envelope, StreamOfEnvelopesBackToBack) {
  // The first ends on a trace string of one byte; the second is read from there, counting afresh.
  Flag a = example_flag();
  a.tcp_trace = {"x"};
  Flag b = example_flag();
  b.flag = false;
  Bytes both = a.write_blob();
  ASSERT_NE(both.size() % 4, 0u);
  const Bytes second = b.write_blob();
  both.insert(both.end(), second.begin(), second.end());
  ByteStream s(both);
  auto first = Flag::from_stream(s);
  EXPECT_TRUE(first->flag);
  EXPECT_EQ(first->tcp_trace, std::vector<std::string>{"x"});
  auto next = Flag::from_stream(s);
  EXPECT_FALSE(next->flag);
  EXPECT_EQ(s.remaining(), 0u);
}

TEST(Envelope, BorrowedPayloadReadsAlike) {
  Flag f = example_flag();
  f.source_filepath = "stored";
  f.tcp_trace = {"a", "b"};
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "raw");
    const Bytes blob = f.write_blob(compress);
    ByteStream copied_from(blob);
    const Packed_Object copied(copied_from);
    ByteStream borrowed_from = ByteStream::view(blob);
    const Packed_Object borrowed = Packed_Object::borrow(borrowed_from);
    EXPECT_EQ(borrowed_from.tell(), copied_from.tell());
    EXPECT_EQ(borrowed.class_name, copied.class_name);
    EXPECT_EQ(borrowed.class_version, copied.class_version);
    EXPECT_EQ(borrowed.object_filename, copied.object_filename);
    EXPECT_EQ(borrowed.source_filepath, std::string());
    EXPECT_EQ(borrowed.zbuflen, 0u);
    EXPECT_EQ(borrowed.buflen, copied.buflen);
    EXPECT_EQ(to_hex(borrowed.payload()), to_hex(copied.buf));
    EXPECT_EQ(to_hex(copied.payload()), to_hex(copied.buf));
    EXPECT_EQ(borrowed.buf.empty(), !compress);
    EXPECT_EQ(borrowed.tcp_trace, copied.tcp_trace);
    EXPECT_TRUE(Flag::from_packed(borrowed)->flag);

    // Written again, with and without compression, it gives what the copy gives.
    for (bool again : {false, true}) {
      Packed_Object a = borrowed, b = copied;
      Writer wa, wb;
      a.marshal(wa.cdr, again);
      b.marshal(wb.cdr, again);
      EXPECT_EQ(wa.hex(), wb.hex());
    }
  }
}

TEST(Envelope, NoDefaultConstructor) {
  EXPECT_EQ(what_of([] { Packed_Object po; }), "tvo::Packed_Object does not have a default constructor");
  EXPECT_THROW(Packed_Object(), ValueError);
}

// Every cut of the raw example fails with a read error; the reader has asked for the whole envelope
// once the cut lies at or after the payload.
TEST(EnvelopeBadInput, EveryTruncationOfARawEnvelope) {
  const Bytes full = hex(kExample);
  for (std::size_t len = 0; len < full.size(); ++len) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
    EXPECT_THROW(Flag::from_blob(cut), ReadError) << len;
    Reader r(cut);
    EXPECT_THROW(Packed_Object po(r.cdr), ReadError) << len;
    if (len >= 68) {
      EXPECT_EQ(r.cdr.rd_ptr, 88u) << len;
    }
    EXPECT_EQ(r.stream.remaining(), 0u);
  }
}

TEST(EnvelopeBadInput, EveryTruncationOfACompressedEnvelope) {
  const Bytes full = example_flag().write_blob(true);
  Reader sizes(full);
  sizes.cdr.read_buf(60);
  const std::uint32_t zbuflen = sizes.cdr.read_ulong();
  ASSERT_GT(zbuflen, 0u);
  const std::size_t payload_end = 68 + zbuflen;
  for (std::size_t len = 0; len < full.size(); ++len) {
    Reader r(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len)));
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
    if (len >= 68 && len < payload_end) {
      EXPECT_THROW(Packed_Object p(r.cdr), DecompressionError) << len;
      EXPECT_THROW(Flag::from_blob(cut), DecompressionError) << len;
    } else {
      EXPECT_THROW(Packed_Object p(r.cdr), ReadError) << len;
      EXPECT_THROW(Flag::from_blob(cut), ReadError) << len;
    }
  }
}

TEST(EnvelopeBadInput, CompressedSizePastTheData) {
  Bytes full = example_flag().write_blob(true);
  // Compressed size raised by 1000: the inflater is handed the compressed bytes, the alignment and the
  // trace count; the stream is complete, the bytes after it are ignored, and the trace count is gone.
  Bytes longer = full;
  longer[60] = static_cast<std::uint8_t>(longer[60] + 0xE8);
  longer[61] = static_cast<std::uint8_t>(longer[61] + 0x03);
  Reader r1(longer);
  EXPECT_THROW(Packed_Object p(r1.cdr), ReadError);

  // The compressed bytes themselves cut short: the inflation fails first.
  Bytes cut(full.begin(), full.begin() + 70);
  Reader r2(cut);
  EXPECT_THROW(Packed_Object p(r2.cdr), DecompressionError);
  EXPECT_EQ(r2.stream.remaining(), 0u);
}

TEST(EnvelopeBadInput, PayloadThatIsNoZlibStream) {
  Writer w;
  write_head(w.cdr, 4, 13);
  w.cdr.write_buf(hex("01 02 03 04"));
  w.cdr.write_vector_of_string({});
  Reader r(w.bytes());
  try {
    Packed_Object po(r.cdr);
    ADD_FAILURE() << "no error";
  } catch (const DecompressionError& e) {
    EXPECT_STREQ(e.kind(), "DecompressionError");
    EXPECT_NE(std::string(e.what()).find("Error -3 while decompressing data"), std::string::npos) << e.what();
  }
}

TEST(EnvelopeBadInput, HugeSizesReserveNothingBeyondTheData) {
  // Bytes that hardly compress, so that the compressed payload is large.
  Bytes noise(20000);
  std::uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  const Bytes z = zlib_compress(noise);
  struct Case {
    const char* name;
    std::uint32_t zbuflen, buflen;
    bool with_data;
  };
  const Case cases[] = {
      {"raw size beyond the data", 0, 4294967295u, false},
      {"compressed size beyond the data", 4294967295u, 4294967295u, false},
      {"raw size beyond a valid compressed payload", static_cast<std::uint32_t>(z.size()), 4294967295u, true},
      {"raw size 0 before a compressed payload", static_cast<std::uint32_t>(z.size()), 0, true},
  };
  for (const Case& c : cases) {
    Writer w;
    write_head(w.cdr, c.zbuflen, c.buflen);
    if (c.with_data) {
      w.cdr.write_buf(z);
      w.cdr.write_vector_of_string({});
    } else {
      w.cdr.write_buf(hex("01 02 03"));
    }
    Reader r(w.bytes());
    std::size_t largest = 0;
    {
      testing::AllocProbe probe;
      try {
        Packed_Object po(r.cdr);
        EXPECT_EQ(po.buf.size(), 20000u) << c.name;
      } catch (const Error& e) {
        EXPECT_FALSE(c.with_data) << c.name << ": " << e.what();
      }
      largest = probe.largest();
    }
    // Bounded by what the data can give, not by the stored sizes.
    EXPECT_LT(largest, 1u << 20) << c.name;
  }
}

// ---- sources and their source paths -----------------------------------------------------------------

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("tvo_base_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path old_, dir_;
};

using Sources = InTempDir;

TEST_F(Sources, BlobAndFileReadBackFromEachKindOfSource) {
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "raw");
    Versioned v;
    v.a = 77;
    v.b = "b\xE9";
    v.source_filepath = "/stored/path/v.versioned";
    v.tcp_trace = {"hop"};
    const Bytes blob = v.write_blob(compress);
    v.write_file("d.acqdata", compress);

    auto check = [&](const Versioned& got, const std::optional<std::string>& path) {
      EXPECT_EQ(got.a, 77u);
      EXPECT_EQ(got.b, "b\xE9");
      EXPECT_EQ(got.tmstmp, v.tmstmp);
      EXPECT_EQ(got.tcp_trace, v.tcp_trace);
      EXPECT_EQ(got.source_class_version, 57u);
      EXPECT_EQ(got.read_in, 57u);
      EXPECT_EQ(got.source_filepath, path);
    };

    // From a packed object read with an InputCDR: the stored path.
    Reader r(blob);
    check(*Versioned::from_packed(Packed_Object(r.cdr)), "/stored/path/v.versioned");
    // From an in-memory stream: the empty text.
    ByteStream s(blob);
    check(*Versioned::from_stream(s), "");
    check(*Versioned::from_blob(blob), "");
    // From an open file: its name as it was opened.
    check(*Versioned::from_file("d.acqdata"), "d.acqdata");
    check(*Versioned::from_file(dir_ / "d.acqdata"), (dir_ / "d.acqdata").string());
    EXPECT_EQ(Packed_Object::from_file("d.acqdata").source_filepath, "d.acqdata");

    // The file holds the same envelope as the blob.
    EXPECT_EQ(read_whole_file("d.acqdata"), blob);
  }
}

TEST_F(Sources, RecordWithoutSourceReadBackHasTheEmptyPath) {
  Versioned v;
  ASSERT_EQ(v.source_filepath, std::nullopt);
  const Bytes blob = v.write_blob();
  Reader r(blob);
  auto back = Versioned::from_packed(Packed_Object(r.cdr));
  EXPECT_EQ(back->source_filepath, std::string());
  EXPECT_EQ(back->object_filename(), datetime2ts(v.tmstmp) + ".versioned");
}

TEST_F(Sources, WriteFileDefaults) {
  Flag f = example_flag();
  f.write_file();
  const std::string name = "2024-03-06-12-34-56-789.acqdata";
  ASSERT_TRUE(std::filesystem::exists(name));
  auto po = Packed_Object::from_file(name);
  EXPECT_EQ(po.source_filepath, name);
  auto back = Flag::from_file(name);
  EXPECT_TRUE(back->flag);

  // Compressed by default: the compressed-size field is set.
  Reader r(read_whole_file(name));
  r.cdr.read_buf(60);
  EXPECT_NE(r.cdr.read_ulong(), 0u);

  // An empty name is no name; compress false stores the payload raw.
  f.flag = false;
  f.write_file(std::filesystem::path(), false);
  EXPECT_EQ(read_whole_file(name), f.write_blob());
}

TEST_F(Sources, WriteFileReplacesContents) {
  std::ofstream("r.acqdata", std::ios::binary) << std::string(500, 'x');
  example_flag().write_file("r.acqdata", false);
  EXPECT_EQ(to_hex(read_whole_file("r.acqdata")), norm(kExample));
}

TEST_F(Sources, WriteFileFailures) {
  EXPECT_THROW(example_flag().write_file("no/such/dir/x.acqdata"), OSError);
  // A default name that is no plain file name is refused before anything is written.
  Flag f = example_flag();
  f.source_filepath = "up/..";
  EXPECT_THROW(f.write_file(), ValueError);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  EXPECT_THROW(Packed_Object::from_file("missing.acqdata"), FileNotFoundError);
  EXPECT_THROW(Flag::from_file("missing.acqdata"), FileNotFoundError);
}

// A file whose name has no ISO-8859-1 form is read as before, its name's bytes as the source path; the
// record then cannot be written, since the name would change, and nothing is written for it.
TEST_F(Sources, NameWithoutLatin1FormIsReadButNotWritten) {
  struct Case {
    const char* what;
    std::string path;
    std::string message;
    std::size_t on_stream;  // bytes a given stream holds after the failure
  };
  const std::string codec = "'latin-1' codec can't encode character ";
  const std::string tail = ": ordinal not in range(256)";
  const Case cases[] = {
      // The default file name comes first in the envelope: key, version and the name's count.
      {"euro sign", "\xE2\x82\xAC.acqdata", codec + "'\\u20ac' in position 0" + tail, 20},
      {"beyond the BMP", "x\xF0\x9F\x98\x80.acqdata", codec + "'\\U0001f600' in position 1" + tail, 20},
      {"not UTF-8", "bad\xFF.acqdata", codec + "'\\udcff' in position 3" + tail, 20},
      // Only a folder is outside: the default name is written, the source path fails.
      {"folder only", "\xE2\x82\xAC/x.acqdata", codec + "'\\u20ac' in position 0" + tail, 36},
  };
  const Bytes blob = example_flag().write_blob();
  const auto files = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path path(c.path);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), blob.size());
    const auto before = files();

    Packed_Object po = Packed_Object::from_file(path);
    EXPECT_EQ(po.source_filepath, c.path);
    auto rec = Flag::from_file(path);
    EXPECT_EQ(rec->source_filepath, c.path);
    EXPECT_TRUE(rec->flag);

    for (bool compress : {false, true}) {
      test::expect_error<EncodingError>([&] { rec->write_blob(compress); }, c.message);
      test::expect_error<EncodingError>([&] { rec->write_file(std::nullopt, compress); }, c.message);
      test::expect_error<EncodingError>([&] { rec->write_file("out.acqdata", compress); }, c.message);
      ByteStream s;
      test::expect_error<EncodingError>([&] { rec->_write_to_stream(&s, compress); }, c.message);
      EXPECT_EQ(s.bytes().size(), c.on_stream);
      // The envelope read from the file keeps its stored file name; its source path fails, at byte 52.
      Packed_Object copy = po;
      ByteStream s2;
      OutputCDR o(s2);
      test::expect_error<EncodingError>([&] { copy.marshal(o, compress); }, c.message);
      EXPECT_EQ(s2.bytes().size(), 56u);
    }
    EXPECT_EQ(files(), before);

    // A source path set anew is written as it stands.
    rec->source_filepath = "y/\xE9.acqdata";
    Reader r(rec->write_blob());
    EXPECT_EQ(Packed_Object(r.cdr).source_filepath, "y/\xE9.acqdata");
    std::filesystem::remove_all(dir_ / *path.begin());
  }
}

TEST(Writing, WriteToStream) {
  const Flag f = example_flag();
  // With a stream: no value, the envelope from the stream's position on, alignment counted from there.
  ByteStream s(hex("AA BB CC"));
  s.seek(3);
  EXPECT_EQ(f._write_to_stream(&s), std::nullopt);
  EXPECT_EQ(to_hex(s.bytes()), norm(std::string("AA BB CC") + kExample));
  // Without one: the envelope's bytes.
  const auto bytes = f._write_to_stream();
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(to_hex(*bytes), norm(kExample));
  EXPECT_EQ(f.write_blob(), *bytes);
}

TEST(Writing, FailedMarshalWritesNothingOntoTheStream) {
  Broken b;
  ByteStream s(hex("AA"));
  s.seek(1);
  EXPECT_THROW(b._write_to_stream(&s), RangeError);
  EXPECT_EQ(to_hex(s.bytes()), "AA");
  EXPECT_THROW(b.write_blob(), RangeError);
}

TEST(Writing, RecordOfAnotherClassIsRefused) {
  Reader r(kExample);
  Packed_Object po(r.cdr);
  po.class_name = "event";
  EXPECT_EQ(what_of([&] { Flag::from_packed(po); }), "Cannot acqdata.__init(event)");
  EXPECT_THROW(Flag::from_packed(po), ValueError);
  // Key comparison is exact.
  po.class_name = "AcqData";
  EXPECT_EQ(what_of([&] { Flag::from_packed(po); }), "Cannot acqdata.__init(AcqData)");
  ByteStream s(hex(kExample));
  EXPECT_EQ(what_of([&] { Versioned::from_stream(s); }), "Cannot versioned.__init(acqdata)");
}

TEST(Writing, BadEnvelopeThroughTheRecordConstructor) {
  const Bytes full = hex(kExample);
  ByteStream s(Bytes(full.begin(), full.begin() + 50));
  EXPECT_THROW(Flag::from_stream(s), ReadError);
  EXPECT_EQ(s.remaining(), 0u);
  EXPECT_THROW(Flag::from_blob(Bytes(full.begin(), full.begin() + 87)), ReadError);
}

// ---- the base record --------------------------------------------------------------------------------

TEST(Object, WithoutSource) {
  const DateTime before = DateTime::now();
  Versioned v;
  const DateTime after = DateTime::now();
  EXPECT_GE(v.tmstmp, before);
  EXPECT_LE(v.tmstmp, after);
  EXPECT_EQ(v.source_filepath, std::nullopt);
  EXPECT_TRUE(v.tcp_trace.empty());
  EXPECT_EQ(v.source_class_version, std::nullopt);
  EXPECT_EQ(v.a, 1u);
  EXPECT_EQ(v.class_version(), 57u);
  EXPECT_EQ(v.class_name(), "versioned");
  EXPECT_EQ(v.object_filename(), datetime2ts(v.tmstmp) + ".versioned");
}

TEST(Object, ObjectFilename) {
  struct Case {
    std::optional<std::string> path;
    const char* name;
  };
  const Case cases[] = {
      {std::nullopt, "2024-03-06-12-34-56-789.acqdata"},
      {"", "2024-03-06-12-34-56-789.acqdata"},
      {"C:\\data\\1.event", "1.event"},
      {"/data/1.event", "1.event"},
      {"1.event", "1.event"},
      {"a/b\\c.x", "c.x"},
  };
  for (const Case& c : cases) {
    Flag f = example_flag();
    f.source_filepath = c.path;
    EXPECT_EQ(f.object_filename(), c.name) << c.path.value_or("(none)");
  }
}

TEST(Object, ClassVersionFraming) {
  // Version 41: the fields follow the time stamp at once.
  Versioned proto;
  Packed_Object po(proto);
  po.class_version = 41;
  po.buf = hex("0A 00 00 00 00 00 00 00"  // time stamp
               "05 00 00 00");            // a
  auto v41 = Versioned::from_packed(po);
  EXPECT_EQ(v41->a, 5u);
  EXPECT_EQ(v41->b, "dflt");
  EXPECT_EQ(v41->read_in, 41u);
  EXPECT_EQ(v41->source_class_version, 41u);

  // Version 42: a byte count stands between the time stamp and the fields.
  po.class_version = 42;
  po.buf = hex("0A 00 00 00 00 00 00 00"  // time stamp
               "04 00 00 00"              // byte count
               "06 00 00 00");            // a
  auto v42 = Versioned::from_packed(po);
  EXPECT_EQ(v42->a, 6u);
  EXPECT_EQ(v42->read_in, 42u);

  // Version 50: b too.
  po.class_version = 50;
  po.buf = hex("0A 00 00 00 00 00 00 00 09 00 00 00 07 00 00 00 01 00 00 00 7A");
  auto v50 = Versioned::from_packed(po);
  EXPECT_EQ(v50->a, 7u);
  EXPECT_EQ(v50->b, "z");

  // A newer writer: the fields this reader does not know are skipped by the byte count.
  po.class_version = 99;
  po.buf = hex("0A 00 00 00 00 00 00 00 0D 00 00 00 07 00 00 00 01 00 00 00 7A EE EE EE EE");
  EXPECT_EQ(Versioned::from_packed(po)->b, "z");
}

TEST(Object, ByteCountLongerThanTheFieldsSkipsTheRest) {
  Reader r("0C 00 00 00"   // byte count 12
           "05 00 00 00"   // a
           "EE EE EE EE"   // a field this reader does not know
           "EE EE EE EE"
           "07 00 00 00"); // what follows the record
  Versioned v;
  v.demarshal(r.cdr, 42);
  EXPECT_EQ(v.a, 5u);
  EXPECT_EQ(r.cdr.rd_ptr, 16u);
  EXPECT_EQ(r.cdr.read_ulong(), 7u);
}

TEST(Object, ByteCountShorterThanTheFieldsIsNotReported) {
  Reader r("00 00 00 00 05 00 00 00 07 00 00 00");
  Versioned v;
  v.demarshal(r.cdr, 42);
  EXPECT_EQ(v.a, 5u);
  EXPECT_EQ(r.cdr.rd_ptr, 8u);
  EXPECT_EQ(r.cdr.read_ulong(), 7u);
}

TEST(Object, ByteCountPastTheData) {
  // At the top of a payload nothing more is read: no error.
  Versioned proto;
  Packed_Object po(proto);
  po.buf = hex("0A 00 00 00 00 00 00 00 64 00 00 00 05 00 00 00 01 00 00 00 7A");
  EXPECT_EQ(Versioned::from_packed(po)->b, "z");

  // Nested: the skip takes what is left, and the enclosing record's next field finds nothing.
  Reader r("14 00 00 00"                          // holder's byte count
           "64 00 00 00 05 00 00 00 00 00 00 00"  // child: byte count 100, a, empty b
           "09 00 00 00");                        // holder's tail
  Holder h;
  EXPECT_THROW(h.demarshal(r.cdr, 57), ReadError);
  EXPECT_EQ(h.child.a, 5u);
}

TEST(Object, NestedRecordSkipLandsOnTheNextField) {
  Reader r("14 00 00 00"                          // holder's byte count
           "0C 00 00 00 05 00 00 00 00 00 00 00"  // child: a, empty b
           "EE EE EE EE"                          // child's bytes unknown to its reader
           "09 00 00 00");                        // holder's tail
  Holder h;
  h.demarshal(r.cdr, 57);
  EXPECT_EQ(h.child.a, 5u);
  EXPECT_EQ(h.tail, 9u);
  EXPECT_EQ(r.stream.remaining(), 0u);
}

TEST(Object, DemarshalClearsAndGivesBackTheRecord) {
  Versioned v;
  v.a = 100;
  v.b = "old";
  v.tmstmp = kT;
  v.source_filepath = "keep";
  Reader old_layout("05 00 00 00");
  EXPECT_EQ(&v.demarshal(old_layout.cdr, 41), &v);
  EXPECT_EQ(v.a, 5u);
  EXPECT_EQ(v.b, "dflt");  // cleared, not read below 50
  EXPECT_EQ(v.tmstmp, kT);
  EXPECT_EQ(v.source_filepath, "keep");
  Reader new_layout("04 00 00 00 06 00 00 00");
  EXPECT_EQ(&v.demarshal(new_layout.cdr, 42), &v);
  EXPECT_EQ(v.a, 6u);
}

TEST(Object, ReadErrorInTheFieldsLeavesTheRecordClearedAndPartlyFilled) {
  Reader r("0C 00 00 00 05 00 00 00 09 00 00 00 61");
  Versioned v;
  v.b = "old";
  EXPECT_THROW(v.demarshal(r.cdr, 57), ReadError);
  EXPECT_EQ(v.a, 5u);
  EXPECT_EQ(v.b, "dflt");
}

TEST(Object, MarshalFramesTheFields) {
  struct Case {
    const char* name;
    std::function<void(OutputCDR&)> write;
    const char* bytes;
  };
  const Case cases[] = {
      {"no fields", [](OutputCDR& o) { Empty().marshal(o); }, "00 00 00 00"},
      {"after a boolean",
       [](OutputCDR& o) {
         o.write_boolean(true);
         Flag f;
         f.flag = true;
         f.marshal(o);
       },
       "01 00 00 00"   // boolean, alignment not counted
       "01 00 00 00"   // byte count
       "01"},          // flag
      {"alignment inside the fields counted",
       [](OutputCDR& o) {
         Versioned v;
         v.a = 2;
         v.b = "abc";
         Holder h;
         h.child.a = 3;
         h.child.b = "x";
         h.tail = 4;
         v.marshal(o);
         h.marshal(o);
       },
       "0B 00 00 00"                     // 11 bytes
       "02 00 00 00 03 00 00 00 61 62 63"  // a, b
       "00"                              // alignment before the next count
       "14 00 00 00"                     // holder: 20 bytes
       "09 00 00 00"                     //   child: 9 bytes
       "03 00 00 00 01 00 00 00 78"      //   a, b
       "00 00 00"                        //   alignment, counted by the holder
       "04 00 00 00"},                   //   tail
  };
  for (const Case& c : cases) {
    Writer w;
    c.write(w.cdr);
    EXPECT_EQ(w.hex(), norm(c.bytes)) << c.name;
  }
}

TEST(Object, RecordReadInAnOldVersionIsWrittenInTheNewest) {
  Versioned proto;
  Packed_Object po(proto);
  po.class_version = 41;
  po.buf = hex("0A 00 00 00 00 00 00 00 05 00 00 00");
  auto v = Versioned::from_packed(po);
  Writer w;
  v->marshal(w.cdr);
  EXPECT_EQ(w.hex(), norm("0C 00 00 00 05 00 00 00 04 00 00 00 64 66 6C 74"));
  EXPECT_EQ(Packed_Object(*v).class_version, 57u);
}

TEST(Object, BaseHeader) {
  Versioned v;
  v.tmstmp = MINDATE + 10'500'000;
  v.source_filepath = "p";
  v.tcp_trace = {"t"};
  Writer w;
  v.base_marshal(w.cdr);
  const char* const header =
      "0A 00 00 00 20 A1 07 00"  // time stamp 10.5 s
      "01 00 00 00 70"           // source path p
      "00 00 00"                 // alignment
      "01 00 00 00"              // trace count
      "01 00 00 00 74";          // t
  EXPECT_EQ(w.hex(), norm(header));

  // No source path is written as the empty string.
  Versioned none;
  none.tmstmp = MINDATE;
  Writer w2;
  none.base_marshal(w2.cdr);
  EXPECT_EQ(w2.hex(), norm("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));

  // From class version 8 the trace is read; below it the trace is emptied. No clear, no byte count.
  Versioned at8;
  at8.a = 42;
  Reader r8(header);
  at8.base_demarshal(r8.cdr, 8);
  EXPECT_EQ(at8.tmstmp, MINDATE + 10'500'000);
  EXPECT_EQ(at8.source_filepath, "p");
  EXPECT_EQ(at8.tcp_trace, std::vector<std::string>{"t"});
  EXPECT_EQ(at8.a, 42u);
  EXPECT_EQ(r8.stream.remaining(), 0u);

  Versioned at7;
  at7.tcp_trace = {"stale"};
  Reader r7(header);
  at7.base_demarshal(r7.cdr, 7);
  EXPECT_EQ(at7.source_filepath, "p");
  EXPECT_TRUE(at7.tcp_trace.empty());
  EXPECT_EQ(r7.cdr.rd_ptr, 13u);
}

TEST(Object, AbstractOperationsNameTheRecordClass) {
  Bare b;
  const std::string cls = b.type_name();
  EXPECT_NE(cls.find("Bare"), std::string::npos) << cls;
  EXPECT_EQ(what_of([&] { b.clear(); }), cls + ".clear(self)");
  Reader r("00 00 00 00");
  EXPECT_EQ(what_of([&] { b.derived_demarshal(r.cdr, 57); }), cls + ".derived_demarshal(self, *args)");
  Writer w;
  EXPECT_EQ(what_of([&] { b.derived_marshal(w.cdr); }), cls + ".derived_marsha(self, *args)");
  EXPECT_THROW(b.clear(), NotImplementedError);

  // Through the protocol: demarshal fails in clear; marshal after the placeholder.
  EXPECT_THROW(b.demarshal(r.cdr, 57), NotImplementedError);
  EXPECT_EQ(r.cdr.rd_ptr, 0u);
  Writer w2;
  EXPECT_THROW(b.marshal(w2.cdr), NotImplementedError);
  EXPECT_EQ(w2.hex(), norm("FA FA FA FA"));
  EXPECT_THROW(b.write_blob(), NotImplementedError);
}

}  // namespace
}  // namespace tvo
