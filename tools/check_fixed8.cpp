// Checks format_fixed8 against std::to_chars fixed-8 (trailing zeros and point removed) on every one of
// the 2^32 single bit patterns, spread over all cores. Takes minutes; run by hand:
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

#include "telvo_ec/numtext.h"

namespace {

std::string_view expected(char* buf, size_t size, float v) {
  if (std::isnan(v)) return "nan";
  char* end = std::to_chars(buf, buf + size, v, std::chars_format::fixed, 8).ptr;
  if (std::memchr(buf, '.', static_cast<size_t>(end - buf)) != nullptr) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  return std::string_view(buf, static_cast<size_t>(end - buf));
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  constexpr std::uint64_t kTotal = std::uint64_t{1} << 32;
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex report;
  const auto start = std::chrono::steady_clock::now();

  auto work = [&] {
    char want[64];
    char got[telvo_ec::kFixed8MaxChars];
    for (;;) {
      const std::uint64_t first = next.fetch_add(kChunk);
      if (first >= kTotal) return;
      for (std::uint64_t b = first; b < first + kChunk; ++b) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        const std::string_view w = expected(want, sizeof want, v);
        const std::string_view g(got, static_cast<size_t>(telvo_ec::format_fixed8(got, v) - got));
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
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  for (auto& t : pool) t.join();

  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu bit patterns checked on %u threads in %.1f s: %llu mismatches\n",
              static_cast<unsigned long long>(kTotal), threads, secs,
              static_cast<unsigned long long>(mismatches.load()));
  return mismatches.load() == 0 ? 0 : 1;
}
