#pragma once
// A weighing event: its acquisition, detected and weighed vehicles, configurations, speed record,
// diagnostic acquisitions, distributions, comments and the traces of the processing stages.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tvo/acq_data.h"
#include "tvo/base.h"
#include "tvo/conf.h"
#include "tvo/datetime.h"
#include "tvo/distribution.h"
#include "tvo/mdm.h"
#include "tvo/values.h"
#include "tvo/vehicle.h"

namespace tvo {

// A file name split before its last extension, by the rule of file names of both systems: "/" and "\"
// separate components, and a point with nothing but points before it in its component starts no
// extension. ("a/b.c.d" -> "a/b.c", ".d"; ".d" -> ".d", ""; "x." -> "x", ".")
std::pair<std::string, std::string> splitext(std::string_view name);

// TVO_Module_Trace_Item: one processing step of the event.
class Module_Trace_Item final : public Record<Module_Trace_Item> {
 public:
  static std::string Class_Name() { return "module_trace_item"; }
  Module_Trace_Item() { clear(); }

  std::string module_name;
  std::string core_name;
  // The moment clear ran, until one is read.
  DateTime timestamp;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

// TVO_Speed
class Speed final : public Record<Speed> {
 public:
  static std::string Class_Name() { return "speed"; }
  Speed() { clear(); }

  // In stream order; written in ascending key order, each multiset as held.
  OrderedMap<std::uint32_t, AvgMultiset> speed;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

// TVO_Event
class Event final : public Record<Event> {
 public:
  static std::string Class_Name() { return "event"; }
  Event() { clear(); }

  // Fields in stream order.
  ObjectVector<Module_Trace_Item> module_trace;
  // The acquisition of the whole event.
  ACQ_Data acqdata;
  ObjectVector<Vehicle> detected_vehicles;
  // The vehicles the converter exports.
  ObjectVector<Vehicle> weighed_vehicles;
  // Configuration texts by name, in stream order.
  ObjectMap<std::string, Conf> conf;
  Speed speed;
  // Partial acquisitions by name, in stream order.
  ObjectMap<std::string, ACQ_Data> diag;
  Distributions dist;
  // From class version 5.
  OrderedMap<std::string, std::string> comment;
  // From class version 12.
  SetOfULong stage_trace;

  void clear() override;
  // The acquisition's file name with its extension replaced by ".event"; the event's own time stamp and
  // source path play no part.
  std::string object_filename() const override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

}  // namespace tvo
