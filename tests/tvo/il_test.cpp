/*
 * Checks the influence-line record and the records nested in it: which bytes they write, what each
 * class version's stream holds, how tables are built from points, interpolation and file names.
 * Old streams are put together field by field, with write_iv_fields called from il_stream for the
 * nested vector, so a change to it affects the tests of both classes. Reads compare the consumed
 * bytes with the stream's size before looking at fields, which exposes a field skipped or read
 * twice. Round trips compare hex of the written fields, which also covers fields that no assertion
 * names.
 */
#include "tvo/il.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

// What yp1 and ypn hold when neither a stream nor a caller has set them.
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ILKnot, DefaultsLayout) {
  // 24 is two floats of 4 bytes and two pairs of 8. Floats are little-endian, so 00 00 80 ff is
  // 0xff800000, negative infinity.
  const Bytes want =
      hex("18 00 00 00"                // byte count 24
          "00 00 00 00 00 00 00 00"    // x 0, y 0
          "00 00 80 ff 00 00 80 7f"    // x_range (-inf, +inf)
          "00 00 80 ff 00 00 80 7f");  // y_range (-inf, +inf)
  EXPECT_EQ(to_hex(nested_bytes(IL_Knot())), to_hex(want));
  // Read at any class version alike, with or without its byte count.
  for (std::uint32_t cv : {0u, 41u}) {
    // The first four bytes are the byte count, which nested records below version 42 do not carry,
    // so only the 24 bytes of fields are passed.
    auto k = read_nested<IL_Knot>(std::span(want).subspan(4), cv);
    EXPECT_EQ(k->x_range.first, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(k->y_range.second, std::numeric_limits<float>::infinity());
  }
}

TEST(InterpolatingVector, ClassKeyHoldsCapitals) {
  EXPECT_EQ(Interpolating_Vector::Class_Name(), "Interpolating_Vector");
  EXPECT_NE(dynamic_cast<Interpolating_Vector*>(_produce(std::string("Interpolating_Vector")).get()),
            nullptr);
  // The lookup respects case: a lower-case key is refused, not mapped to the class.
  EXPECT_THROW(_produce(std::string("interpolating_vector")), ValueError);
}

// The fields of an interpolating vector as a stream of class version cv carries them.
void write_iv_fields(OutputCDR& o, std::uint32_t cv) {
  // Every number written here is exact in single precision, so the tests can compare with plain
  // equality after the trip through floats.
  o.write_float(0.5);
  o.write_float(-1.0);
  o.write_vector_of_float({1.0f, 3.0f});
  if (cv >= 18) {
    o.write_vector_of_float({-1.0f, -0.5f});
    o.write_ulong(2);
  }
  if (cv >= 24) {
    o.write_float(0.25);
    o.write_float(-0.25);
  }
}

TEST(InterpolatingVector, VersionThresholds) {
  // Two pairs around the thresholds 18 and 24: the last version without the new fields and the
  // first with them. At 23 the abscissae are there while yp1 and ypn still keep their defaults.
  for (std::uint32_t cv : {17u, 18u, 23u, 24u}) {
    SCOPED_TRACE(cv);
    ByteStream s;
    OutputCDR o(s);
    write_iv_fields(o, cv);
    const Bytes fields = s.take();
    std::uint64_t consumed = 0;
    auto iv = read_nested<Interpolating_Vector>(fields, cv, &consumed);
    EXPECT_EQ(consumed, fields.size());
    EXPECT_EQ(iv->dx, 0.5);
    EXPECT_EQ(iv->x0, -1.0);
    EXPECT_EQ(iv->v, (FloatVector{1.0f, 3.0f}));
    EXPECT_EQ(iv->x, cv >= 18 ? (FloatVector{-1.0f, -0.5f}) : FloatVector{});
    EXPECT_EQ(iv->interp_method, cv >= 18 ? 2 : 0);
    EXPECT_EQ(iv->yp1, cv >= 24 ? 0.25 : kInf);
    EXPECT_EQ(iv->ypn, cv >= 24 ? -0.25 : kInf);
  }
}

TEST(InterpolatingVector, BuiltFromPoints) {
  const IL_Point pts[] = {{0, 0}, {1, 2}, {3, 4}};
  const Interpolating_Vector iv(pts);
  EXPECT_EQ(iv.x, (FloatVector{0, 1, 3}));
  EXPECT_EQ(iv.v, (FloatVector{0, 2, 4}));
  // The steps are 1 and 2, so dx equals neither of them. For uneven points the abscissae in x are
  // what counts.
  EXPECT_EQ(iv.dx, 1.5);
  EXPECT_EQ(iv.x0, 0);
  EXPECT_EQ(iv.l(), 0);
  EXPECT_EQ(iv.r(), 3);
  EXPECT_EQ(iv.interp_method, 0);
  EXPECT_EQ(iv.yp1, kInf);

  // Converted to single precision first, the step computed from the converted values.
  const IL_Point fine[] = {{0.1, 1}, {0.7, 2}};
  const Interpolating_Vector f(fine);
  EXPECT_EQ(f.x0, static_cast<double>(0.1f));
  // The subtraction is done in float and only its result is widened, so the expected value carries
  // single-precision rounding.
  EXPECT_EQ(f.dx, static_cast<double>(0.7f - 0.1f));
}

TEST(InterpolatingVector, OnePointAndNone) {
  const IL_Point one[] = {{2.5, 7}};
  const Interpolating_Vector iv(one);
  // A single point has no step to take dx from. NaN is unequal to itself, hence isnan.
  EXPECT_TRUE(std::isnan(iv.dx));
  EXPECT_EQ(iv.l(), 2.5);
  EXPECT_EQ(iv.r(), 2.5);
  // No points at all is an error for both constructors, unlike the default-constructed vector
  // below, whose ends are both 0. Influence lines of old streams rely on those zeros for xL and
  // xR.
  EXPECT_THROW(Interpolating_Vector(std::span<const IL_Point>()), ValueError);
  EXPECT_THROW(IL(std::span<const IL_Point>()), ValueError);
  const Interpolating_Vector empty;
  EXPECT_EQ(empty.l(), 0);
  EXPECT_EQ(empty.r(), 0);
}

// ---- IL ----------------------------------------------------------------------------------------------

// An influence-line stream of class version cv with a value other than the default in every field.
Bytes il_stream(std::uint32_t cv) {
  ByteStream s;
  OutputCDR o(s);
  // The framing of a nested record depends on the version, with a byte count from 42 on, so cv
  // goes along with each call, for the outer record as well as the inner ones.
  const auto nested = [&](auto&& f) { write_nested(o, cv, f); };
  nested([&] {
    o.write_timestamp(sample_time());
    o.write_ulong(4);  // interval_index
    if (cv >= 6) {
      o.write_ulong(1);
      test::write_vehicle_at(o, cv);
    }
    if (cv >= 7) o.write_long(2);
    nested([&] { write_iv_fields(o, cv); });
    if (cv >= 17) {
      o.write_float(-2.0);  // xL
      o.write_set_of_float({0.5f, 0.25f});
      o.write_float(0.75);  // x0
      o.write_set_of_float({1.5f});
      o.write_float(2.0);    // xR
      o.write_float(0.125);  // dx
      o.write_float(0.375);  // d
      // The last of these three is read as number_of_opt_parameters, which the version test
      // expects to be 7.
      o.write_ulong(5);
      o.write_ulong(6);
      o.write_ulong(7);
    }
    if (cv >= 19) {
      // The abscissa differs between the two lists, 1 for the knot and 2 for the point, so that a
      // reader that mixes them up is noticed.
      for (double kx : {1.0, 2.0}) {  // knots, then points: one knot each
        o.write_ulong(1);
        nested([&] {
          o.write_float(kx);
          o.write_float(0);
          o.write_pair_float_float({0, 1});
          o.write_pair_float_float({0, 1});
        });
      }
      // This set came with version 20 but stands before ymax, which is already there at 19. Fields
      // are therefore not simply appended as versions grow, and their order here must be kept.
      if (cv >= 20) o.write_set_of_pair_float_float({{1.0f, 2.0f}});
      o.write_float(9.0);  // ymax
    }
    if (cv >= 21) o.write_vector_of_float({8.0f});
    if (cv >= 24) {
      o.write_float(0.5);
      o.write_float(-0.5);
    }
    if (cv >= 51) o.write_ulong(3);
  });
  return s.take();
}

TEST(IL, Defaults) {
  const IL il;
  EXPECT_EQ(il.event_timestamp, MINDATE);
  EXPECT_EQ(il.lane, -1);
  EXPECT_EQ(il.xL, -1);
  EXPECT_EQ(il.xR, 1);
  EXPECT_EQ(il.dx, 0.01);
  EXPECT_EQ(il.d, 0.5);
  EXPECT_EQ(il.calc_method, 1);
  EXPECT_EQ(il.yp1, kInf);
  EXPECT_EQ(il.filename, "");
  EXPECT_EQ(il.iv.dx, 1);
  // The default layout, read back exactly.
  const Bytes bytes = nested_bytes(il);
  std::uint64_t consumed = 0;
  auto back = read_nested<IL>(bytes, OBJECT_VERSION, &consumed);
  EXPECT_EQ(consumed, bytes.size());
  // Comparing the written bytes covers the fields that are not asserted above.
  EXPECT_EQ(to_hex(field_bytes(*back)), to_hex(field_bytes(il)));
}

class ILVersions : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ILVersions, ReadsWhatTheVersionCarries) {
  const std::uint32_t cv = GetParam();
  const Bytes stream = il_stream(cv);
  std::uint64_t consumed = 0;
  auto il = read_nested<IL>(stream, cv, &consumed);
  EXPECT_EQ(consumed, stream.size());
  // Supplies the values expected for fields that the stream is too old to carry.
  const IL def;
  EXPECT_EQ(il->event_timestamp, sample_time());
  EXPECT_EQ(il->interval_index, 4);
  EXPECT_EQ(il->vehicles.size(), cv >= 6 ? 1u : 0u);
  EXPECT_EQ(il->lane, cv >= 7 ? 2 : -1);
  EXPECT_EQ(il->iv.v, (FloatVector{1.0f, 3.0f}));
  EXPECT_EQ(il->iv.x.size(), cv >= 18 ? 2u : 0u);
  EXPECT_EQ(il->iv.yp1, cv >= 24 ? 0.25 : kInf);
  if (cv >= 17) {
    EXPECT_EQ(il->xL, -2.0);
    EXPECT_EQ(il->xR, 2.0);
    EXPECT_EQ(il->xN, (SetOfFloat{0.25f, 0.5f}));
    EXPECT_EQ(il->x0, 0.75);
    EXPECT_EQ(il->dx, 0.125);
    EXPECT_EQ(il->d, 0.375);
    EXPECT_EQ(il->number_of_opt_parameters, 7);
  } else {
    // Derived from iv, which carries no abscissae in such streams.
    EXPECT_EQ(il->xL, 0);
    // Without abscissae iv.l() and iv.r() give 0, so the ends become 0 and not the defaults -1 and
    // 1.
    EXPECT_EQ(il->xR, 0);
    EXPECT_TRUE(il->xN.empty());
    // dx is not taken from iv: the nested vector holds 0.5 here, yet the line keeps its default of
    // 0.01.
    EXPECT_EQ(il->dx, def.dx);
    EXPECT_EQ(il->d, def.d);
    EXPECT_EQ(il->calc_method, 1);
  }
  EXPECT_EQ(il->knots.size(), cv >= 19 ? 1u : 0u);
  EXPECT_EQ(il->points.size(), cv >= 19 ? 1u : 0u);
  if (cv >= 19) {
    EXPECT_EQ(il->points[0]->x, 2.0);
  }
  EXPECT_EQ(il->il_points.size(), cv >= 20 ? 1u : 0u);
  EXPECT_EQ(il->ymax, cv >= 19 ? 9.0 : 0.0);
  EXPECT_EQ(il->opt_points, cv >= 21 ? FloatVector{8.0f} : FloatVector{});
  EXPECT_EQ(il->yp1, cv >= 24 ? 0.5 : kInf);
  EXPECT_EQ(il->ypn, cv >= 24 ? -0.5 : kInf);
  EXPECT_EQ(il->strip, cv >= 51 ? 3 : 0);
}

