/*
 * Reads axle and vehicle records from streams of differing class versions, writes them back in one
 * full layout, and derives weights, distances, group texts and flag states from the fields.
 * Reading follows a fixed field order with version checks that stop early, so later fields keep
 * what they held before. Speed and RCS are spread from the vehicle to its axles, which therefore
 * have to be loaded first. The axle distances in turn are computed from the axles' times and
 * speeds and stored, so they go stale when either changes.
 */
#include "tvo/vehicle.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/repr.h"
#include "tvo/constants.h"
#include "tvo/errors.h"
#include "tvo/utils.h"

namespace tvo {
namespace {

// XOR with this gives the complement of a mask within 32 bits, so clearing a flag also drops
// anything above bit 31 of the signed 64-bit value.
constexpr std::int64_t kAllBits = 0xFFFFFFFF;
// The two bits form one field: neither set means no QA flag, both set means red. They have to be
// replaced together.
constexpr std::int64_t kQaBits = Flag_QA_Green | Flag_QA_Orange;

// Integer plus integer stays an integer (a float once it would overflow); anything else adds as floats.
Number add(const Number& a, const Number& b) {
  if (a.is_integer() && b.is_integer()) {
    std::int64_t sum;
    // On overflow the builtin returns true and control falls through to the sum in doubles, which
    // loses low digits instead of wrapping.
    if (!__builtin_add_overflow(a.int_value(), b.int_value(), &sum)) return Number(static_cast<long long>(sum));
  }
  return Number(a.as_double() + b.as_double());
}

// Rounded to the nearest single-precision value; beyond its range to an infinity, as IEEE rounding does.
float to_float32(double d) {
  // Converting a finite double beyond the float range is undefined in C++, so that case is rounded
  // by hand; NaN, infinities and values in range take the plain cast at the end.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isfinite(d) && std::fabs(d) > kMax) {
    constexpr double kLimit = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    // The limit lies halfway between the largest single, 2^128 - 2^104, and 2^128. A tie goes to
    // infinity, hence >=; anything between the largest single and the limit rounds back down to
    // it.
    const double f = std::fabs(d) >= kLimit ? std::numeric_limits<double>::infinity() : kMax;
    return static_cast<float>(std::copysign(f, d));
  }
  return static_cast<float>(d);
}

// Both letter cases give the same value: 'b' and 'B' are 11. As groups2str writes capitals, a
// lower-case text comes back in upper case when the record is written again.
int base36_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// The text is checked whole before its numbers take any memory: they take 8 bytes a character.
std::vector<std::int64_t> parse_groups(InputCDR& icdr, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (base36_digit(c) < 0)
      throw ValueError(fmt::format("Invalid groups text {}: {} at position {} is no base-36 digit",
                                   latin1_to_utf8(platform::clipped_repr(text)),
                                   latin1_to_utf8(platform::repr(std::string_view(&c, 1))), i));
  }
  // Charged ahead of the reserve, so the reader's accounting sees the size before the memory is
  // taken: 1000 characters ask for a block of 8000 bytes.
  icdr.charge(heap::block(sizeof(std::int64_t) * text.size()));
  std::vector<std::int64_t> out;
  out.reserve(text.size());
  for (const char c : text) out.push_back(base36_digit(c));
  return out;
}

// The same range that one base-36 digit can express. Parsed groups meet it by construction, but
// numbers put into the list by other code need the test.
bool valid_group(std::int64_t g) { return g >= 0 && g <= 35; }

}  // namespace

// Masks before shifting, so that no other flag bit reaches the result.
int qaflag(std::int64_t flags) { return static_cast<int>((flags & kQaBits) >> Flag_QA_Shift); }

// ---- Axle -------------------------------------------------------------------------------------------

void Axle::clear() {
  t0 = 0;
  x = 0;
  v = 0;
  bw = 0;
  cw = 0;
  rcs = 0;
}

