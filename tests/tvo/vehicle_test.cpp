/*
 * Checks the stream form of Vehicle and Axle: byte layout, reading of older and newer class
 * versions, writing, range errors, copies and access by field name. The expected bytes come from a
 * second description of the stream, kLayout together with write_axles. From it fields_stream
 * builds the bytes of a chosen class version, with_count puts a byte count in front, and demarshal
 * has to turn them back into equal fields. In the other direction nested yields what the classes
 * write themselves. Values are compared through same and same_number, which ask for the same kind
 * as well as the same value, because integer 0 and float 0.0 count as different results here.
 */
#include "tvo/vehicle.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "tvo/constants.h"
#include "tvo/errors.h"
#include "tvo/factory.h"
#include "tvo/mdm.h"

namespace tvo {
namespace {

// Characters that are no hex digits are dropped first, so the expected dumps may be grouped with
// spaces: "8c00 0000" gives the four bytes 8C 00 00 00. Digits are then taken in pairs, and a
// single digit left over at the end is ignored.
Bytes from_hex(std::string_view hex) {
  Bytes out;
  std::string digits;
  for (char c : hex)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Returns the bytes that marshal itself produces, starting with the record's own byte count. No
// envelope is involved, so the result can be compared directly with from_hex dumps or with
// with_count(fields_stream(...)).
Bytes nested(const Object& rec) {
  ByteStream s;
  OutputCDR ocdr(s);
  rec.marshal(ocdr);
  return s.take();
}

// ---- comparing field values with their kinds ----------------------------------------------------------

bool same_number(const Number& a, const Number& b) { return a.is_integer() == b.is_integer() && a == b; }

// Two values are equal only if they hold the same alternative of the variant, so an std::int64_t 0
// differs from a Number 0. Numbers, alone or in a vector, must also agree in being integer or
// float.
bool same(const VehicleFieldValue& a, const VehicleFieldValue& b) {
  // Has to come first: std::get<T>(b) further down throws if b holds another alternative than a.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, Number>) {
          return same_number(x, y);
        } else if constexpr (std::is_same_v<T, std::vector<Number>>) {
          if (x.size() != y.size()) return false;
          for (std::size_t i = 0; i < x.size(); ++i)
            if (!same_number(x[i], y[i])) return false;
          return true;
        } else if constexpr (std::is_same_v<T, std::reference_wrapper<const ObjectVector<Axle>>>) {
          // Axle lists are compared by address, not by content. Two vehicles with equal axles
          // would therefore differ here, which is why the loops over kLayout skip "axle" and the
          // axles are checked with expect_same_axle.
          return &x.get() == &y.get();
        } else if constexpr (std::is_same_v<T, std::monostate>) {
          // An unset value has no content, so equal indexes are enough.
          return true;
        } else {
          return x == y;
        }
      },
      a);
}

// Puts the kind in front of the number, because a failed same_number may concern two values that
// would print alike, such as integer 0 and float 0.0.
std::string describe(const Number& n) {
  return n.is_integer() ? fmt::format("int {}", n.int_value()) : fmt::format("float {}", n.float_value());
}

// Gives readable text for failure messages. Alternatives without a branch of their own show just
// their index in the variant, which still tells which kind of value was found.
std::string describe(const VehicleFieldValue& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Number>) return describe(x);
        else if constexpr (std::is_same_v<T, std::int64_t>) return fmt::format("integer {}", x);
        else if constexpr (std::is_same_v<T, std::string>) return "text '" + x + "'";
        else if constexpr (std::is_same_v<T, DateTime>) return x.str();
        else if constexpr (std::is_same_v<T, std::vector<Number>>) {
          std::string s;
          for (const Number& n : x) s += describe(n) + "; ";
          return s;
        } else return fmt::format("alternative {}", VehicleFieldValue(x).index());
      },
      v);
}

// ---- the layout table, written independently of the reader ---------------------------------------------

struct Layout {
  // Serves both as the key for Vehicle::field and as the mark by which the loops recognise "axle",
  // "groups" and "flags", which need special handling. A renamed entry would lose that handling.
  std::string_view name;
  std::uint32_t from;  // first class version that carries the field
  // Null for "axle", so a loop over the table must test the name before calling it.
  void (*write)(OutputCDR&, const Vehicle&);
};

