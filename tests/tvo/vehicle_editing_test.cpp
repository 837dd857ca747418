/*
 * Runs vehicle reclassification, axle deletion and splitting against a scripted classification and
 * checks both what is stored and what was asked. The two test doubles hand out answers set by the
 * test, throw on request and log their arguments. A typical test builds a vehicle, prepares the
 * doubles, calls one operation, then compares fields, serialized bytes and the logged calls.
 * Deleting and splitting end in a reclassification, so the logged distance lists also show how
 * often it ran, in which order and on which distances. Several tests fill fields with stale values
 * first, so that a fallback can be told from a field nobody touched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "record_test_util.h"
#include "tvo/acq_data.h"
#include "tvo/constants.h"
#include "tvo/errors.h"
#include "tvo/vehicle.h"
#include "tvo/vehicle_classes.h"

namespace tvo {
namespace {

using test::field_bytes;
using List = AnyValue::List;

// The two flag bits that setvalues derives from the overload answers. Tests set both beforehand to
// see them cleared, and mask with them to leave unrelated bits out of a comparison.
constexpr std::int64_t kOverloads = Flag_Axle_Overloaded | Flag_Vehicle_Overloaded;

// What the classification in these tests throws: no library error, so it must pass through as it is.
struct ClassificationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A class description whose answers the test sets; the members named in failing throw.
class TestDescription final : public VehicleClassDescription {
 public:
  std::int64_t category_ = 3;
  std::string axle_configuration_ = "1-22\xE9";  // Latin-1
  Number prepend_ = 0.5;
  Number append_ = 2;  // an integer stays one
  std::vector<std::int64_t> tyre_type_{1, 2, 2};
  // Two elements, each a pair of axle numbers and two values. The first list of axle numbers is
  // unsorted and holds 2 twice, and the values mix integers with floats, so storing it must sort,
  // drop duplicates and convert: {2, 0, 2} ends up as the set {0, 2}, and 3 as 3.0f.
  AnyValue axle_overload =
      AnyValue(List{AnyValue::list({AnyValue::list({2, 0, 2}), AnyValue::list({1.5, 0.25})}),
                    AnyValue::list({AnyValue::list({4}), AnyValue::list({3, 7.0})})});
  // A pair of numbers; the first one, being other than zero, raises the vehicle overload flag.
  AnyValue vehicle_overload = AnyValue::list({1.5, 40.0});
  // Entries must match the strings passed to fail_or exactly; a misspelt one makes nothing fail.
  // The two aol overloads are told apart by the argument name in the string.
  std::set<std::string> failing;

  // Mutable because the overrides that fill these logs are const. Arguments are logged before a
  // possible throw, so a failing call leaves its trace too.
  mutable std::vector<std::vector<Number>> weights_seen;
  mutable std::vector<Number> gvw_seen;

  std::int64_t category() const override { return fail_or("category", category_); }
  std::string axle_configuration() const override {
    return fail_or("axle_configuration", axle_configuration_);
  }
  Number prepend() const override { return fail_or("prepend", prepend_); }
  Number append() const override { return fail_or("append", append_); }
  std::vector<std::int64_t> tyre_type() const override { return fail_or("tyre_type", tyre_type_); }
  AnyValue aol(const std::vector<Number>& axle_weights) const override {
    weights_seen.push_back(axle_weights);
    return fail_or("aol(axle_weights)", axle_overload);
  }
  AnyValue aol(const Number& gvw) const override {
    gvw_seen.push_back(gvw);
    return fail_or("aol(gvw)", vehicle_overload);
  }

 private:
  // Takes the answer by reference and returns a copy, so a test may change the member between
  // calls without affecting values already given out.
  template <class T>
  T fail_or(const std::string& member, const T& answer) const {
    if (failing.count(member)) throw ClassificationError(member + " failed");
    return answer;
  }
};

// A classification whose answers the test sets; it records what it is asked.
class TestClasses final : public VehicleClasses {
 public:
  // The first number becomes the vehicle's class, the others its alternative classes.
  std::vector<std::int64_t> classes{11, 12, 13};
  std::vector<std::int64_t> groups_{1, 1, 2};
  // Held by a shared pointer to a non-const object, so a test can still adjust the answers and
  // read the logs after the vehicle has been given the description. A copy of this object shares
  // the same description.
  std::shared_ptr<TestDescription> description = std::make_shared<TestDescription>();
  bool null_description = false;
  std::set<std::string> failing;  // of match_multi, groups, vehicleclass
  int match_multi_fails_at = 0;   // the call (from 1) at which match_multi fails; 0 never

  mutable std::vector<FloatVector> match_multi_seen;
  mutable std::vector<FloatVector> groups_seen;
  mutable std::vector<std::int64_t> vehicleclass_seen;

  // Logs first and decides afterwards: the size of the log is then the number of the current call,
  // counted from 1. That is why a match_multi_fails_at of 0 can match no call.
  std::vector<std::int64_t> match_multi(const FloatVector& axle_distance) const override {
    match_multi_seen.push_back(axle_distance);
    if (failing.count("match_multi") || static_cast<int>(match_multi_seen.size()) == match_multi_fails_at)
      throw ClassificationError("match_multi failed");
    return classes;
  }
  std::vector<std::int64_t> groups(const FloatVector& axle_distance) const override {
    groups_seen.push_back(axle_distance);
    if (failing.count("groups")) throw ClassificationError("groups failed");
    return groups_;
  }
  // Has two ways to give no description: throwing, or returning a null pointer. The throw is
  // tested first and wins if both are set.
  std::shared_ptr<const VehicleClassDescription> vehicleclass(std::int64_t class_number) const override {
    vehicleclass_seen.push_back(class_number);
    if (failing.count("vehicleclass")) throw ClassificationError("no such class");
    if (null_description) return nullptr;
    return description;
  }
};

// Fails in every operation, its own and its description's.
TestClasses failing_everywhere() {
  // Tests remove single names from the outer set again to let the operation get further before it
  // fails.
  TestClasses c;
  c.failing = {"match_multi", "groups", "vehicleclass"};
  c.description->failing = {"category",  "axle_configuration", "prepend", "append",
                            "tyre_type", "aol(axle_weights)",  "aol(gvw)"};
  return c;
}

// Its overload answers are numbers, with no elements to count or take.
TestClasses uncountable() {
  // Unlike a throwing description, these answers arrive normally and fail only when setvalues
  // tries to take them apart.
  TestClasses c;
  c.description->axle_overload = 7;
  c.description->vehicle_overload = 2.5;
  return c;
}

// Has a microsecond part that is no whole number of milliseconds, so a time shift that cut the
// stamp to milliseconds would show up in the differences.
const DateTime kTimestamp = DateTime::from_civil(2024, 3, 6, 12, 34, 56, 789012);

// n axles told apart by t0 = 0, 1, 2, ...; weights 1000.5, 2000.5, ...
Vehicle vehicle_with(int n, FloatVector distances, double speed = 12.5) {
  Vehicle v;
  v.timestamp = kTimestamp;
  v._v = speed;
  // The half in the weight makes each one a float; tests that need integer weights overwrite cw
  // afterwards.
  for (int i = 0; i < n; ++i) {
    auto a = std::make_unique<Axle>();
    a->t0 = static_cast<double>(i);
    a->cw = 1000.0 * (i + 1) + 0.5;
    v.axle.push_back(std::move(a));
  }
  // Stored without a check against n. A regular vehicle of n axles has n - 1 distances, but
  // several tests pass fewer on purpose.
  v.axle_distance = std::move(distances);
  return v;
}

// Entry i of the distances is the gap between axles i and i + 1. The values are exact in binary,
// so their sums are exact too: the first two give 4.75, which at a speed of 12.5 is 0.38 s.
Vehicle five_axles() { return vehicle_with(5, {1.25f, 3.5f, 5.0f, 1.5f}); }

// Reads back the t0 marks set by vehicle_with, showing which axles are left and in what order.
std::vector<double> axle_ids(const Vehicle& v) {
  std::vector<double> out;
  for (const auto& a : v.axle) out.push_back(a->t0.as_double());
  return out;
}

// Everything a vehicle stores; the time stamp apart, since the stream's ulong seconds do not reach every
// date.
std::pair<DateTime, Bytes> snapshot(const Vehicle& v) {
  // Works on a copy so that the vehicle under test keeps its own time stamp. The copy gets a stamp
  // that can be written, and the real one is returned beside the bytes so that a change to it is
  // still noticed.
  auto copy = v.deep_copy();
  copy->timestamp = kTimestamp;
  return {v.timestamp, field_bytes(*copy)};
}

using test::expect_error;

// States what a vehicle holds when no description could be used. Numbers are checked for their
// kind as well as their value, since the fallback is the integer 0 and not 0.0. Of the flags only
// the overload bits are looked at, because the others do not depend on the description.
void expect_fallbacks(const Vehicle& v) {
  EXPECT_EQ(v.category, DEFAULT_NO_CATEGORY);
  EXPECT_EQ(v.axconfig, "");
  EXPECT_TRUE(v.prepend.is_integer() && v.prepend == Number(0));
  EXPECT_TRUE(v.append.is_integer() && v.append == Number(0));
  EXPECT_TRUE(v.tyre_type.empty());
  EXPECT_TRUE(v.aol.empty());
  EXPECT_TRUE(v.vol.first.is_integer() && v.vol.first == Number(0));
  EXPECT_TRUE(v.vol.second.is_integer() && v.vol.second == Number(0));
  EXPECT_EQ(v.flags & kOverloads, 0);
}

// ---- setvalues --------------------------------------------------------------------------------------------

TEST(SetValues, StoresWhatTheClassificationAnswers) {
  Vehicle v = five_axles();
  // One negative axle weight is enough to raise the negative loads flag, which is expected in the
  // flags below.
  v.axle[1]->cw = -0.5;
  TestClasses classes;
  v.setvalues(classes);

  EXPECT_EQ(v.subclass, 11);
  EXPECT_EQ(v.alt_clss, (std::vector<std::uint32_t>{12, 13}));
  EXPECT_EQ(v.groups, (std::vector<std::int64_t>{1, 1, 2}));
  EXPECT_EQ(v.category, 3);
  EXPECT_EQ(v.axconfig, "1-22\xE9");
  EXPECT_TRUE(v.prepend.is_float() && v.prepend == Number(0.5));
  EXPECT_TRUE(v.append.is_integer() && v.append == Number(2));
  EXPECT_EQ(v.tyre_type, (std::vector<std::uint32_t>{1, 2, 2}));
  // The axle numbers are a set, so the 2 given twice appears once.
  const SetOfPairSetOfULongPairFloat aol{{{0, 2}, {1.5f, 0.25f}}, {{4}, {3.0f, 7.0f}}};
  EXPECT_EQ(v.aol, aol);
  EXPECT_TRUE(v.vol.first.is_float() && v.vol.first == Number(1.5));
  EXPECT_TRUE(v.vol.second == Number(40.0));
  EXPECT_EQ(v.flags, kOverloads | Flag_Negative_Loads);

  // Asked with the distances; seven descriptions, all of the class just stored.
  EXPECT_EQ(classes.match_multi_seen, std::vector<FloatVector>{v.axle_distance});
  EXPECT_EQ(classes.groups_seen, std::vector<FloatVector>{v.axle_distance});
  // One lookup for each of the seven description members, so a failure in one step cannot take the
  // result of another with it.
  EXPECT_EQ(classes.vehicleclass_seen, std::vector<std::int64_t>(7, 11));
  ASSERT_EQ(classes.description->weights_seen.size(), 1u);
  EXPECT_EQ(classes.description->weights_seen[0], v.axle_weights());
  ASSERT_EQ(classes.description->gvw_seen.size(), 1u);
  EXPECT_EQ(classes.description->gvw_seen[0], v.gvw());
}

// Whole-number weights must not turn into floats on the way: the classification sees 1000 and 2000
// as integers, and their sum 3000 as an integer too.
TEST(SetValues, IntegerWeightsReachTheClassificationAsIntegers) {
  Vehicle v = vehicle_with(2, {2.0f});
  v.axle[0]->cw = 1000;
  v.axle[1]->cw = 2000;
  TestClasses classes;
  v.setvalues(classes);
  const auto& weights = classes.description->weights_seen.at(0);
  ASSERT_EQ(weights.size(), 2u);
  EXPECT_TRUE(weights[0].is_integer() && weights[1].is_integer());
  EXPECT_TRUE(classes.description->gvw_seen.at(0).is_integer());
  EXPECT_EQ(classes.description->gvw_seen.at(0), Number(3000));
}

// A lookup that throws and one that returns null must end the same way. Class, groups and
// alternative classes come from the classification itself and survive; what comes from a
// description falls back.
TEST(SetValues, VehicleclassAlwaysFails) {
  for (bool null_description : {false, true}) {
    SCOPED_TRACE(null_description);
    Vehicle v = five_axles();
    // Stale values in all the fields concerned, plus two flags setvalues has no say in. Without
    // them, a fallback that was never written would look like a correct one.
    v.flags = kOverloads | Flag_QA_Fixed | Flag_Multiple_Presence;
    v.category = 1;
    v.axconfig = "x";
    v.prepend = 1.0;
    v.append = 1.0;
    v.tyre_type = {9};
    v.aol = {{{1}, {1.0f, 1.0f}}};
    v.vol = {Number(5.0), Number(5.0)};
    v.axle[2]->cw = -1.0;
    TestClasses classes;
    if (null_description)
      classes.null_description = true;
    else
      classes.failing = {"vehicleclass"};
    v.setvalues(classes);

    EXPECT_EQ(v.subclass, 11);
    EXPECT_EQ(v.groups, (std::vector<std::int64_t>{1, 1, 2}));
    EXPECT_EQ(v.alt_clss, (std::vector<std::uint32_t>{12, 13}));
    expect_fallbacks(v);
    // Negative loads follow the axle weights; other bits stay.
    EXPECT_EQ(v.flags, Flag_QA_Fixed | Flag_Multiple_Presence | Flag_Negative_Loads);
    // A failed lookup does not end the sequence: the remaining steps still make theirs.
    EXPECT_EQ(classes.vehicleclass_seen, std::vector<std::int64_t>(7, 11));
  }
}

// Each round breaks one member and expects the six others to come through with their normal
// answers, which holds only if every step catches its own failure.
TEST(SetValues, EachFailingDescriptionMemberFallsBackAlone) {
  const std::string members[] = {"category",  "axle_configuration", "prepend", "append",
                                 "tyre_type", "aol(axle_weights)",  "aol(gvw)"};
  for (const std::string& member : members) {
    SCOPED_TRACE(member);
    Vehicle v = five_axles();
    // With both bits set beforehand, a failing overload step has to clear its bit actively;
    // leaving it alone would fail the check.
    v.flags = kOverloads;
    TestClasses classes;
    classes.description->failing = {member};
    v.setvalues(classes);

    EXPECT_EQ(v.category, member == "category" ? DEFAULT_NO_CATEGORY : 3);
    EXPECT_EQ(v.axconfig, member == "axle_configuration" ? "" : "1-22\xE9");
    EXPECT_EQ(v.prepend, member == "prepend" ? Number(0) : Number(0.5));
    EXPECT_EQ(v.append, member == "append" ? Number(0) : Number(2));
    EXPECT_EQ(v.tyre_type.size(), member == "tyre_type" ? 0u : 3u);
    EXPECT_EQ(v.aol.size(), member == "aol(axle_weights)" ? 0u : 2u);
    // The flag follows its own step: for "aol(axle_weights)" only the axle bit is cleared, while
    // the vehicle bit stays set by the other overload.
    EXPECT_EQ(v.flags & Flag_Axle_Overloaded, member == "aol(axle_weights)" ? 0 : Flag_Axle_Overloaded);
    EXPECT_EQ(v.vol.first, member == "aol(gvw)" ? Number(0) : Number(1.5));
    EXPECT_EQ(v.flags & Flag_Vehicle_Overloaded, member == "aol(gvw)" ? 0 : Flag_Vehicle_Overloaded);
    EXPECT_EQ(v.alt_clss, (std::vector<std::uint32_t>{12, 13}));
    EXPECT_EQ(classes.vehicleclass_seen.size(), 7u);
  }
}

// Covers both halves of setvalues. An error in match_multi reaches the caller before anything is
// stored or asked further; once matching and grouping succeed, errors from the description are
// absorbed.
TEST(SetValues, FailingEverywhere) {
  Vehicle v = five_axles();
  const Bytes before = field_bytes(v);
  TestClasses classes = failing_everywhere();
  expect_error<ClassificationError>([&] { v.setvalues(classes); }, "match_multi failed");
  EXPECT_EQ(field_bytes(v), before);
  EXPECT_TRUE(classes.groups_seen.empty());
  EXPECT_TRUE(classes.vehicleclass_seen.empty());

  // With classes matched and grouped, every later value falls back.
  classes.failing.erase("match_multi");
  // The description still fails in each member and vehicleclass itself throws, so what follows
  // tests the fallbacks alone.
  classes.failing.erase("groups");
  v.flags = kOverloads;
  v.setvalues(classes);
  EXPECT_EQ(v.subclass, 11);
  expect_fallbacks(v);
  EXPECT_EQ(v.alt_clss, (std::vector<std::uint32_t>{12, 13}));
}

// Fixes the order of the unguarded steps: match, store the class, then group. An empty match is
// turned into a ValueError before the first store, whereas a failing groups call comes after it
// and leaves the new class behind.
TEST(SetValues, ErrorsBeforeTheFailureScopesReachTheCaller) {
  // No class at all: nothing is stored.
  {
    Vehicle v = five_axles();
    const Bytes before = field_bytes(v);
    TestClasses classes;
    classes.classes.clear();
    expect_error<ValueError>([&] { v.setvalues(classes); }, "match_multi() gave no vehicle class");
    EXPECT_EQ(field_bytes(v), before);
  }
  // groups fails: the class stays stored, nothing else.
  {
    Vehicle v = five_axles();
    // A marker that shows the old groups were neither replaced nor emptied.
    v.groups = {7};
    TestClasses classes;
    classes.failing = {"groups"};
    expect_error<ClassificationError>([&] { v.setvalues(classes); }, "groups failed");
    EXPECT_EQ(v.subclass, 11);
    EXPECT_EQ(v.groups, std::vector<std::int64_t>{7});
    // Still the default because the error left setvalues before the first description was looked
    // up.
    EXPECT_EQ(v.category, DEFAULT_NO_CATEGORY);
    EXPECT_TRUE(v.alt_clss.empty());
    EXPECT_TRUE(classes.vehicleclass_seen.empty());
  }
}

TEST(SetValues, AlternativeClasses) {
  struct Case {
    std::vector<std::int64_t> matched;
    std::int64_t subclass;
    std::vector<std::uint32_t> alt_clss;
  };
  // The largest number that fits is 4294967295. One number outside the range costs the whole list,
  // not just itself: {21, 5, -1} stores no alternative, although 5 alone would have fitted.
  const Case cases[] = {
      {{21}, 21, {}},
      {{21, 5, 4294967295}, 21, {5, 4294967295u}},
      {{21, 5, -1}, 21, {}},       // no ulong: the fallback
      {{21, 4294967296}, 21, {}},  // likewise
      {{-4, 5}, -4, {5}},          // the class is stored as it comes; the writer decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.matched));
    Vehicle v = five_axles();
    // A leftover entry that has to disappear both when there are no alternatives and when they
    // cannot be stored.
    v.alt_clss = {99};
    TestClasses classes;
    classes.classes = c.matched;
    v.setvalues(classes);
    EXPECT_EQ(v.subclass, c.subclass);
    EXPECT_EQ(v.alt_clss, c.alt_clss);
    // Descriptions are looked up by the full 64-bit class number, so -4 is passed on as -4.
    EXPECT_EQ(classes.vehicleclass_seen, std::vector<std::int64_t>(7, c.subclass));
  }
}

// As with the alternative classes, one bad entry discards the list: the valid 1 in front of it is
// not kept. The two values lie just below and just above the range.
TEST(SetValues, TyreTypesThatAreNoUlongsFallBack) {
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{4294967296}}) {
    Vehicle v = five_axles();
    TestClasses classes;
    classes.description->tyre_type_ = {1, bad};
    v.setvalues(classes);
    EXPECT_TRUE(v.tyre_type.empty()) << bad;
    EXPECT_EQ(v.aol.size(), 2u);  // the next step still ran
  }
}

// A five-axle vehicle with the given flags after setvalues with a description that set_up adjusts.
Vehicle classified(std::int64_t flags, const std::function<void(TestDescription&)>& set_up) {
  // The flags are set before the run so that callers can tell a bit that was cleared or set from
  // one that was left as it was.
  Vehicle v = five_axles();
  v.flags = flags;
  TestClasses classes;
  set_up(*classes.description);
  v.setvalues(classes);
  return v;
}

// Builds one element of an axle overload answer: the axle numbers first, then the values. Neither
// is checked, so the cases can pass malformed ones.
AnyValue aol_element(AnyValue axles, AnyValue values) {
  return AnyValue::list({std::move(axles), std::move(values)});
}

// A malformed element makes the entire answer fall back to an empty set with the flag clear. An
// empty answer gives the same result, although it is well formed.
TEST(SetValues, AxleOverloadAnswers) {
  struct Case {
    const char* what;
    AnyValue answer;
    SetOfPairSetOfULongPairFloat aol;  // stored; empty with the flag clear means the fallback too
  };
  // Axle numbers in falling order and an integer next to a float, so the stored form is {1, 3}
  // with {2.0f, 0.5f}.
  const AnyValue good = aol_element(AnyValue::list({3, 1}), AnyValue::list({2, 0.5}));
  // Some limits worth knowing: an element may name no axles at all, equal elements merge into one,
  // and 1.0 is refused as an axle number even though integers are accepted as values. A
  // single-precision float ends near 3.4e38, so 1e39 does not fit.
  const Case cases[] = {
      {"no elements", AnyValue(List{}), {}},
      {"two elements",
       AnyValue(List{good, aol_element(AnyValue::list({}), AnyValue::list({1.0, 1.0}))}),
       {{{1, 3}, {2.0f, 0.5f}}, {{}, {1.0f, 1.0f}}}},
      {"one element twice", AnyValue(List{good, good}), {{{1, 3}, {2.0f, 0.5f}}}},
      {"a number", uncountable().description->axle_overload, {}},
      {"absent", AnyValue(), {}},
      {"a text", AnyValue("ab"), {}},
      {"an element that is no pair", AnyValue(List{AnyValue::list({1, 2})}), {}},
      {"values that are no pair",
       AnyValue(List{aol_element(AnyValue::list({1}), AnyValue::list({1.0}))}),
       {}},
      {"an axle number that is no ulong",
       AnyValue(List{aol_element(AnyValue::list({-1}), AnyValue::list({1, 2}))}),
       {}},
      {"an axle number that is no integer",
       AnyValue(List{aol_element(AnyValue::list({1.0}), AnyValue::list({1, 2}))}),
       {}},
      {"a value too large for a float",
       AnyValue(List{aol_element(AnyValue::list({1}), AnyValue::list({1e39, 2}))}),
       {}},
      {"a value that is no number",
       AnyValue(List{aol_element(AnyValue::list({1}), AnyValue::list({"1", 2}))}),
       {}},
  };
  for (const Case& c : cases) {
    // Runs with the flag clear and set beforehand, because the result must depend on the answer
    // alone.
    for (std::int64_t before : {std::int64_t{0}, std::int64_t{Flag_Axle_Overloaded}}) {
      SCOPED_TRACE(std::string(c.what) + (before ? ", flag set before" : ""));
      const Vehicle v = classified(before, [&](TestDescription& d) { d.axle_overload = c.answer; });
      EXPECT_EQ(v.aol, c.aol);
      // The flag is up exactly when something was stored.
      EXPECT_EQ(v.aolflag(), c.aol.empty() ? 0 : Flag_Axle_Overloaded);
      EXPECT_EQ(v.vol.first, Number(1.5));  // the next step still ran
    }
  }
}

// The vehicle overload answer must be a pair of numbers; otherwise both stored numbers become the
// integer 0 and the flag is cleared. The exception is an absent first element beside a numeric
// second one, which gives zeros but leaves the flag alone.
TEST(SetValues, VehicleOverloadAnswers) {
  struct Case {
    const char* what;
    AnyValue answer;
    Number first, second;
    // For example, with no value here and the flag set before, value_or(true) expects the bit to
    // remain; with the flag clear before, it expects 0.
    std::optional<bool> flag;  // none: as it was
  };
  // The flag depends on the first element being other than zero, not on its sign: -2 raises it, 0
  // and 0.0 do not, and the second element has no influence. With {absent, 5.0} the 5.0 is not
  // stored either.
  const Case cases[] = {
      {"first element 0", AnyValue::list({0, 2.5}), 0, 2.5, false},
      {"first element 0.0", AnyValue::list({0.0, 2}), 0.0, 2, false},
      {"first element 1.5", AnyValue::list({1.5, 0}), 1.5, 0, true},
      {"first element -2", AnyValue::list({-2, 7}), -2, 7, true},
      {"empty", AnyValue(List{}), 0, 0, false},
      {"a number", uncountable().description->vehicle_overload, 0, 0, false},
      {"one element", AnyValue::list({1.5}), 0, 0, false},
      {"three elements", AnyValue::list({1.5, 2, 3}), 0, 0, false},
      {"an absent first element", AnyValue::list({AnyValue(), 2}), 0, 0, std::nullopt},
      {"an absent first element, a float second", AnyValue::list({AnyValue(), 5.0}), 0, 0, std::nullopt},
      {"both elements absent", AnyValue::list({AnyValue(), AnyValue()}), 0, 0, false},
      {"an absent first element, a text second", AnyValue::list({AnyValue(), "5"}), 0, 0, false},
      {"a text", AnyValue::list({"1", 2}), 0, 0, false},
  };
  for (const Case& c : cases) {
    for (std::int64_t before : {std::int64_t{0}, std::int64_t{Flag_Vehicle_Overloaded}}) {
      SCOPED_TRACE(std::string(c.what) + (before ? ", flag set before" : ""));
      const Vehicle v = classified(before, [&](TestDescription& d) { d.vehicle_overload = c.answer; });
      // Kind and value are compared separately, so that a stored 0.0 is not mistaken for the
      // integer 0 of the fallback.
      EXPECT_EQ(v.vol.first.is_integer(), c.first.is_integer());
      EXPECT_EQ(v.vol.first, c.first);
      EXPECT_EQ(v.vol.second.is_integer(), c.second.is_integer());
      EXPECT_EQ(v.vol.second, c.second);
      EXPECT_EQ(v.volflag(), c.flag.value_or(before != 0) ? Flag_Vehicle_Overloaded : 0);
      EXPECT_EQ(v.alt_clss.size(), 2u);  // the next step still ran
    }
  }
}

// Both overload steps fail in one run, and the steps before them keep their results.
TEST(SetValues, UncountableResultsGiveTheFallbacks) {
  Vehicle v = five_axles();
  v.flags = kOverloads;
  TestClasses classes = uncountable();
  v.setvalues(classes);
  EXPECT_TRUE(v.aol.empty());
  EXPECT_EQ(v.vol, (std::pair<Number, Number>(0, 0)));
  EXPECT_EQ(v.flags & kOverloads, 0);
  EXPECT_EQ(v.category, 3);
}

// ---- deleting axles ---------------------------------------------------------------------------------------

TEST(DeleteAxle, VehiclesOfTwoAxlesOrFewerAreRejected) {
  using Op = std::function<void(Vehicle&, const VehicleClasses&)>;
  // The message speaks of a 2-axle vehicle even when there are fewer axles. For delete_axle it
  // does not depend on the position either, since the axle count is checked before the position
  // picks an end or an inner axle.
  const std::pair<Op, std::string> ops[] = {
      {[](Vehicle& v, const VehicleClasses& c) { v.delete_first_axle(c); },
       "Cannot delete first axle from a 2-axle vehicle"},
      {[](Vehicle& v, const VehicleClasses& c) { v.delete_last_axle(c); },
       "Cannot delete last axle from a 2-axle vehicle"},
      {[](Vehicle& v, const VehicleClasses& c) { v.delete_axle(0, c); },
       "Cannot delete an axle from a 2-axle vehicle"},
      {[](Vehicle& v, const VehicleClasses& c) { v.delete_axle(1, c); },
       "Cannot delete an axle from a 2-axle vehicle"},
      {[](Vehicle& v, const VehicleClasses& c) { v.delete_axle(-1, c); },
       "Cannot delete an axle from a 2-axle vehicle"},
  };
  for (int n : {0, 1, 2}) {
    for (const auto& [op, message] : ops) {
      SCOPED_TRACE(message + ", axles: " + std::to_string(n));
      Vehicle v = vehicle_with(n, n == 2 ? FloatVector{2.0f} : FloatVector{});
      const Bytes before = field_bytes(v);
      TestClasses classes;
      expect_error<ValueError>([&] { op(v, classes); }, message);
      EXPECT_EQ(field_bytes(v), before);
      // No matching was asked for, so the refusal comes before any reclassification.
      EXPECT_TRUE(classes.match_multi_seen.empty());
    }
  }
}

// Removing an end axle also removes the distance next to it: the first entry for the first axle,
// the last entry for the last. Reclassification must come afterwards, since the logged distances
// have to equal the shortened list.
TEST(DeleteAxle, FirstAndLast) {
  {
    Vehicle v = vehicle_with(5, {1.0f, 2.0f, 3.0f, 4.0f});
    TestClasses classes;
    v.delete_first_axle(classes);
    EXPECT_EQ(axle_ids(v), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(v.axle_distance, (FloatVector{2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(classes.match_multi_seen, std::vector<FloatVector>{v.axle_distance});
    EXPECT_EQ(v.subclass, 11);
  }
  {
    Vehicle v = vehicle_with(5, {1.0f, 2.0f, 3.0f, 4.0f});
    TestClasses classes;
    v.delete_last_axle(classes);
    EXPECT_EQ(axle_ids(v), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(v.axle_distance, (FloatVector{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(classes.match_multi_seen, std::vector<FloatVector>{v.axle_distance});
  }
  // No distances: they stay none.
  for (bool first : {true, false}) {
    // Without distances there is no entry to drop, and the deletion must still succeed instead of
    // taking from an empty list.
    Vehicle v = vehicle_with(3, {});
    TestClasses classes;
    first ? v.delete_first_axle(classes) : v.delete_last_axle(classes);
    EXPECT_EQ(v.axle.size(), 2u);
    EXPECT_TRUE(v.axle_distance.empty());
  }
}

// Positions at or below 0 mean the first axle and those at or beyond the last index mean the last
// one, so -3 acts like 0 and 99 like 4. An inner axle merges the gaps on its two sides: deleting
// axle 2 from {1, 2, 3, 4} joins 2 and 3 into 5 and leaves {1, 5, 4}.
TEST(DeleteAxle, AtPositionOfAFiveAxleVehicle) {
  struct Case {
    std::int64_t position;
    std::vector<double> axles;
    FloatVector distances;
    // Deleting an end through delete_axle counts two reclassifications, deleting an inner axle
    // one. Both runs of an end deletion see the final distances.
    std::size_t setvalues_runs;
  };
  const Case cases[] = {
      {-3, {1, 2, 3, 4}, {2, 3, 4}, 2}, {0, {1, 2, 3, 4}, {2, 3, 4}, 2}, {1, {0, 2, 3, 4}, {3, 3, 4}, 1},
      {2, {0, 1, 3, 4}, {1, 5, 4}, 1},  {3, {0, 1, 2, 4}, {1, 2, 7}, 1}, {4, {0, 1, 2, 3}, {1, 2, 3}, 2},
      {99, {0, 1, 2, 3}, {1, 2, 3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Vehicle v = vehicle_with(5, {1.0f, 2.0f, 3.0f, 4.0f});
    TestClasses classes;
    v.delete_axle(c.position, classes);
    EXPECT_EQ(axle_ids(v), c.axles);
    EXPECT_EQ(v.axle_distance, c.distances);
    EXPECT_EQ(classes.match_multi_seen, std::vector<FloatVector>(c.setvalues_runs, c.distances));
    EXPECT_EQ(v.subclass, 11);
  }
}

// Joining 3e38 and 3e38 exceeds the largest float, about 3.4e38. The outcome is a stored infinity,
// not an error, and the gap before it is untouched.
TEST(DeleteAxle, JoinedDistanceIsASingleSum) {
  Vehicle v = vehicle_with(4, {1.0f, 3e38f, 3e38f});
  TestClasses classes;
  v.delete_axle(2, classes);
  ASSERT_EQ(v.axle_distance.size(), 2u);
  EXPECT_TRUE(std::isinf(v.axle_distance[1]) && v.axle_distance[1] > 0);  // beyond the single range
  EXPECT_EQ(v.axle_distance[0], 1.0f);
}

// Deleting axle 2 joins the distances at indexes 1 and 2, so even the longest list here is one
// short. The axle is removed before the distances are looked at, which means a caller who catches
// the error holds a vehicle with one axle fewer.
TEST(DeleteAxle, InnerAxleWithoutItsDistance) {
  for (const FloatVector& distances : {FloatVector{}, FloatVector{1.0f}, FloatVector{1.0f, 2.0f}}) {
    SCOPED_TRACE(distances.size());
    Vehicle v = vehicle_with(5, distances);
    TestClasses classes;
    EXPECT_THROW(v.delete_axle(2, classes), ValueError);
    // The axle is gone already; the distances are as they were and nothing was reclassified.
    EXPECT_EQ(axle_ids(v), (std::vector<double>{0, 1, 3, 4}));
    EXPECT_EQ(v.axle_distance, distances);
    EXPECT_TRUE(classes.match_multi_seen.empty());
  }
}

// Covers the first, an inner and the last axle. The error is not rolled back, but axles and
// distances have both been shortened, so 4 axles still go with 3 distances.
TEST(DeleteAxle, ReclassificationErrorComesAfterTheRemoval) {
  for (std::int64_t position : {0, 2, 4}) {
    SCOPED_TRACE(position);
    Vehicle v = vehicle_with(5, {1.0f, 2.0f, 3.0f, 4.0f});
    TestClasses classes;
    classes.failing = {"match_multi"};
    expect_error<ClassificationError>([&] { v.delete_axle(position, classes); }, "match_multi failed");
    EXPECT_EQ(v.axle.size(), 4u);
    EXPECT_EQ(v.axle_distance.size(), 3u);
  }
}

// ---- split ------------------------------------------------------------------------------------------------

TEST(Split, PositionsThatLeaveAVehicleBelowTwoAxlesAreRejected) {
  struct Case {
    int axles;
    std::vector<std::int64_t> rejected;
    std::string message;
  };
  // Both parts need at least two axles, so a vehicle of n axles can be split before axles 2 to n -
  // 2. The message names the positions just outside at the low end and n - 2 at the high end: 5
  // axles give 3, and no axles give -2. With 3 axles the range is empty and every position is
  // refused.
  const Case cases[] = {
      {0, {0, 2}, "Cannot split before axle 1 or axle -2"},
      {3, {-1, 0, 1, 2, 3}, "Cannot split before axle 1 or axle 1"},
      {5, {-5, 0, 1, 4, 5, 99}, "Cannot split before axle 1 or axle 3"},
  };
  for (const Case& c : cases) {
    for (std::int64_t b : c.rejected) {
      SCOPED_TRACE(std::to_string(c.axles) + " axles, before axle " + std::to_string(b));
      const Vehicle v = vehicle_with(c.axles, {});
      TestClasses classes;
      expect_error<ValueError>([&] { v.split(b, classes); }, c.message);
      EXPECT_TRUE(classes.match_multi_seen.empty());
    }
  }
  // The accepted positions, as a counterpart: 2 and 3 for five axles, and only 2 for four.
  TestClasses classes;
  for (std::int64_t b : {2, 3}) EXPECT_NO_THROW(five_axles().split(b, classes)) << b;
  EXPECT_NO_THROW(vehicle_with(4, {1, 1, 1}).split(2, classes));
}

// Splits into axles 0 and 1 and axles 2 to 4. The distance of 3.5 between the parts belongs to
// neither and is compared with IL_length.
TEST(Split, FiveAxlesBeforeAxleTwo) {
  struct Case {
    double IL_length;
    std::int64_t flags_before;
    bool multiple_presence;
  };
  // The flag is raised if the gap is strictly shorter than IL_length: 3.5 is below 4.0 and 3.6,
  // but not below 3.5. A length of 0 or less raises nothing. A flag the vehicle already had is
  // passed on to both parts whatever the length.
  const Case cases[] = {
      {4.0, 0, true},
      {3.5, 0, false},
      {0, 0, false},
      {3.6, 0, true},
      {-1.0, 0, false},
      {0, Flag_Multiple_Presence, true},
      {3.5, Flag_Multiple_Presence, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "IL_length " << c.IL_length << ", flags " << c.flags_before);
    Vehicle v = five_axles();
    v.flags = c.flags_before | Flag_QA_Green;
    // The literal is in two pieces because a hex escape takes in as many hex digits as follow;
    // written together, the c after \xFC would become part of the escape.
    v.site =
        "Br\xFC"
        "cke";
    v.lane = 2;
    v.temps = {20.5f};
    v.otherxml = {"<a/>"};
    const Bytes before = field_bytes(v);
    TestClasses classes;
    auto [first, second] = v.split(2, classes, c.IL_length);
    ASSERT_TRUE(first && second);

    EXPECT_EQ(axle_ids(*first), (std::vector<double>{0, 1}));
    EXPECT_EQ(first->axle_distance, FloatVector{1.25f});
    EXPECT_EQ(axle_ids(*second), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(second->axle_distance, (FloatVector{5.0f, 1.5f}));
    EXPECT_EQ(first->timestamp, kTimestamp);
    // The second part starts when its own first axle passes, so the shift covers the distances in
    // front of that axle, including the gap. The difference is in microseconds.
    EXPECT_EQ(second->timestamp - kTimestamp, 380'000);  // (1.25 + 3.5) / 12.5 s

    const std::int64_t mp = c.multiple_presence ? Flag_Multiple_Presence : 0;
    for (const Vehicle* part : {first.get(), second.get()}) {
      EXPECT_EQ(part->flags & Flag_Multiple_Presence, mp);
      EXPECT_EQ(part->flags & Flag_QA_Green, Flag_QA_Green);
      EXPECT_EQ(part->site, v.site);
      EXPECT_EQ(part->lane, 2);
      EXPECT_EQ(part->temps, v.temps);
      EXPECT_EQ(part->otherxml, v.otherxml);
      EXPECT_EQ(part->_v, Number(12.5));
      EXPECT_EQ(part->subclass, 11);  // reclassified
      EXPECT_EQ(part->aol.size(), 2u);
    }
    // First vehicle reclassified first, each with its own distances.
    EXPECT_EQ(classes.match_multi_seen, (std::vector<FloatVector>{{1.25f}, {5.0f, 1.5f}}));

    // The vehicle itself is as it was, and shares no axle with its parts.
    EXPECT_EQ(field_bytes(v), before);
    EXPECT_EQ(v.flags, c.flags_before | Flag_QA_Green);
    // Parts own copies of the axles. If a pointer were shared, the weight written below would
    // change the original as well.
    EXPECT_NE(first->axle[0].get(), v.axle[0].get());
    EXPECT_NE(second->axle[0].get(), v.axle[2].get());
    first->axle[0]->cw = 1.0;
    EXPECT_EQ(v.axle[0]->cw, Number(1000.5));
  }
}

TEST(Split, FiveAxlesBeforeAxleThree) {
  TestClasses classes;
  // The source is a temporary that is gone after this statement, so the checks below also rely on
  // the parts owning their data.
  auto [first, second] = five_axles().split(3, classes, 4.0);
  EXPECT_EQ(axle_ids(*first), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(first->axle_distance, (FloatVector{1.25f, 3.5f}));
  EXPECT_EQ(axle_ids(*second), (std::vector<double>{3, 4}));
  EXPECT_EQ(second->axle_distance, FloatVector{1.5f});
  EXPECT_EQ(second->timestamp - kTimestamp, 780'000);  // (1.25 + 3.5 + 5.0) / 12.5 s
  EXPECT_EQ(first->mpflag(), 0);                       // the gap of 5.0 is no shorter than 4.0
  EXPECT_EQ(second->mpflag(), 0);
}

// The shift is the sum of the distances before the split, divided by the speed and rounded to a
// whole millisecond, ties going to the even one. A negative speed moves the second part back in
// time; the first part keeps its stamp.
TEST(Split, TimeShiftInWholeMillisecondsHalfToEven) {
  struct Case {
    FloatVector distances;
    double speed;
    std::int64_t shift_ms;
  };
  // Both tie directions appear: 1.0 / 16 is 62.5 ms and goes down to 62, while 3.0 / 16 is 187.5
  // ms and goes up to 188. At 16777216, which is 2 to the 24th, single precision can no longer
  // represent the next odd number, so summing in double would give 16777217 ms instead.
  const Case cases[] = {
      {{0.5f, 0.5f, 1, 1}, 16, 62},    // 62.5 ms
      {{1.5f, 1.5f, 1, 1}, 16, 188},   // 187.5 ms
      {{0.5f, 0.5f, 1, 1}, -16, -62},  // backwards
      {{1.5f, 1.5f, 1, 1}, -16, -188},
      {{0.5f, 0.5f, 1, 1}, 3, 333},
      {{1.0f, 1.0f, 1, 1}, 3, 667},
      {{0.0f, 0.0f, 1, 1}, 3, 0},
      {{16777216.0f, 1.0f, 1, 1}, 1000, 16777216},  // the single-precision sum drops the 1
      {{0.5f}, 0.5, 1000},                          // the distances that are there
      {{}, 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "speed " << c.speed << ", " << c.distances.size() << " distances");
    const Vehicle v = vehicle_with(5, c.distances, c.speed);
    TestClasses classes;
    auto parts = v.split(2, classes);
    EXPECT_EQ(parts.second->timestamp - kTimestamp, c.shift_ms * 1000);
    EXPECT_EQ(parts.first->timestamp, kTimestamp);
  }
}

// Whatever goes wrong, split must give out no part and leave the source alone, even if the first
// part had already been finished.
TEST(Split, FailuresLeaveTheVehicleUnchangedAndGiveNothing) {
  const DateTime latest = DateTime::from_civil(9999, 12, 31, 23, 59, 59, 999999);
  const DateTime earliest = DateTime::from_civil(1, 1, 1);
  struct Case {
    const char* what;
    // Gets the length by reference as well, so a case can change any of the inputs before the
    // snapshot is taken.
    std::function<void(Vehicle&, TestClasses&, double&)> prepare;
    std::function<void(const std::function<void()>&)> expect;
  };
  // Only the type of the tag is used, to choose the expected exception; its own text is
  // irrelevant. The message is captured by value because the returned function outlives this call.
  auto raises = [](auto type_tag, std::string message) {
    return [message](const std::function<void()>& f) { expect_error<decltype(type_tag)>(f, message); };
  };
  // The speeds fail in different places: zero is refused as a division, while NaN and a tiny speed
  // get through it and fail as a shift no date can take. The last two cases stop at the first and
  // second matching call, the latter with the first part already reclassified.
  const Case cases[] = {
      {"speed 0", [](Vehicle& v, TestClasses&, double&) { v._v = 0.0; },
       raises(ZeroDivisionError(""), "float division by zero")},
      {"speed NaN", [](Vehicle& v, TestClasses&, double&) { v._v = std::nan(""); },
       raises(RangeError(""), "date value out of range")},
      {"a tiny speed", [](Vehicle& v, TestClasses&, double&) { v._v = 1e-300; },
       raises(RangeError(""), "date value out of range")},
      {"past the last date", [&](Vehicle& v, TestClasses&, double&) { v.timestamp = latest - 379'999; },
       raises(RangeError(""), "date value out of range")},
      {"before the first date",
       [&](Vehicle& v, TestClasses&, double&) {
         // The shift at this speed is -380'000 microseconds, so the result would lie one
         // microsecond before the first date. The case above misses the last date by the same
         // margin.
         v.timestamp = earliest + 379'999;
         v._v = -12.5;
       },
       raises(RangeError(""), "date value out of range")},
      {"no gap distance with IL_length set",
       [](Vehicle& v, TestClasses&, double& il) {
         // Splitting before axle 2 needs the distance at index 1 for the comparison with
         // IL_length, but only index 0 exists.
         v.axle_distance = {1.25f};
         il = 4.0;
       },
       raises(ValueError(""), "split(): no axle distance at position 1 (the vehicle has 1)")},
      {"the first part's reclassification fails",
       [](Vehicle&, TestClasses& c, double&) { c.match_multi_fails_at = 1; },
       raises(ClassificationError(""), "match_multi failed")},
      {"the second part's reclassification fails",
       [](Vehicle&, TestClasses& c, double&) { c.match_multi_fails_at = 2; },
       raises(ClassificationError(""), "match_multi failed")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vehicle v = five_axles();
    TestClasses classes;
    double il = 0;
    c.prepare(v, classes, il);
    const auto before = snapshot(v);
    const std::int64_t flags = v.flags;
    // Declared outside the call so that it can be examined after the exception; both pointers must
    // still be empty.
    std::pair<std::unique_ptr<Vehicle>, std::unique_ptr<Vehicle>> parts;
    c.expect([&] { parts = v.split(2, classes, il); });
    EXPECT_FALSE(parts.first || parts.second);
    EXPECT_EQ(snapshot(v), before);
    EXPECT_EQ(v.flags, flags);
  }
}

// The counterpart to the date failures above: one microsecond of extra room on either side makes
// the result land exactly on the last or first date, which is allowed.
TEST(Split, EdgeDatesThemselvesAreFine) {
  TestClasses classes;
  Vehicle v = five_axles();
  v.timestamp = DateTime::from_civil(9999, 12, 31, 23, 59, 59, 999999) - 380'000;
  EXPECT_EQ(v.split(2, classes).second->timestamp, DateTime::from_civil(9999, 12, 31, 23, 59, 59, 999999));
  v.timestamp = DateTime::from_civil(1, 1, 1) + 380'000;
  v._v = -12.5;
  EXPECT_EQ(v.split(2, classes).second->timestamp, DateTime::from_civil(1, 1, 1));
}

// The gap is needed only for the comparison with IL_length, so by default its absence is no error.
// The shift then uses the one distance there is: 1.25 / 12.5 is 0.1 s.
TEST(Split, NoGapDistanceIsFineWithoutIlLength) {
  TestClasses classes;
  Vehicle v = vehicle_with(5, {1.25f});
  auto [first, second] = v.split(2, classes);
  EXPECT_EQ(first->axle_distance, FloatVector{1.25f});
  EXPECT_TRUE(second->axle_distance.empty());
  EXPECT_EQ(second->timestamp - kTimestamp, 100'000);
}

}  // namespace
}  // namespace tvo
