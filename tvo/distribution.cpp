/*
 * Reads and writes floats by key with an order of keys, and a map of such records with a file
 * name. The class version selects what is read, and Distributions passes its own on to the reader
 * of its elements. Writing has no version branches: the key order and the file name are always
 * included.
 */
#include "tvo/distribution.h"

#include "tvo/errors.h"

namespace tvo {

void Distribution::clear() {
  dist.clear();
  ch_order.clear();
}

void Distribution::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  if (class_version < 12) throw ValueError("Distribution does not support class_versions less than 12");
  dist = icdr.read_map_ulong_to_float();
  // The map of a version-12 stream is consumed before the refusal.
  if (class_version < 13) throw ValueError("Distribution does not support class_versions less than 13");
  if (class_version < 53) {
    // Older streams hold no order: take the keys ascending.
    ch_order.clear();
    // Counts the vector against the reader's memory before reserving it. Keys 7, 2, 5 give the
    // order 2, 5, 7.
    icdr.charge(heap::block(sizeof(std::uint32_t) * dist.size()));
    ch_order.reserve(dist.size());
    for (const auto* e : dist.sorted()) ch_order.push_back(e->first);
  } else {
    ch_order = icdr.read_vector_of_ulong();
  }
}

void Distribution::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_map_ulong_to_float(dist);
  ocdr.write_vector_of_ulong(ch_order);
}

void Distributions::clear() {
  dist.clear();
  filename.clear();
}

void Distributions::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  dist = read_map_ulong_to_object<Distribution>(icdr, Distribution::Class_Name(), class_version);
  // Below version 9 filename keeps its earlier value.
  if (class_version >= 9) filename = icdr.read_string();
}

void Distributions::derived_marshal(OutputCDR& ocdr) const {
  write_map_ulong_to_object(ocdr, dist);
  ocdr.write_string(filename);
}

}  // namespace tvo
