#pragma once
// Value types shared by the streams and the records.
#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tvo/datetime.h"
#include "tvo/errors.h"

namespace tvo {

using Bytes = std::vector<std::uint8_t>;
// Sampled channels and per-vehicle value lists: 32-bit floats, stored as their little-endian bytes.
using FloatVector = std::vector<float>;

// A numeric field that remembers whether it holds an integer or a floating-point number: an integer
// default prints "-273", a float read from a stream "-273.0".
class Number {
 public:
  constexpr Number() : v_(std::int64_t{0}) {}
  constexpr Number(int v) : v_(std::int64_t{v}) {}
  constexpr Number(long v) : v_(std::int64_t{v}) {}
  constexpr Number(long long v) : v_(std::int64_t{v}) {}
  constexpr Number(unsigned v) : v_(std::int64_t{v}) {}
  constexpr Number(unsigned long v) : v_(static_cast<std::int64_t>(v)) {}
  constexpr Number(double v) : v_(v) {}
  constexpr Number(float v) : v_(static_cast<double>(v)) {}

  constexpr bool is_integer() const { return std::holds_alternative<std::int64_t>(v_); }
  constexpr bool is_float() const { return !is_integer(); }
  constexpr double as_double() const {
    return is_integer() ? static_cast<double>(std::get<std::int64_t>(v_)) : std::get<double>(v_);
  }
  // The integer held; only meaningful when is_integer().
  constexpr std::int64_t int_value() const { return std::get<std::int64_t>(v_); }
  constexpr double float_value() const { return std::get<double>(v_); }

  // Numeric equality across kinds (2 == 2.0).
  friend constexpr bool operator==(const Number& a, const Number& b) {
    if (a.is_integer() && b.is_integer()) return a.int_value() == b.int_value();
    return a.as_double() == b.as_double();
  }

 private:
  std::variant<std::int64_t, double> v_;
};

// Set order for floats: numeric, so 0.0 and -0.0 are one member; NaNs are one member, after all others.
struct FloatLess {
  bool operator()(double a, double b) const {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  }
};

using PairFloat = std::pair<float, float>;
struct PairFloatLess {
  bool operator()(const PairFloat& a, const PairFloat& b) const {
    FloatLess lt;
    if (lt(a.first, b.first)) return true;
    if (lt(b.first, a.first)) return false;
    return lt(a.second, b.second);
  }
};

using SetOfULong = std::set<std::uint32_t>;
using SetOfFloat = std::set<float, FloatLess>;
using SetOfPairFloat = std::set<PairFloat, PairFloatLess>;

// A member of the set of pairs of a set of ulongs and a pair of floats: the inner set as a fixed
// sequence (ascending, as the set yields it) and the pair.
using PairULongsPairFloat = std::pair<std::vector<std::uint32_t>, PairFloat>;
struct PairULongsPairFloatLess {
  bool operator()(const PairULongsPairFloat& a, const PairULongsPairFloat& b) const {
    if (a.first != b.first) return a.first < b.first;  // lexicographic, a prefix first
    return PairFloatLess{}(a.second, b.second);
  }
};
using SetOfPairSetOfULongPairFloat = std::set<PairULongsPairFloat, PairULongsPairFloatLess>;

struct Interval {
  float l = 0;
  float r = 0;
  bool operator==(const Interval&) const = default;
};

using PairString = std::pair<std::string, std::string>;
using PairULongPairString = std::pair<std::uint32_t, PairString>;

// Key order of the map writers: ulongs by value, strings by their (Latin-1) unsigned byte values.
struct KeyLess {
  bool operator()(std::uint32_t a, std::uint32_t b) const { return a < b; }
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  }
};

// A map that keeps insertion (stream) order, looks up by key, and replaces a repeated key in its first place.
template <class K, class V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> init) {
    for (auto& kv : init) insert_or_assign(kv.first, kv.second);
  }
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;
  OrderedMap(const OrderedMap& o) requires std::is_copy_constructible_v<V> = default;
  OrderedMap& operator=(const OrderedMap& o) requires std::is_copy_constructible_v<V> = default;

  // Stores v under k; a key already present keeps its place and gets the new value.
  template <class VV>
  V& insert_or_assign(const K& k, VV&& v) {
    auto it = index_.find(k);
    if (it != index_.end()) {
      entries_[it->second].second = std::forward<VV>(v);
      return entries_[it->second].second;
    }
    index_.emplace(k, entries_.size());
    entries_.emplace_back(k, std::forward<VV>(v));
    return entries_.back().second;
  }

  bool contains(const K& k) const { return index_.count(k) != 0; }
  size_t count(const K& k) const { return index_.count(k); }
  V* find(const K& k) {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const V* find(const K& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  // Throws KeyError when k is missing.
  V& at(const K& k) {
    if (V* v = find(k)) return *v;
    throw KeyError(key_text(k));
  }
  const V& at(const K& k) const {
    if (const V* v = find(k)) return *v;
    throw KeyError(key_text(k));
  }
  bool erase(const K& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return false;
    const size_t pos = it->second;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    index_.erase(it);
    for (auto& [key, i] : index_)
      if (i > pos) --i;
    return true;
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Room for n entries in stream order; the key index grows per entry.
  void reserve(size_t n) { entries_.reserve(n); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // The entries in ascending key order, as the writers emit them.
  std::vector<const value_type*> sorted() const {
    std::vector<const value_type*> out;
    out.reserve(index_.size());
    for (auto& [k, i] : index_) out.push_back(&entries_[i]);
    return out;
  }

  bool operator==(const OrderedMap& o) const requires std::equality_comparable<V> {
    return entries_ == o.entries_;
  }

 private:
  // A text key in single quotation marks, a number as it is.
  static std::string key_text(const K& k) {
    if constexpr (std::is_convertible_v<const K&, std::string>)
      return "'" + std::string(k) + "'";
    else
      return std::to_string(k);
  }
  std::vector<value_type> entries_;
  std::map<K, size_t, KeyLess> index_;
};

// Time-stamp map value: the time stamp and its time-zone bias.
struct TimestampBias {
  DateTime ts;
  std::int32_t tzbias = 0;
  bool operator==(const TimestampBias&) const = default;
};

// Float/multiset map value.
struct AvgMultiset {
  float avg = 0;
  FloatVector multiset;
  bool operator==(const AvgMultiset&) const = default;
};

}  // namespace tvo