void Axle::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  t0 = icdr.read_float();
  bw = icdr.read_float();
  cw = icdr.read_float();
  // Below version 23 an axle ends after cw; reading on would consume bytes that belong to whatever
  // follows it.
  if (class_version >= 23) {
    x = icdr.read_float();
    v = icdr.read_float();
    rcs = icdr.read_float();
  } else {
    // Older streams carry the vehicle's RCS value instead; the vehicle reader shares it out.
    x = 0;
    // The vehicle reader replaces this too, with the vehicle speed divided by 512, unless that
    // speed is 0.
    v = 0;
    rcs = 0;
  }
}

// Has no version branch: an axle read from an older stream is written with x, v and rcs as well,
// in the order that the reader expects from version 23 on.
void Axle::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_float(t0);
  ocdr.write_float(bw);
  ocdr.write_float(cw);
  ocdr.write_float(x);
  ocdr.write_float(v);
  ocdr.write_float(rcs);
}

// The list owns its axles through unique pointers, so a copy has to clone each one. Entries must
// not be null, as every one is dereferenced.
AxleList::AxleList(const AxleList& o) : ObjectVector<Axle>() {
  reserve(o.size());
  for (const auto& a : o) push_back(std::make_unique<Axle>(*a));
}

AxleList& AxleList::operator=(const AxleList& o) {
  // The copy is complete before the old axles are given up, so an exception while cloning leaves
  // this list unchanged. The temporary must bind to a move assignment; with only this operator
  // available the line would call itself.
  if (this != &o) *this = AxleList(o);
  return *this;
}

// ---- Vehicle: fields and layout ---------------------------------------------------------------------

void Vehicle::clear() {
  timestamp = MINDATE;
  event_timestamp = MINDATE;
  // Streams below version 47 carry no bias, so a cleared vehicle read from one keeps this value;
  // real time-zone offsets are shorter than a day.
  tzbias = SECONDS_PER_DAY;
  _v = 0.0;
  subclass = DEFAULT_NO_CLASS;
  axle.clear();
  groups.clear();
  lane = DEFAULT_NO_CLASS - 1;
  axle_distance.clear();
  flags = 0;
  temp = ABSOLUTE_ZERO_TEMP;
  stage_trace.clear();
  site = "NONE";
  // Lives in memory only: the stream reader and writer both pass it by, while field() does return
  // it.
  telvo_d_state = 0;
  sum_of_signals.clear();
  category = DEFAULT_NO_CATEGORY;
  axconfig.clear();
  prepend = 0.0;
  append = 0.0;
  output_module.clear();
  output_app.clear();
  temps.clear();
  temp_index = 0;
  aol.clear();
  vol = {Number(0), Number(0)};
  otherxml.clear();
  acf = 0;
  daf = 0;
  tyre_type.clear();
  admp_sec.clear();
  alt_clss.clear();
  misc.clear();
}

std::string Vehicle::object_filename() const {
  // MINDATE marks a time stamp that was not set, for which the base class chooses the name.
  // Otherwise the name is exact to the millisecond, so vehicles stamped within the same one share
  // a name.
  if (timestamp != MINDATE) return datetime2ts(timestamp) + "." + Class_Name();
  return Object::object_filename();
}

