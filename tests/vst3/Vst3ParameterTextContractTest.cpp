// Parameter texts through the VST3 edit controller, as a host shows them in its own controls and hands over
// what the user types, in a host that runs in a German locale (where the C library writes "3,5").
#include <gtest/gtest.h>

#include <string>

#include "platform/vst3/Vst3Strings.h"
#include "tests/harness/GermanLocale.h"
#include "tests/vst3/BundleFixture.h"

using namespace Steinberg;
using namespace varo::test;
using varo::host::Vst3Plugin;

namespace
{
constexpr Vst::ParamID kInputId = 11;
constexpr Vst::ParamID kAutoGainTargetId = 16;

std::string Shown(Vst3Plugin& plugin, Vst::ParamID id, double normalized)
{
  Vst::String128 text{};
  EXPECT_EQ(plugin.controller()->getParamStringByValue(id, normalized, text), kResultOk);
  return iplug::FromString16(text, 128);
}

bool Typed(Vst3Plugin& plugin, Vst::ParamID id, const std::string& typed, double& normalized)
{
  Vst::String128 text{};
  iplug::CopyToString128(typed, text);
  return plugin.controller()->getParamValueByString(id, text, normalized) == kResultOk;
}
} // namespace

TEST(Vst3ParameterTextContract, NumbersUseAPointInAHostWithAGermanLocale)
{
  Vst3Plugin plugin(bundle());
  const GermanLocale german;
  ASSERT_EQ(german.Problem(), "");

  EXPECT_EQ(Shown(plugin, kInputId, 0.55), "-10.5");
  EXPECT_EQ(Shown(plugin, kAutoGainTargetId, 3.5 / 6.0), "3.5");
  double normalized = -1;
  ASSERT_TRUE(Typed(plugin, kAutoGainTargetId, "3.5", normalized));
  EXPECT_DOUBLE_EQ(normalized, 3.5 / 6.0);
  ASSERT_TRUE(Typed(plugin, kInputId, "-12.3 dB", normalized));
  EXPECT_DOUBLE_EQ(normalized, (60.0 - 12.3) / 90.0);
  // varo-render's own reading and writing of values, in the same process.
  EXPECT_DOUBLE_EQ(plugin.parseValue(*plugin.findParameter("Input"), "-12.3"), (60.0 - 12.3) / 90.0);
  EXPECT_EQ(plugin.valueText(kInputId, 0.55), "-10.5");

  // Every parameter's text, at either end and inside the range, reads back to its value.
  for (const auto& p : plugin.parameters())
    for (double n : {0.0, 0.37, 1.0})
    {
      const std::string shown = Shown(plugin, p.id, n);
      EXPECT_EQ(shown.find(','), std::string::npos) << p.title << ": " << shown;
      ASSERT_TRUE(Typed(plugin, p.id, shown, normalized)) << p.title << ": " << shown;
      EXPECT_EQ(Shown(plugin, p.id, normalized), shown) << p.title;
    }
}
