// The channel table's hot path: 32 channels of 61,440 samples as eight-decimal texts, TAB-separated rows,
// formatted into a 1 MiB block that is written to a file whenever it fills. Beside it the same bytes
// copied with memcpy and written the same way, and the same table formatted with std::to_chars.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_channels.h"
#include "tvo/numtext.h"

namespace {

constexpr int kChannels = 32;
constexpr int kSamples = 61440;
constexpr size_t kBlock = 1 << 20;
constexpr size_t kRowMax = kChannels * (tvo::kFixed8MaxChars + 1);
const char* const kPath = "/tmp/export_fixed8_bench.tsv";

const std::vector<std::vector<float>>& channels() {
  static const std::vector<std::vector<float>> data = bench::strain_channels(kChannels, kSamples);
  return data;
}

using bench::write_all;

class OutFile {
 public:
  OutFile() : fd_(::open(kPath, O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open bench output");
  }
  ~OutFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Formats the rows with fmt into a block and writes it whenever less than a row's room is left.
template <class Format>
size_t write_table(std::vector<char>& block, Format fmt) {
  const auto& ch = channels();
  OutFile out;
  char* const begin = block.data();
  char* p = begin;
  size_t total = 0;
  for (int k = 0; k < kSamples; ++k) {
    if (static_cast<size_t>(begin + block.size() - p) < kRowMax) {
      write_all(out.fd(), begin, static_cast<size_t>(p - begin));
      total += static_cast<size_t>(p - begin);
      p = begin;
    }
    for (int c = 0; c < kChannels; ++c) {
      p = fmt(p, ch[c][k]);
      *p++ = '\t';
    }
    p[-1] = '\n';
  }
  write_all(out.fd(), begin, static_cast<size_t>(p - begin));
  return total + static_cast<size_t>(p - begin);
}

char* to_chars_fixed8(char* p, float v) {
  char* end = std::to_chars(p, p + tvo::kFixed8MaxChars + 10, v, std::chars_format::fixed, 8).ptr;
  if (std::memchr(p, '.', static_cast<size_t>(end - p)) != nullptr) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  return end;
}

void set_counters(benchmark::State& state, size_t bytes) {
  const double samples = static_cast<double>(kChannels) * kSamples;
  state.counters["per_sample"] = benchmark::Counter(
      samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Fixed8Table(benchmark::State& state) {
  std::vector<char> block(kBlock);
  size_t bytes = 0;
  for (auto _ : state) bytes = write_table(block, [](char* p, float v) { return tvo::format_fixed8(p, v); });
  set_counters(state, bytes);
}

void BM_ToCharsFixed8Table(benchmark::State& state) {
  std::vector<char> block(kBlock + 64);
  size_t bytes = 0;
  for (auto _ : state) bytes = write_table(block, [](char* p, float v) { return to_chars_fixed8(p, v); });
  set_counters(state, bytes);
}

// The same number of bytes, copied in row-sized pieces into the block and written the same way.
void BM_MemcpyWrite(benchmark::State& state) {
  std::vector<char> block(kBlock);
  const size_t bytes = write_table(block, [](char* p, float v) { return tvo::format_fixed8(p, v); });
  const size_t row = bytes / kSamples;
  const std::vector<char> source(bytes, '1');
  for (auto _ : state) {
    OutFile out;
    bench::copy_and_write(out.fd(), source, row, block, kRowMax);
    benchmark::ClobberMemory();
  }
  set_counters(state, bytes);
}

// Formatting alone: the same rows into the block, started over when it fills, nothing written.
void BM_Fixed8FormatOnly(benchmark::State& state) {
  const auto& ch = channels();
  std::vector<char> block(kBlock);
  for (auto _ : state) {
    char* p = block.data();
    for (int k = 0; k < kSamples; ++k) {
      if (static_cast<size_t>(block.data() + block.size() - p) < kRowMax) p = block.data();
      for (int c = 0; c < kChannels; ++c) {
        p = tvo::format_fixed8(p, ch[c][k]);
        *p++ = '\t';
      }
      p[-1] = '\n';
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  set_counters(state, 0);
}

BENCHMARK(BM_MemcpyWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fixed8Table)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToCharsFixed8Table)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fixed8FormatOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