// Each version check returns where streams of that age end, and nothing is reset here, so the
// remaining fields hold defaults only if clear() ran before. A version 30 stream, for example, is
// read up to sum_of_signals and leaves category and all after it alone. The order has to match
// derived_marshal.
void Vehicle::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  timestamp = icdr.read_timestamp();
  _v = icdr.read_float();
  subclass = icdr.read_ulong();
  axle = read_vector_of_object<Axle>(icdr, Axle::Class_Name(), class_version);
  groups = parse_groups(icdr, icdr.read_string());
  lane = icdr.read_ulong();
  axle_distance = icdr.read_vector_of_float();
  flags = icdr.read_ulong();
  // The old RCS value sits between flags and event_timestamp, so it must be consumed at this
  // point. Both setters work on the axles loaded above: an RCS of 12 on three axles gives each 4,
  // and a speed of 1024 gives each 1024 / 512 = 2. A zero makes the setter a mere query, which
  // leaves the zeros set by the axle reader.
  if (class_version < 23) {
    const Number old_rcs = icdr.read_float();
    rcs(old_rcs);
    v(_v, Number(512));
  }
  event_timestamp = icdr.read_timestamp();
  if (class_version < 15) return;
  temp = icdr.read_float();
  if (class_version < 22) return;
  stage_trace = icdr.read_set_of_ulong();
  site = icdr.read_string();
  if (class_version < 27) return;
  sum_of_signals = icdr.read_vector_of_float();
  if (class_version < 43) return;
  category = icdr.read_ulong();
  axconfig = icdr.read_string();
  prepend = icdr.read_float();
  append = icdr.read_float();
  output_module = icdr.read_string();
  temps = icdr.read_vector_of_float();
  temp_index = icdr.read_ulong();
  if (class_version < 44) return;
  aol = icdr.read_set_of_pair_set_of_ulong_pair_float_float();
  const PairFloat vol_read = icdr.read_pair_float_float();
  vol = {Number(vol_read.first), Number(vol_read.second)};
  if (class_version < 45) return;
  otherxml = icdr.read_vector_of_string();
  output_app = icdr.read_string();
  if (class_version < 46) return;
  acf = icdr.read_float();
  if (class_version < 47) return;
  tzbias = icdr.read_long();
  if (class_version < 50) return;
  daf = icdr.read_float();
  if (class_version < 54) return;
  tyre_type = icdr.read_vector_of_ulong();
  if (class_version < 55) return;
  admp_sec = icdr.read_string();
  if (class_version < 56) return;
  alt_clss = icdr.read_vector_of_ulong();
  if (class_version < 57) return;
  misc = icdr.read_string();
}

// Writes the full layout that the reader takes from version 57 on, whatever version the vehicle
// came from. The group check comes after the first fields, so a RangeError leaves those already in
// the output.
void Vehicle::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_timestamp(timestamp);
  ocdr.write_float(_v);
  ocdr.write_ulong(subclass);
  write_vector_of_object(ocdr, axle);
  // groups2str gives up quietly; a group that does not fit one base-36 digit must not vanish from the file.
  for (std::int64_t g : groups)
    if (!valid_group(g)) throw RangeError(fmt::format("group number out of range 0 to 35: {}", g));
  // With every group checked above, an empty text here can only stand for an empty list.
  ocdr.write_string(groups2str());
  ocdr.write_ulong(lane);
  ocdr.write_vector_of_float(axle_distance);
  ocdr.write_ulong(flags);
  ocdr.write_timestamp(event_timestamp);
  ocdr.write_float(temp);
  ocdr.write_set_of_ulong(stage_trace);
  ocdr.write_string(site);
  ocdr.write_vector_of_float(sum_of_signals);
  ocdr.write_ulong(category);
  ocdr.write_string(axconfig);
  ocdr.write_float(prepend);
  ocdr.write_float(append);
  ocdr.write_string(output_module);
  ocdr.write_vector_of_float(temps);
  ocdr.write_ulong(temp_index);
  ocdr.write_set_of_pair_set_of_ulong_pair_float_float(aol);
  ocdr.write_float(vol.first);
  ocdr.write_float(vol.second);
  ocdr.write_vector_of_string(otherxml);
  ocdr.write_string(output_app);
  ocdr.write_float(acf);
  ocdr.write_long(tzbias);
  ocdr.write_float(daf);
  ocdr.write_vector_of_ulong(tyre_type);
  ocdr.write_string(admp_sec);
  ocdr.write_vector_of_ulong(alt_clss);
  ocdr.write_string(misc);
}

