// Checks format_fixed8 against std::to_chars fixed-8 (trailing zeros and point removed) on every one of
// the 2^32 single bit patterns, and its digit splitters on every number below 10^8, spread over all
// cores. Takes a minute or more; run by hand:
//   build/tools/check_fixed8 [threads]
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "tvo/numtext.h"

namespace {

// Every NaN maps to one word because to_chars also writes the sign of a NaN, and half of the NaN
// patterns have the sign bit set. The longest text, the negative largest float, takes 1 + 39 + 1 +
// 8 = 49 characters. The result points into buf, so it lasts only until the next call.
std::string_view expected(char* buf, size_t size, float v) {
  if (std::isnan(v)) return "nan";
  char* end = std::to_chars(buf, buf + size, v, std::chars_format::fixed, 8).ptr;
  // Infinities come out without a point and are left as they are. Otherwise 1.5 goes from
  // "1.50000000" to "1.5", and 2 from "2.00000000" through "2." to "2".
  if (std::memchr(buf, '.', static_cast<size_t>(end - buf)) != nullptr) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  return std::string_view(buf, static_cast<size_t>(end - buf));
}

// The scalar and the paired digit splitters against to_chars; returns the count of wrong numbers.
std::uint64_t check_digits(std::uint32_t first, std::uint32_t last) {
  std::uint64_t wrong = 0;
  // The range is half open, and last must not exceed 10^8, since tmp and want have room for eight
  // digits.
  for (std::uint32_t x = first; x < last; ++x) {
    char want[9] = "00000000";
    char tmp[8];
    const auto n = static_cast<size_t>(std::to_chars(tmp, tmp + 8, x).ptr - tmp);
    // Right-aligns the digits over the zeros: 123 gives n = 3, lands at offset 5 and makes
    // "00000123".
    std::memcpy(want + 8 - n, tmp, n);
    std::uint64_t a, b;
    tvo::detail::digits8x2(x, x, a, b);
    const std::uint64_t s = tvo::detail::digits8(x);
    for (std::uint64_t d : {a, b, s}) {
      // Turns digit bytes 0 to 9 into ASCII and leaves bytes that are ASCII digits already
      // unchanged, so either form compares equal.
      d |= 0x3030303030303030ULL;
      if (std::memcmp(&d, want, 8) != 0) {
        ++wrong;
        std::printf("digit mismatch %u\n", x);
        // Leaves the inner loop so that a number counts once, even if several splitters get it
        // wrong.
        break;
      }
    }
  }
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : std::thread::hardware_concurrency();
  // Reached when the argument is not a number, or when hardware_concurrency cannot tell and
  // returns 0.
  if (threads == 0) threads = 1;
  constexpr std::uint64_t kTotal = std::uint64_t{1} << 32;
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex report;
  const auto start = std::chrono::steady_clock::now();

  auto work = [&] {
    char want[64];
    char got[tvo::kFixed8MaxChars];
    for (;;) {
      // Hands each thread a chunk of its own, 4096 in all. The counter runs past kTotal by one
      // chunk per thread, which 64 bits hold easily.
      const std::uint64_t first = next.fetch_add(kChunk);
      if (first >= kTotal) return;
      // The counter is 64 bits wide because the last chunk ends at 2^32, which a 32-bit counter
      // would never reach.
      for (std::uint64_t b = first; b < first + kChunk; ++b) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        const std::string_view w = expected(want, sizeof want, v);
        const std::string_view g(got, static_cast<size_t>(tvo::format_fixed8(got, v) - got));
        // The counter moves only on a mismatch, so all are counted but only the first 20 are
        // printed.
        if (g != w && mismatches.fetch_add(1) < 20) {
          std::lock_guard<std::mutex> lock(report);
          std::printf("mismatch 0x%08llx (%.9g): got %.*s, to_chars %.*s\n", static_cast<unsigned long long>(b),
                      static_cast<double>(v), static_cast<int>(g.size()), g.data(), static_cast<int>(w.size()),
                      w.data());
        }
      }
    }
  };
  std::vector<std::thread> pool;
  constexpr std::uint32_t kNumbers = 100'000'000;
  std::atomic<std::uint64_t> digit_mismatches{0};
  for (unsigned i = 0; i < threads; ++i)
    pool.emplace_back([&, i] {
      // Multiplies in 64 bits before dividing. Three threads start at 0, 33333333 and 66666666,
      // and each range ends where the next begins.
      const auto first = static_cast<std::uint32_t>(std::uint64_t{kNumbers} * i / threads);
      const auto last = static_cast<std::uint32_t>(std::uint64_t{kNumbers} * (i + 1) / threads);
      digit_mismatches += check_digits(first, last);
    });
  for (auto& t : pool) t.join();
  // The joined threads must go before the pool is filled again for the second pass.
  pool.clear();
  std::printf("%u numbers split into digits: %llu mismatches\n", kNumbers,
              static_cast<unsigned long long>(digit_mismatches.load()));
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  for (auto& t : pool) t.join();

  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu bit patterns checked on %u threads in %.1f s: %llu mismatches\n",
              static_cast<unsigned long long>(kTotal), threads, secs,
              static_cast<unsigned long long>(mismatches.load()));
  return mismatches.load() == 0 && digit_mismatches.load() == 0 ? 0 : 1;
}