TEST_P(ILVersions, WrittenBackInTheCurrentLayout) {
  const std::uint32_t cv = GetParam();
  auto il = read_nested<IL>(il_stream(cv), cv);
  // The file name is no part of the layout. It is set here to show that it does not come back from
  // the bytes, while the field bytes of both records still agree.
  il->filename = "kept.il";
  const Bytes out = nested_bytes(*il);
  std::uint64_t consumed = 0;
  auto back = read_nested<IL>(out, OBJECT_VERSION, &consumed);
  EXPECT_EQ(consumed, out.size());
  EXPECT_EQ(to_hex(field_bytes(*back)), to_hex(field_bytes(*il)));
  // Below 17 this is the 0 derived from iv. Once rewritten in the current layout it is a stored
  // field and has to survive as such.
  EXPECT_EQ(back->xL, il->xL);
  EXPECT_EQ(back->filename, "");
}

// Both sides of each threshold in il_stream. 41 and 42 differ by no field, only by the byte count
// of nested records. A new threshold needs its two neighbours here and a branch in il_stream.
INSTANTIATE_TEST_SUITE_P(Thresholds, ILVersions,
                         ::testing::Values(5u, 6u, 7u, 16u, 17u, 18u, 19u, 20u, 21u, 23u, 24u, 41u, 42u, 50u,
                                           51u, 57u));

