#pragma once
// TVO_Txt: a sequence of texts with a file name.
#include <cstdint>
#include <string>
#include <vector>

#include "tvo/base.h"

namespace tvo {

class Txt final : public Record<Txt> {
 public:
  static std::string Class_Name() { return "txt"; }
  Txt() { clear(); }

  std::vector<std::string> contents;
  // Carried only; the default file name of the record does not use it.
  std::string filename;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

}  // namespace tvo