std::unique_ptr<Vehicle> Vehicle::deep_copy() const { return std::unique_ptr<Vehicle>(new Vehicle(*this)); }

// Writes one character per group: {1, 10, 35} gives "1AZ". One group outside 0 to 35 empties the
// whole text, which then looks the same as having no groups.
std::string Vehicle::groups2str() const {
  std::string out;
  out.reserve(groups.size());
  for (std::int64_t g : groups) {
    if (!valid_group(g)) return {};
    out += static_cast<char>(g < 10 ? '0' + g : 'A' + (g - 10));
  }
  return out;
}

// Joins the decimal texts and parses the result, unlike the base-36 form: {1, 2, 10} gives 1210,
// and {0, 1} gives 1. An empty list, a minus sign after the first group, or a number too large for
// 64 bits gives 0.
std::int64_t Vehicle::groups2int() const {
  std::string joined;
  for (std::int64_t g : groups) joined += fmt::format("{}", g);
  std::int64_t out = 0;
  const char* end = joined.data() + joined.size();
  const auto res = std::from_chars(joined.data(), end, out);
  if (joined.empty() || res.ec != std::errc() || res.ptr != end) return 0;
  return out;
}

// ---- Vehicle: RCS and speed -------------------------------------------------------------------------

Number Vehicle::rcs() const {
  // Starting from an integer zero keeps the sum an integer as long as every axle's value is one;
  // without axles the result is integer 0.
  Number sum = 0;
  for (const auto& a : axle) sum = add(sum, a->rcs);
  return sum;
}

std::optional<Number> Vehicle::rcs(const std::optional<Number>& value) {
  // Zero of either kind counts as no value, so this call returns the sum and cannot reset the
  // axles to 0. A real assignment returns nullopt.
  if (!value || *value == Number(0)) return rcs();
  // Without axles there is nowhere to store the value and the division below would be by zero; the
  // value is dropped.
  if (axle.empty()) return std::nullopt;
  const Number share = value->as_double() / static_cast<double>(axle.size());
  for (auto& a : axle) a->rcs = share;
  return std::nullopt;
}

std::optional<Number> Vehicle::v(const std::optional<Number>& value, const std::optional<Number>& sampling_rate) {
  // As with rcs, a missing or zero value asks for the current speed and changes nothing.
  if (!value || *value == Number(0)) return _v;
  _v = value->as_double();
  const bool have_rate = sampling_rate && !(*sampling_rate == Number(0));
  // The axles hold speed per sample, the vehicle the speed as given. A missing or zero rate sets
  // the axles to 0.0 rather than dividing by it.
  const Number per_sample = have_rate ? value->as_double() / sampling_rate->as_double() : 0.0;
  for (auto& a : axle) a->v = per_sample;
  return std::nullopt;
}

// ---- Vehicle: flags ---------------------------------------------------------------------------------

std::int64_t Vehicle::qaflag() const { return tvo::qaflag(flags); }

std::optional<std::int64_t> Vehicle::qaflag(const AnyValue& value) {
  if (value.is_absent()) return qaflag();
  // Each state is accepted as a number or a name; anything else throws before flags is touched.
  std::int64_t bits;
  if (value.equals(0) || value.equals("None"))
    bits = 0;
  else if (value.equals(1) || value.equals("green"))
    bits = Flag_QA_Green;
  else if (value.equals(2) || value.equals("orange"))
    bits = Flag_QA_Orange;
  else if (value.equals(3) || value.equals("red"))
    bits = kQaBits;
  else
    throw ValueError(fmt::format("Invalid QA flag {}", latin1_to_utf8(value.str())));
  // Both bits are cleared first: changing green to orange by setting a bit alone would leave the
  // two on, which means red.
  flags = (flags & (kAllBits ^ kQaBits)) | bits;
  return std::nullopt;
}

