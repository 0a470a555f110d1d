/*
 * Checks parameter set-up, conversion and text handling on six sample parameters, one per
 * initialiser, plus a little of the configuration and change-source helpers. Each test builds a
 * fresh Params, so no state passes between tests. Most checks are tables read in a loop, with
 * SCOPED_TRACE naming the failing row.
 */
#include "platform/core/ChangeSource.h"
#include "platform/core/Config.h"
#include "platform/core/IParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using iplug::IParam;

namespace
{
// One parameter per initialiser, built anew in each test so a Set in one test never leaks into
// another's expectations.
struct Params
{
  IParam onOff, count, mode, amount, gain, percent;
  Params()
  {
    onOff.InitBool("Bypass", false);
    count.InitInt("Target", -6, -20, 0);
    mode.InitEnum("Mode", 0, {"Stereo", "Dual mono", "Mid", "Side"});
    amount.InitDouble("Auto gain target", 0., 0., 6., 0.1, "VU");
    // The last argument goes into the flags, and the first test checks that the value 16 comes
    // back from GetFlags.
    gain.InitGain("Input", 0., -60., 30., 0.1, 16);
    // Only a name and default are passed; the first test's table shows the initialiser fixing
    // range 0..100, step 1 and the "%" label.
    percent.InitPercentage("Wet Out.", 100.);
  }
};
} // namespace

TEST(Param, InitialisersFixRangeStepLabelAndSteppedFlag)
{
  Params p;
  // Each row lists what an initialiser must fix. Bool, Int and Enum rows are stepped with step 1,
  // the enum's range runs 0..3 from its four texts, and gain gets the "dB" label without one being
  // passed.
  struct Case
  {
    const IParam& param;
    IParam::Type type;
    double min, max, step, def;
    const char* label;
    bool stepped;
  } cases[] = {
      {p.onOff, IParam::Type::Bool, 0, 1, 1, 0, "", true},
      {p.count, IParam::Type::Int, -20, 0, 1, -6, "", true},
      {p.mode, IParam::Type::Enum, 0, 3, 1, 0, "", true},
      {p.amount, IParam::Type::Double, 0, 6, 0.1, 0, "VU", false},
      {p.gain, IParam::Type::Double, -60, 30, 0.1, 0, "dB", false},
      {p.percent, IParam::Type::Double, 0, 100, 1, 100, "%", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.param.GetName());
    EXPECT_EQ(c.param.GetType(), c.type);
    EXPECT_EQ(c.param.GetMin(), c.min);
    EXPECT_EQ(c.param.GetMax(), c.max);
    EXPECT_EQ(c.param.GetStep(), c.step);
    EXPECT_EQ(c.param.GetDefault(), c.def);
    // A fresh parameter's value equals its default.
    EXPECT_EQ(c.param.Value(), c.def);
    EXPECT_STREQ(c.param.GetLabel(), c.label);
    EXPECT_EQ(c.param.GetStepped(), c.stepped);
  }
  EXPECT_EQ(p.gain.GetFlags() & 16, 16);
  EXPECT_STREQ(p.onOff.GetDisplayText(0), "off");
  EXPECT_STREQ(p.onOff.GetDisplayText(1), "on");
  EXPECT_EQ(p.mode.NDisplayTexts(), 4);
  EXPECT_STREQ(p.mode.GetDisplayText(3), "Side");
  // An index past the last text gives an empty string.
  EXPECT_STREQ(p.mode.GetDisplayText(4), "");
}

// The normalised-value rule: round to the step when stepped (halves away from zero), clamp, linear shape,
// clamp to 0..1; NaN clamps to the minimum.
TEST(Param, NormalisedValueRule)
{
  Params p;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Worked examples for count (-20..0): -6 gives (-6 + 20) / 20 = 14/20, -6.5 rounds to -7 for
  // 13/20, and 3 clamps to 0 for 1. For mode, 1.5 rounds to 2 of 0..3, giving 2/3.
  struct Case
  {
    const IParam& param;
    double value, normalized;
  } cases[] = {
      {p.count, -6, 14. / 20.},   {p.count, -6.5, 13. / 20.}, // half away from zero: -7
      {p.count, -5.5, 14. / 20.},                             // -6
      {p.count, 3, 1.},           {p.mode, 1.5, 2. / 3.},      {p.onOff, 0.5, 1.},
      {p.onOff, 0.49, 0.},        {p.gain, 0.05, 60.05 / 90.}, // not stepped: no rounding
      {p.gain, -0.0, 60. / 90.},  {p.gain, -100, 0.},          {p.gain, 45, 1.},
      {p.gain, nan, 0.},          {p.percent, 21, 0.21},       {p.percent, 40.872526, 0.40872526},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.param.GetName()) + " " + std::to_string(c.value));
    EXPECT_DOUBLE_EQ(c.param.ToNormalized(c.value), c.normalized);
  }
}

