#pragma once
// Distributions: one float per ulong key with an order of keys, and a keyed set of them with a file name.
// Streams of class version below 13 cannot be read.
#include <cstdint>
#include <string>
#include <vector>

#include "tvo/base.h"
#include "tvo/mdm.h"
#include "tvo/values.h"

namespace tvo {

class Distribution final : public Record<Distribution> {
 public:
  static std::string Class_Name() { return "dist"; }
  Distribution() { clear(); }

  // Values by key, in stream order.
  OrderedMap<std::uint32_t, float> dist;
  // An order of keys; never checked against dist.
  std::vector<std::uint32_t> ch_order;

  void clear() override;
  // ValueError below class version 12 (nothing read) and at 12 (after dist was read).
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

class Distributions final : public Record<Distributions> {
 public:
  static std::string Class_Name() { return "dists"; }
  Distributions() { clear(); }

  ObjectMap<std::uint32_t, Distribution> dist;
  std::string filename;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

}  // namespace tvo
