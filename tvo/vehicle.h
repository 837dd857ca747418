#pragma once
// Weighed vehicles with their axles: the records, the flag word and the values derived from them.
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tvo/any_value.h"
#include "tvo/base.h"
#include "tvo/mdm.h"
#include "tvo/values.h"

namespace tvo {

class VehicleClasses;

// Bits of Vehicle::flags; bit 0 is the least significant.
inline constexpr std::uint32_t Flag_QA_Orange = 2147483648u;
inline constexpr std::uint32_t Flag_QA_Green = 1073741824u;
inline constexpr std::uint32_t Flag_QA_Fixed = 536870912u;
inline constexpr std::uint32_t Flag_Disregard_Vehicle = 33554432u;
inline constexpr std::uint32_t Flag_Incomplete_MP_Signals = 16777216u;
inline constexpr std::uint32_t Flag_Vehicle_Overloaded = 8388608u;
inline constexpr std::uint32_t Flag_Axle_Overloaded = 4194304u;
inline constexpr std::uint32_t Flag_Classification_Manually_Changed = 2097152u;
inline constexpr std::uint32_t Flag_First_Axle_Position_Manually_Adjusted = 1048576u;
inline constexpr std::uint32_t Flag_Axles_And_Loads_Manually_Adjusted = 524288u;
inline constexpr std::uint32_t Flag_Reset_Negative_Loads_After_Adjustment = 262144u;
inline constexpr std::uint32_t Flag_Missing_Temperature_For_Compensation = 131072u;
inline constexpr std::uint32_t Flag_Autogroup_Disabled_For_Reconstruction = 65536u;
inline constexpr std::uint32_t Flag_Vehicle_Reconstructed = 32768u;
inline constexpr std::uint32_t Flag_Missing_MP_Signals_Compensated = 2048u;
inline constexpr std::uint32_t Flag_Vehicle_Reclassified = 512u;
inline constexpr std::uint32_t Flag_Negative_Loads = 128u;
inline constexpr std::uint32_t Flag_Multiple_Presence = 1u;
// Bit position of the QA state's low bit.
inline constexpr int Flag_QA_Shift = std::countr_zero(Flag_QA_Green);

// The QA state 0 to 3 (none, green, orange, red) held in the two top bits of a flag word.
int qaflag(std::int64_t flags);

class Axle final : public Record<Axle> {
 public:
  static std::string Class_Name() { return "axle"; }
  Axle() { clear(); }
  Axle(const Axle&) = default;
  Axle& operator=(const Axle&) = default;

  Number t0;   // time of the axle, in samples
  Number bw;   // bare weight
  Number cw;   // weight
  Number x;
  Number v;    // speed per sample
  Number rcs;  // share of the vehicle's RCS value

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

// The axles of a vehicle, first axle first; a copy copies the axles.
class AxleList : public ObjectVector<Axle> {
 public:
  AxleList() = default;
  AxleList(ObjectVector<Axle>&& axles) noexcept : ObjectVector<Axle>(std::move(axles)) {}
  AxleList(const AxleList& o);
  AxleList& operator=(const AxleList& o);
  AxleList(AxleList&&) noexcept = default;
  AxleList& operator=(AxleList&&) noexcept = default;
};

// A vehicle field by name, in the kind its text is made from.
using VehicleFieldValue = std::variant<std::monostate,                    // absent ("None")
                                       std::int64_t,                      // ulong and long fields
                                       Number,                            // floats read singly, with kind
                                       std::string,                       // texts, Latin-1
                                       DateTime,                          // time stamps
                                       FloatVector,                       // float vectors, single precision
                                       std::vector<std::int64_t>,         // groups, ulong vectors and sets
                                       std::vector<std::string>,          // vectors of texts
                                       std::vector<Number>,               // vol, one element per member
                                       SetOfPairSetOfULongPairFloat,      // aol
                                       std::reference_wrapper<const ObjectVector<Axle>>>;  // axle

class Vehicle final : public Record<Vehicle> {
 public:
  static std::string Class_Name() { return "vehicle"; }
  Vehicle() { clear(); }
  Vehicle(Vehicle&&) = default;
  Vehicle& operator=(Vehicle&&) = default;