TEST(IL, RepeatedSetMemberReadOnceAndWrittenOnce) {
  IL il;
  il.xN = {0.5f};
  const Bytes once = field_bytes(il);
  // The stream holds xN as 0.5 twice: its count is the only 01 00 00 00 followed by 0.5 in the layout.
  Bytes twice = once;
  const Bytes member = hex("00 00 00 3f");
  const Bytes needle = hex("01 00 00 00 00 00 00 3f");
  auto at = std::search(twice.begin(), twice.end(), needle.begin(), needle.end());
  // A fatal assertion, because the next statements write through the iterator.
  ASSERT_NE(at, twice.end());
  *at = 2;
  // Four bytes of count and four of the first member precede the insertion point. The insertion
  // may move the buffer, so the iterator must not be used after it.
  twice.insert(at + 8, member.begin(), member.end());
  // The byte count is added last, since it has to include the four inserted bytes.
  auto back = read_nested<IL>(test::counted(twice), OBJECT_VERSION);
  EXPECT_EQ(back->xN, SetOfFloat{0.5f});
  EXPECT_EQ(to_hex(field_bytes(*back)), to_hex(once));
}

TEST(IL, BuiltFromPoints) {
  const IL_Point pts[] = {{0, 0}, {1, 2}, {3, 4}};
  const IL il(pts);
  EXPECT_EQ(il.xL, 0);
  EXPECT_EQ(il.xR, 3);
  EXPECT_EQ(il.dx, 1.5);
  EXPECT_EQ(il.x0, 0);
  EXPECT_EQ(il.iv.x, (FloatVector{0, 1, 3}));
  // Between (1, 2) and (3, 4): 2 + (2 - 1) / (3 - 1) * (4 - 2) = 3. Beyond either end the nearest
  // end's value is held, 0 on the left and 4 on the right.
  EXPECT_EQ(il.y(2), 3);
  EXPECT_EQ(il.y(-1), 0);
  EXPECT_EQ(il.y(5), 4);
  // The positions need not ascend; the results come in the order asked for.
  const double at[] = {0, 0.5, 1, 2, 3, -1, 5};
  EXPECT_EQ(il.y(at), (std::vector<double>{0, 1, 2, 3, 4, 0, 4}));
}