// In stream order. The axles (written by write_axles) stand in their place with no writer of their own.
const Layout kLayout[] = {
    {"timestamp", 0, [](OutputCDR& o, const Vehicle& v) { o.write_timestamp(v.timestamp); }},
    {"_v", 0, [](OutputCDR& o, const Vehicle& v) { o.write_float(v._v); }},
    {"subclass", 0, [](OutputCDR& o, const Vehicle& v) { o.write_ulong(v.subclass); }},
    {"axle", 0, nullptr},
    {"groups", 0, [](OutputCDR& o, const Vehicle& v) { o.write_string(v.groups2str()); }},
    {"lane", 0, [](OutputCDR& o, const Vehicle& v) { o.write_ulong(v.lane); }},
    {"axle_distance", 0, [](OutputCDR& o, const Vehicle& v) { o.write_vector_of_float(v.axle_distance); }},
    {"flags", 0, [](OutputCDR& o, const Vehicle& v) { o.write_ulong(v.flags); }},
    {"event_timestamp", 0, [](OutputCDR& o, const Vehicle& v) { o.write_timestamp(v.event_timestamp); }},
    {"temp", 15, [](OutputCDR& o, const Vehicle& v) { o.write_float(v.temp); }},
    {"stage_trace", 22, [](OutputCDR& o, const Vehicle& v) { o.write_set_of_ulong(v.stage_trace); }},
    {"site", 22, [](OutputCDR& o, const Vehicle& v) { o.write_string(v.site); }},
    {"sum_of_signals", 27, [](OutputCDR& o, const Vehicle& v) { o.write_vector_of_float(v.sum_of_signals); }},
    {"category", 43, [](OutputCDR& o, const Vehicle& v) { o.write_ulong(v.category); }},
    {"axconfig", 43, [](OutputCDR& o, const Vehicle& v) { o.write_string(v.axconfig); }},
    {"prepend", 43, [](OutputCDR& o, const Vehicle& v) { o.write_float(v.prepend); }},
    {"append", 43, [](OutputCDR& o, const Vehicle& v) { o.write_float(v.append); }},
    {"output_module", 43, [](OutputCDR& o, const Vehicle& v) { o.write_string(v.output_module); }},
    {"temps", 43, [](OutputCDR& o, const Vehicle& v) { o.write_vector_of_float(v.temps); }},
    {"temp_index", 43, [](OutputCDR& o, const Vehicle& v) { o.write_ulong(v.temp_index); }},
    {"aol", 44, [](OutputCDR& o, const Vehicle& v) { o.write_set_of_pair_set_of_ulong_pair_float_float(v.aol); }},
    {"vol", 44,
     [](OutputCDR& o, const Vehicle& v) {
       // A pair has a fixed size, so its two floats follow each other without the element count
       // that a vector gets. The order is first, then second.
       o.write_float(v.vol.first);
       o.write_float(v.vol.second);
     }},
    {"otherxml", 45, [](OutputCDR& o, const Vehicle& v) { o.write_vector_of_string(v.otherxml); }},
    {"output_app", 45, [](OutputCDR& o, const Vehicle& v) { o.write_string(v.output_app); }},
    {"acf", 46, [](OutputCDR& o, const Vehicle& v) { o.write_float(v.acf); }},
    {"tzbias", 47, [](OutputCDR& o, const Vehicle& v) { o.write_long(v.tzbias); }},
    {"daf", 50, [](OutputCDR& o, const Vehicle& v) { o.write_float(v.daf); }},
    {"tyre_type", 54, [](OutputCDR& o, const Vehicle& v) { o.write_vector_of_ulong(v.tyre_type); }},
    {"admp_sec", 55, [](OutputCDR& o, const Vehicle& v) { o.write_string(v.admp_sec); }},
    {"alt_clss", 56, [](OutputCDR& o, const Vehicle& v) { o.write_vector_of_ulong(v.alt_clss); }},
    {"misc", 57, [](OutputCDR& o, const Vehicle& v) { o.write_string(v.misc); }},
};

// Writes the axle count and then the axles in the form of class version cv. Below 23 an axle is
// three floats, from 23 it is six, and from 42 each axle also carries its own byte count.
void write_axles(OutputCDR& o, const Vehicle& v, std::uint32_t cv) {
  o.write_ulong(static_cast<std::int64_t>(v.axle.size()));
  for (const auto& a : v.axle) {
    // Six floats of 4 bytes make 24. The constant holds because every version that writes the
    // count also writes x, v and rcs, 42 being above 23.
    if (cv >= 42) o.write_ulong(24);
    o.write_float(a->t0);
    o.write_float(a->bw);
    o.write_float(a->cw);
    if (cv >= 23) {
      o.write_float(a->x);
      o.write_float(a->v);
      o.write_float(a->rcs);
    }
  }
}

// The fields of v as a writer of class version cv lays them out (no byte count of the vehicle's own).
Bytes fields_stream(const Vehicle& v, std::uint32_t cv, float old_rcs = 0) {
  // Walks kLayout in order and leaves out fields that are newer than cv. For cv 22, for example,
  // the result ends with site, and sum_of_signals, which starts at 27, is absent.
  ByteStream s;
  OutputCDR o(s);
  for (const Layout& f : kLayout) {
    if (cv < f.from) continue;
    if (f.name == "axle")
      write_axles(o, v, cv);
    else
      f.write(o, v);
    // Before version 23 the RCS value belongs to the vehicle as a single float between flags and
    // event_timestamp. It has no entry in kLayout because no field holds it, so the caller passes
    // it in.
    if (f.name == "flags" && cv < 23) o.write_float(old_rcs);
  }
  return s.take();
}

// The count covers the fields alone, not its own four bytes: a default vehicle has count 140 and
// takes 144 bytes. Since the fields move by a multiple of 4, the padding inside them stays
// correct.
Bytes with_count(const Bytes& fields) {
  ByteStream s;
  OutputCDR o(s);
  o.write_ulong(static_cast<std::int64_t>(fields.size()));
  o.write_buf(fields);
  return s.take();
}

// The parameters are doubles, so each Number gets the float kind even when the caller passes 10 or
// 0. An Axle that keeps its integer zeros has to be made with std::make_unique<Axle>() instead.
std::unique_ptr<Axle> make_axle(double t0, double bw, double cw, double x, double v, double rcs) {
  auto a = std::make_unique<Axle>();
  a->t0 = t0;
  a->bw = bw;
  a->cw = cw;
  a->x = x;
  a->v = v;
  a->rcs = rcs;
  return a;
}

