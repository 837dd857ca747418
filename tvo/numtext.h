#pragma once
// Every number and date text of the exports. Doubles and singles are written with the shortest digits
// that read back as the same value; channel samples with eight fixed decimals and the zeros stripped.
#include <bit>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "tvo/datetime.h"
#include "tvo/values.h"

namespace tvo {

// Shortest round-trip text of a double: "12.0", "-0.0", "0.0001", "1e-05", "1.5e+16", "inf", "nan".
// Zero and magnitudes in [0.0001, 1e16) are positional with at least one digit after the point.
std::string double_text(double v);

// The same layout with the shortest digits that read back as the same single: 0.1f gives "0.1".
std::string single_text(float v);

template <std::integral T>
std::string integer_text(T v) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// An integer-kind number as an integer ("-273"), a float-kind one as a double ("-273.0").
std::string number_text(const tvo::Number& n);

// "YYYY-MM-DD HH:MM:SS", plus ".ffffff" when the microseconds are not 0.
std::string datetime_text(tvo::DateTime t);

// The most characters format_fixed8 writes: a sign and the 39 digits of the largest single.
inline constexpr std::size_t kFixed8MaxChars = 40;

// Writes the sample text of v at out and returns the end: the exact value rounded half-even to eight
// decimals, then trailing zeros and a trailing point removed ("2", "0.1", "0.00195312"). A negative value
// that rounds to zero gives "-0"; NaN "nan", infinities "inf" and "-inf". out must have room for
// kFixed8MaxChars characters (bytes past the returned end may be overwritten); nothing is allocated.
inline char* format_fixed8(char* out, float v);

// format_fixed8 as a string.
std::string fixed8_text(float v);

namespace detail {

static_assert(std::endian::native == std::endian::little, "the digit packing assumes little endian");

// format_fixed8 for the values its inline part leaves: below 2^-40 or from 2^23 up, NaN and infinities.
char* format_fixed8_other(char* out, float v);

// The digits of x < 10^8 as values 0..9, one a byte, the most significant in the lowest byte: two
// digits a 16-bit lane, four a 32-bit lane, split with multiply-shift divisions.
inline std::uint64_t digits8(std::uint32_t x) {
  const std::uint64_t merged = std::uint64_t{x / 10000} | (std::uint64_t{x % 10000} << 32);
  const std::uint64_t hundreds = ((merged * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = hundreds | ((merged - 100 * hundreds) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  return tens | ((pairs - 10 * tens) << 8);
}

#if defined(__SSE2__) && defined(__x86_64__)
// digits8 of a and of b at once.
inline void digits8x2(std::uint32_t a, std::uint32_t b, std::uint64_t& da, std::uint64_t& db) {
  const __m128i x = _mm_set_epi64x(b, a);
  // Four-digit halves x / 10^4 and x % 10^4 in 16-bit lanes 0, 1 (a) and 4, 5 (b), times 4.
  const __m128i hi = _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32(static_cast<int>(0xD1B71759))), 45);
  const __m128i lo = _mm_sub_epi32(x, _mm_mul_epu32(hi, _mm_set1_epi32(10000)));
  const __m128i halves = _mm_slli_epi16(_mm_or_si128(hi, _mm_slli_epi64(lo, 16)), 2);
  // Each half in four lanes, divided by 1000, 100, 10 and 1 with two high multiplies; then each lane
  // less ten times its left neighbour is one digit.
  const __m128i div = _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
  const __m128i shift = _mm_setr_epi16(128, 2048, 8192, -32768, 128, 2048, 8192, -32768);
  auto split = [&](__m128i quad) {
    const __m128i q = _mm_mulhi_epu16(_mm_mulhi_epu16(quad, div), shift);
    return _mm_sub_epi16(q, _mm_slli_epi64(_mm_mullo_epi16(q, _mm_set1_epi16(10)), 16));
  };
  const __m128i qa = _mm_unpacklo_epi32(_mm_unpacklo_epi16(halves, halves), _mm_unpacklo_epi16(halves, halves));
  const __m128i qb = _mm_unpacklo_epi32(_mm_unpackhi_epi16(halves, halves), _mm_unpackhi_epi16(halves, halves));
  const __m128i d = _mm_packus_epi16(split(qa), split(qb));
  da = static_cast<std::uint64_t>(_mm_cvtsi128_si64(d));
  db = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(d, d)));
}
#else
inline void digits8x2(std::uint32_t a, std::uint32_t b, std::uint64_t& da, std::uint64_t& db) {
  da = digits8(a);
  db = digits8(b);
}
#endif

// Writes n / 10^8 (below 10^8) and, when not 0, a point and the eight decimals of n % 10^8 without
// their trailing zeros. Stores up to 17 bytes.
inline char* write_scaled8(char* out, std::uint64_t n) {
  constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
  const auto whole = static_cast<std::uint32_t>(n / 100'000'000);
  const auto fraction = static_cast<std::uint32_t>(n % 100'000'000);
  std::uint64_t dw, df;
  digits8x2(whole, fraction, dw, df);
  const int lead = dw == 0 ? 7 : std::countr_zero(dw) >> 3;  // keeps one digit of 0
  const std::uint64_t w = (dw | kZeros) >> (8 * lead);
  std::memcpy(out, &w, 8);
  out += 8 - lead;
  if (fraction == 0) return out;
  *out = '.';
  const std::uint64_t f = df | kZeros;
  std::memcpy(out + 1, &f, 8);
  return out + 9 - (std::countl_zero(df) >> 3);
}

}  // namespace detail

// A single is m·2^e with m < 2^24, so its value times 10^8 is m·5^8·2^(e+8): for e < -8 that is
// m·5^8 (below 2^43) shifted right and rounded half-even on the bits shifted out, otherwise an exact
// integer. Inline are the values from 2^-40 up to 2^23, where the shift stays below 56 and the whole
// part below 10^8.
inline char* format_fixed8(char* out, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  if (biased - 87 >= 63) [[unlikely]]
    return detail::format_fixed8_other(out, v);
  *out = '-';
  out += bits >> 31;
  const std::uint64_t x = ((bits & 0x7FFFFF) | 0x800000) * std::uint64_t{390625};
  const int shift = 142 - static_cast<int>(biased);  // -(e + 8)
  if (shift <= 0) return detail::write_scaled8(out, x << -shift);
  // Half-even: adding half - 1 and the kept bit's parity carries exactly when above half, or at half
  // with an odd kept part.
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return detail::write_scaled8(out, (x + half - 1 + ((x >> shift) & 1)) >> shift);
}

}  // namespace tvo