std::optional<std::int64_t> Vehicle::flag(std::uint32_t bit, const AnyValue& value) {
  // Returns the bit in its own place, not 0 or 1: for bit 16 a set flag reads as 16.
  if (value.is_absent()) return flags & bit;
  if (value.truthy())
    flags |= bit;
  else
    flags &= kAllBits ^ bit;
  return std::nullopt;
}

// ---- Vehicle: derived values ------------------------------------------------------------------------

std::vector<Number> Vehicle::axle_weights() const {
  // A single float weight turns the whole list into floats, so that the list is of one kind: 100
  // and 200.5 become 100.0 and 200.5.
  bool all_integer = true;
  for (const auto& a : axle) all_integer = all_integer && a->cw.is_integer();
  std::vector<Number> out;
  out.reserve(axle.size());
  for (const auto& a : axle) out.push_back(all_integer ? a->cw : Number(a->cw.as_double()));
  return out;
}

Number Vehicle::gvw() const {
  const std::vector<Number> weights = axle_weights();
  if (weights.empty()) return 0.0;
  // Seeded with the first weight, so the kind follows the list: integers 100 and 200 give integer
  // 300. Without axles the result is 0.0, a float, where rcs() gives an integer.
  Number sum = weights.front();
  for (std::size_t i = 1; i < weights.size(); ++i) sum = add(sum, weights[i]);
  return sum;
}

// Sums the stored distances in single precision and in order, and looks at no axle; after a change
// to the axles, calculate_axle_distance has to run first.
float Vehicle::total_distance() const {
  float sum = 0;
  for (float d : axle_distance) sum += d;
  return sum;
}

void Vehicle::recalcnegativeloads() {
  std::int64_t negative = 0;
  for (const auto& a : axle)
    if (a->cw.as_double() < 0) ++negative;
  // The count is passed on even when it is 0, so that a flag left from earlier weights can be
  // cleared too.
  negativeloadsflag(AnyValue(negative));
}

void Vehicle::calculate_axle_distance() {
  // Built aside and moved in at the end, so n axles give n - 1 distances, and fewer than two
  // replace any old list with an empty one.
  FloatVector distances;
  if (axle.size() >= 2) {
    distances.reserve(axle.size() - 1);
    for (std::size_t i = 0; i + 1 < axle.size(); ++i) {
      const double dt = axle[i + 1]->t0.as_double() - axle[i]->t0.as_double();
      // The mean of both axles' speeds, without its sign: times 100 and 300 with speeds 2 and 4
      // give 200 * 3 = 600. The time difference keeps its sign, so an axle with an earlier t0 than
      // its predecessor yields a negative distance.
      const double s = std::fabs((axle[i]->v.as_double() + axle[i + 1]->v.as_double()) / 2);
      distances.push_back(to_float32(dt * s));
    }
  }
  axle_distance = std::move(distances);
}

// ---- Vehicle: fields by name ------------------------------------------------------------------------

