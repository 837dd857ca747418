/*
 * Turns typed values into aligned little-endian bytes and back, over a byte stream held in memory.
 * On the reading side, the composite readers are built from a few primitives that skip the
 * alignment gap with adjust and take their bytes through need, which fails when the data run out.
 * Memory for strings, containers and nodes is charged against the reader's limit along the way. On
 * the writing side, put moves the stream and wr_ptr together, and insert_ulong later fills a place
 * kept by reserve_ulong. The bytes carry no types, so values must be read in the order in which
 * they were written.
 */
#include "tvo/ace.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tvo/constants.h"
#include "tvo/errors.h"

namespace tvo {
namespace {

// Floats travel as their raw 32 bits, so the in-memory format has to be the IEEE single.
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

// Copies through memcpy because p may have any alignment. T must be 4 bytes wide, as the byte swap
// goes through a 32-bit integer.
template <class T>
T load_le(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    u = __builtin_bswap32(u);
    std::memcpy(&v, &u, 4);
  }
  return v;
}

template <class T>
void store_le(std::uint8_t* p, T v) {
  if constexpr (std::endian::native == std::endian::big) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    u = __builtin_bswap32(u);
    std::memcpy(p, &u, 4);
  } else {
    std::memcpy(p, &v, sizeof v);
  }
}

// Source of the alignment zeros. Its size also sets the largest boundary that OutputCDR::adjust
// accepts, 16, whose gap is at most 15 bytes.
constexpr std::uint8_t kPad[16] = {};

// Block of n little-endian 4-byte values into a vector, in one step.
template <class T>
std::vector<T> decode_block(std::span<const std::uint8_t> bytes, std::uint64_t n) {
  // The caller must have made sure that bytes holds 4 * n bytes; nothing is checked here.
  const std::size_t count = static_cast<std::size_t>(n);
  if constexpr (std::endian::native == std::endian::little) {
    // Aligned bytes go into the new vector with one copy and no zeroing first.
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(T) == 0) {
      const T* first = reinterpret_cast<const T*>(bytes.data());
      return std::vector<T>(first, first + count);
    }
    std::vector<T> out(count);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count) std::memcpy(out.data(), bytes.data(), count * sizeof(T));
    return out;
  } else {
    std::vector<T> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = load_le<T>(bytes.data() + 4 * i);
    return out;
  }
}

}  // namespace

// ---- ByteStream -------------------------------------------------------------------------------------

ByteStream& ByteStream::operator=(ByteStream&& o) noexcept {
  // The position and the two flags are copied in every case, but data_ and size_ only for a
  // borrowed or counting stream, where they do not describe own_. An owning stream derives them
  // from the vector it has just received. The source ends up as an empty, writable stream at
  // position 0.
  own_ = std::move(o.own_);
  borrowed_ = o.borrowed_;
  pos_ = o.pos_;
  counting_ = o.counting_;
  if (borrowed_ || counting_) {
    data_ = o.data_;
    size_ = o.size_;
  } else {
    sync();
  }
  o.own_.clear();
  o.sync();
  o.pos_ = 0;
  o.borrowed_ = false;
  o.counting_ = false;
  return *this;
}

std::size_t ByteStream::read(std::uint8_t* dst, std::size_t n) {
  auto v = read_view(n);
  if (!v.empty()) std::memcpy(dst, v.data(), v.size());
  return v.size();
}

void ByteStream::write(const void* src, std::size_t n) {
  // Tested before the length, so even an empty write to a borrowed stream fails.
  if (borrowed_) throw OSError("not writable");
  if (n == 0) return;
  // size_ keeps the furthest position reached, so going back to patch a value adds nothing: after
  // 100 bytes, a seek to 10 and a write of 4 leave the size at 100.
  if (counting_) {
    pos_ += n;
    if (pos_ > size_) size_ = pos_;
    return;
  }
  const auto* p = static_cast<const std::uint8_t*>(src);
  // Appending needs no resize first. Any other position overwrites in place, and the stream grows
  // only by what reaches past its end: size 10, position 8 and n = 4 give a size of 12.
  if (pos_ == own_.size()) {
    own_.insert(own_.end(), p, p + n);
  } else {
    if (pos_ + n > own_.size()) own_.resize(pos_ + n);
    std::memcpy(own_.data() + pos_, p, n);
  }
  pos_ += n;
  // The vector may have moved its bytes, so data_ and size_ must be taken anew before the next
  // read.
  sync();
}

