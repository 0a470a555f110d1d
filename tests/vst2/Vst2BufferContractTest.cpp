// The host's input buffers are the host's: each of the three process calls reads them and writes only the
// outputs, whatever odd samples they hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/vst2/Vst2Fixture.h"

using namespace varo::test;

namespace
{
constexpr int kBlock = 256;

enum class Call
{
  Float,       // processReplacing
  Double,      // processDoubleReplacing
  Accumulating // the old process, which adds to the outputs
};

template <class Sample> void CheckInputsStayUntouched(Call call)
{
  Vst2Plugin plug(vst2Module());
  plug.open();
  plug.start(48000, kBlock);
  std::vector<std::vector<Sample>> in(2, std::vector<Sample>(kBlock)), out = in;
  const Sample specials[] = {std::numeric_limits<Sample>::quiet_NaN(), std::numeric_limits<Sample>::infinity(),
                             -std::numeric_limits<Sample>::infinity(), std::numeric_limits<Sample>::denorm_min(),
                             Sample(-0.0), Sample(1)};
  for (int c = 0; c < 2; ++c)
  {
    for (int i = 0; i < kBlock; ++i) in[c][i] = static_cast<Sample>(0.5 * std::sin(0.05 * i + c));
    // Six special samples per channel land at indices 17, 58, 99, 140, 181 and 222 (17 + 41·k for
    // k = 0..5), all inside the 256-frame block.
    for (size_t k = 0; k < std::size(specials); ++k) in[c][17 + 41 * k] = specials[k];
  }
  // The copy is taken after the specials are written, so it is the reference for every block.
  const auto original = in;
  Sample* inPointers[2] = {in[0].data(), in[1].data()};
  Sample* outPointers[2] = {out[0].data(), out[1].data()};
  vst2::EffectRecord* e = plug.effect();
  for (int block = 0; block < 8; ++block)
  {
    // Outputs are zeroed before each call because the accumulating call adds to what is already
    // there.
    for (auto& channel : out) std::fill(channel.begin(), channel.end(), Sample(0));
    // The double instantiation always takes the double call; only the float one chooses by Call.
    if constexpr (std::is_same_v<Sample, double>)
      e->processDouble(e, inPointers, outPointers, kBlock);
    else if (call == Call::Float)
      e->processFloat(e, inPointers, outPointers, kBlock);
    else
      e->processAdding(e, inPointers, outPointers, kBlock);
    // memcmp compares bits, so a NaN left in place still matches, where == would fail on it.
    for (int c = 0; c < 2; ++c)
      ASSERT_EQ(std::memcmp(in[c].data(), original[c].data(), kBlock * sizeof(Sample)), 0)
          << "input channel " << c << " changed in block " << block;
  }
  // Only the last block's outputs are checked for finiteness.
  for (const auto& channel : out)
    for (Sample s : channel) ASSERT_TRUE(std::isfinite(s));
}
} // namespace

TEST(Vst2BufferContract, InputBuffersAreBitIdenticalAfterEachProcessCall)
{
  {
    SCOPED_TRACE("float replacing");
    CheckInputsStayUntouched<float>(Call::Float);
  }
  {
    SCOPED_TRACE("double replacing");
    CheckInputsStayUntouched<double>(Call::Double);
  }
  {
    SCOPED_TRACE("accumulating");
    CheckInputsStayUntouched<float>(Call::Accumulating);
  }
}
