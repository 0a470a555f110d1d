#pragma once

// A small plug-in on the test format for the platform suites: three parameters, four preset slots and a
// length-prefixed text state ("v0 v1 v2") that falls back to the plain values of the base when the text is
// empty, as a real plug-in's reader does.

#include "platform/core/Config.h"
#include "platform/core/DenormalGuard.h"
#include "platform/testformat/IPlugTestFormat.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace varo_test
{

inline iplug::Config TestPlugConfig()
{
  iplug::Config c;
  c.ParamCount = 3;
  c.PresetCount = 4;
  c.ChannelIO = "1-1 2-2";
  c.PluginName = "TestPlug";
  c.ProductName = "TestPlug";
  c.MakerName = "Tester";
  c.VersionWord = 0x00010102;
  c.UniqueId = iplug::FourCharCode("TsPl");
  c.MakerId = iplug::FourCharCode("TsMk");
  return c;
}

class TestPlug : public iplug::IPlugTestFormat
{
public:
  enum
  {
    kOn,    // bool, default on
    kMix,   // percentage 0..100, default 50
    kLevel, // gain -60..30 step 0.1, default 0
  };

  explicit TestPlug(const iplug::InstanceInfo& info) : IPlugTestFormat(info, TestPlugConfig())
  {
    GetParam(kOn)->InitBool("On", true);
    GetParam(kMix)->InitPercentage("Mix", 50.);
    GetParam(kLevel)->InitGain("Level", 0., -60., 30., 0.1);
    MakeDefaultPreset();
    MakePreset("low", 0, 10., -12.5);
    MakePreset("negative zero", 1, 100., -0.0);
    // Slot 3 stays unmade.
  }

  bool SerializeState(iplug::IByteChunk& chunk) override
  {
    char text[128];
    std::snprintf(text, sizeof(text), "%.17g %.17g %.17g", GetParam(0)->Value(), GetParam(1)->Value(),
                  GetParam(2)->Value());
    chunk.PutStr(text);
    return !chunk.Empty();
  }

  int RestoreSerializedState(const iplug::IByteChunk& chunk, int startPos) override
  {
    int32_t length = 0;
    const int textPos = chunk.Get(&length, startPos);
    if (textPos < 0 || length < 1 || !chunk.HasBytes(textPos, length) || chunk.GetData()[textPos] == 0)
      return UnserializeParams(chunk, startPos);
    std::istringstream in(std::string(reinterpret_cast<const char*>(chunk.GetData() + textPos), length));
    double values[3];
    for (double& v : values)
      if (!(in >> v)) return -1; // damaged: nothing changes
    for (int i = 0; i < 3; ++i) GetParam(i)->Set(values[i]);
    for (int i = 0; i < 3; ++i) OnParamChange(i, iplug::ChangeSource::Preset, -1);
    return textPos + length;
  }

  void OnParamChange(int paramIdx, iplug::ChangeSource source, int) override
  {
    Changes.emplace_back(paramIdx, source);
  }
  void StateRestored() override { ++StateRestoredCalls; }
  void OnPresetsModified() override { ++PresetsModifiedCalls; }
  void OnIdle() override { ++IdleTicks; }

  void ProcessBlock(double** inputs, double** outputs, int nFrames) override
  {
    BlockSizes.push_back(nFrames);
    FlushedInBlock.push_back(iplug::DenormalsAreFlushed());
    // Doubles the signal so that processed and bypassed blocks differ.
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = 2. * inputs[c][i];
  }
  void ReconfigureDsp() override { ++Resets; }

  std::vector<double> Values() const
  {
    return {GetParam(0)->Value(), GetParam(1)->Value(), GetParam(2)->Value()};
  }

  std::vector<std::pair<int, iplug::ChangeSource>> Changes;
  std::vector<int> BlockSizes;
  std::vector<bool> FlushedInBlock;
  int StateRestoredCalls = 0;
  int PresetsModifiedCalls = 0;
  int IdleTicks = 0;
  int Resets = 0;
};

} // namespace varo_test
