#pragma once
// One configuration text of the weighing software as a record: lines "section=option=value".
#include <cstdint>
#include <string>

#include "tvo/base.h"

namespace tvo {

class Conf final : public Record<Conf> {
 public:
  static std::string Class_Name() { return "conf"; }
  Conf() { clear(); }

  // Kept with the text; nothing interprets it.
  bool new_file = true;
  // Lines separated by line feeds, each a section, an option and a value joined by equals signs.
  std::string contents;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

}  // namespace tvo