Bytes ByteStream::take() {
  // A borrowed stream keeps its bytes and its position; the other kinds are emptied and go back to
  // position 0.
  if (borrowed_) return Bytes(data_, data_ + size_);
  Bytes out = std::move(own_);
  own_.clear();
  sync();
  pos_ = 0;
  return out;
}

// ---- ACE_Log_Priority -------------------------------------------------------------------------------

const OrderedMap<std::string, std::uint32_t>& ACE_Log_Priority() {
  // Built once, on the first call, and shared by all callers after that.
  static const OrderedMap<std::string, std::uint32_t> table = {
      {"LM_SHUTDOWN", 1},   {"LM_TRACE", 2},     {"LM_DEBUG", 4},    {"LM_INFO", 8},
      {"LM_NOTICE", 16},    {"LM_WARNING", 32},  {"LM_STARTUP", 64}, {"LM_ERROR", 128},
      {"LM_CRITICAL", 256}, {"LM_ALERT", 512},   {"LM_EMERGENCY", 1024},
  };
  return table;
}

std::uint32_t ace_log_priority(const std::string& name) {
  const std::uint32_t* value = ACE_Log_Priority().find(name);
  if (!value) throw KeyError(fmt::format("'{}'", name));
  return *value;
}

// ---- InputCDR ---------------------------------------------------------------------------------------

void InputCDR::adjust(std::uint32_t length) {
  // A zero length would divide by zero in the next step.
  if (length == 0) throw ValueError("alignment boundary must be at least 1");
  // The outer remainder turns a full step into no gap: with length 4, rd_ptr 5 gives 3, while
  // rd_ptr 8 gives 4 % 4 = 0.
  const std::uint64_t gap = (length - rd_ptr % length) % length;
  if (gap == 0) return;
  // The skipped bytes are not looked at. A stream that ends within the gap raises no error here;
  // the read of the value that follows does.
  buf_->read_view(static_cast<std::size_t>(gap));
  rd_ptr += gap;
}

std::span<const std::uint8_t> InputCDR::buf_read(std::uint64_t length) {
  rd_ptr += length;
  // Clamped in 64 bits before the cast, so that a huge length cannot be cut to a small one where
  // size_t is narrower.
  const std::uint64_t k = length < buf_->remaining() ? length : buf_->remaining();
  return buf_->read_view(static_cast<std::size_t>(k));
}

const std::uint8_t* InputCDR::need(std::uint64_t n) {
  // Saved first because buf_read advances rd_ptr by the full n even when it comes up short, and
  // the message names the offset where the value began.
  const std::uint64_t before = rd_ptr;
  auto got = buf_read(n);
  if (got.size() < n)
    throw ReadError(fmt::format("unexpected end of data: {} bytes needed at offset {}, {} available", n, before,
                                got.size()));
  return got.data();
}

// Takes one byte without alignment, and any nonzero value is true. A 4-byte value that follows
// skips the gap by itself.
bool InputCDR::read_boolean() { return *need(1) != 0; }

std::int32_t InputCDR::read_long() {
  adjust(4);
  return load_le<std::int32_t>(need(4));
}

std::uint32_t InputCDR::read_ulong() {
  adjust(4);
  return load_le<std::uint32_t>(need(4));
}

float InputCDR::read_float() {
  adjust(4);
  return load_le<float>(need(4));
}

void InputCDR::over_memory_limit() const {
  throw ReadError(fmt::format("the records read need more than {} bytes of memory, the most that reading this "
                              "stream may take",
                              memory_limit_));
}

namespace {

// Inserts into a set, charging the node when the value is new.
template <class S, class T>
void put_member(InputCDR& icdr, S& set, T&& value) {
  // A duplicate makes no node and costs nothing. The charge follows the insertion, because only
  // then is it known whether the value was new.
  if (set.insert(std::forward<T>(value)).second) icdr.charge(heap::node<typename S::value_type>());
}

}  // namespace

std::string InputCDR::read_string() {
  const std::uint32_t n = read_ulong();
  // Checks the claimed length against the data before any memory is taken for it. No padding
  // follows the text: after "abcde" at offset 0 the count ends at 9, and the next ulong starts at
  // 12.
  const std::uint8_t* p = need(n);
  charge(heap::string(n));
  return std::string(reinterpret_cast<const char*>(p), n);
}