// Every field away from its default; every float exact in single precision and of the float kind.
Vehicle sample_vehicle() {
  // A value equal to its default would hide a field that the reader skips, and a value not exact
  // in single precision would change on the way through the stream. Keep both properties when
  // adding a field.
  Vehicle v;
  v.timestamp = DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789012);
  v._v = 12.5;
  v.subclass = 41;
  v.axle.push_back(make_axle(10, 1000.5, 1200.25, 0.5, 0.03125, 1.5));
  v.axle.push_back(make_axle(74, 2000, 2100.75, -0.5, 0.0625, 2.5));
  v.groups = {1, 10};
  v.lane = 2;
  v.axle_distance = {3.25f};
  v.flags = Flag_QA_Green | Flag_Negative_Loads | 8;
  v.event_timestamp = DateTime::from_civil(2024, 3, 6, 12, 34, 50);
  v.temp = 21.5;
  // Given out of order on purpose of the set: it holds 3 before 7, and that is the order in which
  // field("stage_trace") returns them.
  v.stage_trace = {7, 3};
  // The literal is split because "c" is a hex digit and would otherwise be taken into the \x
  // escape. The byte FC is not valid UTF-8, so the text must pass through the stream as raw bytes.
  v.site = "Br\xFC" "ck";
  v.sum_of_signals = {0.1f, 2.0f};
  v.category = 3;
  v.axconfig = "11+2";
  v.prepend = 0.75;
  v.append = 1.25;
  v.output_module = "mod";
  v.temps = {20.5f, 21.0f};
  v.temp_index = 1;
  v.aol = {{{1, 2}, {0.5f, 1.5f}}, {{3}, {2.0f, 4.0f}}};
  v.vol = {Number(1.5), Number(-2.5)};
  v.otherxml = {"<a/>", "<b/>"};
  v.output_app = "app";
  v.acf = 0.5;
  v.tzbias = -3600;
  v.daf = 0.25;
  v.tyre_type = {1, 2};
  v.admp_sec = "sec";
  v.alt_clss = {42, 43};
  v.misc = "misc!";
  return v;
}

// Uses EXPECT and not ASSERT, so one run reports all the numbers that differ. The kinds must match
// too.
void expect_same_axle(const Axle& a, const Axle& b) {
  EXPECT_TRUE(same_number(a.t0, b.t0)) << describe(a.t0) << " vs " << describe(b.t0);
  EXPECT_TRUE(same_number(a.bw, b.bw)) << describe(a.bw) << " vs " << describe(b.bw);
  EXPECT_TRUE(same_number(a.cw, b.cw)) << describe(a.cw) << " vs " << describe(b.cw);
  EXPECT_TRUE(same_number(a.x, b.x)) << describe(a.x) << " vs " << describe(b.x);
  EXPECT_TRUE(same_number(a.v, b.v)) << describe(a.v) << " vs " << describe(b.v);
  EXPECT_TRUE(same_number(a.rcs, b.rcs)) << describe(a.rcs) << " vs " << describe(b.rcs);
}

// ---- defaults -----------------------------------------------------------------------------------------

TEST(Vehicle, Defaults) {
  // The kinds of the defaults are part of what is checked: temp is the integer -273 while _v is
  // the float 0.0. Writing turns both into floats, so the difference is visible only before a
  // round trip.
  const Vehicle v;
  EXPECT_EQ(v.lane, 139);
  EXPECT_EQ(v.subclass, 140);
  EXPECT_EQ(v.category, 6);
  EXPECT_TRUE(same_number(v.temp, Number(-273)));
  EXPECT_EQ(v.tzbias, 86400);
  EXPECT_EQ(v.site, "NONE");
  EXPECT_EQ(v.timestamp, MINDATE);
  EXPECT_EQ(v.event_timestamp, MINDATE);
  EXPECT_TRUE(same_number(v.vol.first, Number(0)) && same_number(v.vol.second, Number(0)));
  EXPECT_TRUE(same_number(v._v, Number(0.0)));
  EXPECT_TRUE(same_number(v.prepend, Number(0.0)));
  EXPECT_TRUE(same_number(v.append, Number(0.0)));
  EXPECT_TRUE(same_number(v.acf, Number(0)));
  EXPECT_TRUE(same_number(v.daf, Number(0)));
  EXPECT_EQ(v.telvo_d_state, 0);
  EXPECT_EQ(v.flags, 0);
  EXPECT_TRUE(v.axle.empty() && v.groups.empty() && v.axle_distance.empty() && v.stage_trace.empty() &&
              v.sum_of_signals.empty() && v.temps.empty() && v.aol.empty() && v.otherxml.empty() &&
              v.tyre_type.empty() && v.alt_clss.empty());
  EXPECT_TRUE(v.axconfig.empty() && v.output_module.empty() && v.output_app.empty() && v.admp_sec.empty() &&
              v.misc.empty());
  EXPECT_EQ(v.groups2str(), "");
  EXPECT_EQ(v.groups2int(), 0);
  EXPECT_FALSE(v.source_filepath.has_value());
  EXPECT_FALSE(v.source_class_version.has_value());

  const Axle a;
  // An untouched axle holds integer zeros, unlike one from make_axle.
  for (const Number* n : {&a.t0, &a.bw, &a.cw, &a.x, &a.v, &a.rcs}) EXPECT_TRUE(same_number(*n, Number(0)));
}

TEST(Vehicle, ClassKeysAndRegistry) {
  EXPECT_EQ(Vehicle::Class_Name(), "vehicle");
  EXPECT_EQ(Axle::Class_Name(), "axle");
  // The registry returns a base object, so the cast shows that the key leads to the right class.
  // The temporary owner lives until the end of the statement, and the pointer is just compared
  // with null.
  EXPECT_NE(dynamic_cast<Vehicle*>(_produce("vehicle").get()), nullptr);
  EXPECT_NE(dynamic_cast<Axle*>(_produce("axle").get()), nullptr);
  EXPECT_EQ(_produce("vehicle")->class_name(), "vehicle");
}

// ---- layout -------------------------------------------------------------------------------------------

TEST(VehicleLayout, DefaultVehicleIs140Bytes) {
  // Fixes the bytes by hand, without kLayout, so that an error shared by the table and the class
  // would still show. Numbers are little-endian: 86400 is 0x00015180 and appears as 80 51 01 00.
  // The first 8c000000 is the byte count and the later one is subclass; both happen to be 140.
  const Bytes expected = from_hex(
      "8c000000"           // byte count 140
      "00000000 00000000"  // timestamp MINDATE
      "00000000"           // _v 0.0
      "8c000000"           // subclass 140
      "00000000"           // axle: none
      "00000000"           // groups ""
      "8b000000"           // lane 139
      "00000000"           // axle_distance: none
      "00000000"           // flags
      "00000000 00000000"  // event_timestamp MINDATE
      "008088c3"           // temp -273.0
      "00000000"           // stage_trace
      "04000000 4e4f4e45"  // site "NONE"
      "00000000"           // sum_of_signals
      "06000000"           // category 6
      "00000000"           // axconfig
      "00000000"           // prepend
      "00000000"           // append
      "00000000"           // output_module
      "00000000"           // temps
      "00000000"           // temp_index
      "00000000"           // aol
      "00000000 00000000"  // vol
      "00000000"           // otherxml
      "00000000"           // output_app
      "00000000"           // acf
      "80510100"           // tzbias 86400
      "00000000"           // daf
      "00000000"           // tyre_type
      "00000000"           // admp_sec
      "00000000"           // alt_clss
      "00000000");         // misc
  EXPECT_EQ(nested(Vehicle()), expected);
}

