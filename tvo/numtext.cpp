#include "tvo/numtext.h"

#include <algorithm>
#include <cmath>

namespace tvo {
namespace {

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

// Values from 2^23 up, all integral: m·2^e, at most 39 digits.
char* write_integral(char* out, std::uint32_t m, int e) {
  char* const limit = out + 39;  // the most digits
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

namespace detail {

char* format_fixed8_other(char* out, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t m = bits & 0x7FFFFF;
  if (biased == 0xFF && m != 0) return std::copy_n("nan", 3, out);
  if (bits >> 31) *out++ = '-';
  if (biased == 0xFF) return std::copy_n("inf", 3, out);
  if (biased < 0x7F - 40) {  // below 2^-40, far below half of the eighth decimal
    *out = '0';
    return out + 1;
  }
  return write_integral(out, m | 0x800000, static_cast<int>(biased) - 150);
}

}  // namespace detail

std::string fixed8_text(float v) {
  char buf[kFixed8MaxChars];
  return std::string(buf, format_fixed8(buf, v));
}

}  // namespace tvo