DateTime InputCDR::read_timestamp() {
  const std::uint32_t s = read_ulong();
  const std::uint32_t u = read_ulong();
  // The seconds are widened before the multiplication, which would overflow 32 bits. The
  // microseconds are simply added and may exceed one second.
  return MINDATE + (static_cast<std::int64_t>(s) * DateTime::kMicrosPerSecond + u);
}

std::vector<std::string> InputCDR::read_vector_of_string() {
  const std::uint32_t n = read_ulong();
  std::vector<std::string> out;
  // Each string takes at least its 4-byte count. A count larger than the data could hold therefore
  // reserves only what fits, and the loop then fails when the bytes run out.
  reserve(out, n, 4);
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(read_string());
  return out;
}

std::vector<std::int32_t> InputCDR::read_vector_of_long() {
  const std::uint32_t n = read_ulong();
  // The product is formed in 64 bits: n = 2^30 asks for 4294967296 bytes, where 32 bits would give
  // 0 and let the check pass. It comes before the charge and the allocation, so a false count
  // costs no memory.
  const std::uint8_t* p = need(4ull * n);
  charge(heap::block(4ull * n));
  return decode_block<std::int32_t>({p, 4ull * n}, n);
}

std::vector<std::uint32_t> InputCDR::read_vector_of_ulong() {
  const std::uint32_t n = read_ulong();
  const std::uint8_t* p = need(4ull * n);
  charge(heap::block(4ull * n));
  return decode_block<std::uint32_t>({p, 4ull * n}, n);
}

FloatVector InputCDR::read_vector_of_float() {
  const std::uint32_t n = read_ulong();
  const std::uint8_t* p = need(4ull * n);
  charge(heap::block(4ull * n));
  return decode_block<float>({p, 4ull * n}, n);
}

std::vector<PairFloat> InputCDR::read_vector_of_pair_float_float() {
  const std::uint32_t n = read_ulong();
  std::vector<PairFloat> out;
  // 8 bytes are the two floats of a pair.
  reserve(out, n, 8);
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(read_pair_float_float());
  return out;
}

std::vector<PairULongPairString> InputCDR::read_vector_of_pair_ulong_pair_string_string() {
  const std::uint32_t n = read_ulong();
  std::vector<PairULongPairString> out;
  // 12 bytes are the key and the counts of two empty strings.
  reserve(out, n, 12);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Read in a statement of its own, since the order in which function arguments are evaluated is
    // not fixed and the key comes first in the stream.
    const std::uint32_t k = read_ulong();
    out.emplace_back(k, read_pair_string_string());
  }
  return out;
}

OrderedMap<std::string, float> InputCDR::read_map_string_to_float() {
  const std::uint32_t n = read_ulong();
  OrderedMap<std::string, float> out;
  reserve(out, n, 8);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::string k = read_string();
    // A repeated key replaces the earlier value and is charged once, so the map may end up with
    // fewer than n entries.
    put_entry(out, k, read_float());
  }
  return out;
}

OrderedMap<std::string, std::string> InputCDR::read_map_string_to_string() {
  const std::uint32_t n = read_ulong();
  OrderedMap<std::string, std::string> out;
  reserve(out, n, 8);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::string k = read_string();
    put_entry(out, k, read_string());
  }
  return out;
}

OrderedMap<std::uint32_t, float> InputCDR::read_map_ulong_to_float() {
  const std::uint32_t n = read_ulong();
  OrderedMap<std::uint32_t, float> out;
  reserve(out, n, 8);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t k = read_ulong();
    put_entry(out, k, read_float());
  }
  return out;
}

OrderedMap<std::uint32_t, TimestampBias> InputCDR::read_map_of_ulong_to_pair_timestamp_long(
    std::optional<std::uint32_t> length, std::optional<std::int32_t> tzbias) {
  // With a length given, no count is read and the first entry starts right here.
  const std::uint32_t n = length ? *length : read_ulong();
  // A bias of zero counts as not given, so the biases are then read from the stream.
  const bool given_bias = tzbias && *tzbias != 0;
  OrderedMap<std::uint32_t, TimestampBias> out;
  // An entry is a key and two timestamp words, 12 bytes, plus 4 when it carries its own bias.
  reserve(out, n, given_bias ? 12 : 16);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t k = read_ulong();
    TimestampBias v;
    v.ts = read_timestamp();
    v.tzbias = given_bias ? *tzbias : read_long();
    put_entry(out, k, v);
  }
  return out;
}

