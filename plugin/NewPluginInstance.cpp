/*
 * Creates Varo instances for the format glue: one kind directly under the creation lock, the other
 * also under the UI lock and joined to the idle timer, with any error turned into null.
 */
#include "plugin/NewPluginInstance.h"

#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "plugin/Varo.h"

Varo* NewPluginInstance(const iplug::InstanceInfo& info)
{
  return iplug::NewPluginUnderCreationLock<Varo>(info);
}

Varo* NewPluginInstanceOnTimer(const iplug::InstanceInfo& info, void (*release)(Varo*))
{
  Varo* plug = nullptr;
  try
  {
    {
      iplug::UILockGuard lock(iplug::UILock());
      plug = NewPluginInstance(info);
    }
    // Joining the idle timer may fail too (no thread to be had).
    iplug::Timer::Join(plug);
    iplug::Timer::StartThread();
  }
  catch (...)
  {
    // A partly set-up instance is handed back to the format's destroyer rather than leaked.
    if (plug) release(plug);
    return nullptr;
  }
  return plug;
}
