#include "telvo_ec/numtext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace telvo_ec {
namespace {

static_assert(std::endian::native == std::endian::little, "the digit packing below assumes little endian");

// Re-lays the shortest scientific digits of std::to_chars positionally for zero and magnitudes in
// [0.0001, 1e16); otherwise keeps to_chars' own form, which already has the sign and two exponent digits.
// The range is tested on the value itself: the single nearest 0.0001 lies below it and gets "1e-04".
template <class F>
std::string shortest_text(F v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char sci[40];
  char* const end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
  const double mag = std::fabs(static_cast<double>(v));
  if (mag != 0 && (mag < 1e-4 || mag >= 1e16)) return std::string(sci, end);

  const char* e = std::find(sci + 0, end, 'e');
  int exp = 0;
  std::from_chars(e + 2, end, exp);
  if (e[1] == '-') exp = -exp;

  const bool neg = sci[0] == '-';
  const char* first = sci + neg;
  std::string digits(1, *first);
  if (first + 1 < e) digits.append(first + 2, e);  // skip the point
  const int nd = static_cast<int>(digits.size());
  const int point = exp + 1;  // digits before the decimal point

  std::string out(neg ? "-" : "");
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point < nd) {
    out.append(digits, 0, static_cast<size_t>(point));
    out += '.';
    out.append(digits, static_cast<size_t>(point));
  } else {
    out += digits;
    out.append(static_cast<size_t>(point - nd), '0');
    out += ".0";
  }
  return out;
}

// The eight decimal digits of x < 10^8 as values 0..9, one a byte, the most significant in the lowest
// byte: two digits a 16-bit lane, four a 32-bit lane, split with multiply-shift divisions.
inline std::uint64_t digits8(std::uint32_t x) {
  const std::uint64_t merged = std::uint64_t{x / 10000} | (std::uint64_t{x % 10000} << 32);
  const std::uint64_t hundreds = ((merged * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = hundreds | ((merged - 100 * hundreds) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  return tens | ((pairs - 10 * tens) << 8);
}

constexpr std::uint64_t kAsciiZeros = 0x3030303030303030ULL;

// Writes x < 10^8 without leading zeros ("0" for 0). Stores eight bytes.
inline char* write_upto8(char* out, std::uint32_t x) {
  const std::uint64_t d = digits8(x);
  const int lead = d == 0 ? 7 : std::countr_zero(d) >> 3;
  const std::uint64_t ascii = (d | kAsciiZeros) >> (8 * lead);
  std::memcpy(out, &ascii, 8);
  return out + 8 - lead;
}

// Writes the fraction digits of 0 < x < 10^8 as eight decimals without their trailing zeros.
inline char* write_fraction8(char* out, std::uint32_t x) {
  const std::uint64_t d = digits8(x);
  const std::uint64_t ascii = d | kAsciiZeros;
  std::memcpy(out, &ascii, 8);
  return out + 8 - (std::countl_zero(d) >> 3);
}

// Values from 2^23 up, all integral: m·2^e, at most 39 digits.
char* write_integral(char* out, std::uint32_t m, int e) {
  char* const limit = out + kFixed8MaxChars;
  if (e <= 40) return std::to_chars(out, limit, std::uint64_t{m} << e).ptr;
  constexpr std::uint64_t k1e19 = 10'000'000'000'000'000'000ULL;
  unsigned __int128 v = static_cast<unsigned __int128>(m) << e;
  const auto low = static_cast<std::uint64_t>(v % k1e19);
  v /= k1e19;
  const auto mid = static_cast<std::uint64_t>(v % k1e19);
  const auto high = static_cast<std::uint64_t>(v / k1e19);
  auto padded19 = [&](char* p, std::uint64_t x) {
    char tmp[20];
    char* t = std::to_chars(tmp, tmp + sizeof tmp, x).ptr;
    const auto n = static_cast<size_t>(t - tmp);
    std::memset(p, '0', 19 - n);
    std::memcpy(p + 19 - n, tmp, n);
    return p + 19;
  };
  if (high != 0) {
    out = std::to_chars(out, limit, high).ptr;
    out = padded19(out, mid);
  } else {
    out = std::to_chars(out, limit, mid).ptr;  // from 2^64 up, so mid != 0
  }
  return padded19(out, low);
}

}  // namespace

std::string double_text(double v) { return shortest_text(v); }

std::string single_text(float v) { return shortest_text(v); }

std::string number_text(const tvo::Number& n) {
  return n.is_integer() ? integer_text(n.int_value()) : double_text(n.float_value());
}

std::string datetime_text(tvo::DateTime t) { return t.str(); }

// A single is m·2^e with m < 2^24. Its value times 10^8 is m·5^8·2^(e+8): for e < -8 that is
// m·5^8 (below 2^43) shifted right, rounded half-even on the bits shifted out; for -8 <= e < 0 it is
// an exact integer below 2^51; for e >= 0 the value itself is an integer.
char* format_fixed8(char* out, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  std::uint32_t m = bits & 0x7FFFFF;
  if (biased == 0xFF) {
    if (m != 0) return std::copy_n("nan", 3, out);
    if (bits >> 31) *out++ = '-';
    return std::copy_n("inf", 3, out);
  }
  *out = '-';
  out += bits >> 31;
  int e = -149;
  if (biased != 0) {
    m |= 0x800000;
    e = static_cast<int>(biased) - 150;
  }
  if (e >= 0) return write_integral(out, m, e);

  constexpr std::uint64_t k5pow8 = 390625;
  const std::uint64_t x = m * k5pow8;
  std::uint64_t n;
  if (e >= -8) {
    n = x << (e + 8);
  } else {
    const int s = std::min(-(e + 8), 63);
    n = x >> s;
    const std::uint64_t rest = x - (n << s);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    n += (rest > half) | ((rest == half) & n);
  }
  const auto whole = static_cast<std::uint32_t>(n / 100'000'000);
  const auto fraction = static_cast<std::uint32_t>(n % 100'000'000);
  out = write_upto8(out, whole);
  if (fraction == 0) return out;
  *out++ = '.';
  return write_fraction8(out, fraction);
}

std::string fixed8_text(float v) {
  char buf[kFixed8MaxChars];
  return std::string(buf, format_fixed8(buf, v));
}

}  // namespace telvo_ec
