#pragma once
// A stand-in for the plug-in class, seen only by the AAX description glue compiled into test_aax_format: its
// constructor can be told to fail, or to look from another thread whether the creation lock is held.

#include "platform/aax/IPlugAAX.h"
#include "platform/core/Locks.h"
#include "tests/harness/CreationLockProbe.h"

#include <atomic>
#include <stdexcept>

namespace standin
{
inline std::atomic<bool> failConstruction{false};
inline std::atomic<int> alive{0};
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
    c.VersionWord = 0x00010101;
    c.UniqueId = iplug::FourCharCode("9xSg");
    c.MakerId = iplug::FourCharCode("BrSl");
    return c;
  }();
  return config;
}

class Varo final : public iplug::IPlugAAX
{
public:
  explicit Varo(const iplug::InstanceInfo& info) : iplug::IPlugAAX(info, PluginIdentity())
  {
    if (standin::probeCreationLock.exchange(false))
      standin::creationLockWasFree = varo::test::CreationLockFreeFromAnotherThread();
    if (standin::failConstruction) throw std::runtime_error("construction failed");
    GetParam(0)->InitBool("Switch", false);
    ++standin::alive;
  }
  ~Varo() override { --standin::alive; }
};
