// What every record class of this group shares: produced by its key, defaults and a filled sample written
// with the expected bytes and read back, refusal of another class key, and no record from cut data.
#include <gtest/gtest.h>

#include <string>

#include "record_test_util.h"
#include "tvo/conf.h"
#include "tvo/distribution.h"
#include "tvo/errors.h"
#include "tvo/fltr.h"
#include "tvo/producer.h"
#include "tvo/py.h"
#include "tvo/txt.h"

namespace tvo {
namespace {

using test::field_bytes;
using test::hex;
using test::nested_bytes;
using test::to_hex;

// Per class: the fields of a default record, a filled sample and the sample's fields in the current layout.
template <class T>
struct Sample;

template <>
struct Sample<Filter> {
  static constexpr const char* defaults = "00 00 00 00  00 00 00 00";  // value: 0 texts; filename: ""
  static Filter make() {
    Filter f;
    f.value = {"^a.*$"};
    f.filename = "f";
    return f;
  }
  static constexpr const char* fields =
      "01 00 00 00  05 00 00 00 5e 61 2e 2a 24"  // value: 1 text, "^a.*$"
      " 00 00 00"                                // alignment
      " 01 00 00 00 66";                         // filename "f"
};

template <>
struct Sample<Py> {
  static constexpr const char* defaults = "00 00 00 00  00 00 00 00";  // contents, extension: 0 texts each
  static Py make() {
    Py p;
    p.contents = {"x", ""};
    p.extension = {"py"};
    return p;
  }
  static constexpr const char* fields =
      "02 00 00 00  01 00 00 00 78 00 00 00  00 00 00 00"  // contents: "x", alignment, ""
      " 01 00 00 00  02 00 00 00 70 79";                   // extension: "py"
};

template <>
struct Sample<Txt> {
  static constexpr const char* defaults = "00 00 00 00  00 00 00 00";  // contents: 0 texts; filename: ""
  static Txt make() {
    Txt t;
    t.contents = {"a"};
    t.filename = "b";
    return t;
  }
  static constexpr const char* fields =  // 17 bytes
      "01 00 00 00  01 00 00 00 61"      // contents: 1 text, "a"
      " 00 00 00"                        // alignment
      " 01 00 00 00 62";                 // filename "b"
};

template <>
struct Sample<Conf> {
  static constexpr const char* defaults =
      "01 00 00 00  00 00 00 00";  // new_file true, alignment; contents ""
  static Conf make() {
    Conf c;
    c.new_file = false;
    c.contents = "S=k=1";
    return c;
  }
  static constexpr const char* fields =
      "00 00 00 00"                   // new_file false, alignment
      " 05 00 00 00 53 3d 6b 3d 31";  // contents "S=k=1"
};

template <>
struct Sample<Distribution> {
  static constexpr const char* defaults = "00 00 00 00  00 00 00 00";  // dist: 0 entries; ch_order: 0 keys
  static Distribution make() {
    Distribution d;
    d.dist.insert_or_assign(3u, 0.5f);
    d.ch_order = {3};
    return d;
  }
  static constexpr const char* fields =        // 20 bytes
      "01 00 00 00  03 00 00 00  00 00 00 3f"  // dist: 1 entry, 3 -> 0.5
      " 01 00 00 00  03 00 00 00";             // ch_order: 1 key, 3
};

template <>
struct Sample<Distributions> {
  static constexpr const char* defaults = "00 00 00 00  00 00 00 00";  // dist: 0 entries; filename ""
  static Distributions make() {
    Distributions d;
    d.dist.insert_or_assign(7u, std::make_unique<Distribution>());
    return d;
  }
  static constexpr const char* fields =        // 24 bytes
      "01 00 00 00  07 00 00 00"               // dist: 1 entry, key 7
      " 08 00 00 00  00 00 00 00 00 00 00 00"  // its byte count 8, dist and ch_order empty
      " 00 00 00 00";                          // filename ""
};

template <class T>
class RecordClass : public ::testing::Test {};

using Classes = ::testing::Types<Filter, Py, Txt, Conf, Distribution, Distributions>;
TYPED_TEST_SUITE(RecordClass, Classes);

TYPED_TEST(RecordClass, ProducedByItsKeyInItsDefaults) {
  std::unique_ptr<Object> obj = _produce(TypeParam::Class_Name());
  ASSERT_NE(dynamic_cast<TypeParam*>(obj.get()), nullptr);
  EXPECT_EQ(obj->class_name(), TypeParam::Class_Name());
  EXPECT_EQ(to_hex(field_bytes(*obj)), to_hex(hex(Sample<TypeParam>::defaults)));
}

TYPED_TEST(RecordClass, DefaultsWriteEightBytesBehindTheirCountAndReadBack) {
  const Bytes bytes = nested_bytes(TypeParam());
  EXPECT_EQ(to_hex(bytes), to_hex(hex(std::string("08 00 00 00 ") + Sample<TypeParam>::defaults)));
  std::uint64_t consumed = 0;
  auto back = test::read_nested<TypeParam>(bytes, OBJECT_VERSION, &consumed);
  EXPECT_EQ(consumed, bytes.size());
  EXPECT_EQ(to_hex(field_bytes(*back)), to_hex(hex(Sample<TypeParam>::defaults)));
}

TYPED_TEST(RecordClass, SampleWritesItsBytesAndCount) {
  const Bytes fields = hex(Sample<TypeParam>::fields);
  const Bytes bytes = nested_bytes(Sample<TypeParam>::make());
  ASSERT_EQ(bytes.size(), 4 + fields.size());
  EXPECT_EQ(to_hex(std::span(bytes).first(4)), to_hex(hex(fmt::format("{:02x} 00 00 00", fields.size()))));
  EXPECT_EQ(to_hex(std::span(bytes).subspan(4)), to_hex(fields));
}

TYPED_TEST(RecordClass, SampleSurvivesBlob) {
  const TypeParam rec = Sample<TypeParam>::make();
  const std::string want = to_hex(field_bytes(rec));
  for (bool compress : {false, true}) {
    auto back = TypeParam::from_blob(rec.write_blob(compress));
    EXPECT_EQ(to_hex(field_bytes(*back)), want) << "compress " << compress;
    EXPECT_EQ(back->tmstmp, rec.tmstmp);
    EXPECT_EQ(back->source_class_version, OBJECT_VERSION);
  }
}

TYPED_TEST(RecordClass, ReadReplacesEarlierContents) {
  auto rec = std::make_unique<TypeParam>(Sample<TypeParam>::make());
  const Bytes defaults = nested_bytes(TypeParam());
  ByteStream s = ByteStream::view(defaults);
  InputCDR icdr(s);
  rec->demarshal(icdr, OBJECT_VERSION);
  EXPECT_EQ(to_hex(field_bytes(*rec)), to_hex(hex(Sample<TypeParam>::defaults)));
}

TYPED_TEST(RecordClass, RefusesAnEnvelopeOfAnotherKey) {
  const Packed_Object po = TypeParam::Class_Name() == "txt" ? Packed_Object(Py()) : Packed_Object(Txt());
  try {
    TypeParam::from_packed(po);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              fmt::format("Cannot {}.__init({})", TypeParam::Class_Name(), po.class_name));
  }
}

// Every field is needed, so a payload cut anywhere, time stamp and byte count included, gives the stream's
// read error and no record.
TYPED_TEST(RecordClass, CutPayloadGivesReadError) {
  const Packed_Object whole(Sample<TypeParam>::make());
  for (std::size_t n = 0; n < whole.buf.size(); ++n) {
    Packed_Object po = whole;
    po.buf.resize(n);
    std::unique_ptr<TypeParam> rec;
    EXPECT_THROW(rec = TypeParam::from_packed(po), ReadError) << n << " of " << whole.buf.size() << " bytes";
    EXPECT_EQ(rec, nullptr);
  }
}

// These three never consult the class version: the same fields at every version, behind a byte count from 42.
template <class T>
class VersionlessRecord : public ::testing::Test {};

using Versionless = ::testing::Types<Filter, Py, Txt>;
TYPED_TEST_SUITE(VersionlessRecord, Versionless);

TYPED_TEST(VersionlessRecord, SameFieldsAtEveryVersion) {
  const Bytes fields = hex(Sample<TypeParam>::fields);
  for (std::uint32_t version : {0u, 1u, 41u, 42u, 57u, 1000u}) {
    const Bytes bytes = version >= 42 ? test::counted(fields) : fields;
    std::uint64_t consumed = 0;
    auto rec = test::read_nested<TypeParam>(bytes, version, &consumed);
    EXPECT_EQ(consumed, bytes.size()) << version;
    EXPECT_EQ(to_hex(field_bytes(*rec)), to_hex(fields)) << version;
  }
}

}  // namespace
}  // namespace tvo