TEST(VehicleLayout, AxleIs24Bytes) {
  // The values are powers of two, a sum of two, or negative, so each float has its own easily
  // recognised bit pattern and swapped fields would show.
  const auto a = make_axle(1.0, 2.0, 3.0, 0.5, 0.25, -1.0);
  const Bytes expected = from_hex(
      "18000000"   // byte count 24
      "0000803f"   // t0 1.0
      "00000040"   // bw 2.0
      "00004040"   // cw 3.0
      "0000003f"   // x 0.5
      "0000803e"   // v 0.25
      "000080bf"); // rcs -1.0
  EXPECT_EQ(nested(*a), expected);
  // Integer zeros are written as float zeros: 48 hex digits are 24 zero bytes after the count.
  EXPECT_EQ(nested(Axle()), from_hex("18000000" + std::string(48, '0')));
}

TEST(VehicleLayout, GroupsTextIsPaddedBeforeLane) {
  Vehicle v;
  // Three groups give three characters, which leaves the stream off a 4-byte boundary, so the
  // following ulong needs one byte of padding. Group 10 is written as the digit A.
  v.groups = {1, 10, 3};
  const Bytes out = nested(v);
  // byte count, timestamp, _v, subclass, axle count: 24 bytes; then the groups text.
  const Bytes tail(out.begin() + 24, out.begin() + 36);
  EXPECT_EQ(tail, from_hex("03000000 31413300 8b000000"));  // "1A3", one zero byte, lane 139
  // The count's 4 bytes, the 140 bytes of a default vehicle, and 4 more for the text: three
  // characters and one zero byte. The length word is already in the 140.
  EXPECT_EQ(out.size(), 4u + 140u + 4u);
}

// ---- reading each class version -----------------------------------------------------------------------

class VehicleVersions : public ::testing::TestWithParam<std::uint32_t> {};

// Reads the bare fields of each version through derived_demarshal, which gets no byte count to
// rely on. The version number alone must tell the reader where to stop.
TEST_P(VehicleVersions, ReaderStopsWhereTheLayoutEnds) {
  const std::uint32_t cv = GetParam();
  const Vehicle sample = sample_vehicle();
  const Bytes stream = fields_stream(sample, cv, 6.0f);

  Vehicle v;
  ByteStream s = ByteStream::view(stream);
  InputCDR icdr(s);
  v.derived_demarshal(icdr, cv);
  // Comparing the position catches a field that was missed at the end as well as one read too
  // many, which the field values alone might not reveal.
  EXPECT_EQ(icdr.rd_ptr, stream.size()) << "class version " << cv;

  const Vehicle defaults;
  for (const Layout& f : kLayout) {
    if (f.name == "axle") continue;
    const auto got = v.field(f.name);
    // A field that the version does not carry must keep the default of a fresh Vehicle, including
    // its kind. At version 14, for instance, temp has to stay the integer -273 and not become
    // 21.5.
    const auto want = (cv >= f.from ? sample : defaults).field(f.name);
    ASSERT_TRUE(got && want) << f.name;
    EXPECT_TRUE(same(*got, *want)) << "class version " << cv << ", " << f.name << ": " << describe(*got)
                                   << " instead of " << describe(*want);
  }

  ASSERT_EQ(v.axle.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    if (cv >= 23) {
      expect_same_axle(*v.axle[i], *sample.axle[i]);
    } else {
      // The old layout: the vehicle's RCS value shared out, the speed per sample derived, x lost.
      Axle want = *sample.axle[i];
      // The old stream has no x, so the axle keeps its default, the integer 0.
      want.x = 0;
      // The sample's _v is 12.5, and each axle gets it divided by 512, which is 0.0244140625. A
      // power of two as divisor keeps the result exact.
      want.v = 12.5 / 512;
      // The 6.0 passed to fields_stream is shared by two axles.
      want.rcs = 3.0;
      expect_same_axle(*v.axle[i], want);
    }
  }
}

TEST_P(VehicleVersions, WrittenBackInTheCurrentLayout) {
  const std::uint32_t cv = GetParam();
  const Bytes fields = fields_stream(sample_vehicle(), cv, 6.0f);
  // The vehicle itself is preceded by a byte count from version 42 on, as the axles are. demarshal
  // expects it there, while older streams start directly with the fields.
  const Bytes stream = cv >= 42 ? with_count(fields) : fields;
  Vehicle v;
  ByteStream s = ByteStream::view(stream);
  InputCDR icdr(s);
  v.demarshal(icdr, cv);

  const Bytes out = nested(v);
  // Whatever version was read, writing uses layout 57. The expected bytes are built from v and not
  // from the sample, since fields missing in the old stream now hold defaults.
  EXPECT_EQ(out, with_count(fields_stream(v, 57)));

  Vehicle back;
  ByteStream s2 = ByteStream::view(out);
  InputCDR icdr2(s2);
  back.demarshal(icdr2, 57);
  EXPECT_EQ(icdr2.rd_ptr, out.size());
  for (const Layout& f : kLayout) {
    if (f.name == "axle") continue;
    const auto a = back.field(f.name);
    const auto b = v.field(f.name);
    // Integer defaults come back as floats; everything else as it was.
    if (std::holds_alternative<Number>(*b)) {
      // Compares the values as doubles and checks the kind separately, because same would reject
      // temp when the integer -273 was written and came back as -273.0. The vol pair can change
      // kind in the same way and is left out of the same check below.
      EXPECT_EQ(std::get<Number>(*a).as_double(), std::get<Number>(*b).as_double()) << f.name;
      EXPECT_TRUE(std::get<Number>(*a).is_float()) << f.name;
    } else if (f.name != "vol") {
      EXPECT_TRUE(same(*a, *b)) << f.name;
    }
  }
}

