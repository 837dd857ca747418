#pragma once
// Containers of nested records: vectors, ulong-keyed and string-keyed maps. Elements carry no class key
// of their own; the reader produces each from the class key its caller names and lets it read itself
// with the enclosing stream's class version.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tvo/ace.h"
#include "tvo/base.h"
#include "tvo/errors.h"
#include "tvo/producer.h"
#include "tvo/values.h"

namespace tvo {

template <class T>
using ObjectVector = std::vector<std::unique_ptr<T>>;
template <class K, class T>
using ObjectMap = OrderedMap<K, std::unique_ptr<T>>;

namespace mdm_detail {
template <class T>
std::unique_ptr<T> produce_as(const std::string& class_name, Producer producer) {
  std::unique_ptr<Object> obj = producer(class_name);
  if constexpr (std::is_same_v<T, Object>) {
    return obj;
  } else {
    T* typed = dynamic_cast<T*>(obj.get());
    if (!typed) throw ValueError(fmt::format("Unknown class in _produce(): {}", class_name));
    obj.release();
    return std::unique_ptr<T>(typed);
  }
}

// A new element, charged to the stream's memory count.
template <class T>
std::unique_ptr<T> produce_in(InputCDR& icdr, const std::string& class_name, Producer producer) {
  std::unique_ptr<T> rec = produce_as<T>(class_name, producer);
  icdr.charge(heap::block(rec->object_size()));
  return rec;
}
}  // namespace mdm_detail

// length: the number of records when the caller keeps it elsewhere; else a ulong count is read.
template <class T = Object>
ObjectVector<T> read_vector_of_object(InputCDR& icdr, const std::string& class_name, std::uint32_t class_version,
                                      std::optional<std::uint32_t> length = std::nullopt,
                                      Producer producer = &_produce) {
  const std::uint32_t n = length ? *length : icdr.read_ulong();
  ObjectVector<T> out;
  // From class version 42 every record starts with its 4-byte byte count.
  icdr.reserve(out, n, class_version >= 42 ? 4 : 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    auto rec = mdm_detail::produce_in<T>(icdr, class_name, producer);
    const std::uint64_t before = icdr.rd_ptr;
    rec->demarshal(icdr, class_version);
    // An element that took no bytes is read the same way by every element after it, from no data at
    // all: a count beyond the bytes that are left cannot stand for data and would only fill memory.
    if (icdr.rd_ptr == before && n - i - 1 > icdr.stream().remaining())
      throw ReadError(fmt::format("vector of {} records of class {}: its records take no bytes, and only {} bytes are left",
                                  n, class_name, icdr.stream().remaining()));
    out.push_back(std::move(rec));
  }
  return out;
}

namespace mdm_detail {
// A count, then per entry its key and the record; a repeated key replaces the record in its first place.
template <class K, class T>
ObjectMap<K, T> read_map_of_object(InputCDR& icdr, const std::string& class_name, std::uint32_t class_version,
                                   Producer producer) {
  const std::uint32_t n = icdr.read_ulong();
  ObjectMap<K, T> out;
  icdr.reserve(out, n, class_version >= 42 ? 8 : 4);
  for (std::uint32_t i = 0; i < n; ++i) {
    K key;
    if constexpr (std::is_same_v<K, std::string>)
      key = icdr.read_string();
    else
      key = icdr.read_ulong();
    auto rec = produce_in<T>(icdr, class_name, producer);
    rec->demarshal(icdr, class_version);
    icdr.put_entry(out, key, std::move(rec));
  }
  return out;
}
}  // namespace mdm_detail

template <class T = Object>
ObjectMap<std::uint32_t, T> read_map_ulong_to_object(InputCDR& icdr, const std::string& class_name,
                                                     std::uint32_t class_version, Producer producer = &_produce) {
  return mdm_detail::read_map_of_object<std::uint32_t, T>(icdr, class_name, class_version, producer);
}

template <class T = Object>
ObjectMap<std::string, T> read_map_string_to_object(InputCDR& icdr, const std::string& class_name,
                                                    std::uint32_t class_version, Producer producer = &_produce) {
  return mdm_detail::read_map_of_object<std::string, T>(icdr, class_name, class_version, producer);
}

template <class T>
void write_vector_of_object(OutputCDR& ocdr, const ObjectVector<T>& values, bool write_length = true) {
  if (write_length) ocdr.write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto& rec : values) rec->marshal(ocdr);
}

template <class T>
void write_map_ulong_to_object(OutputCDR& ocdr, const ObjectMap<std::uint32_t, T>& values) {
  ocdr.write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto* e : values.sorted()) {
    ocdr.write_ulong(e->first);
    e->second->marshal(ocdr);
  }
}

template <class T>
void write_map_string_to_object(OutputCDR& ocdr, const ObjectMap<std::string, T>& values) {
  ocdr.write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto* e : values.sorted()) {
    ocdr.write_string(e->first);
    e->second->marshal(ocdr);
  }
}

}  // namespace tvo
