// Processing set-up as hosts make it: a host deactivates and sets up again for many reasons (a project
// reload, a device change that left the rate as it was, a render), and a set-up that changes nothing the
// processing depends on must not throw away what the compressor and the followers have learnt.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/vst3/BundleFixture.h"

using namespace varo::test;
using varo::host::Vst3Plugin;

namespace
{
constexpr Steinberg::Vst::ParamID kPeakReductionId = 3;
constexpr Steinberg::Vst::ParamID kAnalogId = 9;

// Two seconds through the compressor at work, with the host setting up again (same rate, same block
// size) after the first one when asked to. The analog stage is off: its valve differs from instance to
// instance, so only with it off do two instances sound alike to the bit.
Channels Render(double rate, bool setUpAgainHalfway)
{
  Vst3Plugin plugin(bundle());
  plugin.prepare(rate, 2, 512, true);
  plugin.setParameter(kPeakReductionId, 0.8);
  plugin.setParameter(kAnalogId, 0.0);
  const int second = static_cast<int>(rate);
  const Channels in = sine(2, 2 * second, rate, 220, 0.7);
  Channels first(2), last(2);
  for (int c = 0; c < 2; ++c)
  {
    first[c].assign(in[c].begin(), in[c].begin() + second);
    last[c].assign(in[c].begin() + second, in[c].end());
  }
  Channels out = render(plugin, first, 512, true);
  if (setUpAgainHalfway) plugin.prepare(rate, 2, 512, true);
  const Channels rest = render(plugin, last, 512, true);
  for (int c = 0; c < 2; ++c) out[c].insert(out[c].end(), rest[c].begin(), rest[c].end());
  return out;
}
} // namespace

TEST(Vst3SetupContract, SettingUpAgainAtTheSameRateKeepsTheStateAlsoAtAFractionalRate)
{
  for (double rate : {44100.0, 44100.5, 47999.75})
  {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    const Channels straight = Render(rate, false);
    const Channels again = Render(rate, true);
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(std::memcmp(straight[c].data(), again[c].data(), straight[c].size() * sizeof(double)), 0)
          << "channel " << c << " differs after the second set-up";
  }
}
