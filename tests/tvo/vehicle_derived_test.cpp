/*
 * Tests what a Vehicle works out in memory from its flags and axles, with no stream involved. The
 * first part covers the flag bits and their accessors, where one overloaded name both sets and
 * asks; the second covers negative loads, weights and axle distances. The last part tests
 * AnyValue, the argument type of the flag setters, and float_repr, whose text form appears in the
 * same style in the error messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "tvo/errors.h"
#include "tvo/vehicle.h"

namespace tvo {
namespace {

// Bits 31 and 30 together. In 64 bits the mask stays positive, and its complement keeps the upper
// half of flags.
constexpr std::int64_t kQa = Flag_QA_Green | Flag_QA_Orange;

// Takes Number rather than double so that the literals keep their kind: 1000 stays an integer and
// 1000.5 does not.
Vehicle with_axles(std::initializer_list<Number> weights) {
  Vehicle v;
  for (const Number& w : weights) {
    auto a = std::make_unique<Axle>();
    a->cw = w;
    v.axle.push_back(std::move(a));
  }
  return v;
}

// speed needs at least as many entries as t0, since the loop counts t0 and indexes both.
Vehicle with_times_and_speeds(std::vector<double> t0, std::vector<double> speed) {
  Vehicle v;
  for (std::size_t i = 0; i < t0.size(); ++i) {
    auto a = std::make_unique<Axle>();
    a->t0 = t0[i];
    a->v = speed[i];
    v.axle.push_back(std::move(a));
  }
  return v;
}

// ---- flag constants -------------------------------------------------------------------------------------

TEST(FlagConstants, ValuesAndBitPositions) {
  struct Case {
    const char* name;
    std::uint32_t constant;
    std::uint32_t value;
    int bit;
  };
  const Case cases[] = {
      {"Flag_QA_Orange", Flag_QA_Orange, 2147483648u, 31},
      {"Flag_QA_Green", Flag_QA_Green, 1073741824u, 30},
      {"Flag_QA_Fixed", Flag_QA_Fixed, 536870912u, 29},
      {"Flag_Disregard_Vehicle", Flag_Disregard_Vehicle, 33554432u, 25},
      {"Flag_Incomplete_MP_Signals", Flag_Incomplete_MP_Signals, 16777216u, 24},
      {"Flag_Vehicle_Overloaded", Flag_Vehicle_Overloaded, 8388608u, 23},
      {"Flag_Axle_Overloaded", Flag_Axle_Overloaded, 4194304u, 22},
      {"Flag_Classification_Manually_Changed", Flag_Classification_Manually_Changed, 2097152u, 21},
      {"Flag_First_Axle_Position_Manually_Adjusted", Flag_First_Axle_Position_Manually_Adjusted, 1048576u, 20},
      {"Flag_Axles_And_Loads_Manually_Adjusted", Flag_Axles_And_Loads_Manually_Adjusted, 524288u, 19},
      {"Flag_Reset_Negative_Loads_After_Adjustment", Flag_Reset_Negative_Loads_After_Adjustment, 262144u, 18},
      {"Flag_Missing_Temperature_For_Compensation", Flag_Missing_Temperature_For_Compensation, 131072u, 17},
      {"Flag_Autogroup_Disabled_For_Reconstruction", Flag_Autogroup_Disabled_For_Reconstruction, 65536u, 16},
      {"Flag_Vehicle_Reconstructed", Flag_Vehicle_Reconstructed, 32768u, 15},
      {"Flag_Missing_MP_Signals_Compensated", Flag_Missing_MP_Signals_Compensated, 2048u, 11},
      {"Flag_Vehicle_Reclassified", Flag_Vehicle_Reclassified, 512u, 9},
      {"Flag_Negative_Loads", Flag_Negative_Loads, 128u, 7},
      {"Flag_Multiple_Presence", Flag_Multiple_Presence, 1u, 0},
  };
  // The constant and the bit position are each held against the decimal value, so a slip in one
  // column of the table fails as well.
  for (const Case& c : cases) {
    EXPECT_EQ(c.constant, c.value) << c.name;
    EXPECT_EQ(c.value, std::uint32_t{1} << c.bit) << c.name;
  }
}

// Each accessor owns the bit at its fixed position, whatever the constants say.
TEST(FlagConstants, AccessorsUseTheirBitPositions) {
  const std::pair<std::function<std::int64_t(const Vehicle&)>, int> cases[] = {
      {[](const Vehicle& v) { return v.qafixedflag(); }, 29},
      {[](const Vehicle& v) { return v.disregardflag(); }, 25},
      {[](const Vehicle& v) { return v.volflag(); }, 23},
      {[](const Vehicle& v) { return v.aolflag(); }, 22},
      {[](const Vehicle& v) { return v.mpsignalscompflag(); }, 11},
      {[](const Vehicle& v) { return v.negativeloadsflag(); }, 7},
      {[](const Vehicle& v) { return v.mpflag(); }, 0},
  };
  // A getter returns its bit in place, not 1: bit 7 alone gives 128. With that bit cleared from 32
  // set ones the result must be 0, so no neighbour leaks in.
  for (const auto& [get, bit] : cases) {
    Vehicle v;
    v.flags = std::int64_t{1} << bit;
    EXPECT_EQ(get(v), std::int64_t{1} << bit) << bit;
    v.flags = 0xFFFFFFFF ^ (std::int64_t{1} << bit);
    EXPECT_EQ(get(v), 0) << bit;
  }
}

// ---- QA state ---------------------------------------------------------------------------------------------

TEST(QaFlag, FreeFunction) {
  EXPECT_EQ(Flag_QA_Shift, 30);
  const std::pair<std::int64_t, int> cases[] = {
      {0xC0000000, 3}, {0x40000001, 1}, {0x80000000, 2}, {0, 0}, {0xFFFFFFFF, 3}, {0x3FFFFFFF, 0},
  };
  // The state is the top two of 32 bits: 0xC0000000 >> 30 is 3, and 0x40000001 gives 1 because bit
  // 0 does not count.
  for (auto [flags, state] : cases) EXPECT_EQ(qaflag(flags), state) << flags;
}

TEST(QaFlag, SetFromNumbersAndWords) {
  const std::pair<AnyValue, std::int64_t> cases[] = {
      {0, 0},       {"None", 0},     {false, 0},     {0.0, 0}, {1, 1},       {"green", 1}, {true, 1},
      {1.0, 1},     {2, 2},          {"orange", 2},  {2.0, 2}, {3, 3},       {"red", 3},   {3.0, 3},
      {Number(2), 2}, {std::string("red"), 3},
  };
  for (const auto& [value, state] : cases) {
    // Three backgrounds for the other bits: none set, one set, and the low 32 bits all set except
    // the QA pair.
    for (std::int64_t others : {std::int64_t{0}, std::int64_t{Flag_QA_Fixed}, 0xFFFFFFFF ^ kQa}) {
      Vehicle v;
      // Starting from orange means that setting 0 or 1 has to clear an old state and not merely
      // add bits.
      v.flags = others | Flag_QA_Orange;
      // A call that sets returns an empty optional; only the call with an absent value below
      // returns the state.
      EXPECT_FALSE(v.qaflag(value).has_value());
      EXPECT_EQ(v.qaflag(), state) << value.str();
      EXPECT_EQ(v.flags & ~kQa, others) << value.str();  // no other bit moves
      EXPECT_EQ(*v.qaflag(AnyValue()), state);           // an absent value only asks
    }
  }
}

TEST(QaFlag, RedAndBackOnAFixedVehicle) {
  Vehicle v;
  v.flags = Flag_QA_Fixed;
  v.qaflag("red");
  EXPECT_EQ(v.flags, std::int64_t{Flag_QA_Orange | Flag_QA_Green | Flag_QA_Fixed});
  EXPECT_EQ(v.qaflag(), 3);
  for (const AnyValue& none : {AnyValue(0), AnyValue("None"), AnyValue(false)}) {
    // Red is set again in each round, because the round before has cleared it.
    v.qaflag("red");
    v.qaflag(none);
    EXPECT_EQ(v.flags, std::int64_t{Flag_QA_Fixed}) << none.str();
  }
}

TEST(QaFlag, InvalidValueFailsAndChangesNothing) {
  // Words must match exactly, so "Green" fails where "green" works, and the text "1" is not taken
  // for the number 1. The message keeps the kind of the value: 4 and 4.0 read differently.
  const std::pair<AnyValue, std::string> cases[] = {
      {4, "Invalid QA flag 4"},
      {-1, "Invalid QA flag -1"},
      {"Green", "Invalid QA flag Green"},
      {"1", "Invalid QA flag 1"},
      {"", "Invalid QA flag "},
      {2.5, "Invalid QA flag 2.5"},
      {4.0, "Invalid QA flag 4.0"},
      {std::numeric_limits<double>::quiet_NaN(), "Invalid QA flag nan"},
      {AnyValue::list({1}), "Invalid QA flag [1]"},
      {AnyValue::list({}), "Invalid QA flag []"},
      // Texts are Latin-1 in memory; messages reach logs and the console as UTF-8.
      {"gr\xFCn", "Invalid QA flag gr\xC3\xBCn"},
      {AnyValue::list({"\xE9"}), "Invalid QA flag ['\xC3\xA9']"},
  };
  for (const auto& [value, message] : cases) {
    Vehicle v;
    // One QA bit and one other bit are set beforehand, so a setter that clears the old state
    // before it checks the value would be caught.
    v.flags = Flag_QA_Green | Flag_Negative_Loads;
    try {
      v.qaflag(value);
      ADD_FAILURE() << "no error for " << message;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_EQ(v.flags, std::int64_t{Flag_QA_Green | Flag_Negative_Loads});
  }
}

// ---- single flags -------------------------------------------------------------------------------------------

struct Accessor {
  // Goes into the failure messages, as one loop runs through several accessors.
  const char* name;
  std::uint32_t bit;
  std::function<std::int64_t(const Vehicle&)> get;
  // The result is empty after setting or clearing, and holds the masked bit when the value is
  // absent.
  std::function<std::optional<std::int64_t>(Vehicle&, const AnyValue&)> set;
};

// Getter and setter share a name, so each lambda picks its overload by the arguments it passes;
// #fn turns the same name into the text for messages.
#define ACCESSOR(fn, bit)                                                 \
  Accessor {                                                              \
    #fn, bit, [](const Vehicle& v) { return v.fn(); },                    \
        [](Vehicle& v, const AnyValue& x) { return v.fn(x); }             \
  }

// The QA colour is left out, since it takes two bits and has its own rules for values.
const Accessor kAccessors[] = {
    ACCESSOR(qafixedflag, Flag_QA_Fixed),
    ACCESSOR(mpflag, Flag_Multiple_Presence),
    ACCESSOR(mpsignalscompflag, Flag_Missing_MP_Signals_Compensated),
    ACCESSOR(disregardflag, Flag_Disregard_Vehicle),
    ACCESSOR(aolflag, Flag_Axle_Overloaded),
    ACCESSOR(volflag, Flag_Vehicle_Overloaded),
    ACCESSOR(negativeloadsflag, Flag_Negative_Loads),
};
#undef ACCESSOR

TEST(SingleFlags, SetClearAndAsk) {
  // A setter goes by truth, not by number: -1 and NaN set the flag, and so does a list holding
  // only 0, because it is not empty.
  const AnyValue set_values[] = {5,    true, "x", -1, 1.5, std::numeric_limits<double>::quiet_NaN(),
                                 AnyValue::list({0}), AnyValue::list({AnyValue()})};
  const AnyValue clear_values[] = {0, 0.0, -0.0, false, "", std::string(), AnyValue::list({})};
  for (const Accessor& acc : kAccessors) {
    // First with no other bit set, then with the other 31 set, so both a stray set and a stray
    // clear would show.
    for (std::int64_t others : {std::int64_t{0}, std::int64_t{0xFFFFFFFF ^ acc.bit}}) {
      Vehicle v;
      v.flags = others;
      EXPECT_EQ(acc.get(v), 0) << acc.name;
      // Nothing clears the flag between values, so from the second value on the bit is already
      // set.
      for (const AnyValue& value : set_values) {
        EXPECT_FALSE(acc.set(v, value).has_value());
        EXPECT_EQ(v.flags, others | acc.bit) << acc.name << " " << value.repr();  // setting twice is alike
        EXPECT_EQ(acc.get(v), std::int64_t{acc.bit}) << acc.name;
        EXPECT_EQ(*acc.set(v, AnyValue()), std::int64_t{acc.bit}) << acc.name;
        EXPECT_EQ(v.flags, others | acc.bit) << acc.name;
      }
      for (const AnyValue& value : clear_values) {
        EXPECT_FALSE(acc.set(v, value).has_value());
        EXPECT_EQ(v.flags, others) << acc.name << " " << value.repr();
        EXPECT_EQ(*acc.set(v, AnyValue()), 0) << acc.name;
      }
    }
  }
}

// Setting adds the bit and leaves bit 40 alone. Clearing also drops what lies above bit 31, so bit
// 40 goes with the flag and 0 remains.
TEST(SingleFlags, ClearingKeepsOnlyTheLow32Bits) {
  Vehicle v;
  v.flags = (std::int64_t{1} << 40) | Flag_Multiple_Presence;
  v.mpflag(true);
  EXPECT_EQ(v.flags, (std::int64_t{1} << 40) | Flag_Multiple_Presence);
  v.mpflag(false);
  EXPECT_EQ(v.flags, 0);
}

// ---- derived values -----------------------------------------------------------------------------------------

TEST(DerivedValues, RecalcNegativeLoads) {
  struct Case {
    std::vector<Number> weights;
    bool negative;
  };
  // Only a weight below zero counts: -0.0 and NaN do not, and neither does a vehicle without
  // axles.
  const Case cases[] = {
      {{1000, -0.5, 2000}, true}, {{1000, 0, 2000}, false}, {{}, false},
      {{-0.0, 0.0}, false},       {{-1}, true},             {{std::numeric_limits<double>::quiet_NaN()}, false},
  };
  for (const Case& c : cases) {
    // The second start value already has the flag, so recalcnegativeloads must also clear it when
    // no weight is negative.
    for (std::int64_t before : {std::int64_t{0}, std::int64_t{Flag_Negative_Loads | Flag_QA_Green}}) {
      Vehicle v;
      for (const Number& w : c.weights) {
        auto a = std::make_unique<Axle>();
        a->cw = w;
        v.axle.push_back(std::move(a));
      }
      v.flags = before;
      v.recalcnegativeloads();
      EXPECT_EQ(v.negativeloadsflag() != 0, c.negative);
      EXPECT_EQ(v.flags & Flag_QA_Green, before & Flag_QA_Green);
    }
  }
}

// One floating weight makes the whole result floating: {1000, 0.5} gives two floating weights and
// the sum 1000.5. Without axles the sum is a floating 0.0, while three integer zeros sum to an
// integer 0.
TEST(DerivedValues, AxleWeightsAndGvwKeepTheIntegerKind) {
  struct Case {
    Vehicle v;
    bool integers;
    double gvw;
  };
  Case cases[] = {
      {with_axles({1000.5, 2000.25}), false, 3000.75},
      {with_axles({}), false, 0.0},
      {with_axles({0, 0, 0}), true, 0},
      {with_axles({1000, 2000}), true, 3000},
      {with_axles({1000, 0.5}), false, 1000.5},
  };
  for (const Case& c : cases) {
    const std::vector<Number> w = c.v.axle_weights();
    ASSERT_EQ(w.size(), c.v.axle.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
      EXPECT_EQ(w[i].is_integer(), c.integers);
      EXPECT_EQ(w[i].as_double(), c.v.axle[i]->cw.as_double());
    }
    const Number g = c.v.gvw();
    EXPECT_EQ(g.is_integer(), c.integers) << c.gvw;
    EXPECT_EQ(g.as_double(), c.gvw);
  }
}

TEST(DerivedValues, CalculateAxleDistance) {
  struct Case {
    std::vector<double> t0, speed;
    FloatVector want;
  };
  const Case cases[] = {
      {{0, 8, 24}, {0.25, 0.25, 0.75}, {2.0f, 8.0f}},
      {{0, 8, 24}, {-0.25, -0.25, -0.75}, {2.0f, 8.0f}},
      {{8, 0}, {0.25, 0.25}, {-2.0f}},
      {{0, 10}, {0.25, -0.25}, {0.0f}},
      {{0, 1}, {0.1, 0.1}, {0.1f}},  // rounded to single precision
      {{0, 1}, {1e300, 1e300}, {std::numeric_limits<float>::infinity()}},
      {{5}, {0.25}, {}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    Vehicle v = with_times_and_speeds(c.t0, c.speed);
    // Old values, more than any case needs, must be replaced and not appended to; with one axle or
    // none the result is empty.
    v.axle_distance = {99.0f, 98.0f, 97.0f};
    v.calculate_axle_distance();
    EXPECT_EQ(v.axle_distance, c.want);
  }
}

TEST(DerivedValues, TotalDistance) {
  Vehicle v = with_times_and_speeds({0, 8, 24}, {0.25, 0.25, 0.75});
  // The total sums axle_distance and does not look at the axles, so it is 0 until the distances
  // are calculated.
  EXPECT_EQ(v.total_distance(), 0.0f);
  v.calculate_axle_distance();
  EXPECT_EQ(v.total_distance(), 10.0f);
  v.axle_distance = {0.1f, 0.2f};
  // The expected sum is formed from floats too, as 0.1 + 0.2 in double would be another value.
  EXPECT_EQ(v.total_distance(), 0.1f + 0.2f);
}

// ---- the optional value -------------------------------------------------------------------------------------

TEST(AnyValue, TruthTestAndTextForm) {
  struct Case {
    AnyValue value;
    bool truthy;
    std::string str;
  };
  // The largest uint64_t does not fit a signed 64-bit integer and comes out as a floating number.
  // A text prints bare on its own, but quoted and escaped inside a list, with double quotes when
  // it contains a single one.
  const Case cases[] = {
      {AnyValue(), false, "None"},
      {std::nullopt, false, "None"},
      {true, true, "True"},
      {false, false, "False"},
      {0, false, "0"},
      {-7, true, "-7"},
      {std::uint64_t{18446744073709551615u}, true, "1.8446744073709552e+19"},
      {0.0, false, "0.0"},
      {-0.0, false, "-0.0"},
      {0.5, true, "0.5"},
      {std::numeric_limits<double>::quiet_NaN(), true, "nan"},
      {"", false, ""},
      {"red", true, "red"},
      {AnyValue::list({}), false, "[]"},
      {AnyValue::list({1, "a'b", 2.0, AnyValue(), AnyValue::list({false})}), true, "[1, \"a'b\", 2.0, None, [False]]"},
      {AnyValue::list({"\x07\\"}), true, "['\\x07\\\\']"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.truthy(), c.truthy) << c.str;
    EXPECT_EQ(c.value.str(), c.str);
  }
}

TEST(AnyValue, FloatText) {
  // The text has just enough digits to read back as the same double, which is why 0.1f, widened to
  // double, needs 17. The form changes at both ends: 0.0001 is still positional and 0.00001 is
  // not, while 1e16 is the first large value with an exponent.
  const std::pair<double, const char*> cases[] = {
      {12.0, "12.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e16, "1.5e+16"},
      {1e16, "1e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456.789, "123456.789"},
      {1e100, "1e+100"},
      {-2.5e-300, "-2.5e-300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(float_repr(v), text);

  // Round trip and layout on many values of every magnitude.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    // A xorshift step from a fixed start, so each run tests the same values and a failure can be
    // repeated.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double d;
    // Odd rounds take the raw bits. Even rounds scale a fraction in [0, 1) by a power of ten from
    // -7 to 18, which reaches past both limits, 1e-4 and 1e16.
    if (i % 2) {
      std::memcpy(&d, &state, sizeof d);  // any bit pattern
    } else {
      // Around the edges of the positional range.
      d = static_cast<double>(state >> 11) * 0x1.0p-53 * std::pow(10.0, static_cast<int>(state % 26) - 7);
    }
    // Raw bits can also form an infinity or a NaN, to which the checks below do not apply.
    if (!std::isfinite(d)) continue;
    const std::string t = float_repr(d);
    // Reading the text back must give exactly the same value, not a close one.
    EXPECT_EQ(std::strtod(t.c_str(), nullptr), d) << t;
    const double mag = std::fabs(d);
    const bool positional = mag == 0 || (mag >= 1e-4 && mag < 1e16);
    EXPECT_EQ(t.find('e') == std::string::npos, positional) << t;
    if (positional) {
      // A positional text keeps its point even for whole numbers, as in "12.0", so it cannot be
      // taken for an integer.
      EXPECT_NE(t.find('.'), std::string::npos) << t;
    }
  }
}

}  // namespace
}  // namespace tvo
