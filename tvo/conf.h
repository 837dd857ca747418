#pragma once
// One configuration text of the weighing software as a record: lines "section=option=value".
#include <cstdint>
#include <string>

#include "platform/config_store.h"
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

  // A new store of the sections and options of contents. Every equals sign splits, and every line must have
  // exactly three parts (ValueError otherwise); parts are stored as they are, blanks and carriage returns
  // included. The store's own refusals (section DEFAULT, a stray "%") pass through.
  platform::ConfigStore conf() const;
};

}  // namespace tvo
