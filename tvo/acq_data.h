#pragma once
// Acquisition records: an acquisition with its time stamps, temperatures and voltages, and its analogue
// and digital channels.
#include <cstdint>
#include <string>
#include <vector>

#include "tvo/ace.h"
#include "tvo/base.h"
#include "tvo/datetime.h"
#include "tvo/errors.h"
#include "tvo/mdm.h"
#include "tvo/temp_and_volt.h"
#include "tvo/values.h"

namespace tvo {

// TVO_ACQ_Analogue_Data
class ACQ_Analogue_Data final : public Record<ACQ_Analogue_Data> {
 public:
  static std::string Class_Name() { return "acqchanneldata"; }
  ACQ_Analogue_Data() { clear(); }

  // The channel's samples.
  FloatVector data;
  std::vector<Interval> invalid_data;
  float MP_factor = 1;
  std::string description;
  OrderedMap<std::uint32_t, float> offsets;
  // The channel's short name.
  std::string shortdescription;
  // From class version 20.
  std::vector<PairFloat> points;
  // From class version 50.
  bool disabled = false;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

// TVO_ACQ_Digital_Data
class ACQ_Digital_Data final : public Record<ACQ_Digital_Data> {
 public:
  static std::string Class_Name() { return "acqdigitaldata"; }
  ACQ_Digital_Data() { clear(); }

  std::uint32_t number_of_samples = 0;
  std::string description;
  float value = 1;
  std::vector<Interval> data;
  // From class version 4.
  std::string shortdescription;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

// TVO_ACQ_Data
class ACQ_Data final : public Record<ACQ_Data> {
 public:
  static std::string Class_Name() { return "acqdata"; }
  ACQ_Data() { clear(); }

  // Samples per second.
  std::uint32_t sampling_rate = 512;
  std::uint32_t number_of_samples = 0;
  // Sample index to the time stamp of that sample and its time-zone bias (stored only, never applied).
  OrderedMap<std::uint32_t, TimestampBias> timestamps;
  Temp_And_Volt temp;
  std::uint32_t run_id = 0;
  // Analogue channels; the stream keeps their number in the acquisition's header.
  ObjectVector<ACQ_Analogue_Data> a;
  ObjectVector<ACQ_Digital_Data> d;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;

  // The time of a sample: the time stamp of the smallest key moved by the samples between them at the
  // sampling rate, to the nearest microsecond. ValueError without time stamps; ZeroDivisionError for a
  // sampling rate of 0 (except at the smallest key); RangeError for a time outside the years 1 to 9999.
  DateTime sample_timestamp(std::int64_t sample = 0) const;
  // The time-stamp text of sample 0 and ".acqdata"; without time stamps the base's name.
  std::string object_filename() const override;
};

}  // namespace tvo
