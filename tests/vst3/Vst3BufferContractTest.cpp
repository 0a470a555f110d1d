// The host's input buffers are the host's: a process call reads them and writes only the outputs. Hosts
// feed one input to several plug-ins, meter it, or record it after the call, so a sample the plug-in
// cleans up (a NaN, an infinity) or a mono channel it copies must not change what the host holds.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "tests/vst3/BundleFixture.h"

using namespace varo::test;
using varo::host::Vst3Plugin;

namespace
{
constexpr int kBlock = 256;

// A sine with every kind of sample a host may hand over: NaN, both infinities, a denormal, a negative
// zero and full scale.
std::vector<double> HostilySeasonedSine(int frames, double phase)
{
  std::vector<double> x(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) x[static_cast<size_t>(i)] = 0.5 * std::sin(0.05 * i + phase);
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                             -0.0, 1.0};
  for (size_t k = 0; k < std::size(specials); ++k) x[17 + 41 * k] = specials[k];
  return x;
}

template <class Sample> bool SameBits(const std::vector<Sample>& a, const std::vector<Sample>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Sample)) == 0;
}

template <class Sample> void CheckInputsStayUntouched(int channels)
{
  constexpr bool is64 = sizeof(Sample) == sizeof(double);
  Vst3Plugin plugin(bundle());
  plugin.prepare(48000, channels, kBlock, is64);
  std::vector<std::vector<Sample>> in(static_cast<size_t>(channels)), out = in;
  std::vector<Sample*> inPointers, outPointers;
  for (int c = 0; c < channels; ++c)
  {
    for (double x : HostilySeasonedSine(kBlock, c)) in[static_cast<size_t>(c)].push_back(static_cast<Sample>(x));
    out[static_cast<size_t>(c)].assign(kBlock, Sample(0));
    inPointers.push_back(in[static_cast<size_t>(c)].data());
    outPointers.push_back(out[static_cast<size_t>(c)].data());
  }
  const auto original = in;
  for (int block = 0; block < 8; ++block)
  {
    plugin.process(inPointers.data(), outPointers.data(), kBlock);
    for (int c = 0; c < channels; ++c)
      ASSERT_TRUE(SameBits(in[static_cast<size_t>(c)], original[static_cast<size_t>(c)]))
          << "input channel " << c << " changed in block " << block;
  }
  // What the plug-in made of the odd samples stays in its own buffers: the output is finite.
  for (int c = 0; c < channels; ++c)
    for (Sample s : out[static_cast<size_t>(c)]) ASSERT_TRUE(std::isfinite(s)) << "output channel " << c;
}
} // namespace

TEST(Vst3BufferContract, InputBuffersAreBitIdenticalAfterProcessInEitherSampleSize)
{
  for (int channels : {2, 1})
  {
    SCOPED_TRACE(testing::Message() << channels << " channel(s)");
    {
      SCOPED_TRACE("64 bit");
      CheckInputsStayUntouched<double>(channels);
    }
    {
      SCOPED_TRACE("32 bit");
      CheckInputsStayUntouched<float>(channels);
    }
  }
}
