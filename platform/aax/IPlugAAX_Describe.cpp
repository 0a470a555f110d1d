/*
 * Builds the pieces of a plug-in's AAX description. Layout text such as "1-1 2.2-2" is split into
 * per-bus channel counts, and a channel count is mapped to a stem format. AAXDescribeSetup
 * registers one setup record's context fields, ids and formats on a new component and then adds
 * that component to the effect descriptor. The host-services pointer lives in one atomic global:
 * AAXSetHostServices sets it, and the assertion and trace helpers read it, doing nothing while it
 * is null. AAX_ResultText names a result code for log messages.
 */
#include "platform/aax/IPlugAAX_Describe.h"

#include "platform/aax/AAX_CEffectGUI_IPLUG.h"
#include "platform/aax/IPlugAAX.h"

#include <atomic>
#include <cctype>
#include <sstream>
#include <utility>

std::string AAX_ResultText(AAX_Result result)
{
  // Only these codes get a name; for any other code the text is just the number in parentheses.
  static constexpr std::pair<AAX_Result, const char*> kNames[] = {
      {AAX_SUCCESS, "AAX_SUCCESS"},
      {AAX_ERROR_NULL_OBJECT, "AAX_ERROR_NULL_OBJECT"},
      {AAX_ERROR_INVALID_CHUNK_INDEX, "AAX_ERROR_INVALID_CHUNK_INDEX"},
      {AAX_ERROR_INVALID_CHUNK_ID, "AAX_ERROR_INVALID_CHUNK_ID"},
      {AAX_ERROR_UNKNOWN_EXCEPTION, "AAX_ERROR_UNKNOWN_EXCEPTION"},
      {AAX_ERROR_INVALID_CHUNK_DATA, "AAX_ERROR_INVALID_CHUNK_DATA"},
      {AAX_ERROR_INVALID_PARAMETER_ID, "AAX_ERROR_INVALID_PARAMETER_ID"},
      {AAX_ERROR_UNSUPPORTED_DESCRIPTION, "AAX_ERROR_UNSUPPORTED_DESCRIPTION"},
      {AAX_ERROR_INVALID_STRING, "AAX_ERROR_INVALID_STRING"},
  };
  const std::string code = "(" + std::to_string(result) + ")";
  for (const auto& [value, name] : kNames)
    if (value == result) return std::string(name) + " " + code;
  return code;
}

