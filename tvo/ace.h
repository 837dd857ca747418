#pragma once
// CDR streams: little-endian, 4-byte values aligned to a multiple of 4 counted from where the stream
// object began, strings as a ulong byte count and ISO-8859-1 bytes, no type information.
#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tvo/datetime.h"
#include "tvo/values.h"

namespace tvo {

// An in-memory byte stream with a position: owns its bytes, or views bytes it does not own (read only).
class ByteStream {
 public:
  ByteStream() = default;
  explicit ByteStream(Bytes data) : own_(std::move(data)) { sync(); }
  // A read-only stream over bytes that must outlive it.
  static ByteStream view(std::span<const std::uint8_t> data) {
    ByteStream s;
    s.data_ = data.data();
    s.size_ = data.size();
    s.borrowed_ = true;
    return s;
  }
  // A stream that keeps no bytes and only counts what is written: sizes a buffer before the real write.
  static ByteStream counting() {
    ByteStream s;
    s.counting_ = true;
    return s;
  }
  ByteStream(ByteStream&& o) noexcept { *this = std::move(o); }
  ByteStream& operator=(ByteStream&& o) noexcept;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Up to n bytes from the position, fewer at the end; the view lives until the stream is written.
  std::span<const std::uint8_t> read_view(std::size_t n) {
    const std::size_t left = remaining();
    const std::size_t k = n < left ? n : left;
    std::span<const std::uint8_t> out(data_ + (k ? pos_ : 0), k);
    pos_ += k;
    return out;
  }
  std::size_t read(std::uint8_t* dst, std::size_t n);
  // Writes at the position, growing the stream as needed.
  void write(const void* src, std::size_t n);
  void seek(std::size_t pos) { pos_ = pos; }
  // Room for n bytes in all, so that writes up to that size do not move the bytes.
  void reserve(std::size_t n) {
    if (!borrowed_) {
      own_.reserve(n);
      sync();
    }
  }
  std::size_t tell() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return !counting_ && pos_ < size_ ? size_ - pos_ : 0; }
  std::span<const std::uint8_t> bytes() const {
    if (counting_) return {};
    return {data_, size_};
  }
  // The owned bytes, moved out; a borrowed stream gives a copy.
  Bytes take();

 private:
  void sync() {
    data_ = own_.data();
    size_ = own_.size();
  }
  Bytes own_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool borrowed_ = false;
  bool counting_ = false;
};

// Log priorities of the weighing software, by name, in the order of their values.
const OrderedMap<std::string, std::uint32_t>& ACE_Log_Priority();
// Throws KeyError for an unknown name.
std::uint32_t ace_log_priority(const std::string& name);

// What the heap takes for values made while reading: estimates on the generous side of glibc's allocator
// and libstdc++'s containers, so that a count of them bounds the memory a record tree really takes.
namespace heap {
// A block of n bytes with the allocator's header, rounded to 16, at least 32.
constexpr std::uint64_t block(std::uint64_t n) {
  if (n == 0) return 0;
  const std::uint64_t b = (n + 8 + 15) / 16 * 16;
  return b < 32 ? 32 : b;
}
// A string's own bytes: none while they fit in the string itself.
constexpr std::uint64_t string(std::uint64_t n) { return n < 16 ? 0 : block(n + 1); }
// A node of a std::set or std::map holding a T.
template <class T>
constexpr std::uint64_t node() {
  return block(32 + sizeof(T));
}
// An ordered map's entry beyond its place in the entry vector: the key index node and, for a text key,
// the key's second copy.
template <class K>
std::uint64_t index_entry(const K& key) {
  std::uint64_t n = node<std::pair<const K, std::size_t>>();
  if constexpr (std::is_same_v<K, std::string>) n += string(key.size());
  return n;
}
}  // namespace heap

class InputCDR {
 public:
  explicit InputCDR(ByteStream& buf) : buf_(&buf) {}

