// The library's seven ACF entry points, through which an AAX host registers the plug-in.
#include "formats/aax/VaroAAX.h"
#include "platform/aax/AAXLibrary.h"

// C linkage keeps the names unmangled for the host to find them, and default visibility exports
// them even when the rest of the library is built with hidden symbols.
#define VARO_EXPORT extern "C" __attribute__((visibility("default")))

// This is the only entry that hands the library this plug-in's description function. The others
// forward to the library and drop the arguments it does not take.
VARO_EXPORT ACFRESULT ACFRegisterPlugin(IACFUnknown* host, IACFUnknown** pluginDefinition)
{
  return iplug::AAXRegisterPlugin(host, pluginDefinition, &DescribeAaxEffect);
}

VARO_EXPORT ACFRESULT ACFRegisterComponent(IACFUnknown*, uint32_t, IACFUnknown** componentDefinition)
{
  return iplug::AAXRegisterComponent(componentDefinition);
}

VARO_EXPORT ACFRESULT ACFGetClassFactory(IACFUnknown*, const AcfUID&, const AcfUID&, void** out)
{
  return iplug::AAXGetClassFactory(out);
}

VARO_EXPORT ACFRESULT ACFCanUnloadNow(IACFUnknown*)
{
  return iplug::AAXCanUnloadNow();
}

VARO_EXPORT ACFRESULT ACFStartup(IACFUnknown* host)
{
  return iplug::AAXStartup(host);
}

VARO_EXPORT ACFRESULT ACFShutdown(IACFUnknown*)
{
  return iplug::AAXShutdown();
}

VARO_EXPORT ACFRESULT ACFGetSDKVersion(uint64_t* version)
{
  return iplug::AAXGetSDKVersion(version);
}