TEST(IL, PointsOverwriteWhatWasRead) {
  auto il = IL::from_packed(Packed_Object(*test::sample_il()));
  // A value the new points could not give, to show that build_from_points leaves x0 alone. It
  // replaces xL, xR, dx and iv, and strip also stays as it was read.
  il->x0 = 0.25;
  const IL_Point pts[] = {{-1, 5}, {1, 7}};
  il->build_from_points(pts);
  EXPECT_EQ(il->xL, -1);
  EXPECT_EQ(il->xR, 1);
  EXPECT_EQ(il->dx, 2);
  EXPECT_EQ(il->x0, 0.25);
  EXPECT_EQ(il->strip, 1);
  EXPECT_EQ(il->iv.v, (FloatVector{5, 7}));
  EXPECT_EQ(il->y(0), 6);
}

TEST(IL, Interpolation) {
  const IL_Point one[] = {{2, 7}};
  const IL single(one);
  const double anywhere[] = {-10, 2, 10};
  // One point makes a constant line, and its NaN dx does not leak into the result.
  EXPECT_EQ(single.y(anywhere), (std::vector<double>{7, 7, 7}));

  // A point equal to an abscissa gives its value, also where the next step is steep.
  const IL_Point steps[] = {{0, 0}, {1, 1e30}, {2, -1e30}};
  const IL steep(steps);
  // The table holds floats, so the expected value is 1e30 as rounded to single precision.
  EXPECT_EQ(steep.y(1), static_cast<float>(1e30));
  EXPECT_EQ(steep.y(2), static_cast<float>(-1e30));

  // In double precision between single-precision values.
  const IL_Point fine[] = {{0, 0}, {3, 1}};
  // A result computed in float would be too far from 1/3 for this comparison.
  EXPECT_DOUBLE_EQ(IL(fine).y(1), 1.0 / 3.0);
}