  // Bytes asked of the stream since this reader was made, alignment included.
  std::uint64_t rd_ptr = 0;

  // What the values made from this stream may take in memory, counted as they are made: past it a read
  // fails with a ReadError. A crafted count of tiny records would otherwise turn a small stream into
  // gigabytes. No limit unless one is set.
  void limit_memory(std::uint64_t bytes) { memory_limit_ = bytes; }
  std::uint64_t memory_limit() const { return memory_limit_; }
  std::uint64_t memory_used() const { return memory_used_; }
  // Counts bytes that a value read from this stream takes in memory; ReadError once they pass the limit.
  void charge(std::uint64_t bytes) {
    memory_used_ += bytes;
    if (memory_used_ > memory_limit_) over_memory_limit();
  }
  // Room in c for n elements of at least min_bytes each in the stream, as far as the rest of the stream
  // can hold them: exact for whole data, never more than the data could fill, and charged before it is
  // taken.
  template <class C>
  void reserve(C& c, std::uint64_t n, std::uint64_t min_bytes) {
    const std::uint64_t fit = buf_->remaining() / min_bytes;
    const std::uint64_t k = n < fit ? n : fit;
    charge(heap::block(k * sizeof(typename C::value_type)));
    c.reserve(static_cast<std::size_t>(k));
  }
  // Stores value under key, charging the key's index entry when the key is new.
  template <class K, class V, class VV>
  V& put_entry(OrderedMap<K, V>& map, const K& key, VV&& value) {
    const std::size_t before = map.size();
    V& stored = map.insert_or_assign(key, std::forward<VV>(value));
    if (map.size() != before) charge(heap::index_entry(key));
    return stored;
  }

  void adjust(std::uint32_t length);
  // The next length bytes, fewer at the end of the stream; rd_ptr grows by length in any case.
  std::span<const std::uint8_t> buf_read(std::uint64_t length);
  bool read_boolean();
  std::int32_t read_long();
  std::uint32_t read_ulong();
  float read_float();
  std::string read_string();
  std::span<const std::uint8_t> read_buf(std::uint64_t length) { return buf_read(length); }
  DateTime read_timestamp();

  std::vector<std::string> read_vector_of_string();
  std::vector<std::int32_t> read_vector_of_long();
  std::vector<std::uint32_t> read_vector_of_ulong();
  FloatVector read_vector_of_float();
  std::vector<PairFloat> read_vector_of_pair_float_float();
  std::vector<PairULongPairString> read_vector_of_pair_ulong_pair_string_string();

  OrderedMap<std::string, float> read_map_string_to_float();
  OrderedMap<std::string, std::string> read_map_string_to_string();
  OrderedMap<std::uint32_t, float> read_map_ulong_to_float();
  // length: the entry count when the stream holds none; tzbias: a nonzero bias when it holds no biases.
  OrderedMap<std::uint32_t, TimestampBias> read_map_of_ulong_to_pair_timestamp_long(
      std::optional<std::uint32_t> length = std::nullopt, std::optional<std::int32_t> tzbias = std::nullopt);
  OrderedMap<std::uint32_t, AvgMultiset> read_map_ulong_to_pair_float_multiset_of_float();

  SetOfULong read_set_of_ulong();
  SetOfFloat read_set_of_float();
  SetOfPairSetOfULongPairFloat read_set_of_pair_set_of_ulong_pair_float_float();
  SetOfPairFloat read_set_of_pair_float_float();
  PairFloat read_pair_float_float();
  PairString read_pair_string_string();
  std::vector<Interval> read_intervals_float();

  ByteStream& stream() { return *buf_; }

 private:
  // n bytes or a read error.
  const std::uint8_t* need(std::uint64_t n);
  [[noreturn]] void over_memory_limit() const;
  ByteStream* buf_;
  std::uint64_t memory_limit_ = UINT64_MAX;
  std::uint64_t memory_used_ = 0;
};

