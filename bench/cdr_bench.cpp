// Float vectors through the CDR streams beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tvo/ace.h"

namespace {

constexpr std::size_t kFloats = 1'000'000;
constexpr std::size_t kBytes = kFloats * sizeof(float);

tvo::FloatVector samples() {
  tvo::FloatVector v(kFloats);
  for (std::size_t i = 0; i < kFloats; ++i) v[i] = static_cast<float>(i % 4093) * 0.25f - 500.0f;
  return v;
}

// The yardstick: one copy of the bytes into a buffer that already exists.
void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> src(kBytes, 0x5A);
  std::vector<std::uint8_t> dst(kBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy);

// The same copy into a buffer made for it, as a reader that returns a new vector must.
void BM_MemcpyIntoNewBuffer(benchmark::State& state) {
  const std::vector<std::uint8_t> src(kBytes, 0x5A);
  for (auto _ : state) {
    std::vector<std::uint8_t> dst(src.begin(), src.end());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_MemcpyIntoNewBuffer);

void BM_read_vector_of_float(benchmark::State& state) {
  tvo::ByteStream out;
  tvo::OutputCDR ocdr(out);
  ocdr.write_vector_of_float(samples());
  const tvo::Bytes data = out.take();
  for (auto _ : state) {
    tvo::ByteStream in = tvo::ByteStream::view(data);
    tvo::InputCDR icdr(in);
    tvo::FloatVector v = icdr.read_vector_of_float();
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_read_vector_of_float);

// Into a fresh stream, as a record's payload is written.
void BM_write_vector_of_float(benchmark::State& state) {
  const tvo::FloatVector v = samples();
  for (auto _ : state) {
    tvo::ByteStream out;
    tvo::OutputCDR ocdr(out);
    ocdr.write_vector_of_float(v);
    benchmark::DoNotOptimize(out.bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_write_vector_of_float);

// Into a stream that already holds room for it.
void BM_write_vector_of_float_reused_stream(benchmark::State& state) {
  const tvo::FloatVector v = samples();
  tvo::ByteStream out;
  for (auto _ : state) {
    out.seek(0);
    tvo::OutputCDR ocdr(out);
    ocdr.write_vector_of_float(v);
    benchmark::DoNotOptimize(out.bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_write_vector_of_float_reused_stream);

}  // namespace

BENCHMARK_MAIN();
