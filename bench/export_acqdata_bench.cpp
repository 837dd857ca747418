// The channel export end to end: export_acqdata_values of 32 channels of 61,440 samples to a file, in
// time per sample, beside memcpy and write() of the same bytes in the same program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench_channels.h"
#include "telvo_ec/exports.h"
#include "tvo/acq_data.h"
#include "tvo/numtext.h"

namespace {

constexpr int kChannels = 32;
constexpr int kSamples = 61440;
constexpr std::size_t kBlock = std::size_t{1} << 20;
const char* const kFile = "export_acqdata_bench.tsv";

const std::filesystem::path& folder() {
  static const std::filesystem::path dir = std::filesystem::temp_directory_path();
  return dir;
}

const tvo::ObjectVector<tvo::ACQ_Analogue_Data>& acqdata() {
  static const tvo::ObjectVector<tvo::ACQ_Analogue_Data> a = [] {
    tvo::ObjectVector<tvo::ACQ_Analogue_Data> out;
    for (auto& samples : bench::strain_channels(kChannels, kSamples)) {
      out.push_back(std::make_unique<tvo::ACQ_Analogue_Data>());
      out.back()->data = std::move(samples);
    }
    return out;
  }();
  return a;
}

void set_counters(benchmark::State& state, std::uintmax_t bytes) {
  state.counters["per_sample"] =
      benchmark::Counter(static_cast<double>(kChannels) * kSamples,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ExportAcqdataValues(benchmark::State& state) {
  const auto& a = acqdata();
  for (auto _ : state) telvo_ec::export_acqdata_values(a, folder(), kFile);
  set_counters(state, std::filesystem::file_size(folder() / kFile));
}

// The bytes of the export, copied row by row into a block of the same size and written the same way.
void BM_MemcpyWrite(benchmark::State& state) {
  telvo_ec::export_acqdata_values(acqdata(), folder(), kFile);
  const auto bytes = static_cast<std::size_t>(std::filesystem::file_size(folder() / kFile));
  const std::vector<char> source(bytes, '1');
  std::vector<char> block(kBlock);
  const std::string path = (folder() / kFile).string();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open bench output");
    bench::copy_and_write(fd, source, bytes / kSamples, block, kChannels * (tvo::kFixed8MaxChars + 1));
    ::close(fd);
    benchmark::ClobberMemory();
  }
  set_counters(state, bytes);
}

BENCHMARK(BM_MemcpyWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportAcqdataValues)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
