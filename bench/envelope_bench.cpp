// Packing and unpacking a record with 4 MB of float samples, raw and compressed, beside zlib alone and a
// plain copy of the payload.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tvo/base.h"

namespace {

constexpr std::size_t kFloats = 1'000'000;

// The smallest record that can carry the load: one float vector. derived_marshal and
// derived_demarshal must write and read the same fields in the same order, or from_blob would not
// give back what write_blob took.
class Samples final : public tvo::Record<Samples> {
 public:
  static std::string Class_Name() { return "samples"; }
  Samples() { clear(); }
  tvo::FloatVector data;
  void clear() override { data.clear(); }
  void derived_demarshal(tvo::InputCDR& icdr, std::uint32_t) override { data = icdr.read_vector_of_float(); }
  void derived_marshal(tvo::OutputCDR& ocdr) const override { ocdr.write_vector_of_float(data); }
};

// A slow swing with noise, quantised as a sensor's converter would: compresses somewhat, not much.
const Samples& record() {
  // Built once, at the first call, and shared by the benchmarks from then on.
  static const Samples rec = [] {
    Samples s;
    s.data.resize(kFloats);
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < kFloats; ++i) {
      // Unsigned arithmetic wraps modulo 2^32, and the fixed start value gives the same samples in
      // every run, so compression results can be compared between runs.
      x = x * 1664525u + 1013904223u;
      // The shift keeps the upper 12 bits, 0 to 4095, which vary better than the low bits of such
      // a generator. Divided and shifted, they give -0.5 up to just below 0.5.
      const double noise = static_cast<double>(x >> 20) / 4096.0 - 0.5;
      // Rounds to steps of 1/256: 1.3 becomes 332.8, then 333, then 1.30078125. A float holds
      // these steps exactly at this size.
      s.data[i] = static_cast<float>(std::round((std::sin(static_cast<double>(i) * 1e-3) * 80.0 + noise) * 256.0) /
                                     256.0);
    }
    return s;
  }();
  return rec;
}

const tvo::Bytes& payload() {
  static const tvo::Bytes p = tvo::Packed_Object(record()).buf;
  return p;
}

// Counts uncompressed payload bytes whatever the benchmark handles, so raw and compressed rates
// share one scale. Call it after the loop, when the iteration count is final.
void bytes_processed(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload().size()));
}

void BM_Memcpy(benchmark::State& state) {
  const tvo::Bytes& src = payload();
  std::vector<std::uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  bytes_processed(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress(benchmark::State& state) {
  const tvo::Bytes& src = payload();
  // compressBound gives the worst-case size, so compress2 cannot run out of room even if the data
  // does not shrink.
  std::vector<std::uint8_t> dst(compressBound(static_cast<uLong>(src.size())));
  for (auto _ : state) {
    // In and out: room in dst before the call, bytes written after it. It must be set anew in each
    // pass, or the next call would be offered only the previous result's length.
    uLongf n = static_cast<uLongf>(dst.size());
    if (compress2(dst.data(), &n, src.data(), static_cast<uLong>(src.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
      throw std::runtime_error("compress2");
    benchmark::DoNotOptimize(dst.data());
  }
  bytes_processed(state);
}
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
  const tvo::Bytes& src = payload();
  const tvo::Bytes z = tvo::zlib_compress(src);
  std::vector<std::uint8_t> dst(src.size());
  // Uncompressed over compressed size: 4 MB packed into 2 MB would show as 2.
  state.counters["ratio"] = static_cast<double>(src.size()) / static_cast<double>(z.size());
  for (auto _ : state) {
    uLongf n = static_cast<uLongf>(dst.size());
    if (uncompress(dst.data(), &n, z.data(), static_cast<uLong>(z.size())) != Z_OK)
      throw std::runtime_error("uncompress");
    benchmark::DoNotOptimize(dst.data());
  }
  bytes_processed(state);
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

// The blob is made and freed inside the loop, so its allocation is part of the measured time.
void BM_PackRaw(benchmark::State& state) {
  for (auto _ : state) {
    tvo::Bytes blob = record().write_blob(false);
    benchmark::DoNotOptimize(blob.data());
  }
  bytes_processed(state);
}
BENCHMARK(BM_PackRaw)->Unit(benchmark::kMillisecond);

void BM_PackCompressed(benchmark::State& state) {
  for (auto _ : state) {
    tvo::Bytes blob = record().write_blob(true);
    benchmark::DoNotOptimize(blob.data());
  }
  bytes_processed(state);
}
BENCHMARK(BM_PackCompressed)->Unit(benchmark::kMillisecond);

void BM_UnpackRaw(benchmark::State& state) {
  const tvo::Bytes blob = record().write_blob(false);
  for (auto _ : state) {
    auto rec = Samples::from_blob(blob);
    benchmark::DoNotOptimize(rec->data.data());
  }
  bytes_processed(state);
}
BENCHMARK(BM_UnpackRaw)->Unit(benchmark::kMillisecond);

// Packing happens before the loop and is not timed. Each pass builds and destroys a whole record,
// so the gap to BM_ZlibUncompress is the cost beyond inflating into a ready buffer.
void BM_UnpackCompressed(benchmark::State& state) {
  const tvo::Bytes blob = record().write_blob(true);
  for (auto _ : state) {
    auto rec = Samples::from_blob(blob);
    benchmark::DoNotOptimize(rec->data.data());
  }
  bytes_processed(state);
}
BENCHMARK(BM_UnpackCompressed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