class OutputCDR {
 public:
  explicit OutputCDR(ByteStream& buf) : buf_(&buf) {}
  // A writer whose count starts at 0 where the stream stands at origin, so that back-patching works
  // inside a larger stream: positions of the stream are origin plus this writer's counts.
  OutputCDR(ByteStream& buf, std::uint64_t origin) : buf_(&buf), origin_(origin) {}

  // Bytes written since this writer was made, alignment included.
  std::uint64_t wr_ptr = 0;

  void adjust(std::uint32_t length);
  void write_boolean(bool value);
  // Range-checked: a value outside the type fails with a range error.
  void write_long(std::int64_t value);
  void write_ulong(std::int64_t value);
  // A number of the floating kind is no integer and fails with a range error.
  void write_long(const Number& value);
  void write_ulong(const Number& value);
  // A floating-point value is no integer, whatever it holds: a range error after the alignment.
  template <std::floating_point F>
  void write_long(F value) {
    not_an_integer("long", static_cast<double>(value));
  }
  template <std::floating_point F>
  void write_ulong(F value) {
    not_an_integer("ulong", static_cast<double>(value));
  }
  // Returns the placeholder's position.
  std::uint64_t reserve_ulong();
  void insert_ulong(std::int64_t value, std::uint64_t wr_ptr);
  // Rounded to single precision; a finite value that would round to infinity fails with a range error.
  void write_float(double value);
  void write_float(const Number& value) { write_float(value.as_double()); }
  // ISO-8859-1 bytes as they are.
  void write_string(std::string_view value);
  // A null pointer is no value, stored as the empty string.
  void write_string(const char* value) { value ? write_string(std::string_view(value)) : write_ulong(0); }
  void write_string(const std::string& value) { write_string(std::string_view(value)); }
  // No value is stored as the empty string.
  void write_string(const std::optional<std::string>& value);
  // A text of code points: the count is written, then a character above U+00FF fails with an encoding error.
  void write_string(std::u32string_view value);
  void write_buf(std::span<const std::uint8_t> value, bool write_length = false);
  void write_timestamp(DateTime value);

  void write_vector_of_string(const std::vector<std::string>& values);
  void write_vector_of_ulong(const std::vector<std::uint32_t>& values);
  void write_vector_of_float(const FloatVector& values);
  void write_vector_of_pair_float_float(const std::vector<PairFloat>& values);
  void write_vector_of_pair_ulong_pair_string_string(const std::vector<PairULongPairString>& values);

  void write_map_string_to_float(const OrderedMap<std::string, float>& values);
  void write_map_string_to_string(const OrderedMap<std::string, std::string>& values);
  void write_map_ulong_to_float(const OrderedMap<std::uint32_t, float>& values);
  void write_map_ulong_to_pair_timestamp_long(const OrderedMap<std::uint32_t, TimestampBias>& values,
                                              bool write_length = true, bool write_tzbias = true);
  void write_map_ulong_to_pair_float_multiset_of_float(const OrderedMap<std::uint32_t, AvgMultiset>& values);

  void write_set_of_ulong(const SetOfULong& values);
  void write_set_of_float(const SetOfFloat& values);
  void write_set_of_pair_set_of_ulong_pair_float_float(const SetOfPairSetOfULongPairFloat& values);
  void write_set_of_pair_float_float(const SetOfPairFloat& values);
  void write_pair_float_float(const PairFloat& value);
  void write_pair_string_string(const PairString& value);
  void write_intervals_float(const std::vector<Interval>& values);

  ByteStream& stream() { return *buf_; }

 private:
  void put(const void* p, std::size_t n) {
    buf_->write(p, n);
    wr_ptr += n;
  }
  void put_u32(std::uint32_t v);
  [[noreturn]] void not_an_integer(const char* type, double value);
  ByteStream* buf_;
  std::uint64_t origin_ = 0;
};

}  // namespace tvo
