/*
 * Converts acquisition records and their channels to and from a CDR stream, and works out when a
 * given sample was taken. Fields are told apart by position alone, so each derived_demarshal()
 * must read in the order in which its derived_marshal() writes. Reading steps around fields that
 * older class versions lack, while writing always puts out the full current layout. ACQ_Data ties
 * the parts together: its header, time stamps and temperatures come before the channel vectors,
 * and sample_timestamp() and the default file name are both computed from the time stamps.
 */
#include "tvo/acq_data.h"

#include <fmt/format.h>

#include <cmath>

#include "tvo/constants.h"
#include "tvo/utils.h"

namespace tvo {
namespace {

// Whole microseconds of a number of seconds, as a time delta makes them: the whole seconds exactly, the
// fraction scaled to microseconds, and what is left of that rounded half to even over the total.
std::int64_t seconds_to_micros(double seconds) {
  // Beyond any date a DateTime can show (they span some 3.2e11 s); also keeps the microseconds below within
  // 64 bits.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) throw RangeError("date value out of range");
  double whole_s = 0;
  // Both parts take the sign of the input, so -1.25 splits into -1 and -0.25 and the sums below
  // work for negative offsets too.
  const double frac_s = std::modf(seconds, &whole_s);
  std::int64_t us = static_cast<std::int64_t>(whole_s) * DateTime::kMicrosPerSecond;
  if (frac_s == 0) return us;
  double whole_us = 0;
  const double left = std::modf(frac_s * 1e6, &whole_us);
  us += static_cast<std::int64_t>(whole_us);
  if (left == 0) return us;
  double r = std::round(left);
  // std::round takes halves away from zero, so an exact half is redone with the parity of the
  // total. With us = 2 and left = 0.5, odd is 0, r becomes 0 and the total stays 2; with us = 3,
  // odd is 1, r becomes 1 and the total is 4.
  if (std::fabs(r - left) == 0.5) {
    const int odd = static_cast<int>(us & 1);
    r = 2.0 * std::round((left + odd) * 0.5) - odd;
  }
  return us + static_cast<std::int64_t>(r);
}

}  // namespace

// ---- ACQ_Analogue_Data ------------------------------------------------------------------------------

void ACQ_Analogue_Data::clear() {
  data.clear();
  invalid_data.clear();
  MP_factor = 1;
  description.clear();
  offsets.clear();
  shortdescription.clear();
  // Object::demarshal() calls clear() before it reads, so these two values are what a record from
  // before versions 20 and 50 ends up with.
  points.clear();
  disabled = false;
}

void ACQ_Analogue_Data::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  data = icdr.read_vector_of_float();
  invalid_data = icdr.read_intervals_float();
  MP_factor = icdr.read_float();
  description = icdr.read_string();
  offsets = icdr.read_map_ulong_to_float();
  shortdescription = icdr.read_string();
  if (class_version >= 20) points = icdr.read_vector_of_pair_float_float();
  if (class_version > 49) disabled = icdr.read_boolean();
}

void ACQ_Analogue_Data::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_vector_of_float(data);
  ocdr.write_intervals_float(invalid_data);
  ocdr.write_float(MP_factor);
  ocdr.write_string(description);
  ocdr.write_map_ulong_to_float(offsets);
  ocdr.write_string(shortdescription);
  ocdr.write_vector_of_pair_float_float(points);
  ocdr.write_boolean(disabled);
}

// ---- ACQ_Digital_Data -------------------------------------------------------------------------------

void ACQ_Digital_Data::clear() {
  number_of_samples = 0;
  description.clear();
  value = 1;
  data.clear();
  shortdescription.clear();
}

void ACQ_Digital_Data::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  number_of_samples = icdr.read_ulong();
  description = icdr.read_string();
  value = icdr.read_float();
  // A digital channel is kept as intervals rather than samples, so its sample count cannot be had
  // from the size of this vector and is stored separately.
  data = icdr.read_intervals_float();
  if (class_version >= 4) shortdescription = icdr.read_string();
}

