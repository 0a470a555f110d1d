#include "plugin/NewPluginInstance.h"

#include "platform/core/Locks.h"
#include "plugin/Varo.h"

Varo* NewPluginInstance(const iplug::InstanceInfo& info)
{
  return iplug::NewPluginUnderCreationLock<Varo>(info);
}