// Contains every starting version named in kLayout, plus 23 and 42, where the axle form changes.
// Versions just below a change, such as 14, 26 and 53, show that a field is not read too early. 58
// is newer than the table and must be read like 57. A new threshold in the layout needs its values
// here.
INSTANTIATE_TEST_SUITE_P(ThresholdVersions, VehicleVersions,
                         ::testing::Values(0u, 8u, 14u, 15u, 22u, 23u, 26u, 27u, 42u, 43u, 44u, 45u, 46u, 47u, 49u,
                                           50u, 53u, 54u, 55u, 56u, 57u, 58u));

TEST(VehicleRead, NewerVersionSkipsExtraBytesInsideTheCount) {
  const Vehicle sample = sample_vehicle();
  // Builds a record as a later class version might write it: the known fields followed by nine
  // unknown bytes, all inside the byte count. Nine is no multiple of 4, so skipping them does not
  // by itself keep the stream aligned.
  Bytes fields = fields_stream(sample, 57);
  const Bytes extra = from_hex("01020304 05060708 09");
  fields.insert(fields.end(), extra.begin(), extra.end());
  Bytes stream = with_count(fields);
  // Padding to 4, then a ulong after the record.
  while (stream.size() % 4) stream.push_back(0);
  // Little-endian form of 0xDEADBEEF. It can be read correctly only if demarshal leaves the
  // position at the end of the counted bytes, after which read_ulong steps over the padding.
  const Bytes sentinel = from_hex("efbeadde");
  stream.insert(stream.end(), sentinel.begin(), sentinel.end());

  Vehicle v;
  ByteStream s = ByteStream::view(stream);
  InputCDR icdr(s);
  v.demarshal(icdr, 58);
  EXPECT_EQ(icdr.read_ulong(), 0xDEADBEEFu);
  for (const Layout& f : kLayout) {
    if (f.name == "axle") continue;
    EXPECT_TRUE(same(*v.field(f.name), *sample.field(f.name))) << f.name;
  }
}

TEST(VehicleRead, DefaultRoundTripTurnsIntegerDefaultsIntoFloats) {
  const Bytes out = nested(Vehicle());
  Vehicle v;
  // This field is not in the stream. The nonzero start value shows that reading sets it back to 0
  // and does not leave what the object held before.
  v.telvo_d_state = 5;
  ByteStream s = ByteStream::view(out);
  InputCDR icdr(s);
  v.demarshal(icdr, 57);
  EXPECT_TRUE(same_number(v.temp, Number(-273.0)));
  EXPECT_TRUE(same_number(v.acf, Number(0.0)));
  EXPECT_TRUE(same_number(v.daf, Number(0.0)));
  EXPECT_TRUE(same_number(v.vol.first, Number(0.0)) && same_number(v.vol.second, Number(0.0)));
  EXPECT_EQ(v.telvo_d_state, 0);
  EXPECT_EQ(v.lane, 139);
  EXPECT_EQ(v.site, "NONE");
  // The kinds have changed from integer to float, yet the second writing gives the same bytes,
  // because the stream has just the float form.
  EXPECT_EQ(nested(v), out);
}

TEST(VehicleRead, OldRcsLayout) {
  struct Case {
    int axles;
    float rcs;
    float speed;
    // Not looked at when there are no axles, as the loop over them is then empty; the same goes
    // for want_v.
    Number want_rcs;  // per axle
    Number want_v;    // per axle
    // What v.rcs() returns afterwards, the sum over the axles. With no axles, or a stored value of
    // zero, it is the integer 0.
    Number want_sum;
  };
  // In the first case 6.0 over three axles gives 2.0 each and a sum of 6.0. The speed passes
  // through a single-precision float, so the expected value starts from 25.6f and not from the
  // double 25.6. Where nothing is shared out, the numbers keep the integer kind of their defaults.
  const Case cases[] = {
      {3, 6.0f, 25.6f, 2.0, static_cast<double>(25.6f) / 512, 6.0},
      {3, 0.0f, 25.6f, 0, static_cast<double>(25.6f) / 512, 0},  // a zero RCS value is lost
      {0, 5.0f, 25.6f, 0, 0, 0},                                  // no axles to share it over
      {2, 4.0f, 0.0f, 2.0, 0, 4.0},                               // no speed: axle speeds stay integers
  };
  for (const Case& c : cases) {
    // Both lie below 23 and so have the vehicle's RCS float, but 22 also carries temp, stage_trace
    // and site after it.
    for (std::uint32_t cv : {14u, 22u}) {
      Vehicle src;
      src._v = c.speed;
      // The last three values are placeholders: below version 23 write_axles does not write them.
      for (int i = 0; i < c.axles; ++i) src.axle.push_back(make_axle(i * 10, 100, 200, 0, 0, 0));
      const Bytes stream = fields_stream(src, cv, c.rcs);
      Vehicle v;
      ByteStream s = ByteStream::view(stream);
      InputCDR icdr(s);
      v.demarshal(icdr, cv);
      ASSERT_EQ(v.axle.size(), static_cast<std::size_t>(c.axles));
      for (const auto& a : v.axle) {
        EXPECT_TRUE(same_number(a->rcs, c.want_rcs)) << describe(a->rcs);
        EXPECT_TRUE(same_number(a->v, c.want_v)) << describe(a->v);
        EXPECT_TRUE(same_number(a->x, Number(0)));
      }
      EXPECT_TRUE(same_number(v.rcs(), c.want_sum)) << describe(v.rcs());
      EXPECT_TRUE(same_number(v._v, Number(static_cast<double>(c.speed))));

      // Written back: each axle carries its own x, v and rcs; the vehicle's RCS float is gone.
      const Bytes out = nested(v);
      EXPECT_EQ(out, with_count(fields_stream(v, 57)));
      Vehicle back;
      ByteStream s2 = ByteStream::view(out);
      InputCDR icdr2(s2);
      back.demarshal(icdr2, 57);
      for (const auto& a : back.axle) {
        EXPECT_EQ(a->rcs.as_double(), c.want_rcs.as_double());
        // Exact equality is justified although the value went through a float: 25.6f divided by
        // 512 just changes the exponent and still fits single precision. Kinds are not compared,
        // since integer zeros return as float zeros.
        EXPECT_EQ(a->v.as_double(), c.want_v.as_double());
      }
    }
  }
}