TEST(Param, SetIsAtomicStepClampAndNormalisedSetMapsByShape)
{
  Params p;
  // -12.4 rounds to the step, giving -12. SetNormalized(0.5) maps back through the range: -20 +
  // 0.5 * 20 = -10.
  p.count.Set(-12.4);
  EXPECT_EQ(p.count.Value(), -12.);
  p.count.SetNormalized(0.5);
  EXPECT_EQ(p.count.Value(), -10.);
  // -60 + 0.25 * 90 = -37.5, with no rounding since gain is not stepped.
  p.gain.SetNormalized(0.25);
  EXPECT_DOUBLE_EQ(p.gain.Value(), -37.5);
  p.gain.Set(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(p.gain.Value(), -60.);
  // A normalised value above 1 is clamped, so the maximum results.
  p.percent.SetNormalized(2.);
  EXPECT_EQ(p.percent.Value(), 100.);
  p.gain.Set(-0.0);
  EXPECT_TRUE(std::signbit(p.gain.Value())); // a stored negative zero keeps its sign
  // Normalising ignores the sign of zero: (0 + 60) / 90 = 2/3.
  EXPECT_DOUBLE_EQ(p.gain.GetNormalized(), 2. / 3.);
}

TEST(Param, DisplayTextAndPromptText)
{
  Params p;
  EXPECT_EQ(p.onOff.GetDisplay(1.), "on");
  EXPECT_EQ(p.mode.GetDisplay(2.), "Mid");
  EXPECT_EQ(p.count.GetDisplay(-6.), "-6");
  EXPECT_EQ(p.gain.GetDisplay(-12.34), "-12.3");
  // A negative zero is shown without its minus sign.
  EXPECT_EQ(p.gain.GetDisplay(-0.0), "0.0");
  EXPECT_EQ(p.gain.GetDisplayWithLabel(3.), "3.0 dB");
  EXPECT_EQ(p.percent.GetDisplay(21.), "21");
  EXPECT_EQ(p.mode.GetDisplayWithLabel(1.), "Dual mono");

  // Enum names match regardless of case and surrounding spaces, and an index number also selects
  // an entry. "+45" is clamped to 30, while a foreign label ("3 VU") or text with no number is
  // refused. "-6.6" rounds to the count's step, -7.
  struct Case
  {
    const IParam& param;
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {p.mode, "side", true, 3},
      {p.mode, " Dual mono ", true, 1},
      {p.mode, "2", true, 2},
      {p.onOff, "ON", true, 1},
      {p.gain, "-12.34 dB", true, -12.34},
      {p.gain, "+45", true, 30},
      {p.gain, "loud", false, 0},
      {p.gain, "", false, 0},
      {p.gain, "3 VU", false, 0},
      {p.gain, "nan", false, 0},
      {p.count, "-6.6", true, -7},
      {p.percent, "50%", true, 50},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    double value = 0.;
    EXPECT_EQ(c.param.StringToValue(c.text, value), c.ok);
    // The value is compared only for accepted texts.
    if (c.ok)
    {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
}

TEST(Identity, VersionIdsAndChannelLayouts)
{
  iplug::Config c;
  // The word splits into 1, 1 and 2, giving the text 1.1.2 and the decimal form 10102.
  c.VersionWord = 0x00010102;
  // Two layouts, one and two channels each way, so both maxima are 2.
  c.ChannelIO = "1-1 2-2";
  EXPECT_EQ(c.VersionText(), "1.1.2");
  EXPECT_EQ(c.DecimalVersion(), 10102);
  EXPECT_EQ(c.MaxInputChannels(), 2);
  EXPECT_EQ(c.MaxOutputChannels(), 2);
  // Checks the packing of four characters into one 32-bit code.
  EXPECT_EQ(iplug::FourCharCode("9xSg"), 0x39785367);
  // A layout that does not parse, including a count too large for an int, yields zero inputs.
  c.ChannelIO = "garbage 99999999999-1";
  EXPECT_EQ(c.MaxInputChannels(), 0);
  EXPECT_STREQ(iplug::ChangeSourceName(iplug::ChangeSource::EditorDelegate), "Editor Delegate");
}
