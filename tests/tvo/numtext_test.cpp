#include "tvo/numtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <string_view>

namespace tvo {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();

float float_from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

template <class... Args>
std::string printf_text(const char* format, Args... args) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  return std::string(buf, static_cast<size_t>(n));
}

// ---- shortest texts -------------------------------------------------------------------------------

TEST(DoubleText, Layout) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {-273.0, "-273.0"},
      {12.5, "12.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {-0.001, "-0.001"},
      {9.999999999999999e-05, "9.999999999999999e-05"},
      {1e-05, "1e-05"},
      {1.5e-07, "1.5e-07"},
      {-2.5e-300, "-2.5e-300"},
      {5e-324, "5e-324"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456789.125, "123456789.125"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {-1.2345678901234568e+17, "-1.2345678901234568e+17"},
      {1e22, "1e+22"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNan, "nan"},
      {-kNan, "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(double_text(c.v), c.text) << printf_text("%.17g", c.v);
}

TEST(SingleText, Layout) {
  struct Case {
    float v;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {1.0f, "1.0"},
      {-273.0f, "-273.0"},
      {12.5f, "12.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {16777216.0f, "16777216.0"},
      {1.0e-3f, "0.001"},
      {1.00000005e-04f, "0.000100000005"},  // the single just above 0.0001
      {1e-4f, "1e-04"},             // the nearest single, 9.99999974737875e-05, is below 0.0001
      {1e-5f, "1e-05"},
      {3.4028235e38f, "3.4028235e+38"},
      {1.1754944e-38f, "1.1754944e-38"},
      {1e-45f, "1e-45"},
      {9.999999e15f, "9999999000000000.0"},
      {1e16f, "1e+16"},
      {kInfF, "inf"},
      {-kInfF, "-inf"},
      {kNanF, "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(single_text(c.v), c.text) << printf_text("%.9g", c.v);
}

// Significant digits of a shortest text (no sign, point, exponent, leading or trailing zeros).
std::string significant_digits(const std::string& text) {
  std::string d;
  for (char ch : text) {
    if (ch == 'e') break;
    if (ch >= '0' && ch <= '9') d += ch;
  }
  const size_t first = d.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  d.erase(0, first);
  d.erase(d.find_last_not_of('0') + 1);
  return d;
}

template <class F>
F parse(const std::string& s) {
  if constexpr (std::is_same_v<F, float>)
    return std::strtof(s.c_str(), nullptr);
  else
    return std::strtod(s.c_str(), nullptr);
}

// Holds a shortest text against printf: it reads back, no text with one digit fewer does, among texts
// with as many digits it is the correctly rounded one, and it has the layout for its magnitude.
template <class F>
void check_shortest(F v, const std::string& text) {
  SCOPED_TRACE(printf_text("%.17g", static_cast<double>(v)) + " -> " + text);
  using Bits = std::conditional_t<sizeof(F) == 4, std::uint32_t, std::uint64_t>;
  ASSERT_EQ(std::bit_cast<Bits>(parse<F>(text)), std::bit_cast<Bits>(v));

  const double wide = static_cast<double>(v);
  const int n = static_cast<int>(significant_digits(text).size());
  if (v != 0 && n > 1) {
    // The nearest (n-1)-digit decimals on either side are among D-1, D, D+1 for printf's D.
    const std::string shorter = printf_text("%.*e", n - 2, wide);
    const size_t epos = shorter.find('e');
    std::string mant = shorter.substr(0, epos);
    mant.erase(std::remove(mant.begin(), mant.end(), '.'), mant.end());
    const long long d = std::llabs(std::stoll(mant));
    const int exp10 = std::stoi(shorter.substr(epos + 1)) - (n - 2);
    for (long long c : {d - 1, d, d + 1}) {
      const std::string candidate = (v < 0 ? "-" : "") + std::to_string(c) + "e" + std::to_string(exp10);
      EXPECT_NE(parse<F>(candidate), v) << candidate << " is shorter and reads back";
    }
  }
  const std::string rounded = printf_text("%.*e", n - 1, wide);
  if (parse<F>(rounded) == v) {
    EXPECT_EQ(significant_digits(text), significant_digits(rounded)) << rounded;
  }

  static const std::regex positional(R"(-?(0|[1-9][0-9]*)\.[0-9]+)");
  static const std::regex exponent(R"(-?[1-9](\.[0-9]*[1-9])?e[-+][0-9]{2,3})");
  const double mag = std::fabs(wide);
  if (mag == 0 || (mag >= 1e-4 && mag < 1e16)) {
    EXPECT_TRUE(std::regex_match(text, positional));
  } else {
    EXPECT_TRUE(std::regex_match(text, exponent));
  }
}

TEST(DoubleText, RandomValuesAgainstPrintf) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> typical(-1e5, 1e5);
  for (int i = 0; i < 100000; ++i) {
    const double any = std::bit_cast<double>(rng());
    if (std::isfinite(any)) check_shortest(any, double_text(any));
    const double t = typical(rng);
    check_shortest(t, double_text(t));
    // Floats read from a stream are widened singles.
    const double widened = static_cast<double>(float_from_bits(static_cast<std::uint32_t>(rng())));
    if (std::isfinite(widened)) check_shortest(widened, double_text(widened));
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(SingleText, RandomValuesAgainstPrintf) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const float any = float_from_bits(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(any)) check_shortest(any, single_text(any));
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(ShortestText, LayoutBoundaries) {
  // Each side of the two thresholds and of powers of ten, where the digit count changes.
  for (int p = -8; p <= 18; ++p) {
    const double ten = std::pow(10.0, p);
    for (double v : {ten, std::nextafter(ten, 0.0), std::nextafter(ten, kInf)}) {
      check_shortest(v, double_text(v));
      check_shortest(-v, double_text(-v));
      const float f = static_cast<float>(v);
      check_shortest(f, single_text(f));
      check_shortest(std::nextafter(f, 0.0f), single_text(std::nextafter(f, 0.0f)));
    }
  }
}

// ---- numbers, integers, dates -----------------------------------------------------------------------

TEST(NumberText, KindDecidesTheText) {
  EXPECT_EQ(number_text(tvo::Number(-273)), "-273");
  EXPECT_EQ(number_text(tvo::Number(-273.0)), "-273.0");
  EXPECT_EQ(number_text(tvo::Number(0)), "0");
  EXPECT_EQ(number_text(tvo::Number(0.0f)), "0.0");
  EXPECT_EQ(number_text(tvo::Number(0.1f)), "0.10000000149011612");
  EXPECT_EQ(number_text(tvo::Number(4294967295UL)), "4294967295");
  EXPECT_EQ(number_text(tvo::Number(std::numeric_limits<long long>::min())), "-9223372036854775808");
}

TEST(IntegerText, Limits) {
  EXPECT_EQ(integer_text(0), "0");
  EXPECT_EQ(integer_text(-1), "-1");
  EXPECT_EQ(integer_text(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(integer_text(std::numeric_limits<std::uint32_t>::max()), "4294967295");
  EXPECT_EQ(integer_text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(integer_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(DatetimeText, MicrosecondsOnlyWhenNotZero) {
  EXPECT_EQ(datetime_text(tvo::DateTime::from_civil(2024, 3, 6, 1, 2, 3)), "2024-03-06 01:02:03");
  EXPECT_EQ(datetime_text(tvo::DateTime::from_civil(2024, 3, 6, 1, 2, 3, 5)), "2024-03-06 01:02:03.000005");
  EXPECT_EQ(datetime_text(tvo::DateTime::from_civil(987, 12, 31, 23, 59, 59, 999999)),
            "0987-12-31 23:59:59.999999");
  EXPECT_EQ(datetime_text(tvo::DateTime::from_micros(-1)), "1969-12-31 23:59:59.999999");
}

// ---- eight-decimal sample text -------------------------------------------------------------------

// printf's exact "%.8f" with the trailing zeros and point removed; every NaN is "nan".
std::string reference_fixed8(float v) {
  if (std::isnan(v)) return "nan";
  std::string s = printf_text("%.8f", static_cast<double>(v));
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// Formats into a heap block of exactly kFixed8MaxChars so the sanitizer sees any write past it.
std::string fixed8_in_exact_buffer(float v) {
  auto buf = std::make_unique<char[]>(kFixed8MaxChars);
  char* end = format_fixed8(buf.get(), v);
  EXPECT_LE(end - buf.get(), static_cast<std::ptrdiff_t>(kFixed8MaxChars));
  return std::string(buf.get(), end);
}

TEST(Fixed8, Examples) {
  struct Case {
    float v;
    const char* text;
  };
  const Case cases[] = {
      {2.0f, "2"},
      {0.0f, "0"},
      {0.1f, "0.1"},
      {1.0f / 512, "0.00195312"},  // tie, 2 is even
      {3.0f / 512, "0.00585938"},  // tie, 7 goes up
      {-1.0f / 512, "-0.00195312"},
      {0.5f, "0.5"},
      {100.0f, "100"},
      {-273.15f, "-273.1499939"},
      {1e-8f, "0.00000001"},
      {12345678.0f, "12345678"},
      {16777216.0f, "16777216"},
      {1e10f, "10000000000"},
      {-0.0f, "-0"},
      {-1e-9f, "-0"},
      {-4e-9f, "-0"},
      {1e-9f, "0"},
      {float_from_bits(1), "0"},
      {-float_from_bits(1), "-0"},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440"},
      {std::numeric_limits<float>::lowest(), "-340282346638528859811704183484516925440"},
      {kNanF, "nan"},
      {-kNanF, "nan"},
      {kInfF, "inf"},
      {-kInfF, "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixed8_in_exact_buffer(c.v), c.text) << printf_text("%.20g", c.v);
    EXPECT_EQ(fixed8_text(c.v), c.text);
  }
}

TEST(Fixed8, RandomBitPatternsAgainstPrintfAndToChars) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 1000000; ++i) {
    const float v = float_from_bits(rng());
    const std::string got = fixed8_text(v);
    ASSERT_EQ(got, reference_fixed8(v)) << std::hex << std::bit_cast<std::uint32_t>(v);
    if (std::isfinite(v)) {
      char buf[64];
      char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 8).ptr;
      std::string s(buf, end);
      s.erase(s.find_last_not_of('0') + 1);
      if (s.back() == '.') s.pop_back();
      ASSERT_EQ(got, s) << std::hex << std::bit_cast<std::uint32_t>(v);
    }
  }
}

TEST(Fixed8, TypicalSampleRange) {
  // Magnitudes a channel holds, where every branch of the rounding is taken.
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> small(-2.0f, 2.0f);
  std::uniform_real_distribution<float> large(-40000.0f, 40000.0f);
  for (int i = 0; i < 300000; ++i) {
    for (float v : {small(rng), large(rng), small(rng) * 1e-6f}) ASSERT_EQ(fixed8_text(v), reference_fixed8(v)) << v;
  }
}

TEST(Fixed8, ExactTiesGoToEven) {
  // k/512 for odd k has nine decimals ending in 5: an exact tie at the eighth. Next to each tie its
  // neighbours, which are not ties and must round away from it.
  auto check = [](float v) {
    for (float w : {v, -v, std::nextafter(v, 0.0f), std::nextafter(v, kInfF)})
      ASSERT_EQ(fixed8_text(w), reference_fixed8(w)) << printf_text("%.12f", w);
  };
  for (std::uint32_t k = 1; k < (1u << 16); k += 2) check(static_cast<float>(k) / 512);
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) check(static_cast<float>((rng() & 0xFFFFFF) | 1) / 512);
  // Ties sit exactly halfway, so both directions are exercised.
  EXPECT_EQ(fixed8_text(5.0f / 512), "0.00976562");  // 0.009765625
  EXPECT_EQ(fixed8_text(7.0f / 512), "0.01367188");  // 0.013671875
}

TEST(Fixed8, SubnormalsAndSmallNormals) {
  for (std::uint32_t b = 0; b < (1u << 24); b += 4099) {
    EXPECT_EQ(fixed8_text(float_from_bits(b)), "0");
    EXPECT_EQ(fixed8_text(float_from_bits(b | 0x80000000u)), "-0");
  }
  // From about 5e-9 up the eighth decimal is reached.
  for (float v = 1e-10f; v < 1e-6f; v *= 1.001f) ASSERT_EQ(fixed8_text(v), reference_fixed8(v)) << v;
}

TEST(Fixed8, EveryIntegerUpTo2To24) {
  char got[kFixed8MaxChars];
  char want[16];
  for (std::uint32_t i = 0; i <= (1u << 24); ++i) {
    const std::string_view g(got, static_cast<size_t>(format_fixed8(got, static_cast<float>(i)) - got));
    const std::string_view w(want, static_cast<size_t>(std::to_chars(want, want + sizeof want, i).ptr - want));
    ASSERT_EQ(g, w);
  }
}

TEST(Fixed8, LargeIntegralValues) {
  // Every exponent of the integral range, both the 64-bit and the 128-bit paths.
  for (int e = 0; e <= 104; ++e) {
    for (std::uint32_t m : {0x800000u, 0xFFFFFFu, 0xABCDEFu}) {
      const float v = std::ldexp(static_cast<float>(m), e);
      EXPECT_EQ(fixed8_in_exact_buffer(v), reference_fixed8(v)) << e;
      EXPECT_EQ(fixed8_in_exact_buffer(-v), reference_fixed8(-v)) << e;
    }
  }
}

TEST(Fixed8, DigitSplitting) {
  // Both digit splitters, the scalar one and the paired one, against to_chars: every number below
  // 200,000, then every 89th (the hand-run tool checks them all).
  char want[8];
  for (std::uint32_t x = 0; x < 100'000'000; x += x < 200'000 ? 1 : 89) {
    std::memset(want, '0', 8);
    char tmp[8];
    const char* end = std::to_chars(tmp, tmp + 8, x).ptr;
    std::memcpy(want + 8 - (end - tmp), tmp, static_cast<size_t>(end - tmp));
    std::uint64_t a, b;
    detail::digits8x2(x, 99'999'999 - x, a, b);
    const std::uint64_t scalar = detail::digits8(x) | 0x3030303030303030ULL;
    a |= 0x3030303030303030ULL;
    b = 0x3939393939393939ULL - b;  // digits of 99999999 - x, turned back into those of x
    ASSERT_EQ(std::memcmp(&scalar, want, 8), 0) << x;
    ASSERT_EQ(std::memcmp(&a, want, 8), 0) << x;
    ASSERT_EQ(std::memcmp(&b, want, 8), 0) << x;
  }
}

TEST(Fixed8, AppendsInPlace) {
  // Back to back in one buffer, as the channel table writes them.
  char buf[3 * kFixed8MaxChars];
  char* p = format_fixed8(buf, 1.5f);
  *p++ = '\t';
  p = format_fixed8(p, -0.25f);
  *p++ = '\t';
  p = format_fixed8(p, 7.0f);
  EXPECT_EQ(std::string(buf, p), "1.5\t-0.25\t7");
}

}  // namespace
}  // namespace tvo
