// Our declaration of the VST 2.4 interface (platform/vst2/Vst2Abi.h) against an independent one, Debian's
// fst header: every number, size and offset we declare must be the one the other header gives, checked as the
// program compiles. The fst header is GPL-licensed and stays in this test: nothing the deliverables are built
// from includes it. Where fst marks a number as not yet known (a placeholder above 100000, or a flag of 0),
// ours is taken as it stands; a later fst that knows the number is compared at once.
//
// Then a host written on fst's declaration loads the built VST2 plug-in and reads its record.

#include "platform/vst2/Vst2Abi.h"

// The header marks its undocumented parts with #warning and deprecated placeholders; that is about it, not
// us.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pluginterfaces/fst/fst.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

namespace vst2 = iplug::vst2;

namespace
{

// A callback's result and arguments after the record pointer: the two headers name the record differently.
template <class F> struct CallShape;
template <class R, class Record, class... Args> struct CallShape<R (*)(Record*, Args...)>
{
  using type = std::tuple<R, Args...>;
};
template <class A, class B>
constexpr bool kSameCall = std::is_same_v<typename CallShape<A>::type, typename CallShape<B>::type>;

} // namespace

// The same number in both headers; fst's placeholder for a number it does not know yet is above 100000, and a
// flag it does not know yet is 0.
#define VARO_SAME_NUMBER(ours, theirs)                                                                       \
  static_assert(static_cast<long>(ours) == static_cast<long>(theirs), #ours " is not " #theirs)
#define VARO_SAME_OR_UNKNOWN_NUMBER(ours, theirs)                                                            \
  static_assert(static_cast<long>(ours) == static_cast<long>(theirs) || static_cast<long>(theirs) >= 100000, \
                #ours " is not " #theirs)
#define VARO_SAME_OR_UNKNOWN_FLAG(ours, theirs)                                                              \
  static_assert(static_cast<long>(ours) == static_cast<long>(theirs) || static_cast<long>(theirs) == 0,      \
                #ours " is not " #theirs)

// Same offset and width of a field in both records.
#define VARO_SAME_FIELD(Ours, ourField, Theirs, theirField)                                                  \
  static_assert(offsetof(Ours, ourField) == offsetof(Theirs, theirField) &&                                  \
                    sizeof(Ours::ourField) == sizeof(Theirs::theirField),                                    \
                #Ours "::" #ourField " is not where " #Theirs "::" #theirField " is")

// ---- The effect record ----
VARO_SAME_FIELD(vst2::EffectRecord, signature, AEffect, magic);
VARO_SAME_FIELD(vst2::EffectRecord, handleRequest, AEffect, dispatcher);
VARO_SAME_FIELD(vst2::EffectRecord, processAdding, AEffect, process);
VARO_SAME_FIELD(vst2::EffectRecord, writeParameter, AEffect, setParameter);
VARO_SAME_FIELD(vst2::EffectRecord, readParameter, AEffect, getParameter);
VARO_SAME_FIELD(vst2::EffectRecord, programCount, AEffect, numPrograms);
VARO_SAME_FIELD(vst2::EffectRecord, parameterCount, AEffect, numParams);
VARO_SAME_FIELD(vst2::EffectRecord, inputCount, AEffect, numInputs);
VARO_SAME_FIELD(vst2::EffectRecord, outputCount, AEffect, numOutputs);
// fst reads the capabilities as one pointer-sized integer: ours are its low half, and its high half is ours
// too (kept 0).
static_assert(offsetof(vst2::EffectRecord, capabilities) == offsetof(AEffect, flags) &&
              offsetof(vst2::EffectRecord, capabilitiesHighBits) + sizeof(int32_t) ==
                  offsetof(AEffect, resvd1) &&
              offsetof(vst2::EffectRecord, reservedForHost) == offsetof(AEffect, resvd1) &&
              sizeof(vst2::EffectRecord::reservedForHost) ==
                  sizeof(AEffect::resvd1) + sizeof(AEffect::resvd2));
VARO_SAME_FIELD(vst2::EffectRecord, latencySamples, AEffect, initialDelay);
VARO_SAME_FIELD(vst2::EffectRecord, unusedQualities, AEffect, _pad2);
VARO_SAME_FIELD(vst2::EffectRecord, outputToInputRatio, AEffect, float1);
VARO_SAME_FIELD(vst2::EffectRecord, plugin, AEffect, object);
VARO_SAME_FIELD(vst2::EffectRecord, hostData, AEffect, user);
VARO_SAME_FIELD(vst2::EffectRecord, pluginId, AEffect, uniqueID);
VARO_SAME_FIELD(vst2::EffectRecord, pluginVersion, AEffect, version);
VARO_SAME_FIELD(vst2::EffectRecord, processFloat, AEffect, processReplacing);
VARO_SAME_FIELD(vst2::EffectRecord, processDouble, AEffect, processDoubleReplacing);
// The 56 reserved bytes that end the 2.4 record, which fst leaves out.
static_assert(offsetof(vst2::EffectRecord, reservedTail) == sizeof(AEffect));

static_assert(kSameCall<vst2::RequestHandler, AEffectDispatcherProc>);
static_assert(kSameCall<vst2::HostCallback, audioMasterCallback>);
static_assert(kSameCall<vst2::ParameterWriter, AEffectSetParameterProc>);
static_assert(kSameCall<vst2::ParameterReader, AEffectGetParameterProc>);
static_assert(kSameCall<vst2::FloatProcessor, AEffectProcessProc>);
static_assert(kSameCall<vst2::DoubleProcessor, AEffectProcessDoubleProc>);

VARO_SAME_NUMBER(vst2::kRecordSignature, kEffectMagic);
VARO_SAME_NUMBER(vst2::kRecordSignature, CCONST('V', 's', 't', 'P'));
VARO_SAME_NUMBER(vst2::kInterfaceVersion, kVstVersion);
VARO_SAME_NUMBER(vst2::kIdentityAnswer, CCONST('N', 'v', 'E', 'f'));

// ---- Capability bits (fst has no name for the mono bit, 1 << 3) ----
VARO_SAME_NUMBER(vst2::kCapEditor, effFlagsHasEditor);
VARO_SAME_NUMBER(vst2::kCapOverwriteFloat, effFlagsCanReplacing);
VARO_SAME_NUMBER(vst2::kCapChunkState, effFlagsProgramChunks);
VARO_SAME_NUMBER(vst2::kCapInstrument, effFlagsIsSynth);
VARO_SAME_NUMBER(vst2::kCapOverwriteDouble, effFlagsCanDoubleReplacing);
static_assert((vst2::kCapMonoInput &
               (effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth |
                effFlagsNoSoundInStop | effFlagsCanDoubleReplacing)) == 0);

// ---- Requests (fst names neither the parameter properties request, 56, nor the two key requests) ----
VARO_SAME_NUMBER(vst2::kOpen, effOpen);
VARO_SAME_NUMBER(vst2::kClose, effClose);
VARO_SAME_NUMBER(vst2::kSelectProgram, effSetProgram);
VARO_SAME_NUMBER(vst2::kCurrentProgram, effGetProgram);
VARO_SAME_NUMBER(vst2::kRenameProgram, effSetProgramName);
VARO_SAME_NUMBER(vst2::kCurrentProgramName, effGetProgramName);
VARO_SAME_NUMBER(vst2::kParameterUnit, effGetParamLabel);
VARO_SAME_NUMBER(vst2::kParameterValueText, effGetParamDisplay);
VARO_SAME_NUMBER(vst2::kParameterTitle, effGetParamName);
VARO_SAME_NUMBER(vst2::kSampleRate, effSetSampleRate);
VARO_SAME_NUMBER(vst2::kMaxBlockFrames, effSetBlockSize);
VARO_SAME_NUMBER(vst2::kActivation, effMainsChanged);
VARO_SAME_NUMBER(vst2::kEditorBounds, effEditGetRect);
VARO_SAME_NUMBER(vst2::kEditorOpen, effEditOpen);
VARO_SAME_NUMBER(vst2::kEditorClose, effEditClose);
VARO_SAME_NUMBER(vst2::kEditorTick, effEditIdle);
VARO_SAME_NUMBER(vst2::kIdentity, effIdentify);
VARO_SAME_NUMBER(vst2::kSaveChunk, effGetChunk);
VARO_SAME_NUMBER(vst2::kLoadChunk, effSetChunk);
VARO_SAME_NUMBER(vst2::kIncomingEvents, effProcessEvents);
VARO_SAME_NUMBER(vst2::kParameterAutomatable, effCanBeAutomated);
VARO_SAME_NUMBER(vst2::kParameterFromText, effString2Parameter);
VARO_SAME_NUMBER(vst2::kProgramNameAt, effGetProgramNameIndexed);
VARO_SAME_NUMBER(vst2::kInputPinInfo, effGetInputProperties);
VARO_SAME_NUMBER(vst2::kOutputPinInfo, effGetOutputProperties);
VARO_SAME_NUMBER(vst2::kCategory, effGetPlugCategory);
VARO_SAME_NUMBER(vst2::kApplySpeakerSetup, effSetSpeakerArrangement);
VARO_SAME_NUMBER(vst2::kPluginName, effGetEffectName);
VARO_SAME_NUMBER(vst2::kMakerName, effGetVendorString);
VARO_SAME_NUMBER(vst2::kProductName, effGetProductString);
VARO_SAME_NUMBER(vst2::kMakerVersion, effGetVendorVersion);
VARO_SAME_NUMBER(vst2::kSupports, effCanDo);
VARO_SAME_NUMBER(vst2::kVersionQuery, effGetVstVersion);
VARO_SAME_NUMBER(vst2::kProcessingBegins, effStartProcess);
VARO_SAME_NUMBER(vst2::kProcessingEnds, effStopProcess);
VARO_SAME_NUMBER(vst2::kSamplePrecision, effSetProcessPrecision);
VARO_SAME_OR_UNKNOWN_NUMBER(vst2::kTailFrames, effGetTailSize);
VARO_SAME_OR_UNKNOWN_NUMBER(vst2::kProgramLoadBegins, effBeginSetProgram);
VARO_SAME_OR_UNKNOWN_NUMBER(vst2::kProgramLoadEnds, effEndSetProgram);

// ---- Host calls ----
VARO_SAME_NUMBER(vst2::kHostParameterEdited, audioMasterAutomate);
VARO_SAME_NUMBER(vst2::kHostVersionQuery, audioMasterVersion);
VARO_SAME_NUMBER(vst2::kHostTransport, audioMasterGetTime);
VARO_SAME_NUMBER(vst2::kHostResizeEditor, audioMasterSizeWindow);
VARO_SAME_NUMBER(vst2::kHostMakerName, audioMasterGetVendorString);
VARO_SAME_NUMBER(vst2::kHostProductName, audioMasterGetProductString);
VARO_SAME_NUMBER(vst2::kHostMakerVersion, audioMasterGetVendorVersion);
VARO_SAME_NUMBER(vst2::kHostEditBegins, audioMasterBeginEdit);
VARO_SAME_NUMBER(vst2::kHostEditEnds, audioMasterEndEdit);
VARO_SAME_OR_UNKNOWN_NUMBER(vst2::kHostLayoutChanged, audioMasterIOChanged);
VARO_SAME_OR_UNKNOWN_NUMBER(vst2::kHostRefreshDisplay, audioMasterUpdateDisplay);

// ---- Answers ----
VARO_SAME_NUMBER(vst2::kCategoryEffect, kPlugCategEffect);
VARO_SAME_NUMBER(vst2::kCategoryInstrument, kPlugCategSynth);
VARO_SAME_NUMBER(vst2::kPrecisionFloat, kVstProcessPrecision32);
VARO_SAME_NUMBER(vst2::kPrecisionDouble, kVstProcessPrecision64);

// ---- String buffers (parameter texts: fst's limit is 8, and its own note says hosts hand 24) ----
VARO_SAME_NUMBER(vst2::kProgramNameBytes, kVstMaxProgNameLen);
VARO_SAME_NUMBER(vst2::kHostStringBytes, kVstMaxVendorStrLen);
VARO_SAME_NUMBER(vst2::kHostStringBytes, kVstMaxProductStrLen);
VARO_SAME_NUMBER(vst2::kPinLabelBytes, kVstMaxLabelLen);
VARO_SAME_NUMBER(vst2::kPinShortLabelBytes, kVstMaxShortLabelLen);

// ---- The editor's rectangle ----
VARO_SAME_FIELD(vst2::EditorBounds, topY, ERect, top);
VARO_SAME_FIELD(vst2::EditorBounds, leftX, ERect, left);
VARO_SAME_FIELD(vst2::EditorBounds, bottomY, ERect, bottom);
VARO_SAME_FIELD(vst2::EditorBounds, rightX, ERect, right);
static_assert(sizeof(vst2::EditorBounds) == sizeof(ERect));

// ---- The transport ----
VARO_SAME_FIELD(vst2::TransportInfo, samplePosition, VstTimeInfo, samplePos);
VARO_SAME_FIELD(vst2::TransportInfo, sampleRate, VstTimeInfo, sampleRate);
VARO_SAME_FIELD(vst2::TransportInfo, systemTimeNs, VstTimeInfo, nanoSeconds);
VARO_SAME_FIELD(vst2::TransportInfo, quarterNotePosition, VstTimeInfo, ppqPos);
VARO_SAME_FIELD(vst2::TransportInfo, beatsPerMinute, VstTimeInfo, tempo);
VARO_SAME_FIELD(vst2::TransportInfo, barStartQuarterNotes, VstTimeInfo, barStartPos);
VARO_SAME_FIELD(vst2::TransportInfo, loopStartQuarterNotes, VstTimeInfo, cycleStartPos);
VARO_SAME_FIELD(vst2::TransportInfo, loopEndQuarterNotes, VstTimeInfo, cycleEndPos);
VARO_SAME_FIELD(vst2::TransportInfo, meterNumerator, VstTimeInfo, timeSigNumerator);
VARO_SAME_FIELD(vst2::TransportInfo, meterDenominator, VstTimeInfo, timeSigDenominator);
// fst's names for the two 32-bit fields at 72 and 76 are its own guesses (its note says so); the slots agree.
VARO_SAME_FIELD(vst2::TransportInfo, timecodeOffset, VstTimeInfo, currentBar);
VARO_SAME_FIELD(vst2::TransportInfo, timecodeRate, VstTimeInfo, magic);
VARO_SAME_FIELD(vst2::TransportInfo, samplesToMidiClock, VstTimeInfo, samplesToNextClock);
VARO_SAME_FIELD(vst2::TransportInfo, validity, VstTimeInfo, flags);
// The record a 2.4 host fills ends after the validity bits; fst declares two more fields past that end, which
// nothing may read.
static_assert(sizeof(vst2::TransportInfo) == offsetof(VstTimeInfo, smpteFrameRate));
VARO_SAME_NUMBER(vst2::kTransportRunning, kVstTransportPlaying);

// ---- Speaker set-ups ----
VARO_SAME_FIELD(vst2::SpeakerSetup, layout, VstSpeakerArrangement, type);
VARO_SAME_FIELD(vst2::SpeakerSetup, channelCount, VstSpeakerArrangement, numChannels);
static_assert(sizeof(vst2::SpeakerSetup) == offsetof(VstSpeakerArrangement, speakers));
VARO_SAME_NUMBER(vst2::kSpeakersMono, kSpeakerArrMono);
VARO_SAME_NUMBER(vst2::kSpeakersStereo, kSpeakerArrStereo);

// ---- Pins ----
VARO_SAME_FIELD(vst2::PinInfo, label, VstPinProperties, label);
VARO_SAME_FIELD(vst2::PinInfo, bits, VstPinProperties, flags);
VARO_SAME_FIELD(vst2::PinInfo, speakerLayout, VstPinProperties, arrangementType);
VARO_SAME_FIELD(vst2::PinInfo, shortLabel, VstPinProperties, shortLabel);
static_assert(sizeof(vst2::PinInfo) == sizeof(VstPinProperties));
VARO_SAME_OR_UNKNOWN_FLAG(vst2::kPinActive, kVstPinIsActive);
VARO_SAME_OR_UNKNOWN_FLAG(vst2::kPinFirstOfStereoPair, kVstPinIsStereo);

// ---- A host on fst's declaration reads the plug-in's record and asks it by fst's numbers ----

namespace
{

intptr_t QuietHost(AEffect*, int opcode, int, intptr_t, void*, float)
{
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

} // namespace

TEST(Vst2Abi, AHostOnTheOtherDeclarationReadsThePlugInsRecord)
{
#ifdef VARO_SANITIZED_BUILD
  // The undefined-behaviour sanitizer checks a call's function type by its C++ name, and fst names the record
  // differently: every call from this host would be reported, though both sides agree on the binary interface.
  GTEST_SKIP() << "calls through fst's function types are reported by the sanitizer's function-type check";
#endif
  void* module = dlopen(VARO_VST2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using Entry = AEffect* (*)(audioMasterCallback);
  const auto entry = reinterpret_cast<Entry>(dlsym(module, "VSTPluginMain"));
  ASSERT_NE(entry, nullptr);
  AEffect* effect = entry(&QuietHost);
  ASSERT_NE(effect, nullptr);

  EXPECT_EQ(effect->magic, kEffectMagic);
  EXPECT_EQ(effect->numPrograms, 11);
  EXPECT_EQ(effect->numParams, 18);
  EXPECT_EQ(effect->numInputs, 2);
  EXPECT_EQ(effect->numOutputs, 2);
  // Read as fst's pointer-sized integer, the high half included.
  EXPECT_EQ(effect->flags, 4153);
  EXPECT_EQ(effect->uniqueID, CCONST('9', 'x', 'S', 'g'));
  EXPECT_EQ(effect->float1, 1.f);
  EXPECT_NE(effect->processReplacing, nullptr);
  EXPECT_NE(effect->processDoubleReplacing, nullptr);

  EXPECT_EQ(effect->dispatcher(effect, effIdentify, 0, 0, nullptr, 0.f), CCONST('N', 'v', 'E', 'f'));
  EXPECT_EQ(effect->dispatcher(effect, effGetVstVersion, 0, 0, nullptr, 0.f), kVstVersion);
  EXPECT_EQ(effect->dispatcher(effect, effGetPlugCategory, 0, 0, nullptr, 0.f), kPlugCategEffect);
  char name[64] = {};
  EXPECT_EQ(effect->dispatcher(effect, effGetEffectName, 0, 0, name, 0.f), 1);
  EXPECT_STREQ(name, "Varo");
  VstPinProperties pin{};
  EXPECT_EQ(effect->dispatcher(effect, effGetOutputProperties, 1, 0, &pin, 0.f), 1);
  EXPECT_STREQ(pin.label, "Output 2");
  ERect* rect = nullptr;
  EXPECT_EQ(effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.f), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 800);
  EXPECT_EQ(rect->bottom - rect->top, 300);

  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.f);
  dlclose(module);
}

#pragma GCC diagnostic pop
