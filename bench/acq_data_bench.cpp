// Reading and writing a large acquisition (64 analogue channels of 61,440 samples) from and to a raw
// blob, against plain copies of its float data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tvo/acq_data.h"

namespace {

constexpr int kChannels = 64;
constexpr std::size_t kSamples = 61'440;
constexpr std::int64_t kFloatBytes = std::int64_t{kChannels} * kSamples * sizeof(float);

tvo::ACQ_Data make_acquisition() {
  tvo::ACQ_Data acq;
  acq.number_of_samples = kSamples;
  acq.timestamps.insert_or_assign(0, tvo::TimestampBias{tvo::DateTime::from_civil(2024, 3, 6, 12), 3600});
  acq.temp.value.insert_or_assign("T1", 21.5f);
  for (int c = 0; c < kChannels; ++c) {
    auto ch = std::make_unique<tvo::ACQ_Analogue_Data>();
    ch->data.resize(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) ch->data[i] = static_cast<float>(c * 1000 + i % 977) * 0.001f;
    ch->shortdescription = "ch" + std::to_string(c);
    acq.a.push_back(std::move(ch));
  }
  return acq;
}

const tvo::ACQ_Data& acquisition() {
  static const tvo::ACQ_Data acq = make_acquisition();
  return acq;
}

const tvo::Bytes& raw_blob() {
  static const tvo::Bytes blob = acquisition().write_blob(false);
  return blob;
}

// The float data of every channel, one block per channel, back to back into dst.
void copy_channels(std::uint8_t* dst) {
  for (const auto& ch : acquisition().a) {
    std::memcpy(dst, ch->data.data(), ch->data.size() * sizeof(float));
    dst += ch->data.size() * sizeof(float);
  }
}

void BM_AcqRead(benchmark::State& state) {
  const tvo::Bytes& blob = raw_blob();
  for (auto _ : state) {
    auto acq = tvo::ACQ_Data::from_blob(blob);
    benchmark::DoNotOptimize(acq->a.back()->data.data());
  }
  state.SetBytesProcessed(state.iterations() * kFloatBytes);
}
BENCHMARK(BM_AcqRead)->Unit(benchmark::kMillisecond);

void BM_AcqWrite(benchmark::State& state) {
  const tvo::ACQ_Data& acq = acquisition();
  for (auto _ : state) {
    tvo::Bytes blob = acq.write_blob(false);
    benchmark::DoNotOptimize(blob.data());
  }
  state.SetBytesProcessed(state.iterations() * kFloatBytes);
}
BENCHMARK(BM_AcqWrite)->Unit(benchmark::kMillisecond);

// One memcpy of the float data: each channel copied as one block into a new vector, as a reader
// that allocates its channels must do at the least.
void BM_MemcpyChannelsFresh(benchmark::State& state) {
  const tvo::ACQ_Data& acq = acquisition();
  for (auto _ : state) {
    std::vector<tvo::FloatVector> out(kChannels);
    for (int c = 0; c < kChannels; ++c) {
      const auto& src = acq.a[c]->data;
      out[c].resize(src.size());
      std::memcpy(out[c].data(), src.data(), src.size() * sizeof(float));
    }
    benchmark::DoNotOptimize(out.back().data());
  }
  state.SetBytesProcessed(state.iterations() * kFloatBytes);
}
BENCHMARK(BM_MemcpyChannelsFresh)->Unit(benchmark::kMillisecond);

// One memcpy of the float data into one new buffer of its size, as a writer that hands out a new blob
// must do at the least.
void BM_MemcpyBlobFresh(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[static_cast<std::size_t>(kFloatBytes)]);
    copy_channels(out.get());
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFloatBytes);
}
BENCHMARK(BM_MemcpyBlobFresh)->Unit(benchmark::kMillisecond);

// One memcpy of the float data into one buffer that is already allocated and touched.
void BM_MemcpyChannelsWarm(benchmark::State& state) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kFloatBytes), 1);
  for (auto _ : state) {
    copy_channels(out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFloatBytes);
}
BENCHMARK(BM_MemcpyChannelsWarm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
