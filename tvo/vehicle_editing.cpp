// Vehicle editing against a vehicle classification: reclassify, delete an axle, split.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tvo/constants.h"
#include "tvo/errors.h"
#include "tvo/utils.h"
#include "tvo/vehicle.h"
#include "tvo/vehicle_classes.h"

namespace tvo {
namespace {

// One step of setvalues. The classification is outside code: whatever it (or storing its answer) throws,
// the step's fallback is stored and the next step still runs.
template <class Step, class Fallback>
void with_fallback(Step&& step, Fallback&& fallback) {
  try {
    step();
  } catch (...) {
    fallback();
  }
}

std::shared_ptr<const VehicleClassDescription> describe(const VehicleClasses& classes,
                                                        std::int64_t subclass) {
  auto d = classes.vehicleclass(subclass);
  if (!d) throw ValueError(fmt::format("vehicleclass() gave no description of class {}", subclass));
  return d;
}

std::string shown(const AnyValue& v) { return latin1_to_utf8(v.repr()); }

std::uint32_t to_ulong(std::int64_t v) {
  if (v < 0 || v > std::numeric_limits<std::uint32_t>::max())
    throw RangeError(fmt::format("ulong out of range: {}", v));
  return static_cast<std::uint32_t>(v);
}

std::vector<std::uint32_t> to_ulongs(std::vector<std::int64_t>::const_iterator first,
                                     std::vector<std::int64_t>::const_iterator last) {
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(last - first));
  for (; first != last; ++first) out.push_back(to_ulong(*first));
  return out;
}

const AnyValue::List& as_list(const AnyValue& v, std::string_view what) {
  if (!v.is_list()) throw ValueError(fmt::format("{} is no list: {}", what, shown(v)));
  return std::get<AnyValue::List>(v.get());
}

const AnyValue::List& as_list(const AnyValue& v, std::string_view what, std::size_t size) {
  const AnyValue::List& l = as_list(v, what);
  if (l.size() != size)
    throw ValueError(fmt::format("{} has {} elements, not {}: {}", what, l.size(), size, shown(v)));
  return l;
}

// Integers and floats keep their kind; booleans and everything else are no numbers here.
Number as_number(const AnyValue& v, std::string_view what) {
  if (v.is_int()) return Number(std::get<std::int64_t>(v.get()));
  if (v.is_float()) return Number(std::get<double>(v.get()));
  throw ValueError(fmt::format("{} is no number: {}", what, shown(v)));
}

// Nearest single-precision value, with the stream writer's limit: what it could not write is not stored.
float as_float32(const AnyValue& v, std::string_view what) {
  const double d = as_number(v, what).as_double();
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isfinite(d) && std::fabs(d) > kMax) {
    constexpr double kLimit = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (std::fabs(d) >= kLimit) throw RangeError("float too large to pack with f format");
    return static_cast<float>(std::copysign(kMax, d));
  }
  return static_cast<float>(d);
}

// The axle-overload answer as the aol field holds it: each inner set ascending, without repeats.
SetOfPairSetOfULongPairFloat to_aol(const AnyValue& result) {
  SetOfPairSetOfULongPairFloat out;
  for (const AnyValue& element : as_list(result, "axle overload")) {
    const AnyValue::List& parts = as_list(element, "axle overload element", 2);
    std::vector<std::uint32_t> axles;
    for (const AnyValue& a : as_list(parts[0], "overloaded axles")) {
      if (!a.is_int()) throw ValueError(fmt::format("axle number is no integer: {}", shown(a)));
      axles.push_back(to_ulong(std::get<std::int64_t>(a.get())));
    }
    std::sort(axles.begin(), axles.end());
    axles.erase(std::unique(axles.begin(), axles.end()), axles.end());
    const AnyValue::List& pair = as_list(parts[1], "axle overload values", 2);
    out.emplace(std::move(axles), PairFloat(as_float32(pair[0], "axle overload value"),
                                            as_float32(pair[1], "axle overload value")));
  }
  return out;
}

const std::pair<Number, Number> kNoVehicleOverload{Number(0), Number(0)};

// The vehicle-overload answer as the vol field holds it, and its first element, which decides the flag.
// vol cannot hold an absent first element: it then keeps the fallback pair, and the flag is left alone.
std::pair<std::pair<Number, Number>, AnyValue> to_vol(const AnyValue& result) {
  const AnyValue::List& pair = as_list(result, "vehicle overload", 2);
  const Number second = as_number(pair[1], "vehicle overload value");
  if (pair[0].is_absent()) return {kNoVehicleOverload, pair[0]};
  const Number first = as_number(pair[0], "vehicle overload value");
  return {{first, second}, first};
}

// t moved on by seconds rounded to whole milliseconds, an exact half to the even millisecond.
DateTime shifted_by(DateTime t, double seconds) {
  const double ms = std::nearbyint(seconds * 1000);
  // Beyond any date a DateTime can show; also keeps the conversion below defined.
  if (!std::isfinite(ms) || std::fabs(ms) > 1e15) throw RangeError("date value out of range");
  return t.plus_checked(static_cast<std::int64_t>(ms) * 1000);
}

}  // namespace

