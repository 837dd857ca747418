#pragma once
// Temperature and voltage readings of an acquisition, by name.
#include <cstdint>
#include <string>

#include "tvo/ace.h"
#include "tvo/base.h"
#include "tvo/values.h"

namespace tvo {

// TVO_Temp_And_Volt
class Temp_And_Volt final : public Record<Temp_And_Volt> {
 public:
  static std::string Class_Name() { return "tempandvolt"; }
  Temp_And_Volt() { clear(); }

  // Readings by name; no names are fixed.
  OrderedMap<std::string, float> value;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

}  // namespace tvo