std::optional<VehicleFieldValue> Vehicle::field(std::string_view name) const {
  using Getter = VehicleFieldValue (*)(const Vehicle&);
  struct Named {
    std::string_view name;
    Getter get;
  };
  // One table serves all vehicles, so each getter receives the object as its argument. Names match
  // exactly, and a new field is unknown here until it gets an entry. The axle entry hands out a
  // reference, valid only while the vehicle lives.
  static const Named table[] = {
      {"tmstmp", [](const Vehicle& o) -> VehicleFieldValue { return o.tmstmp; }},
      {"source_filepath",
       [](const Vehicle& o) -> VehicleFieldValue {
         if (o.source_filepath) return *o.source_filepath;
         // A known field without a value gives monostate, which callers can tell from the nullopt
         // of an unknown name.
         return std::monostate{};
       }},
      {"tcp_trace", [](const Vehicle& o) -> VehicleFieldValue { return o.tcp_trace; }},
      {"timestamp", [](const Vehicle& o) -> VehicleFieldValue { return o.timestamp; }},
      {"_v", [](const Vehicle& o) -> VehicleFieldValue { return o._v; }},
      {"subclass", [](const Vehicle& o) -> VehicleFieldValue { return o.subclass; }},
      {"axle", [](const Vehicle& o) -> VehicleFieldValue { return std::cref<ObjectVector<Axle>>(o.axle); }},
      {"groups", [](const Vehicle& o) -> VehicleFieldValue { return o.groups; }},
      {"lane", [](const Vehicle& o) -> VehicleFieldValue { return o.lane; }},
      {"axle_distance", [](const Vehicle& o) -> VehicleFieldValue { return o.axle_distance; }},
      {"flags", [](const Vehicle& o) -> VehicleFieldValue { return o.flags; }},
      {"event_timestamp", [](const Vehicle& o) -> VehicleFieldValue { return o.event_timestamp; }},
      {"temp", [](const Vehicle& o) -> VehicleFieldValue { return o.temp; }},
      {"stage_trace",
       [](const Vehicle& o) -> VehicleFieldValue {
         // Widened to 64-bit integers, in the ascending order of the set.
         return std::vector<std::int64_t>(o.stage_trace.begin(), o.stage_trace.end());
       }},
      {"site", [](const Vehicle& o) -> VehicleFieldValue { return o.site; }},
      {"sum_of_signals", [](const Vehicle& o) -> VehicleFieldValue { return o.sum_of_signals; }},
      {"category", [](const Vehicle& o) -> VehicleFieldValue { return o.category; }},
      {"axconfig", [](const Vehicle& o) -> VehicleFieldValue { return o.axconfig; }},
      {"prepend", [](const Vehicle& o) -> VehicleFieldValue { return o.prepend; }},
      {"append", [](const Vehicle& o) -> VehicleFieldValue { return o.append; }},
      {"output_module", [](const Vehicle& o) -> VehicleFieldValue { return o.output_module; }},
      {"temps", [](const Vehicle& o) -> VehicleFieldValue { return o.temps; }},
      {"temp_index", [](const Vehicle& o) -> VehicleFieldValue { return o.temp_index; }},
      {"aol", [](const Vehicle& o) -> VehicleFieldValue { return o.aol; }},
      {"vol", [](const Vehicle& o) -> VehicleFieldValue { return std::vector<Number>{o.vol.first, o.vol.second}; }},
      {"otherxml", [](const Vehicle& o) -> VehicleFieldValue { return o.otherxml; }},
      {"output_app", [](const Vehicle& o) -> VehicleFieldValue { return o.output_app; }},
      {"acf", [](const Vehicle& o) -> VehicleFieldValue { return o.acf; }},
      {"tzbias", [](const Vehicle& o) -> VehicleFieldValue { return o.tzbias; }},
      {"daf", [](const Vehicle& o) -> VehicleFieldValue { return o.daf; }},
      {"tyre_type",
       [](const Vehicle& o) -> VehicleFieldValue {
         return std::vector<std::int64_t>(o.tyre_type.begin(), o.tyre_type.end());
       }},
      {"admp_sec", [](const Vehicle& o) -> VehicleFieldValue { return o.admp_sec; }},
      {"alt_clss",
       [](const Vehicle& o) -> VehicleFieldValue {
         return std::vector<std::int64_t>(o.alt_clss.begin(), o.alt_clss.end());
       }},
      {"misc", [](const Vehicle& o) -> VehicleFieldValue { return o.misc; }},
      {"telvo_d_state", [](const Vehicle& o) -> VehicleFieldValue { return o.telvo_d_state; }},
  };
  // Kept out of the table because a getter must return a value, while an unset version has to
  // answer nullopt, just like an unknown name.
  if (name == "source_class_version") {
    if (!source_class_version) return std::nullopt;
    return VehicleFieldValue(static_cast<std::int64_t>(*source_class_version));
  }
  for (const Named& n : table)
    if (n.name == name) return n.get(*this);
  return std::nullopt;
}

}  // namespace tvo
