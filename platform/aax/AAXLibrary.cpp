/*
 * Carries out the library's ACF entry points. Registration asks the host's description interface
 * for a new collection and fills it through the plug-in's describe function. Start-up and
 * shut-down set and clear the stored host services, and shut-down also stops the timer thread.
 * Unloading is allowed only when no instance is live.
 */
#include "platform/aax/AAXLibrary.h"

#include "platform/aax/IPlugAAX.h"
#include "platform/aax/IPlugAAX_Describe.h"
#include "platform/core/Timer.h"

namespace iplug
{

ACFRESULT AAXRegisterPlugin(IACFUnknown* host, IACFUnknown** definition, AAXDescribeFunction describe)
{
  if (!definition) return ACF_E_POINTER;
  *definition = nullptr;
  if (!host || !describe) return ACF_E_POINTER;
  // Takes the host's services from the registering host when start-up has not set them yet.
  if (!AAXHostServices()) AAXSetHostServices(host);

  void* found = nullptr;
  if (host->QueryInterface(IID_AAX_DescriptionHost, &found) != ACF_OK || !found) return ACF_E_NOINTERFACE;
  AAX_ICollection* collection = static_cast<AAX_IDescriptionHost*>(found)->NewCollection();
  if (!collection) return AAX_ERROR_NULL_OBJECT;
  try
  {
    const AAX_Result result = describe(collection);
    if (result != AAX_SUCCESS)
    {
      AAXTrace("AAXRegisterPlugin exception caught: " + AAX_ResultText(result));
      // The new collection holds one reference for the caller, so each failed path releases it
      // before returning.
      collection->Release();
      return result;
    }
  }
  catch (...)
  {
    collection->Release();
    return AAX_ERROR_UNKNOWN_EXCEPTION;
  }
  *definition = collection;
  return ACF_OK;
}

ACFRESULT AAXRegisterComponent(IACFUnknown** definition)
{
  if (definition) *definition = nullptr;
  return ACF_E_NOTIMPL;
}

ACFRESULT AAXGetClassFactory(void** out)
{
  if (out) *out = nullptr;
  return ACF_E_CLASSNOTREG;
}

ACFRESULT AAXStartup(IACFUnknown* host)
{
  AAXSetHostServices(host);
  return ACF_OK;
}

ACFRESULT AAXShutdown()
{
  Timer::StopThread();
  AAXSetHostServices(nullptr);
  return ACF_OK;
}

ACFRESULT AAXCanUnloadNow()
{
  return IPlugAAX::NLiveInstances() == 0 ? ACF_OK : ACF_FALSE;
}

ACFRESULT AAXGetSDKVersion(uint64_t* version)
{
  if (!version) return ACF_E_POINTER;
  *version = AAX_SDK_VERSION;
  return ACF_OK;
}

} // namespace iplug