void ACQ_Digital_Data::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_ulong(number_of_samples);
  ocdr.write_string(description);
  ocdr.write_float(value);
  ocdr.write_intervals_float(data);
  ocdr.write_string(shortdescription);
}

// ---- ACQ_Data ---------------------------------------------------------------------------------------

void ACQ_Data::clear() {
  sampling_rate = 512;
  number_of_samples = 0;
  timestamps.clear();
  temp = Temp_And_Volt();
  run_id = 0;
  a.clear();
  d.clear();
}

void ACQ_Data::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  sampling_rate = icdr.read_ulong();
  // This count belongs to the analogue vector but stands in the header, so it is held here until
  // that vector is read.
  const std::uint32_t n_analogue = icdr.read_ulong();
  number_of_samples = icdr.read_ulong();
  // The first copy carries no biases.
  timestamps = icdr.read_map_of_ulong_to_pair_timestamp_long(std::nullopt, SECONDS_PER_DAY);
  // The parts inside an acquisition are decoded under the acquisition's own class version.
  temp.demarshal(icdr, class_version);
  run_id = icdr.read_ulong();
  a = read_vector_of_object<ACQ_Analogue_Data>(icdr, ACQ_Analogue_Data::Class_Name(), class_version, n_analogue);
  d = read_vector_of_object<ACQ_Digital_Data>(icdr, ACQ_Digital_Data::Class_Name(), class_version);
  if (class_version >= 47) {
    // The second copy, with biases and without a count, replaces the first.
    timestamps = icdr.read_map_of_ulong_to_pair_timestamp_long(static_cast<std::uint32_t>(timestamps.size()));
    // The biases once more, unused.
    for (std::size_t i = 0; i < timestamps.size(); ++i) icdr.read_long();
  }
}

void ACQ_Data::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_ulong(sampling_rate);
  ocdr.write_ulong(static_cast<std::int64_t>(a.size()));
  ocdr.write_ulong(number_of_samples);
  // The flags must mirror the reader: this copy has its count but no biases, the one after the
  // channels has biases but no count.
  ocdr.write_map_ulong_to_pair_timestamp_long(timestamps, true, false);
  temp.marshal(ocdr);
  ocdr.write_ulong(run_id);
  write_vector_of_object(ocdr, a, false);
  write_vector_of_object(ocdr, d);
  ocdr.write_map_ulong_to_pair_timestamp_long(timestamps, false, true);
  // One bias for each entry, matching the loop that reads and drops them; leaving them out would
  // shift whatever follows in the stream.
  for (const auto* e : timestamps.sorted()) ocdr.write_long(e->second.tzbias);
}

DateTime ACQ_Data::sample_timestamp(std::int64_t sample) const {
  if (timestamps.empty()) throw ValueError("sample_timestamp(): the acquisition has no time stamps");
  auto first_entry = timestamps.begin();
  // Looks at every entry instead of relying on begin() to hold the smallest key.
  for (auto it = timestamps.begin(); it != timestamps.end(); ++it)
    if (it->first < first_entry->first) first_entry = it;
  const std::uint32_t first = first_entry->first;
  const DateTime stored = first_entry->second.ts;
  if (sample == first) return stored;
  if (sampling_rate == 0) throw ZeroDivisionError("division by zero");
  // The wider type keeps the subtraction from overflowing for a sample near the lower 64-bit
  // limit.
  const auto diff = static_cast<__int128>(sample) - first;
  // At 512 samples per second, sample 1 counted from key 0 gives 1953.125 and so 1953
  // microseconds. A sample before the first key gives a negative offset.
  const std::int64_t offset = seconds_to_micros(static_cast<double>(diff) / sampling_rate);
  return stored.plus_checked(offset);
}

std::string ACQ_Data::object_filename() const {
  if (timestamps.empty()) return Object::object_filename();
  // Sample 0 is used even if the smallest key is larger: a first key of 1024 at 512 per second
  // puts the name 2 s before the stored stamp. Packing a record asks for this name, so an
  // exception from sample_timestamp() also ends the packing.
  return fmt::format("{}.{}", datetime2ts(sample_timestamp(0)), class_name());
}

}  // namespace tvo
