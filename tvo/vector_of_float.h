#pragma once
// One float vector as a record of its own.
#include <cstdint>
#include <string>

#include "tvo/ace.h"
#include "tvo/base.h"
#include "tvo/values.h"

namespace tvo {

// Second test derived class
class Vector_Of_Float final : public Record<Vector_Of_Float> {
 public:
  static std::string Class_Name() { return "vectoroffloat"; }
  Vector_Of_Float() { clear(); }

  FloatVector value;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

}  // namespace tvo
