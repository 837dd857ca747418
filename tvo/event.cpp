/*
 * Gives an event and its trace and speed records their stream layouts, each a fixed sequence of
 * reads mirrored by the same sequence of writes. The event passes its class version down to the
 * nested records and stops early on older streams. Its file name is derived from its acquisition's
 * through splitext(). A read that is moved needs its write moved too, or written events no longer
 * read back.
 */
#include "tvo/event.h"

namespace tvo {

std::pair<std::string, std::string> splitext(std::string_view name) {
  const std::size_t sep = name.find_last_of("/\\");
  const std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  const std::size_t dot = name.rfind('.');
  // A point before the last separator belongs to a folder: "a.b/c" has no extension.
  if (dot == std::string_view::npos || dot < start) return {std::string(name), {}};
  // Leading points of the component belong to the name.
  for (std::size_t i = start; i < dot; ++i)
    if (name[i] != '.') return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
  // Nothing but points precedes the last one, so "..x" stays whole with an empty extension.
  return {std::string(name), {}};
}

// ---- Module_Trace_Item ------------------------------------------------------------------------------

void Module_Trace_Item::clear() {
  module_name.clear();
  core_name.clear();
  timestamp = DateTime::now();
}

// The class version is ignored: the layout is the same for all versions.
void Module_Trace_Item::derived_demarshal(InputCDR& icdr, std::uint32_t) {
  module_name = icdr.read_string();
  core_name = icdr.read_string();
  timestamp = icdr.read_timestamp();
}

void Module_Trace_Item::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_string(module_name);
  ocdr.write_string(core_name);
  ocdr.write_timestamp(timestamp);
}

// ---- Speed ------------------------------------------------------------------------------------------

void Speed::clear() { speed.clear(); }

void Speed::derived_demarshal(InputCDR& icdr, std::uint32_t) {
  speed = icdr.read_map_ulong_to_pair_float_multiset_of_float();
}

void Speed::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_map_ulong_to_pair_float_multiset_of_float(speed);
}

// ---- Event ------------------------------------------------------------------------------------------

void Event::clear() {
  module_trace.clear();
  // Assigning a new object also replaces base fields such as the time stamp and source path, which
  // Speed::clear() and Distributions::clear() leave alone. The event's own base fields stay as
  // they are.
  acqdata = ACQ_Data();
  detected_vehicles.clear();
  weighed_vehicles.clear();
  conf.clear();
  speed = Speed();
  diag.clear();
  dist = Distributions();
  comment.clear();
  stage_trace.clear();
}

// Only the last extension is replaced: "x.y.z" becomes "x.y.event", and a name without one, such
// as "x", becomes "x.event".
std::string Event::object_filename() const {
  return splitext(acqdata.object_filename()).first + "." + Class_Name();
}

void Event::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  module_trace =
      read_vector_of_object<Module_Trace_Item>(icdr, Module_Trace_Item::Class_Name(), class_version);
  acqdata.demarshal(icdr, class_version);
  detected_vehicles = read_vector_of_object<Vehicle>(icdr, Vehicle::Class_Name(), class_version);
  weighed_vehicles = read_vector_of_object<Vehicle>(icdr, Vehicle::Class_Name(), class_version);
  conf = read_map_string_to_object<Conf>(icdr, Conf::Class_Name(), class_version);
  speed.demarshal(icdr, class_version);
  diag = read_map_string_to_object<ACQ_Data>(icdr, ACQ_Data::Class_Name(), class_version);
  dist.demarshal(icdr, class_version);
  // Older streams have no further fields, and reading on would run past the event's data. The
  // skipped fields keep what they held, which is empty in a new Event.
  if (class_version < 5) return;
  comment = icdr.read_map_string_to_string();
  if (class_version < 12) return;
  stage_trace = icdr.read_set_of_ulong();
}

// Both late fields are written unconditionally, which fits OBJECT_VERSION, 57, being above the
// versions 5 and 12 that reading tests for.
void Event::derived_marshal(OutputCDR& ocdr) const {
  write_vector_of_object(ocdr, module_trace);
  acqdata.marshal(ocdr);
  write_vector_of_object(ocdr, detected_vehicles);
  write_vector_of_object(ocdr, weighed_vehicles);
  write_map_string_to_object(ocdr, conf);
  speed.marshal(ocdr);
  write_map_string_to_object(ocdr, diag);
  dist.marshal(ocdr);
  ocdr.write_map_string_to_string(comment);
  ocdr.write_set_of_ulong(stage_trace);
}

}  // namespace tvo