// A nested default vehicle of class version 57 whose groups text is the given one.
Bytes stream_with_groups_text(const std::string& text) {
  // Puts the text into the stream directly, past Vehicle::groups, so that lower-case letters and
  // invalid characters can be tested, which writing from group numbers would not produce.
  ByteStream s;
  OutputCDR o(s);
  const Vehicle src;
  for (const Layout& f : kLayout) {
    if (f.name == "axle")
      write_axles(o, src, 57);
    else if (f.name == "groups")
      o.write_string(text);
    else
      f.write(o, src);
  }
  return with_count(s.take());
}

TEST(VehicleRead, GroupsText) {
  struct Case {
    std::string text;
    std::vector<std::int64_t> groups;
    // Result of groups2str after reading, in capitals whatever the case of the input.
    std::string str;
    // Result of groups2int, the groups' decimal forms set side by side: 1, 10, 3 become 1103.
    std::int64_t integer;
  };
  // In the last case z and Z both mean 35, and 0, 9, 35, 35 become 93535 because the leading zero
  // disappears in a number. Empty text gives no groups and the integer 0.
  const Case cases[] = {
      {"1A3", {1, 10, 3}, "1A3", 1103},
      {"1a3", {1, 10, 3}, "1A3", 1103},
      {"", {}, "", 0},
      {"09zZ", {0, 9, 35, 35}, "09ZZ", 93535},
  };
  for (const Case& c : cases) {
    const Bytes stream = stream_with_groups_text(c.text);
    Vehicle v;
    ByteStream in = ByteStream::view(stream);
    InputCDR icdr(in);
    v.demarshal(icdr, 57);
    EXPECT_EQ(v.groups, c.groups) << c.text;
    EXPECT_EQ(v.groups2str(), c.str) << c.text;
    EXPECT_EQ(v.groups2int(), c.integer) << c.text;
  }
}

TEST(VehicleRead, GroupsTextWithNoBase36DigitFails) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Positions count from 0. The message must be printable UTF-8 whatever the input: the byte E9
  // appears as the two bytes C3 A9, and a zero byte as the text \x00. That last case needs the
  // explicit length 2, or the string would end before the zero.
  const Case cases[] = {
      {"1 3", "Invalid groups text '1 3': ' ' at position 1 is no base-36 digit"},
      {"12-", "Invalid groups text '12-': '-' at position 2 is no base-36 digit"},
      {"\xE9", "Invalid groups text '\xC3\xA9': '\xC3\xA9' at position 0 is no base-36 digit"},
      {std::string("1\0", 2), "Invalid groups text '1\\x00': '\\x00' at position 1 is no base-36 digit"},
  };
  for (const Case& c : cases) {
    const Bytes stream = stream_with_groups_text(c.text);
    Vehicle v;
    ByteStream in = ByteStream::view(stream);
    InputCDR icdr(in);
    // The message is compared as well as the type, so EXPECT_THROW would not be enough. An
    // exception of another type leaves the test and fails it.
    try {
      v.demarshal(icdr, 57);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Cuts the stream at every length from 0 to one byte short of complete. Each cut must give
// ReadError, never a vehicle with some fields silently left at their defaults. Versions 14 and 22
// have no byte count to warn the reader, while 57 has one.
TEST(VehicleRead, StreamEndingInsideAVehicleFails) {
  for (std::uint32_t cv : {14u, 22u, 57u}) {
    const Bytes fields = fields_stream(sample_vehicle(), cv, 1.0f);
    const Bytes full = cv >= 42 ? with_count(fields) : fields;
    for (std::size_t n = 0; n < full.size(); ++n) {
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      Vehicle v;
      ByteStream s = ByteStream::view(cut);
      InputCDR icdr(s);
      EXPECT_THROW(v.demarshal(icdr, cv), ReadError) << "class version " << cv << ", " << n << " bytes";
    }
  }
}

TEST(VehicleRead, FromAnEnvelope) {
  const Vehicle sample = sample_vehicle();
  for (bool compress : {false, true}) {
    // The envelope adds what the nested form lacks, the class version and tmstmp, so both are
    // checked besides the fields. Compressed and plain blobs must give the same vehicle.
    const Bytes blob = sample.write_blob(compress);
    auto v = Vehicle::from_blob(blob);
    EXPECT_EQ(v->source_class_version, 57u);
    EXPECT_EQ(v->tmstmp, sample.tmstmp);
    for (const Layout& f : kLayout) {
      if (f.name == "axle") continue;
      EXPECT_TRUE(same(*v->field(f.name), *sample.field(f.name))) << f.name;
    }
    ASSERT_EQ(v->axle.size(), 2u);
    expect_same_axle(*v->axle[1], *sample.axle[1]);
  }
  const auto axle = Axle::from_blob(sample.axle[0]->write_blob());
  expect_same_axle(*axle, *sample.axle[0]);
  // A valid envelope of another class is refused with ValueError and not read as an axle.
  EXPECT_THROW(Axle::from_blob(sample.write_blob()), ValueError);
}

TEST(VehicleRead, NestedInAVectorThroughTheRegistry) {
  ByteStream s;
  OutputCDR o(s);
  ObjectVector<Vehicle> list;
  // A filled vehicle is followed by a default one, so the second is read correctly only if the
  // first ends at the right place.
  list.push_back(std::make_unique<Vehicle>(sample_vehicle()));
  list.push_back(std::make_unique<Vehicle>());
  write_vector_of_object(o, list);
  const Bytes bytes = s.take();
  ByteStream in = ByteStream::view(bytes);
  InputCDR icdr(in);
  const auto back = read_vector_of_object<Vehicle>(icdr, "vehicle", 57);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]->misc, "misc!");
  EXPECT_EQ(back[0]->axle.size(), 2u);
  EXPECT_EQ(back[1]->site, "NONE");
  // The version passed to read_vector_of_object steers the reading but is not recorded in the
  // elements; here they do not come from an envelope of their own.
  EXPECT_FALSE(back[0]->source_class_version.has_value());
  EXPECT_EQ(icdr.rd_ptr, bytes.size());
}

