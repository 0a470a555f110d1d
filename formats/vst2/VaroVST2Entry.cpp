// The VST2 entry: the host calls it once per instance with its callback and gets the effect record of a
// new instance.
#include "plugin/NewPluginInstance.h"
#include "plugin/Varo.h"

#include "platform/core/Locks.h"
#include "platform/core/Timer.h"

#define VARO_EXPORT extern "C" __attribute__((visibility("default")))

VARO_EXPORT iplug::vst2::EffectRecord* VSTPluginMain(iplug::vst2::HostCallback host)
{
  Varo* plug = nullptr;
  try
  {
    {
      iplug::UILockGuard lock(iplug::UILock());
      plug = NewPluginInstance(iplug::InstanceInfo{reinterpret_cast<void*>(host)});
      // The constructor makes every preset slot; any it left would take the name "Empty" and the current
      // state, so that the host's program list has no holes.
      plug->MakeDefaultPreset(nullptr, plug->NPresets());
    }
    iplug::vst2::EffectRecord* effect = plug->GetEffectRecord();
    if (effect->programCount < 1) effect->programCount = 1;
    // Joining the idle timer may fail too (no thread to be had): the host then gets no object either.
    iplug::Timer::Attach(plug);
    return effect;
  }
  catch (...)
  {
    // Null tells the host that no instance could be made; nothing is left behind.
    if (plug)
    {
      iplug::UILockGuard lock(iplug::UILock());
      delete plug;
    }
    return nullptr;
  }
}
