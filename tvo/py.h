/*
 * Empties, reads and writes two string lists as one record; the stream carries contents before
 * extension, and reader and writer must agree on that order.
 */
#pragma once
// TVO_Py: two sequences of texts.
#include <cstdint>
#include <string>
#include <vector>

#include "tvo/base.h"

namespace tvo {

class Py final : public Record<Py> {
 public:
  static std::string Class_Name() { return "py"; }
  Py() { clear(); }

  std::vector<std::string> contents;
  std::vector<std::string> extension;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

}  // namespace tvo