// ---- writing values that do not fit ---------------------------------------------------------------------

TEST(VehicleWrite, ValueThatDoesNotFitItsStreamTypeFails) {
  struct Case {
    const char* what;
    // Changes one thing in an otherwise default vehicle, so the error can be blamed on that value
    // alone.
    void (*spoil)(Vehicle&);
  };
  // The limits are those of the stream types: a ulong takes 0 to 4294967295, a long -2147483648 to
  // 2147483647, and a float reaches about 3.4e38, so 1e39 is too large. A group has to be a single
  // base-36 digit, 0 to 35. The fields are wider in memory, so such values can be assigned and
  // fail when written.
  const Case cases[] = {
      {"subclass -1", [](Vehicle& v) { v.subclass = -1; }},
      {"lane 2^32", [](Vehicle& v) { v.lane = 4294967296; }},
      {"flags 2^32", [](Vehicle& v) { v.flags = 4294967296; }},
      {"category -1", [](Vehicle& v) { v.category = -1; }},
      {"temp_index 2^40", [](Vehicle& v) { v.temp_index = std::int64_t{1} << 40; }},
      {"tzbias 2^31", [](Vehicle& v) { v.tzbias = 2147483648; }},
      {"tzbias -2^31-1", [](Vehicle& v) { v.tzbias = -2147483649; }},
      {"temp 1e39", [](Vehicle& v) { v.temp = 1e39; }},
      {"vol -1e39", [](Vehicle& v) { v.vol.second = -1e39; }},
      {"axle cw 1e300", [](Vehicle& v) { v.axle.push_back(make_axle(0, 0, 1e300, 0, 0, 0)); }},
      {"timestamp before 1970", [](Vehicle& v) { v.timestamp = MINDATE - 1000000; }},
      {"group 36", [](Vehicle& v) { v.groups = {1, 36}; }},
      {"group -1", [](Vehicle& v) { v.groups = {-1}; }},
  };
  for (const Case& c : cases) {
    Vehicle v;
    c.spoil(v);
    EXPECT_THROW(nested(v), RangeError) << c.what;
  }
  // The outermost values that still fit must be accepted, which guards against limits that are one
  // too strict.
  Vehicle edge;
  edge.subclass = 4294967295;
  edge.tzbias = -2147483648;
  edge.groups = {0, 35};
  EXPECT_NO_THROW(nested(edge));
}

// ---- RCS and speed ----------------------------------------------------------------------------------------

TEST(VehicleRcsAndSpeed, GetAndSet) {
  // The same method reads and writes. It returns a value when asked and an empty optional when it
  // has set something, or had no axle to set.
  Vehicle v;
  EXPECT_TRUE(same_number(*v.rcs(std::nullopt), Number(0)));  // no axles
  EXPECT_FALSE(v.rcs(3.0).has_value());                        // nothing to share it over
  EXPECT_TRUE(same_number(v.rcs(), Number(0)));

  for (int i = 0; i < 4; ++i) v.axle.push_back(std::make_unique<Axle>());
  // Shared equally over four axles: 6 / 4 = 1.5, of the float kind although the argument is an
  // integer.
  EXPECT_FALSE(v.rcs(Number(6)).has_value());
  for (const auto& a : v.axle) EXPECT_TRUE(same_number(a->rcs, Number(1.5)));
  EXPECT_TRUE(same_number(*v.rcs(0), Number(6.0)));  // zero only asks
  for (const auto& a : v.axle) EXPECT_TRUE(same_number(a->rcs, Number(1.5)));

  EXPECT_TRUE(same_number(*v.v(std::nullopt), Number(0.0)));
  // With a second argument of 0 the axle speeds are set too, to float 0.0, where the untouched
  // default was an integer 0. The integer 20 is kept as the float 20.0.
  EXPECT_FALSE(v.v(Number(20), Number(0)).has_value());
  EXPECT_TRUE(same_number(v._v, Number(20.0)));
  for (const auto& a : v.axle) EXPECT_TRUE(same_number(a->v, Number(0.0)));
  EXPECT_TRUE(same_number(*v.v(0), Number(20.0)));
  // An explicit nullopt as second argument leaves the axle speeds alone; otherwise they would have
  // become 0.05 here.
  EXPECT_FALSE(v.v(Number(25.6), std::nullopt).has_value());
  for (const auto& a : v.axle) EXPECT_TRUE(same_number(a->v, Number(0.0)));
  // Without a second argument the axles get the speed divided by 512: 51.2 / 512 = 0.1.
  EXPECT_FALSE(v.v(Number(51.2)).has_value());
  for (const auto& a : v.axle) EXPECT_TRUE(same_number(a->v, Number(0.1)));
  EXPECT_TRUE(same_number(v.v(), Number(51.2)));
}

