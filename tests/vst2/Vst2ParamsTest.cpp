// The 18 parameters and the 11 programs as a VST2 host sees them: texts cut to the host's buffers,
// parsing, properties, the factory presets' names and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/vst2/Vst2Fixture.h"

using namespace varo::test;

namespace
{

struct ParamRow
{
  const char* name;
  const char* label;
  const char* display; // at the default
  double min, max;
};

const ParamRow kRows[kVst2Params] = {
    {"Gain", "%", "21", 0, 100},
    {"Auto makeup gain", "", "on", 0, 1},
    {"Gain compensation", "", "on", 0, 1},
    {"Peak Reduction", "%", "0", 0, 100},
    {"Gain Reduction target", "", "-6", -20, 0},
    {"Auto Peak Reduction", "", "off", 0, 1},
    {"Comp. Limit.", "", "Compress", 0, 1},
    {"Bypass", "", "off", 0, 1},
    {"Mode", "", "Stereo", 0, 3},
    {"Analog", "", "on", 0, 1},
    {"Hiss", "", "off", 0, 1},
    {"Input", "dB", "0.0", -60, 30},
    {"Output", "dB", "0.0", -60, 30},
    {"Link IO", "", "on", 0, 1},
    {"Wet Out.", "%", "100", 0, 100},
    {"Dry Out.", "%", "0", 0, 100},
    {"Auto gain target", "VU", "0.0", 0, 6},
    {"Auto gain enable", "", "off", 0, 1},
};

constexpr int kParamStringBytes = 24;
constexpr int kProgramNameBytes = 25;

float Normalised(int param, double value)
{
  return static_cast<float>((value - kRows[param].min) / (kRows[param].max - kRows[param].min));
}

} // namespace

TEST(Vst2Params, NamesLabelsAndDisplaysInTheHostsBuffers)
{
  Vst2Plugin p(vst2Module());
  for (int i = 0; i < kVst2Params; ++i)
  {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_EQ(p.text(vst2::kParameterTitle, i, kParamStringBytes), kRows[i].name);
    EXPECT_EQ(p.text(vst2::kParameterUnit, i, kParamStringBytes), kRows[i].label);
    EXPECT_EQ(p.text(vst2::kParameterValueText, i, kParamStringBytes), kRows[i].display);
    EXPECT_EQ(p.dispatch(vst2::kParameterAutomatable, i), 1);
  }
  EXPECT_EQ(p.dispatch(vst2::kParameterAutomatable, kVst2Params), 0);
  EXPECT_EQ(p.param(kVst2Params), 0.f);
  EXPECT_EQ(p.param(-1), 0.f);

  p.setParam(11, 0.5f); // "Input"
  EXPECT_EQ(p.text(vst2::kParameterValueText, 11, kParamStringBytes), "-15.0");
  p.setParam(8, 1.f); // "Mode"
  EXPECT_EQ(p.text(vst2::kParameterValueText, 8, kParamStringBytes), "Side");
  // Out of range and not a number are held to the range; an unknown index changes nothing.
  p.setParam(0, 2.f);
  EXPECT_EQ(p.param(0), 1.f);
  p.setParam(0, std::nanf(""));
  EXPECT_EQ(p.param(0), 0.f);
  p.setParam(kVst2Params, 0.5f);
  p.setParam(-1, 0.5f);
}

TEST(Vst2Params, TextsFromTheHostSetParameters)
{
  Vst2Plugin p(vst2Module());
  struct Case
  {
    int param;
    const char* text;
    intptr_t answer;
    float normalised; // afterwards
  };
  const Case cases[] = {
      {3, "60", 1, 0.6f},     {8, "Side", 1, 1.f},        {8, "dual mono", 1, 1.f / 3.f},
      {11, "-6 dB", 1, 0.6f}, {1, "off", 1, 0.f},         {8, "Loud", 0, 1.f / 3.f},
      {11, "lots", 0, 0.6f},  {kVst2Params, "1", 0, 0.f},
  };
  for (const Case& c : cases)
  {
    std::string text = c.text;
    EXPECT_EQ(p.dispatch(vst2::kParameterFromText, c.param, 0, text.data()), c.answer) << c.text;
    if (c.param < kVst2Params)
    {
      EXPECT_FLOAT_EQ(p.param(c.param), c.normalised) << c.text;
    }
  }
  // Without a text the host asks whether the parameter takes texts.
  EXPECT_EQ(p.dispatch(vst2::kParameterFromText, 0, 0, nullptr), 1);
}

TEST(Vst2Params, PropertiesTellSwitchesAndSteps)
{
  Vst2Plugin p(vst2Module());
  iplug::vst2::ParameterInfo props{};
  ASSERT_EQ(p.dispatch(iplug::vst2::kParameterInfo, 8, 0, &props), 1); // "Mode"
  EXPECT_STREQ(props.label, "Mode");
  EXPECT_EQ(props.bits & iplug::vst2::kParameterHasIntegerRange, iplug::vst2::kParameterHasIntegerRange);
  EXPECT_EQ(props.integerMin, 0);
  EXPECT_EQ(props.integerMax, 3);
  ASSERT_EQ(p.dispatch(iplug::vst2::kParameterInfo, 4, 0, &props), 1); // "Gain Reduction target"
  EXPECT_EQ(props.integerMin, -20);
  EXPECT_EQ(props.integerMax, 0);
  EXPECT_STREQ(props.shortLabel, "Gain Re");                           // 8 bytes with the terminator
  ASSERT_EQ(p.dispatch(iplug::vst2::kParameterInfo, 7, 0, &props), 1); // "Bypass"
  EXPECT_EQ(props.bits, iplug::vst2::kParameterIsToggle);
  ASSERT_EQ(p.dispatch(iplug::vst2::kParameterInfo, 11, 0, &props), 1); // "Input"
  EXPECT_EQ(props.bits, 0);
  EXPECT_EQ(p.dispatch(iplug::vst2::kParameterInfo, kVst2Params, 0, &props), 0);
  EXPECT_EQ(p.dispatch(iplug::vst2::kParameterInfo, 0, 0, nullptr), 0);
}