void Vehicle::setvalues(const VehicleClasses& classes) {
  const std::vector<std::int64_t> possible_classes = classes.match_multi(axle_distance);
  if (possible_classes.empty()) throw ValueError("match_multi() gave no vehicle class");
  subclass = possible_classes.front();
  groups = classes.groups(axle_distance);

  // Each step asks for the description anew, as the classification expects.
  with_fallback([&] { category = describe(classes, subclass)->category(); },
                [&] { category = DEFAULT_NO_CATEGORY; });
  with_fallback([&] { axconfig = describe(classes, subclass)->axle_configuration(); },
                [&] { axconfig.clear(); });
  with_fallback([&] { prepend = describe(classes, subclass)->prepend(); }, [&] { prepend = 0; });
  with_fallback([&] { append = describe(classes, subclass)->append(); }, [&] { append = 0; });
  with_fallback(
      [&] {
        const std::vector<std::int64_t> types = describe(classes, subclass)->tyre_type();
        tyre_type = to_ulongs(types.begin(), types.end());
      },
      [&] { tyre_type.clear(); });
  with_fallback(
      [&] {
        const auto d = describe(classes, subclass);
        aol = to_aol(d->aol(axle_weights()));
        aolflag(static_cast<std::int64_t>(aol.size()));
      },
      [&] {
        aol.clear();
        aolflag(false);
      });
  with_fallback(
      [&] {
        const auto d = describe(classes, subclass);
        const auto [stored, decides] = to_vol(d->aol(gvw()));
        vol = stored;
        volflag(decides);
      },
      [&] {
        vol = kNoVehicleOverload;
        volflag(false);
      });
  with_fallback([&] { alt_clss = to_ulongs(possible_classes.begin() + 1, possible_classes.end()); },
                [&] { alt_clss.clear(); });

  recalcnegativeloads();
}

void Vehicle::delete_first_axle(const VehicleClasses& classes) {
  if (axle.size() <= 2) throw ValueError("Cannot delete first axle from a 2-axle vehicle");
  axle.erase(axle.begin());
  if (!axle_distance.empty()) axle_distance.erase(axle_distance.begin());
  setvalues(classes);
}

void Vehicle::delete_last_axle(const VehicleClasses& classes) {
  if (axle.size() <= 2) throw ValueError("Cannot delete last axle from a 2-axle vehicle");
  axle.pop_back();
  if (!axle_distance.empty()) axle_distance.pop_back();
  setvalues(classes);
}

void Vehicle::delete_axle(std::int64_t position, const VehicleClasses& classes) {
  const auto n = static_cast<std::int64_t>(axle.size());
  if (n <= 2) throw ValueError("Cannot delete an axle from a 2-axle vehicle");
  if (position <= 0) {
    delete_first_axle(classes);
  } else if (position >= n - 1) {
    delete_last_axle(classes);
  } else {
    const auto i = static_cast<std::size_t>(position);
    axle.erase(axle.begin() + position);
    if (i >= axle_distance.size())
      throw ValueError(fmt::format("delete_axle(): no axle distance at position {} (the vehicle has {})", i,
                                   axle_distance.size()));
    // The remaining distance spans from the axle before the removed one to the axle after it.
    axle_distance[i - 1] += axle_distance[i];
    axle_distance.erase(axle_distance.begin() + position);
  }
  setvalues(classes);
}

std::pair<std::unique_ptr<Vehicle>, std::unique_ptr<Vehicle>> Vehicle::split(std::int64_t beforeaxle,
                                                                             const VehicleClasses& classes,
                                                                             double IL_length) const {
  const auto n = static_cast<std::int64_t>(axle.size());
  if (beforeaxle < 2 || beforeaxle > n - 2)
    throw ValueError(fmt::format("Cannot split before axle 1 or axle {}", n - 2));
  const auto b = static_cast<std::size_t>(beforeaxle);
  const std::size_t nd = axle_distance.size();

  // Everything below works on the copies, so this vehicle stays as it is whatever fails.
  std::unique_ptr<Vehicle> first = deep_copy();
  std::unique_ptr<Vehicle> second = deep_copy();
  first->axle.erase(first->axle.begin() + beforeaxle, first->axle.end());
  first->axle_distance.resize(std::min(nd, b - 1));
  second->axle.erase(second->axle.begin(), second->axle.begin() + beforeaxle);
  second->axle_distance.erase(second->axle_distance.begin(),
                              second->axle_distance.begin() + static_cast<std::ptrdiff_t>(std::min(nd, b)));

  float dx = 0;  // from the first axle to the second vehicle's first axle
  for (std::size_t i = 0; i < std::min(nd, b); ++i) dx += axle_distance[i];
  const double speed = v().as_double();
  if (speed == 0) throw ZeroDivisionError("float division by zero");
  second->timestamp = shifted_by(timestamp, static_cast<double>(dx) / speed);

  if (IL_length != 0) {
    if (nd < b)
      throw ValueError(
          fmt::format("split(): no axle distance at position {} (the vehicle has {})", b - 1, nd));
    // Both vehicles were on the influence line at once.
    if (static_cast<double>(axle_distance[b - 1]) < IL_length) {
      first->mpflag(true);
      second->mpflag(true);
    }
  }

  first->setvalues(classes);
  second->setvalues(classes);
  return {std::move(first), std::move(second)};
}

}  // namespace tvo
