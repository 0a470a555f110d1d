// What an instance costs besides its processing: the resident memory each extra instance adds while
// several instances process (set up at 48 kHz with blocks of 512 frames, one second of audio each), and
// the time to construct and destroy one.

#include "platform/testformat/TestHost.h"
#include "plugin/Varo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kRate = 48000;
constexpr int kBlock = 512;

// Resident set of this process in bytes.
double ResidentBytes()
{
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

std::unique_ptr<iplug::TestHost> ProcessingInstance(std::vector<double>& left, std::vector<double>& right)
{
  auto host = iplug::TestHost::Create<Varo>();
  host->SetUp(kRate, kBlock);
  for (size_t start = 0; start + kBlock <= left.size(); start += kBlock)
  {
    double* in[2] = {left.data() + start, right.data() + start};
    host->ProcessBlock(in, in, kBlock, true, 2);
  }
  return host;
}

void BM_ResidentMemoryPerInstance(benchmark::State& state)
{
  const int extra = static_cast<int>(state.range(0));
  std::vector<double> left(static_cast<size_t>(kRate)), right(left.size());
  double perInstance = 0.0;
  for (auto _ : state)
  {
    state.PauseTiming();
    for (size_t i = 0; i < left.size(); ++i)
    {
      left[i] = 0.5 * std::sin(2.0 * M_PI * 110.0 * static_cast<double>(i) / kRate);
      right[i] = 0.5 * std::sin(2.0 * M_PI * 170.0 * static_cast<double>(i) / kRate);
    }
    // The first instance brings the module's shared parts (tables, registry, timer); the extra ones are
    // what each further instance costs.
    std::vector<std::unique_ptr<iplug::TestHost>> hosts;
    hosts.push_back(ProcessingInstance(left, right));
    const double before = ResidentBytes();
    for (int i = 0; i < extra; ++i) hosts.push_back(ProcessingInstance(left, right));
    perInstance = (ResidentBytes() - before) / extra;
    hosts.clear();
    state.ResumeTiming();
  }
  state.counters["KiB_per_instance"] = perInstance / 1024.0;
}
BENCHMARK(BM_ResidentMemoryPerInstance)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConstructAndDestroy(benchmark::State& state)
{
  for (auto _ : state)
  {
    auto host = iplug::TestHost::Create<Varo>();
    benchmark::DoNotOptimize(host.get());
  }
}
BENCHMARK(BM_ConstructAndDestroy)->Unit(benchmark::kMicrosecond);

void BM_ConstructAndSetUp(benchmark::State& state)
{
  for (auto _ : state)
  {
    auto host = iplug::TestHost::Create<Varo>();
    host->SetUp(kRate, kBlock);
    benchmark::DoNotOptimize(host.get());
  }
}
BENCHMARK(BM_ConstructAndSetUp)->Unit(benchmark::kMicrosecond);
} // namespace