OrderedMap<std::uint32_t, AvgMultiset> InputCDR::read_map_ulong_to_pair_float_multiset_of_float() {
  const std::uint32_t n = read_ulong();
  OrderedMap<std::uint32_t, AvgMultiset> out;
  // The smallest entry has a key, an average and the count of an empty multiset.
  reserve(out, n, 12);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t k = read_ulong();
    AvgMultiset v;
    v.avg = read_float();
    // The values keep their stream order, and their block is charged inside this call.
    v.multiset = read_vector_of_float();
    put_entry(out, k, std::move(v));
  }
  return out;
}

SetOfULong InputCDR::read_set_of_ulong() {
  const std::uint32_t n = read_ulong();
  SetOfULong out;
  // A set has no room to reserve, so memory is charged node by node. A false count stops at the
  // memory limit or at the end of the data.
  for (std::uint32_t i = 0; i < n; ++i) put_member(*this, out, read_ulong());
  return out;
}

SetOfFloat InputCDR::read_set_of_float() {
  const std::uint32_t n = read_ulong();
  SetOfFloat out;
  for (std::uint32_t i = 0; i < n; ++i) put_member(*this, out, read_float());
  return out;
}

SetOfPairSetOfULongPairFloat InputCDR::read_set_of_pair_set_of_ulong_pair_float_float() {
  const std::uint32_t n = read_ulong();
  SetOfPairSetOfULongPairFloat out;
  for (std::uint32_t i = 0; i < n; ++i) {
    // The inner set goes straight into the member's sorted sequence, without a tree of its own.
    const std::uint32_t m = read_ulong();
    std::vector<std::uint32_t> inner;
    // The inner block is charged here, even if the member turns out to be a duplicate below.
    reserve(inner, m, 4);
    for (std::uint32_t k = 0; k < m; ++k) inner.push_back(read_ulong());
    // Sorting and dropping repeats gives one form for each set: 3, 1, 3 becomes 1, 3. Without it,
    // equal sets in a different order would count as different members.
    std::sort(inner.begin(), inner.end());
    inner.erase(std::unique(inner.begin(), inner.end()), inner.end());
    PairFloat p = read_pair_float_float();
    const bool added = out.emplace(std::move(inner), p).second;
    if (added) charge(heap::node<PairULongsPairFloat>());
  }
  return out;
}

SetOfPairFloat InputCDR::read_set_of_pair_float_float() {
  const std::uint32_t n = read_ulong();
  SetOfPairFloat out;
  for (std::uint32_t i = 0; i < n; ++i) put_member(*this, out, read_pair_float_float());
  return out;
}

PairFloat InputCDR::read_pair_float_float() {
  // The first float is read before the braces so that it is plainly the one that comes first in
  // the stream.
  const float a = read_float();
  return {a, read_float()};
}

PairString InputCDR::read_pair_string_string() {
  std::string a = read_string();
  return {std::move(a), read_string()};
}

std::vector<Interval> InputCDR::read_intervals_float() {
  const std::uint32_t n = read_ulong();
  std::vector<Interval> out;
  reserve(out, n, 8);
  for (std::uint32_t i = 0; i < n; ++i) {
    Interval iv;
    iv.l = read_float();
    iv.r = read_float();
    out.push_back(iv);
  }
  return out;
}

// ---- OutputCDR --------------------------------------------------------------------------------------

void OutputCDR::adjust(std::uint32_t length) {
  // The gap is taken from the zero runs of up to 15 bytes.
  if (length == 0 || length > sizeof kPad)
    throw ValueError(fmt::format("alignment boundary must be 1 to {}, not {}", sizeof kPad, length));
  // Counted from where this writer began, not from the start of the stream: wr_ptr 6 with length 4
  // gives a gap of 2.
  const std::uint64_t gap = (length - wr_ptr % length) % length;
  if (gap == 0) return;
  put(kPad, static_cast<std::size_t>(gap));
}

// Does not align; callers run adjust first.
void OutputCDR::put_u32(std::uint32_t v) {
  std::uint8_t b[4];
  store_le(b, v);
  put(b, 4);
}

void OutputCDR::write_boolean(bool value) {
  const std::uint8_t b = value ? 1 : 0;
  put(&b, 1);
}

