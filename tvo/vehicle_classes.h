#pragma once
// The vehicle classification as the vehicle editing operations see it. The classification itself is an
// outside component: this header fixes only what the operations hand to it and what they take back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tvo/any_value.h"
#include "tvo/values.h"

namespace tvo {

// What the classification knows of one vehicle class. Any member may throw; Vehicle::setvalues then
// stores that value's fallback and goes on.
class VehicleClassDescription {
 public:
  virtual ~VehicleClassDescription() = default;

  virtual std::int64_t category() const = 0;
  // Latin-1 bytes, like every record text.
  virtual std::string axle_configuration() const = 0;
  virtual Number prepend() const = 0;
  virtual Number append() const = 0;
  // Each a ulong (0 to 4294967295).
  virtual std::vector<std::int64_t> tyre_type() const = 0;

  // The axle overloads for the given axle weights (as Vehicle::axle_weights gives them), in the form of
  // Vehicle::aol: a list whose elements are each a list of two, the list of the overloaded axles' numbers
  // (ulongs) and a list of two numbers. How many elements it has decides the axle-overload flag.
  virtual AnyValue aol(const std::vector<Number>& axle_weights) const = 0;
  // The vehicle overload for the given gross weight (as Vehicle::gvw gives it), in the form of
  // Vehicle::vol: a list of two numbers, the first of which decides the vehicle-overload flag.
  virtual AnyValue aol(const Number& gvw) const = 0;
};

class VehicleClasses {
 public:
  virtual ~VehicleClasses() = default;

  // The class numbers that the axle distances match: the vehicle's class first, then its alternatives.
  virtual std::vector<std::int64_t> match_multi(const FloatVector& axle_distance) const = 0;
  // The axle groups for the axle distances, in the form of Vehicle::groups.
  virtual std::vector<std::int64_t> groups(const FloatVector& axle_distance) const = 0;
  // The description of a class number. A null result counts as a failure of the call.
  virtual std::shared_ptr<const VehicleClassDescription> vehicleclass(std::int64_t class_number) const = 0;
};

}  // namespace tvo