TEST(IL, InterpolationAroundNaNAbscissae) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<IL_Point> table;
    double at, want;  // NaN: not a number
  };
  // Comparisons with NaN are false, so such a table is not in order for a search. The NaN sits at
  // different places in tables of different length, because that can change which interval a
  // search ends in.
  const std::vector<IL_Point> inner = {{0, 0}, {1, 5}, {kNaN, 1}, {3, 4}};
  const std::vector<IL_Point> late = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {kNaN, 9}, {5, 5}};
  // The rule these cases pin down: a position exactly on a finite abscissa gives its value, of
  // repeated ones the last, and one between two finite neighbours is interpolated as usual, as 4.5
  // between (4, 8) and (5, 10) gives 9. An interval bordering on a NaN gives NaN, even if the
  // values on both sides are equal. A NaN at an end also turns positions beyond that end into NaN
  // in place of the held value.
  const Case cases[] = {
      {"on the first abscissa", inner, 0, 0},
      {"between finite neighbours", inner, 0.5, 2.5},
      {"on the abscissa before the NaN", inner, 1, 5},
      {"between a finite abscissa and the NaN", inner, 2, kNaN},
      {"on the last abscissa", inner, 3, 4},
      {"left of the first abscissa", inner, -1, 0},
      {"right of the last abscissa", inner, 9, 4},
      {"on a repeated abscissa before the NaN", {{0, 0}, {1, 5}, {1, 6}, {kNaN, 1}, {3, 4}}, 1, 6},
      {"on the abscissa after the NaN", late, 3, 3},
      {"between the NaN and the last abscissa", late, 4.5, kNaN},
      {"equal values around the NaN", {{0, 2}, {kNaN, 2}, {2, 2}}, 0.5, kNaN},
      {"between finite neighbours after a leading NaN", {{kNaN, 9}, {1, 1}, {2, 3}}, 1.5, 2},
      {"left of all with a leading NaN", {{kNaN, 9}, {1, 1}, {2, 3}}, 0, kNaN},
      {"right of all with a trailing NaN", {{0, 0}, {1, 1}, {kNaN, 9}}, 5, kNaN},
      {"on the first abscissa before a run of NaNs", {{0, 7}, {kNaN, 1}, {kNaN, 1}, {kNaN, 1}, {4, 8}}, 0, 7},
      {"between finite neighbours after a run of NaNs",
       {{0, 0}, {kNaN, 1}, {kNaN, 1}, {kNaN, 1}, {4, 8}, {5, 10}, {6, 0}},
       4.5,
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double got = IL(c.table).y(c.at);
    if (std::isnan(c.want))
      EXPECT_TRUE(std::isnan(got)) << got;
    else
      EXPECT_EQ(got, c.want);
  }
}

