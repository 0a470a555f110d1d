// Parameter texts as a VST2 host shows and takes them: the display text in the host's own controls, and the
// text a user types into the host's field, which the host hands over on its user-interface thread.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/GermanLocale.h"
#include "tests/vst2/Vst2Fixture.h"

using namespace varo::test;

namespace
{
constexpr int kInput = 11;
constexpr int kOutput = 12;
constexpr int kAutoGainTarget = 16;

intptr_t SetFromText(Vst2Plugin& plug, int index, std::string text)
{
  return plug.dispatch(vst2::kParameterFromText, index, 0, text.data());
}
} // namespace

TEST(Vst2ParameterTextContract, ATypedValueIsTheUsersEditSoLinkIOMovesThePartner)
{
  Vst2Plugin plug(vst2Module());
  plug.open();
  plug.clearCalls();
  ASSERT_EQ(SetFromText(plug, kInput, "-12"), 1);
  EXPECT_EQ(plug.text(vst2::kParameterValueText, kInput), "-12.0");
  // "Link IO" is on: the output gain follows to +12 dB, and the host hears of that edit.
  EXPECT_EQ(plug.text(vst2::kParameterValueText, kOutput), "12.0");
  bool told = false;
  for (const HostCall& c : plug.calls(vst2::kHostParameterEdited))
    told = told || (c.index == kOutput && c.opt == plug.param(kOutput));
  EXPECT_TRUE(told);
}

TEST(Vst2ParameterTextContract, NumbersUseAPointInAHostWithAGermanLocale)
{
  Vst2Plugin plug(vst2Module());
  plug.open();
  const GermanLocale german;
  ASSERT_EQ(german.Problem(), "");

  plug.setParam(kInput, 0.55f); // -10.5 dB
  EXPECT_EQ(plug.text(vst2::kParameterValueText, kInput), "-10.5");
  ASSERT_EQ(SetFromText(plug, kAutoGainTarget, "3.5"), 1);
  EXPECT_EQ(plug.text(vst2::kParameterValueText, kAutoGainTarget), "3.5");
  ASSERT_EQ(SetFromText(plug, kInput, "-12.3 dB"), 1);
  EXPECT_EQ(plug.text(vst2::kParameterValueText, kInput), "-12.3");
  // Every display text, at either end and inside the range, reads back to itself.
  for (int index = 0; index < kVst2Params; ++index)
    for (float normalised : {0.f, 0.37f, 1.f})
    {
      plug.setParam(index, normalised);
      const std::string shown = plug.text(vst2::kParameterValueText, index);
      EXPECT_EQ(shown.find(','), std::string::npos) << shown;
      ASSERT_EQ(SetFromText(plug, index, shown), 1) << shown;
      EXPECT_EQ(plug.text(vst2::kParameterValueText, index), shown);
    }
}
