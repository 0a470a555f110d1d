#pragma once
// What the library's ACF entry points do, for the deliverable's exports to call: registration builds the
// host's collection through the plug-in's description function, start-up and shut-down keep the host's
// services and end the idle timer, and the rest answers as a library with one effect and no other classes.

#include "platform/aax/AAXInterfaces.h"

namespace iplug
{

using AAXDescribeFunction = AAX_Result (*)(AAX_ICollection* collection);

// Asks the host for a new collection, describes the effect into it and hands it back as the plug-in's
// definition. A non-zero result of the description aborts the registration: it is traced as
// "AAXRegisterPlugin exception caught: ..." and returned; an exception of any other kind gives
// AAX_ERROR_UNKNOWN_EXCEPTION.
ACFRESULT AAXRegisterPlugin(IACFUnknown* host, IACFUnknown** definition, AAXDescribeFunction describe);
// The library has no component definitions and no class factories of its own.
ACFRESULT AAXRegisterComponent(IACFUnknown** definition);
ACFRESULT AAXGetClassFactory(void** out);
ACFRESULT AAXStartup(IACFUnknown* host);
// Ends the idle timer (no tick may run into an unloaded library; it never calls the host, so this waits for
// one tick at most) and forgets the host's services.
ACFRESULT AAXShutdown();
// ACF_OK when no instance is left, ACF_FALSE otherwise.
ACFRESULT AAXCanUnloadNow();
ACFRESULT AAXGetSDKVersion(uint64_t* version);

} // namespace iplug