  // Fields in stream order.
  DateTime timestamp;
  Number _v;  // vehicle speed
  std::int64_t subclass = 0;
  AxleList axle;
  std::vector<std::int64_t> groups;  // 0 to 35 each, one base-36 digit in the stream
  std::int64_t lane = 0;
  FloatVector axle_distance;
  std::int64_t flags = 0;
  DateTime event_timestamp;
  Number temp;
  SetOfULong stage_trace;
  std::string site;
  FloatVector sum_of_signals;
  std::int64_t category = 0;
  std::string axconfig;
  Number prepend;
  Number append;
  std::string output_module;
  FloatVector temps;
  std::int64_t temp_index = 0;
  SetOfPairSetOfULongPairFloat aol;
  std::pair<Number, Number> vol;
  std::vector<std::string> otherxml;
  std::string output_app;
  Number acf;
  std::int64_t tzbias = 0;  // stored as a long
  Number daf;
  std::vector<std::uint32_t> tyre_type;
  std::string admp_sec;
  std::vector<std::uint32_t> alt_clss;
  std::string misc;
  // In-memory only; never stored.
  std::int64_t telvo_d_state = 0;

  void clear() override;
  std::string object_filename() const override;
  // Throws ValueError for a groups text with a character that is no base-36 digit.
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  // Throws RangeError for a field that does not fit its stream type (a group number outside 0 to 35 too).
  void derived_marshal(OutputCDR& ocdr) const override;

  // A complete, independent copy: its own axles and containers, every number of the same kind.
  std::unique_ptr<Vehicle> deep_copy() const;

  // The group numbers as base-36 digits; the empty text when a number is outside 0 to 35.
  std::string groups2str() const;
  // The decimal texts of the group numbers joined and read as one integer; 0 when that fails.
  std::int64_t groups2int() const;

  // The sum of the axles' RCS shares.
  Number rcs() const;
  // Absent or zero: returns the sum and changes nothing. Else divides the value equally over the axles
  // (none: nothing changes) and returns nothing.
  std::optional<Number> rcs(const std::optional<Number>& value);
  Number v() const { return _v; }
  // Absent or zero: returns the speed and changes nothing. Else sets the speed and every axle's speed per
  // sample (0.0 when sampling_rate is absent or zero) and returns nothing.
  std::optional<Number> v(const std::optional<Number>& value,
                          const std::optional<Number>& sampling_rate = Number(512));

  // The QA state 0 to 3.
  std::int64_t qaflag() const;
  // Absent: returns the QA state. Else sets it from 0/"None", 1/"green", 2/"orange", 3/"red" and returns
  // nothing; ValueError "Invalid QA flag {}" for anything else.
  std::optional<std::int64_t> qaflag(const AnyValue& value);