TEST(Vst2Programs, TheElevenFactoryPresetsByNameAndValue)
{
  struct Program
  {
    const char* name; // as the host gets it: 24 characters at most
    double values[kVst2Params];
  };
  const Program programs[kVst2Programs] = {
      {"Empty", {21, 1, 1, 0, -6, 0, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0, 0}},
      {"all auto normal compress", {21, 1, 1, 100, -6, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0, 1}},
      {"all auto normal compress", {21, 1, 1, 100, -6, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 6, 1}},
      {"all auto normal compress", {21, 1, 1, 100, -6, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 3, 1}},
      {"all auto hard compressio", {21, 1, 1, 100, -10, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0, 1}},
      {"all auto hard compressio", {21, 1, 1, 100, -10, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 3, 1}},
      {"all auto hard compressio", {21, 1, 1, 100, -10, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 6, 1}},
      {"all auto drums fattener", {21, 1, 1, 73.75, -10, 1, 1, 0, 0, 1, 0, 0, -0.0, 1, 40.872526, 70, 3, 1}},
      {"all auto bass control", {21, 1, 1, 100, -6, 1, 1, 0, 0, 1, 0, -0.0, 0, 1, 100, 0, 3, 1}},
      {"all auto master bus", {21, 1, 1, 73.75, -3, 1, 0, 0, 1, 1, 0, -0.0, 0, 1, 100, 0, 2, 1}},
      {"all auto vocal slam", {21, 1, 1, 88.75, -10, 1, 0, 0, 0, 1, 0, -0.0, 0, 1, 100, 0, 2, 1}},
  };
  Vst2Plugin p(vst2Module());
  EXPECT_EQ(p.dispatch(vst2::kCurrentProgram), 0);
  for (int k = 0; k < kVst2Programs; ++k)
  {
    SCOPED_TRACE(k);
    // Indexed names answer 1 for a named slot; the names are cut to the host's 24 characters.
    std::vector<char> buffer(kProgramNameBytes + 8, '\x7f');
    EXPECT_EQ(p.dispatch(vst2::kProgramNameAt, k, 0, buffer.data()), 1);
    EXPECT_STREQ(buffer.data(), programs[k].name);
    for (size_t i = kProgramNameBytes; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\x7f');

    p.clearCalls();
    p.dispatch(vst2::kSelectProgram, 0, k);
    EXPECT_EQ(p.dispatch(vst2::kCurrentProgram), k);
    EXPECT_EQ(p.text(vst2::kCurrentProgramName, 0, kProgramNameBytes), programs[k].name);
    for (int i = 0; i < kVst2Params; ++i)
    {
      // The automatic functions that most presets switch on may already have moved "Peak Reduction" or
      // "Input" on an idle tick; the plug-in then told the host so.
      const float value = p.param(i);
      const auto told = p.calls(vst2::kHostParameterEdited);
      const bool movedAndTold = std::any_of(
          told.begin(), told.end(), [&](const HostCall& c) { return c.index == i && c.opt == value; });
      if (!movedAndTold)
      {
        EXPECT_FLOAT_EQ(value, Normalised(i, programs[k].values[i])) << kRows[i].name;
      }
    }
  }
  // Indices that name no slot: an empty name, answer 0, and no change of program.
  for (int bad : {-1, kVst2Programs})
  {
    EXPECT_EQ(p.text(vst2::kProgramNameAt, bad, kProgramNameBytes), "");
    EXPECT_EQ(p.dispatch(vst2::kProgramNameAt, bad, 0, nullptr), 0);
    p.dispatch(vst2::kSelectProgram, 0, bad);
    EXPECT_EQ(p.dispatch(vst2::kCurrentProgram), kVst2Programs - 1);
  }
}

TEST(Vst2Programs, RenamingTakesTheCurrentStateAndAtMost24Characters)
{
  Vst2Plugin p(vst2Module());
  p.dispatch(vst2::kSelectProgram, 0, 4);
  p.setParam(15, 0.25f); // "Dry Out." 25 %
  std::string longName = "My very own preset with a long name";
  EXPECT_EQ(p.dispatch(vst2::kRenameProgram, 0, 0, longName.data()), 0);
  EXPECT_EQ(p.text(vst2::kCurrentProgramName, 0, kProgramNameBytes), longName.substr(0, 24));
  // The slot holds the state as it was when renamed: another program and back brings it again.
  p.dispatch(vst2::kSelectProgram, 0, 1);
  EXPECT_FLOAT_EQ(p.param(15), 0.f);
  p.dispatch(vst2::kSelectProgram, 0, 4);
  EXPECT_FLOAT_EQ(p.param(15), 0.25f);
  // An empty name keeps the old one.
  std::string empty;
  p.dispatch(vst2::kRenameProgram, 0, 0, empty.data());
  EXPECT_EQ(p.text(vst2::kCurrentProgramName, 0, kProgramNameBytes), longName.substr(0, 24));
}
