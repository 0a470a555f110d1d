#pragma once
// The platform's description unit: what a plug-in's AAX description is made of. The setup record of one
// channel configuration, the channel layouts read from the identity's "1-1 2-2", the stem format of a
// channel count, the registration of a setup record (the algorithm and its context fields) with an effect
// descriptor, the GUI factory, and the host's assertion service.

#include "platform/aax/AAXInterfaces.h"

#include <string>
#include <vector>

namespace iplug
{

// The setup record of one channel configuration. The defaults are those of a configuration that asks for
// nothing: no stems, ids or bypass, no MIDI, transport, meters, side chain or hybrid stems.
struct AAX_SIPlugSetupInfo
{
  uint32_t mInputStemFormat = AAX_STEM_NONE;
  uint32_t mOutputStemFormat = AAX_STEM_NONE;
  uint32_t mSideChainStemFormat = AAX_STEM_NONE;
  int32_t mNumAuxOutputStems = 0;
  AAX_CTypeID mManufacturerID = 0;
  AAX_CTypeID mProductID = 0;
  AAX_CTypeID mPluginID = 0;     // native type id
  AAX_CTypeID mAudiosuiteID = 0; // AudioSuite type id
  bool mCanBypass = false;
  bool mNeedsGlobalMIDI = false;
  bool mNeedsInputMIDI = false;
  bool mNeedsOutputMIDI = false;
  bool mNeedsTransport = false;
  int32_t mNumMeters = 0;
  uint32_t mHybridInputStemFormat = AAX_STEM_NONE;
  uint32_t mHybridOutputStemFormat = AAX_STEM_NONE;

  bool operator==(const AAX_SIPlugSetupInfo&) const = default;
};

// One channel configuration: the channel count of each input bus and each output bus ("2.2-2" is two
// stereo input buses and one stereo output bus).
struct AAXChannelLayout
{
  std::vector<int> InputBuses;
  std::vector<int> OutputBuses;

  int InputChannels() const { return InputBuses.empty() ? 0 : InputBuses[0]; }
  int OutputChannels() const { return OutputBuses.empty() ? 0 : OutputBuses[0]; }
  bool operator==(const AAXChannelLayout&) const = default;
};

// The configurations of a channel-layout text such as "1-1 2-2", in order; malformed ones are left out.
std::vector<AAXChannelLayout> AAXParseChannelLayouts(const std::string& text);

// The stem format of a channel count: mono, stereo, the SDK's formats of 3 to 10 and of 16 channels, and
// none for any other count.
uint32_t AAXStemFormatForChannels(int channels);

// The name of the transport node the platform adds for a configuration that needs transport.
constexpr const char* kAAXTransportNodeName = "Transport";

// Registers one setup record with the effect descriptor: a component with the algorithm's context fields
// (audio in and out, buffer length, master bypass, the instance, the transport node when asked for) and the
// algorithm with the record's ids, stem formats and bypass capability. The results of all host calls are
// combined by bitwise OR. A record asking for what this platform does not describe (MIDI, meters, side
// chain, auxiliary outputs, hybrid stems) gives AAX_ERROR_UNSUPPORTED_DESCRIPTION.
AAX_Result AAXDescribeSetup(AAX_IEffectDescriptor* descriptor, const AAX_SIPlugSetupInfo& setup);

// The GUI factory (procedure 1): a new AAX_CEffectGUI_IPLUG.
AAX_IEffectGUI* AAXCreateEffectGUI();

// ---- The host's assertion and trace service ----

// Takes the host services of a host object (nothing when it offers none); null forgets them.
void AAXSetHostServices(IACFUnknown* host);
AAX_IHostServices* AAXHostServices();
// Reports a failed condition to the host's assertion service; returns the condition.
bool AAXAssert(bool condition, const char* text, const char* file, int line);
void AAXTrace(const std::string& message);

} // namespace iplug