void OutputCDR::write_long(std::int64_t value) {
  // Padding goes out before the range check, so a refused value leaves the writer aligned, with
  // wr_ptr counting the gap but no value bytes.
  adjust(4);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    throw RangeError(fmt::format("long out of range: {}", value));
  put_u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

void OutputCDR::write_ulong(std::int64_t value) {
  adjust(4);
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
    throw RangeError(fmt::format("ulong out of range: {}", value));
  put_u32(static_cast<std::uint32_t>(value));
}

void OutputCDR::not_an_integer(const char* type, double value) {
  // Pads first, as the integer overloads do, so both kinds of failure leave the stream in the same
  // state.
  adjust(4);
  throw RangeError(fmt::format("{} requires an integer, got {}", type, value));
}

void OutputCDR::write_long(const Number& value) {
  if (value.is_integer()) return write_long(value.int_value());
  not_an_integer("long", value.float_value());
}

void OutputCDR::write_ulong(const Number& value) {
  if (value.is_integer()) return write_ulong(value.int_value());
  not_an_integer("ulong", value.float_value());
}

std::uint64_t OutputCDR::reserve_ulong() {
  adjust(4);
  put_u32(4210752250u);
  // Taken after the padding, so it points at the value itself: from wr_ptr 5 the gap runs to 8,
  // the placeholder fills 8 to 11, and 8 is returned for insert_ulong.
  return wr_ptr - 4;
}

void OutputCDR::insert_ulong(std::int64_t value, std::uint64_t pos) {
  // pos is a count of this writer, so origin_ turns it into a stream position: origin 100 and pos
  // 8 give 108.
  buf_->seek(static_cast<std::size_t>(origin_ + pos));
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
    throw RangeError(fmt::format("ulong out of range: {}", value));
  std::uint8_t b[4];
  store_le(b, static_cast<std::uint32_t>(value));
  // Writes past put on purpose of the count: these bytes are already in wr_ptr, and counting them
  // twice would upset the alignment and the seek back to the end.
  buf_->write(b, 4);
  buf_->seek(static_cast<std::size_t>(origin_ + wr_ptr));
}

void OutputCDR::write_float(double value) {
  adjust(4);
  float f;
  constexpr double kMax = std::numeric_limits<float>::max();
  // Casting a double beyond the float range is undefined, so finite values there are settled by
  // hand. Those below the limit become the largest single with their sign; infinities and NaN take
  // the plain cast.
  if (std::isfinite(value) && std::fabs(value) > kMax) {
    // Values beyond the midpoint between the largest single and 2^128 round to infinity.
    constexpr double kLimit = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (std::fabs(value) >= kLimit) throw RangeError("float too large to pack with f format");
    f = static_cast<float>(std::copysign(kMax, value));
  } else {
    f = static_cast<float>(value);
  }
  std::uint8_t b[4];
  store_le(b, f);
  put(b, 4);
}

void OutputCDR::write_string(std::string_view value) {
  // A length that does not fit the 32-bit count is stored as the empty string.
  if (value.size() > std::numeric_limits<std::uint32_t>::max()) {
    write_ulong(0);
    return;
  }
  write_ulong(static_cast<std::int64_t>(value.size()));
  put(value.data(), value.size());
}

void OutputCDR::write_string(const std::optional<std::string>& value) {
  if (!value) {
    write_ulong(0);
    return;
  }
  write_string(std::string_view(*value));
}

void OutputCDR::write_string(std::u32string_view value) {
  // Each code point becomes one byte, so the number of code points is also the byte count.
  write_ulong(static_cast<std::int64_t>(value.size()));
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] > 0xFF) {
      const auto cp = static_cast<std::uint32_t>(value[i]);
      const std::string ch = cp <= 0xFFFF ? fmt::format("\\u{:04x}", cp) : fmt::format("\\U{:08x}", cp);
      throw EncodingError(fmt::format(
          "'latin-1' codec can't encode character '{}' in position {}: ordinal not in range(256)", ch, i));
    }
    bytes.push_back(static_cast<char>(value[i]));
  }
  // Written only after the whole text has been converted, so a refused character leaves no part of
  // the text behind the count.
  put(bytes.data(), bytes.size());
}

void OutputCDR::write_buf(std::span<const std::uint8_t> value, bool write_length) {
  // Without the length, the reader has to know the size from elsewhere and pass it to read_buf.
  if (write_length) write_ulong(static_cast<std::int64_t>(value.size()));
  put(value.data(), value.size());
}