TEST(IL, InterpolationNeedsMatchingAbscissae) {
  EXPECT_THROW(IL().y(0), ValueError);
  IL il;
  // Two abscissae against one value: differing lengths are refused, just as empty tables are.
  il.iv.x = {0, 1};
  il.iv.v = {0};
  EXPECT_THROW(il.y(0), ValueError);
  // An influence line of a stream below 18 has no abscissae.
  auto old = read_nested<IL>(il_stream(17), 17);
  EXPECT_THROW(old->y(0), ValueError);
}

TEST(IL, FileName) {
  IL il;
  // The lowest of four sources for the name. The steps below add the others in rising priority:
  // the last part of source_filepath, then the event time with its indices, then filename, which
  // is used as it stands with no extension added.
  il.tmstmp = sample_time(1);
  EXPECT_EQ(il.object_filename(), "2024-03-06-12-34-01-789.il");
  il.source_filepath = "in/line.il";
  EXPECT_EQ(il.object_filename(), "line.il");
  il.event_timestamp = DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789999);
  il.lane = 1;
  // The suffix is interval_index, lane and strip, each plus one: 0, 1 and 0 give _1_2_1. The
  // 789999 microseconds are cut to 789 milliseconds, not rounded.
  EXPECT_EQ(il.object_filename(), "2024-03-06-12-34-56-789_1_2_1.il");
  il.lane = -1;
  il.interval_index = 9;
  il.strip = 2;
  EXPECT_EQ(il.object_filename(), "2024-03-06-12-34-56-789_10_0_3.il");
  il.lane = -5;
  // Adding one must not overflow the signed 64-bit type: the name shows 2^63. A negative lane is
  // shifted likewise, -5 to -4.
  il.interval_index = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(il.object_filename(), "2024-03-06-12-34-56-789_9223372036854775808_-4_3.il");
  il.filename = "my name";
  EXPECT_EQ(il.object_filename(), "my name");
  IL named;
  named.filename = "my name";
  EXPECT_EQ(Packed_Object(named).object_filename, "my name");
}

TEST(IL, ValuesTheirStreamTypesCannotHoldFailOnWriting) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer.
    void (*set)(IL&);
  } cases[] = {
      {"interval_index", [](IL& il) { il.interval_index = 4294967296; }},
      {"strip", [](IL& il) { il.strip = -1; }},
      {"calc_method", [](IL& il) { il.calc_method = -1; }},
      {"lane", [](IL& il) { il.lane = 2147483648; }},
      {"dx", [](IL& il) { il.dx = 1e39; }},
      {"iv.interp_method", [](IL& il) { il.iv.interp_method = 4294967296; }},
      {"iv.x0", [](IL& il) { il.iv.x0 = -1e39; }},
  };
  for (const Case& c : cases) {
    IL il;
    c.set(il);
    EXPECT_THROW(nested_bytes(il), RangeError) << c.what;
  }
  IL inf;
  // Infinity, unlike 1e39, is a float value and so passes the range check.
  inf.ymax = -kInf;
  auto back = read_nested<IL>(nested_bytes(inf), OBJECT_VERSION);
  EXPECT_EQ(back->ymax, -kInf);
}

TEST(IL, CutStreamsFailWithNoRecord) { test::expect_every_cut_fails(*test::sample_il()); }

}  // namespace
}  // namespace tvo
