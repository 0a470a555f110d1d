/*
 * Describes the effect to an AAX host and makes its instances. DescribeAaxEffect reads the
 * plug-in's identity, adds its names and category, and parses the channel I/O text into layouts.
 * It fills and registers one setup record per layout through FillAaxSetupInfo, then adds both
 * procedures. The effect itself is added only when every earlier step succeeded. Results are ORed
 * into one value, so any failing step leaves it nonzero, and Check reports each failure to the
 * host's assertion service.
 */
#include "formats/aax/VaroAAX.h"

#include "platform/aax/IPlugAAX.h"
#include "plugin/NewPluginInstance.h"
#include "plugin/Varo.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace
{
// Passes the result's success to AAXAssert together with this file and line. DescribeAaxEffect
// uses the value returned to decide whether to add the effect.
bool Check(AAX_Result result)
{
  return iplug::AAXAssert(result == AAX_SUCCESS, kAaxAssertion, __FILE__, __LINE__);
}
} // namespace

void FillAaxSetupInfo(int index, const iplug::AAXChannelLayout& layout, AAX_CTypeID nativeTypeId,
                      AAX_CTypeID audioSuiteTypeId, iplug::AAX_SIPlugSetupInfo& setup)
{
  (void)index;
  const iplug::Config& identity = PluginIdentity();
  setup.mInputStemFormat = iplug::AAXStemFormatForChannels(layout.InputChannels());
  setup.mOutputStemFormat = iplug::AAXStemFormatForChannels(layout.OutputChannels());
  // The first output bus is the main one and each further bus is an aux stem. The max keeps a
  // layout with no output buses at 0 rather than -1; three output buses give 2.
  setup.mNumAuxOutputStems = std::max(0, static_cast<int>(layout.OutputBuses.size()) - 1);
  setup.mManufacturerID = static_cast<AAX_CTypeID>(identity.MakerId);
  setup.mProductID = static_cast<AAX_CTypeID>(identity.UniqueId);
  setup.mPluginID = nativeTypeId;
  setup.mAudiosuiteID = audioSuiteTypeId;
  setup.mCanBypass = true;
  setup.mNeedsInputMIDI = identity.MidiIn;
  setup.mNeedsOutputMIDI = identity.MidiOut;
  setup.mNeedsTransport = true;
}

AAX_Result DescribeAaxEffect(AAX_ICollection* collection)
{
  if (!collection) return AAX_ERROR_NULL_OBJECT;
  AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
  if (!descriptor) return AAX_ERROR_NULL_OBJECT;
  const iplug::Config& identity = PluginIdentity();
  AAX_Result err = AAX_SUCCESS;

  // The name list holds one name per line; the first empty line ends it.
  std::istringstream names(identity.PluginName);
  // Reading stops at the end of the text or at the first empty line, so "A\nB\n\nC" adds only A
  // and B, each as both a descriptor name and a package name.
  for (std::string name; std::getline(names, name, '\n') && !name.empty();)
  {
    // ORing keeps a failure visible after later steps succeed, though a mix of failures may not
    // equal any single code.
    err |= descriptor->AddName(name.c_str());
    collection->AddPackageName(name.c_str());
  }
  err |= descriptor->AddCategory(AAX_CATEGORY_DYNAMICS);

  const std::vector<iplug::AAXChannelLayout> layouts = iplug::AAXParseChannelLayouts(identity.ChannelIO);
  const bool sideChain =
      std::any_of(layouts.begin(), layouts.end(),
                  [](const iplug::AAXChannelLayout& l) { return l.InputBuses.size() >= 2; });
  // Both id arrays hold two entries, so a third layout would index past them.
  if (sideChain || layouts.size() > std::size(kAaxNativeTypeIds))
  {
    // A product with side-chain inputs or more configurations than type ids is not described here.
    err |= AAX_ERROR_UNSUPPORTED_DESCRIPTION;
    // Check is given a failing code here, so this path always reports to the host.
    Check(AAX_ERROR_UNSUPPORTED_DESCRIPTION);
  }
  else
  {
    for (size_t i = 0; i < layouts.size(); ++i)
    {
      iplug::AAX_SIPlugSetupInfo setup;
      FillAaxSetupInfo(static_cast<int>(i), layouts[i], kAaxNativeTypeIds[i], kAaxAudioSuiteTypeIds[i],
                       setup);
      const AAX_Result registered = iplug::AAXDescribeSetup(descriptor, setup);
      // A failed setup is reported, but the loop goes on to register the remaining layouts.
      Check(registered);
      err |= registered;
    }
  }

  err |= descriptor->AddProcedure(AAX_PROC_CREATE_EFFECT_PARAMETERS,
                                  reinterpret_cast<void*>(&CreateAaxEffectParameters));
  err |= descriptor->AddProcedure(AAX_PROC_CREATE_EFFECT_GUI,
                                  reinterpret_cast<void*>(&iplug::AAXCreateEffectGUI));
  // The effect is added only when err is still AAX_SUCCESS; err then takes AddEffect's own result.
  if (Check(err))
  {
    err = collection->AddEffect(kAaxEffectId, descriptor);
    Check(err);
  }

  // The manufacturer name and package version are set whether or not the effect was added.
  collection->SetManufacturerName(identity.MakerName.c_str());
  collection->SetPackageVersion(static_cast<uint32_t>(identity.VersionWord));
  return err;
}

AAX_IEffectParameters* CreateAaxEffectParameters()
{
  // The disposer given for a made instance releases it through its AAX_CIPlugParameters base.
  Varo* plug = NewPluginInstanceOnTimer(iplug::InstanceInfo{}, [](Varo* made)
                                        { static_cast<iplug::AAX_CIPlugParameters*>(made)->Release(); });
  // The cast adjusts the pointer to the parameters base the host works through; a null instance
  // stays null.
  return plug ? static_cast<iplug::AAX_CIPlugParameters*>(plug) : nullptr;
}
