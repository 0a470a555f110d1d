// Older hosts look for the VST2 entry under the name "main", which C++ reserves for a program's own entry:
// the same function is exported under that symbol name. It has a file of its own so that a test program,
// which has a main of its own, can be built with the entry but without this alias.
#include "platform/vst2/Vst2Abi.h"

#define VARO_EXPORT extern "C" __attribute__((visibility("default")))

VARO_EXPORT iplug::vst2::EffectRecord* VSTPluginMain(iplug::vst2::HostCallback host);
VARO_EXPORT iplug::vst2::EffectRecord*
VSTPluginMainForOldHosts(iplug::vst2::HostCallback host) __asm__("main");

iplug::vst2::EffectRecord* VSTPluginMainForOldHosts(iplug::vst2::HostCallback host)
{
  return VSTPluginMain(host);
}
