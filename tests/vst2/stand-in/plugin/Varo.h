#pragma once
// A stand-in for the plug-in class, seen only by the VST2 entry compiled into test_vst2_format: its
// construction can fail, its preset slots and its latency are the test's to choose, and it keeps a
// length-prefixed text state so that preset files load.

#include "platform/core/Locks.h"
#include "platform/vst2/IPlugVST2.h"
#include "tests/harness/CreationLockProbe.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace standin
{
// Set by the test before the next constructions.
inline std::atomic<bool> failConstruction{false};
inline std::atomic<int> presetSlots{3};
inline std::atomic<int> presetsMade{1};
// The next construction looks, from another thread, whether the creation lock is free.
inline std::atomic<bool> probeCreationLock{false};
inline std::atomic<bool> creationLockWasFree{true};
// The next block sets this latency on the audio thread (-1: none).
inline std::atomic<int> latencyInNextBlock{-1};
// Set by the test: the next idle tick edits parameter 0 to this normalised value, as the automatic functions
// do (-1: none), and counts the edits so made.
inline std::atomic<double> editInNextTick{-1.};
inline std::atomic<int> editsInTicks{0};
inline std::atomic<int> alive{0};
} // namespace standin

inline iplug::Config StandInIdentity()
{
  iplug::Config c;
  c.ParamCount = 1;
  c.PresetCount = standin::presetSlots;
  c.ChannelIO = "1-1 2-2";
  c.PluginName = "Varo";
  c.ProductName = "Varo";
  c.MakerName = "Brisel";
  c.VersionWord = 0x00010102;
  c.UniqueId = iplug::FourCharCode("9xSg");
  return c;
}

class Varo final : public iplug::IPlugVST2
{
public:
  explicit Varo(const iplug::InstanceInfo& info) : iplug::IPlugVST2(info, StandInIdentity())
  {
    if (standin::probeCreationLock.exchange(false))
      standin::creationLockWasFree = varo::test::CreationLockFreeFromAnotherThread();
    if (standin::failConstruction) throw std::runtime_error("construction failed");
    GetParam(0)->InitPercentage("Mix", 50.);
    for (int i = 0; i < standin::presetsMade && i < NPresets(); ++i) MakeDefaultPreset("made here");
    ++standin::alive;
  }
  ~Varo() override { --standin::alive; }

  void ProcessBlock(double** inputs, double** outputs, int nFrames) override
  {
    if (const int latency = standin::latencyInNextBlock.exchange(-1); latency >= 0) SetLatency(latency);
    iplug::IPlugVST2::ProcessBlock(inputs, outputs, nFrames);
  }

  void OnIdle() override
  {
    if (const double value = standin::editInNextTick.exchange(-1.); value >= 0.)
    {
      SetParameterValue(0, value);
      ++standin::editsInTicks;
    }
  }
};