// ---- names, copies, fields by name --------------------------------------------------------------------------

TEST(Vehicle, ObjectFilename) {
  Vehicle v;
  // The name uses milliseconds, and the rest is cut off: 789012 microseconds become 789.
  v.timestamp = DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789012);
  EXPECT_EQ(v.object_filename(), "2024-03-06-12-34-56-789.vehicle");
  v.source_filepath = "/data/in/x.vehicle";
  EXPECT_EQ(v.object_filename(), "2024-03-06-12-34-56-789.vehicle");
  // MINDATE counts as no timestamp, so the last part of the source path is used. The steps show
  // the order of preference: timestamp, then source path, then tmstmp.
  v.timestamp = MINDATE;
  EXPECT_EQ(v.object_filename(), "x.vehicle");
  v.source_filepath.reset();
  v.tmstmp = DateTime::from_civil(2023, 1, 2, 3, 4, 5, 6000);
  EXPECT_EQ(v.object_filename(), "2023-01-02-03-04-05-006.vehicle");
  Axle a;
  a.tmstmp = v.tmstmp;
  EXPECT_EQ(a.object_filename(), "2023-01-02-03-04-05-006.axle");
}

TEST(Vehicle, DeepCopyIsIndependentAndKeepsKinds) {
  Vehicle v = sample_vehicle();
  // The sample's numbers are all floats, so this axle is needed to show that the copy does not
  // turn integers into floats.
  v.axle.push_back(std::make_unique<Axle>());  // integer kinds
  v.telvo_d_state = 3;
  v.source_class_version = 57;
  const auto c = v.deep_copy();
  ASSERT_EQ(c->axle.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Axles are owned through pointers, so the copy must have objects of its own; equal values
    // alone would not prove that.
    EXPECT_NE(c->axle[i].get(), v.axle[i].get());
    expect_same_axle(*c->axle[i], *v.axle[i]);
  }
  for (const Layout& f : kLayout) {
    if (f.name != "axle") {
      EXPECT_TRUE(same(*c->field(f.name), *v.field(f.name))) << f.name;
    }
  }
  EXPECT_EQ(c->telvo_d_state, 3);
  EXPECT_EQ(c->tmstmp, v.tmstmp);
  EXPECT_EQ(c->source_class_version, 57u);

  // Changes the copy in several ways, inside an axle and in the containers, and then checks that
  // the original kept its values and sizes.
  c->axle[0]->cw = 1.0;
  c->axle.pop_back();
  c->axle_distance.push_back(9.0f);
  c->aol.clear();
  EXPECT_TRUE(same_number(v.axle[0]->cw, Number(1200.25)));
  EXPECT_EQ(v.axle.size(), 3u);
  EXPECT_EQ(v.axle_distance.size(), 1u);
  EXPECT_EQ(v.aol.size(), 2u);
}

TEST(VehicleFields, ByName) {
  Vehicle v = sample_vehicle();
  // An empty optional means that there is no such field. It is also the answer for
  // source_class_version while that is unset, whereas an unset source_filepath does exist and
  // holds std::monostate.
  EXPECT_FALSE(v.field("no_such_field").has_value());
  EXPECT_FALSE(v.field("gvw").has_value());  // an operation, not a field
  EXPECT_FALSE(v.field("v").has_value());
  EXPECT_FALSE(v.field("source_class_version").has_value());  // not read from an envelope
  EXPECT_FALSE(v.field("Lane").has_value());                  // names are exact

  EXPECT_TRUE(same(*v.field("source_filepath"), std::monostate{}));
  v.source_filepath = "p";
  EXPECT_TRUE(same(*v.field("source_filepath"), std::string("p")));
  v.source_class_version = 50;
  // The literals name their exact types because same compares the variant's alternative first;
  // these lines therefore fix the type that field returns as well as the value.
  EXPECT_TRUE(same(*v.field("source_class_version"), std::int64_t{50}));
  EXPECT_TRUE(same(*v.field("tmstmp"), v.tmstmp));
  EXPECT_TRUE(same(*v.field("tcp_trace"), std::vector<std::string>{}));
  EXPECT_TRUE(same(*v.field("telvo_d_state"), std::int64_t{0}));
  EXPECT_TRUE(same(*v.field("stage_trace"), std::vector<std::int64_t>{3, 7}));
  EXPECT_TRUE(same(*v.field("groups"), std::vector<std::int64_t>{1, 10}));
  EXPECT_TRUE(same(*v.field("tyre_type"), std::vector<std::int64_t>{1, 2}));
  // The pair is handed out as a vector of two Numbers, which keeps the kind of each, while
  // sum_of_signals below stays a FloatVector.
  EXPECT_TRUE(same(*v.field("vol"), std::vector<Number>{1.5, -2.5}));
  EXPECT_TRUE(same(*v.field("tzbias"), std::int64_t{-3600}));
  EXPECT_TRUE(same(*v.field("sum_of_signals"), FloatVector{0.1f, 2.0f}));
  EXPECT_TRUE(same(*v.field("site"), std::string("Br\xFC" "ck")));
  const auto axles = v.field("axle");
  ASSERT_TRUE(axles);
  // The list is returned by reference and not copied, so the result must not be used after the
  // vehicle is gone.
  EXPECT_EQ(std::get<std::reference_wrapper<const ObjectVector<Axle>>>(*axles).get().size(), 2u);

  const Vehicle d;
  // Without a round trip through the stream, the integer defaults are still integers when read by
  // name.
  EXPECT_TRUE(same(*d.field("temp"), Number(-273)));
  EXPECT_TRUE(same(*d.field("vol"), std::vector<Number>{0, 0}));
  EXPECT_TRUE(same(*d.field("_v"), Number(0.0)));
  EXPECT_TRUE(same(*d.field("groups"), std::vector<std::int64_t>{}));
}

}  // namespace
}  // namespace tvo
