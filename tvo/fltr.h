#pragma once
// Filter (a vector of regular expressions) with a file name.
#include <cstdint>
#include <string>
#include <vector>

#include "tvo/base.h"

namespace tvo {

class Filter final : public Record<Filter> {
 public:
  static std::string Class_Name() { return "filter"; }
  Filter() { clear(); }

  // Regular expressions, one per text; carried as they are.
  std::vector<std::string> value;
  std::string filename;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

}  // namespace tvo