void OutputCDR::write_timestamp(DateTime value) {
  // Both parts go through write_ulong, so a time before MINDATE is a range error. Half a second
  // before it, the seconds are cut to 0 and written, and then the negative microseconds are
  // refused.
  const std::int64_t diff = value - MINDATE;
  // Seconds cut towards zero, the rest in microseconds with the sign of the difference.
  write_ulong(diff / DateTime::kMicrosPerSecond);
  write_ulong(diff % DateTime::kMicrosPerSecond);
}

void OutputCDR::write_vector_of_string(const std::vector<std::string>& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  // Each string aligns its own count, so gaps may lie between the texts but none follows the last
  // one.
  for (const auto& s : values) write_string(s);
}

void OutputCDR::write_vector_of_ulong(const std::vector<std::uint32_t>& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (auto v : values) write_ulong(v);
}

void OutputCDR::write_vector_of_float(const FloatVector& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  if constexpr (std::endian::native == std::endian::little) {
    // The count leaves the writer at a multiple of 4, so the floats need no padding between them
    // and can go out as one block, bit for bit.
    put(values.data(), values.size() * 4);
  } else {
    for (float f : values) {
      std::uint8_t b[4];
      store_le(b, f);
      put(b, 4);
    }
  }
}

void OutputCDR::write_vector_of_pair_float_float(const std::vector<PairFloat>& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto& p : values) write_pair_float_float(p);
}

void OutputCDR::write_vector_of_pair_ulong_pair_string_string(const std::vector<PairULongPairString>& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto& [k, p] : values) {
    write_ulong(k);
    write_pair_string_string(p);
  }
}

void OutputCDR::write_map_string_to_float(const OrderedMap<std::string, float>& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  // Entries follow the order of sorted() rather than that of the map's own sequence; the other map
  // writers do the same.
  for (const auto* e : values.sorted()) {
    write_string(e->first);
    write_float(e->second);
  }
}

void OutputCDR::write_map_string_to_string(const OrderedMap<std::string, std::string>& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto* e : values.sorted()) {
    write_string(e->first);
    write_string(e->second);
  }
}

void OutputCDR::write_map_ulong_to_float(const OrderedMap<std::uint32_t, float>& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto* e : values.sorted()) {
    write_ulong(e->first);
    write_float(e->second);
  }
}

void OutputCDR::write_map_ulong_to_pair_timestamp_long(const OrderedMap<std::uint32_t, TimestampBias>& values,
                                                       bool write_length, bool write_tzbias) {
  // The flags must match the arguments of the reader: without the count it needs length, and
  // without the biases a nonzero tzbias. Two entries with neither take 24 bytes.
  if (write_length) write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto* e : values.sorted()) {
    write_ulong(e->first);
    write_timestamp(e->second.ts);
    if (write_tzbias) write_long(e->second.tzbias);
  }
}

void OutputCDR::write_map_ulong_to_pair_float_multiset_of_float(
    const OrderedMap<std::uint32_t, AvgMultiset>& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto* e : values.sorted()) {
    write_ulong(e->first);
    write_float(e->second.avg);
    // Writes its own count, so entries differ in size and can only be read one after another.
    write_vector_of_float(e->second.multiset);
  }
}

void OutputCDR::write_set_of_ulong(const SetOfULong& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (auto v : values) write_ulong(v);
}

void OutputCDR::write_set_of_float(const SetOfFloat& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (auto v : values) write_float(v);
}

void OutputCDR::write_set_of_pair_set_of_ulong_pair_float_float(const SetOfPairSetOfULongPairFloat& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto& [ulongs, p] : values) {
    // The member holds its numbers as a plain sequence, so a temporary set is built for the set
    // writer, which also puts them in order and drops repeats.
    write_set_of_ulong(SetOfULong(ulongs.begin(), ulongs.end()));
    write_pair_float_float(p);
  }
}

void OutputCDR::write_set_of_pair_float_float(const SetOfPairFloat& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  for (const auto& p : values) write_pair_float_float(p);
}

void OutputCDR::write_pair_float_float(const PairFloat& value) {
  write_float(value.first);
  write_float(value.second);
}

void OutputCDR::write_pair_string_string(const PairString& value) {
  write_string(value.first);
  write_string(value.second);
}

void OutputCDR::write_intervals_float(const std::vector<Interval>& values) {
  write_ulong(static_cast<std::int64_t>(values.size()));
  // Left end first, then right, as read_intervals_float expects; an interval takes 8 bytes.
  for (const auto& iv : values) {
    write_float(iv.l);
    write_float(iv.r);
  }
}

}  // namespace tvo