  // Single flags. Without a value: the masked bit (0 or the bit). With one: set when the value is true,
  // a non-zero number, a non-empty text or list, else cleared; an absent value returns the bit.
  std::int64_t qafixedflag() const { return flags & Flag_QA_Fixed; }
  std::optional<std::int64_t> qafixedflag(const AnyValue& value) { return flag(Flag_QA_Fixed, value); }
  std::int64_t mpflag() const { return flags & Flag_Multiple_Presence; }
  std::optional<std::int64_t> mpflag(const AnyValue& value) { return flag(Flag_Multiple_Presence, value); }
  std::int64_t mpsignalscompflag() const { return flags & Flag_Missing_MP_Signals_Compensated; }
  std::optional<std::int64_t> mpsignalscompflag(const AnyValue& value) {
    return flag(Flag_Missing_MP_Signals_Compensated, value);
  }
  std::int64_t disregardflag() const { return flags & Flag_Disregard_Vehicle; }
  std::optional<std::int64_t> disregardflag(const AnyValue& value) { return flag(Flag_Disregard_Vehicle, value); }
  std::int64_t aolflag() const { return flags & Flag_Axle_Overloaded; }
  std::optional<std::int64_t> aolflag(const AnyValue& value) { return flag(Flag_Axle_Overloaded, value); }
  std::int64_t volflag() const { return flags & Flag_Vehicle_Overloaded; }
  std::optional<std::int64_t> volflag(const AnyValue& value) { return flag(Flag_Vehicle_Overloaded, value); }
  std::int64_t negativeloadsflag() const { return flags & Flag_Negative_Loads; }
  std::optional<std::int64_t> negativeloadsflag(const AnyValue& value) { return flag(Flag_Negative_Loads, value); }

  // The axles' weights in axle order: integers when every weight is one, else floats.
  std::vector<Number> axle_weights() const;
  // The gross vehicle weight: an integer when every axle weight is one, else a float (0.0 without axles).
  Number gvw() const;
  // The wheelbase: the sum of the axle distances.
  float total_distance() const;
  // Sets Flag_Negative_Loads when an axle weight is below 0, else clears it.
  void recalcnegativeloads();
  // Axle distances from the axle times and the mean of neighbouring axle speeds.
  void calculate_axle_distance();

  // ---- Editing against a vehicle classification (tvo/vehicle_classes.h, tvo/vehicle_editing.cpp) ----
  // Class, alternative classes, groups and the class-dependent values from the classification, then the
  // negative-loads flag. An error of match_multi or groups, or no class at all (ValueError), reaches the
  // caller and leaves what was stored before it; each later value takes its fallback on any error.
  void setvalues(const VehicleClasses& classes);
  // Removes the first axle and the first axle distance, then runs setvalues. ValueError "Cannot delete
  // first axle from a 2-axle vehicle" with 2 axles or fewer, before anything changes.
  void delete_first_axle(const VehicleClasses& classes);
  // The same with the last axle and distance ("Cannot delete last axle from a 2-axle vehicle").
  void delete_last_axle(const VehicleClasses& classes);
  // Removes the axle at position (from 0); at or before the first axle it deletes the first, at or after
  // the last it deletes the last; an inner axle's two distances become one. Then runs setvalues. ValueError
  // "Cannot delete an axle from a 2-axle vehicle" with 2 axles or fewer; ValueError after the removal
  // when the inner axle's distance is missing (the distances stay as they were).
  void delete_axle(std::int64_t position, const VehicleClasses& classes);
  // Two new vehicles: axles 0 to beforeaxle - 1 and axles from beforeaxle on, each with its distances; the
  // second one's timestamp moved on by the travel time to its first axle (whole milliseconds); both get
  // the multiple-presence flag when IL_length is not 0 and the gap between them is below it; setvalues
  // runs on both. This vehicle never changes. ValueError "Cannot split before axle 1 or axle {}" for
  // beforeaxle below 2 or above n - 2; ZeroDivisionError for a speed of 0; RangeError for a
  // shifted time outside the years 1 to 9999; ValueError for a missing gap when IL_length is set.
  std::pair<std::unique_ptr<Vehicle>, std::unique_ptr<Vehicle>> split(std::int64_t beforeaxle,
                                                                      const VehicleClasses& classes,
                                                                      double IL_length = 0) const;

  // The field of that name, the base record's included; std::nullopt when there is none (also for
  // source_class_version on a record that was not read from an envelope).
  std::optional<VehicleFieldValue> field(std::string_view name) const;

 private:
  Vehicle(const Vehicle&) = default;
  std::optional<std::int64_t> flag(std::uint32_t bit, const AnyValue& value);
};

}  // namespace tvo
