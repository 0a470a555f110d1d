#pragma once
// A stand-in for the plug-in class, seen only by the factory glue compiled into the VST3 tests: its
// constructor can be told to fail, so that the test sees what the host would get.

#include "platform/core/Locks.h"
#include "platform/vst3/IPlugVST3.h"
#include "tests/harness/CreationLockProbe.h"

#include <atomic>
#include <stdexcept>

namespace standin
{
// Set by the test: the next constructions throw.
inline std::atomic<bool> failConstruction{false};
inline std::atomic<int> alive{0};
// Set by the test: the next block sets this latency on the audio thread (-1: none).
inline std::atomic<int> latencyInNextBlock{-1};
// Set by the test: the next idle tick edits parameter 0 to this normalised value, as the automatic functions
// do (-1: none), and counts the edits so made.
inline std::atomic<double> editInNextTick{-1.};
inline std::atomic<int> editsInTicks{0};
// Set by the test: the next construction looks, from another thread, whether the creation lock is free.
inline std::atomic<bool> probeCreationLock{false};
inline std::atomic<bool> creationLockWasFree{true};
} // namespace standin

inline const iplug::Config& PluginIdentity()
{
  static const iplug::Config config = []
  {
    iplug::Config c;
    c.ParamCount = 1;
    c.ChannelIO = "1-1 2-2";
    c.PluginName = "Varo";
    c.MakerName = "Brisel";
    c.VersionWord = 0x00010102;
    return c;
  }();
  return config;
}

class Varo final : public iplug::IPlugVST3
{
public:
  explicit Varo(const iplug::InstanceInfo& info) : iplug::IPlugVST3(info, PluginIdentity())
  {
    if (standin::probeCreationLock.exchange(false))
      standin::creationLockWasFree = varo::test::CreationLockFreeFromAnotherThread();
    if (standin::failConstruction) throw std::runtime_error("construction failed");
    GetParam(0)->InitBool("Switch", false);
    ++standin::alive;
  }
  ~Varo() override { --standin::alive; }

  void ProcessBlock(double** inputs, double** outputs, int nFrames) override
  {
    if (const int latency = standin::latencyInNextBlock.exchange(-1); latency >= 0) SetLatency(latency);
    iplug::IPlugVST3::ProcessBlock(inputs, outputs, nFrames);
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