namespace iplug
{

namespace
{
// "2.2" -> {2, 2}; false for anything but dot-separated whole numbers.
bool ParseBuses(const std::string& text, std::vector<int>& buses)
{
  buses.clear();
  std::istringstream parts(text);
  std::string part;
  while (std::getline(parts, part, '.'))
  {
    // At most three digits per part keeps std::stoi from overflowing; an empty part, as in "2..2"
    // or ".2", rejects the whole side.
    if (part.empty() || part.size() > 3) return false;
    for (unsigned char c : part)
      if (!std::isdigit(c)) return false;
    buses.push_back(std::stoi(part));
  }
  // Empty text yields no parts, so a side with nothing in it, as in "2-", is refused.
  return !buses.empty();
}
} // namespace

std::vector<AAXChannelLayout> AAXParseChannelLayouts(const std::string& text)
{
  std::vector<AAXChannelLayout> layouts;
  std::istringstream words(text);
  std::string word;
  while (words >> word)
  {
    const size_t dash = word.find('-');
    // A word with no dash, or with a second dash such as "2-2-2", is skipped rather than failing
    // the whole text.
    if (dash == std::string::npos || word.find('-', dash + 1) != std::string::npos) continue;
    AAXChannelLayout layout;
    // Both sides must parse, or the word is dropped: "1-1 2.2-2 x" gives {[1],[1]} and
    // {[2,2],[2]}.
    if (ParseBuses(word.substr(0, dash), layout.InputBuses) &&
        ParseBuses(word.substr(dash + 1), layout.OutputBuses))
      layouts.push_back(std::move(layout));
  }
  return layouts;
}

uint32_t AAXStemFormatForChannels(int channels)
{
  // Zero, negative counts, 11 to 15 and anything above 16 fall to AAX_STEM_NONE.
  switch (channels)
  {
  case 1:
    return AAX_STEM_MONO;
  case 2:
    return AAX_STEM_STEREO;
  case 3:
    return AAX_STEM_LCR;
  case 4:
    return AAX_STEM_QUAD;
  case 5:
    return AAX_STEM_5_0;
  case 6:
    return AAX_STEM_5_1;
  case 7:
    return AAX_STEM_7_0;
  case 8:
    return AAX_STEM_7_1;
  case 9:
    return AAX_STEM_7_0_2;
  case 10:
    return AAX_STEM_7_1_2;
  case 16:
    return AAX_STEM_AMBISONICS_3;
  default:
    return AAX_STEM_NONE;
  }
}

AAX_Result AAXDescribeSetup(AAX_IEffectDescriptor* descriptor, const AAX_SIPlugSetupInfo& setup)
{
  if (!descriptor) return AAX_ERROR_NULL_OBJECT;
  // Unsupported requests are refused before any component is created, so the descriptor is left
  // untouched.
  const bool unsupported =
      setup.mNeedsGlobalMIDI || setup.mNeedsInputMIDI || setup.mNeedsOutputMIDI || setup.mNumMeters != 0 ||
      setup.mNumAuxOutputStems != 0 || setup.mSideChainStemFormat != AAX_STEM_NONE ||
      setup.mHybridInputStemFormat != AAX_STEM_NONE || setup.mHybridOutputStemFormat != AAX_STEM_NONE;
  if (unsupported) return AAX_ERROR_UNSUPPORTED_DESCRIPTION;

  AAX_IComponentDescriptor* component = descriptor->NewComponentDescriptor();
  if (!component) return AAX_ERROR_NULL_OBJECT;
  // Every call still runs after an earlier one fails; the OR of the codes is nonzero when any call
  // failed, but it may match no single code.
  AAX_Result result = AAX_SUCCESS;
  result |= component->AddAudioIn(kAAXFieldInputs);
  result |= component->AddAudioOut(kAAXFieldOutputs);
  result |= component->AddAudioBufferLength(kAAXFieldNumSamples);
  result |= component->AddDataInPort(kAAXFieldBypass, sizeof(int32_t));
  // The slot is sized for one instance pointer, which ResetFieldData writes in.
  result |= component->AddPrivateData(kAAXFieldPlug, sizeof(IPlugAAX*));
  if (setup.mNeedsTransport)
    result |=
        component->AddMidiNode(kAAXFieldTransport, AAX_MIDI_NODE_TRANSPORT, kAAXTransportNodeName, 0xffff);

  AAX_IPropertyMap* properties = component->NewPropertyMap();
  // Without a property map the algorithm and component are not registered, and the error is merged
  // into what came before.
  if (!properties) return result | AAX_ERROR_NULL_OBJECT;
  result |= properties->AddProperty(AAX_PROPERTY_MANUFACTURER_ID, setup.mManufacturerID);
  result |= properties->AddProperty(AAX_PROPERTY_PRODUCT_ID, setup.mProductID);
  result |= properties->AddProperty(AAX_PROPERTY_PLUGIN_ID_NATIVE, setup.mPluginID);
  result |= properties->AddProperty(AAX_PROPERTY_PLUGIN_ID_AUDIOSUITE, setup.mAudiosuiteID);
  result |= properties->AddProperty(AAX_PROPERTY_INPUT_STEM_FORMAT, setup.mInputStemFormat);
  result |= properties->AddProperty(AAX_PROPERTY_OUTPUT_STEM_FORMAT, setup.mOutputStemFormat);
  result |= properties->AddProperty(AAX_PROPERTY_CAN_BYPASS, setup.mCanBypass ? 1 : 0);
  result |= component->AddProcessProc(&IPlugAAX::AlgorithmProcess, properties);
  result |= descriptor->AddComponent(component);
  return result;
}

AAX_IEffectGUI* AAXCreateEffectGUI()
{
  // With nothrow, a failed allocation returns null instead of throwing into the host.
  return new (std::nothrow) AAX_CEffectGUI_IPLUG();
}

// ---- Host services ----

namespace
{
// The pointer is atomic because it is set and read from different threads without a lock.
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
}

void AAXSetHostServices(IACFUnknown* host)
{
  void* services = nullptr;
  // A failed query stores null, so a host without the interface also clears any services held
  // before.
  if (host && host->QueryInterface(IID_AAX_HostServices, &services) != ACF_OK) services = nullptr;
  gHostServices.store(static_cast<AAX_IHostServices*>(services));
}

AAX_IHostServices* AAXHostServices()
{
  return gHostServices.load();
}

bool AAXAssert(bool condition, const char* text, const char* file, int line)
{
  // The host is told only on failure, and only when services are held; returning the condition
  // lets a call sit inside an if.
  if (!condition)
    if (AAX_IHostServices* services = AAXHostServices()) services->HandleAssertFailure(file, line, text);
  return condition;
}

void AAXTrace(const std::string& message)
{
  // Without host services the message is dropped.
  if (AAX_IHostServices* services = AAXHostServices())
    services->Trace(AAX_TRACE_PRIORITY_HIGH, message.c_str());
}

} // namespace iplug
