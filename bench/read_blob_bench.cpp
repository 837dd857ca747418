// read_blob of a large event (64 channels of 61,440 samples, 200 weighed vehicles of 5 axles), compressed
// and raw, against zlib's uncompress of the same payload alone and against plain copies of the file.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>

#include "tests/tvo/record_samples.h"
#include "tvo/factory.h"

namespace {

struct Files {
  tvo::Bytes raw;
  tvo::Bytes compressed;
  tvo::Bytes zpayload;  // the compressed payload alone
  std::size_t payload_size = 0;
};

const Files& files() {
  static const Files f = [] {
    Files out;
    const auto ev = tvo::test::sample_event(64, 61'440, 200, 5);
    out.raw = ev->write_blob(false);
    out.compressed = ev->write_blob(true);
    const tvo::Packed_Object po(*ev);
    out.payload_size = po.buf.size();
    out.zpayload = tvo::zlib_compress(po.buf);
    return out;
  }();
  return f;
}

void BM_ReadBlobCompressed(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    auto rec = tvo::read_blob(f.compressed);
    benchmark::DoNotOptimize(rec.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.payload_size));
  state.counters["file_MB"] = static_cast<double>(f.compressed.size()) / 1e6;
}
BENCHMARK(BM_ReadBlobCompressed)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressPayload(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[f.payload_size]);
    uLongf n = f.payload_size;
    if (uncompress(out.get(), &n, f.zpayload.data(), f.zpayload.size()) != Z_OK)
      state.SkipWithError("uncompress");
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.payload_size));
}
BENCHMARK(BM_ZlibUncompressPayload)->Unit(benchmark::kMillisecond);

void BM_ReadBlobRaw(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    auto rec = tvo::read_blob(f.raw);
    benchmark::DoNotOptimize(rec.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.raw.size()));
  state.counters["file_MB"] = static_cast<double>(f.raw.size()) / 1e6;
}
BENCHMARK(BM_ReadBlobRaw)->Unit(benchmark::kMillisecond);

// One copy of the file into a new buffer, as a first read of it would make.
void BM_MemcpyFileFresh(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[f.raw.size()]);
    std::memcpy(out.get(), f.raw.data(), f.raw.size());
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.raw.size()));
}
BENCHMARK(BM_MemcpyFileFresh)->Unit(benchmark::kMillisecond);

// One copy into a buffer that is already mapped.
void BM_MemcpyFileWarm(benchmark::State& state) {
  const Files& f = files();
  tvo::Bytes out(f.raw.size());
  for (auto _ : state) {
    std::memcpy(out.data(), f.raw.data(), f.raw.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.raw.size()));
}
BENCHMARK(BM_MemcpyFileWarm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
