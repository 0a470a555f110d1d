#pragma once
// The VST 2.4 binary interface, as far as this platform and its tests use it: the effect record that a
// plug-in hands its host, the numbered requests the host makes through the record and the calls the plug-in
// makes back through the host's callback, the flag bits, and the records passed by address. The names are
// our own; the numbers, sizes and offsets are the interface's, fixed by the hosts and plug-ins built on it
// (64-bit Linux: pointers and pointer-sized integers of 8 bytes, natural alignment). tests/vst2's layout
// test compares every one of them with an independent declaration of the same interface.

#include <cstddef>
#include <cstdint>

namespace iplug::vst2
{

struct EffectRecord;

// ---- The record's callbacks and the host's callback ----
// A request: the request number, an index, a pointer-sized value, an address and a float, whose meanings
// depend on the request. The host's callback has the same shape, with the numbers of HostCall.
using RequestHandler = std::intptr_t (*)(EffectRecord* effect, int32_t request, int32_t index,
                                         std::intptr_t value, void* data, float number);
using HostCallback = RequestHandler;
using ParameterWriter = void (*)(EffectRecord* effect, int32_t index, float normalized);
using ParameterReader = float (*)(EffectRecord* effect, int32_t index);
using FloatProcessor = void (*)(EffectRecord* effect, float** inputs, float** outputs, int32_t frames);
using DoubleProcessor = void (*)(EffectRecord* effect, double** inputs, double** outputs, int32_t frames);

// "VstP", first character in the most significant byte: the record's first field.
constexpr int32_t kRecordSignature = 0x56737450;
// The interface version, answered to the version request and by the host to the version call.
constexpr int32_t kInterfaceVersion = 2400;

// ---- The effect record: made and owned by the plug-in, read and called by the host ----
struct EffectRecord
{
  int32_t signature; // kRecordSignature
  int32_t alignmentAfterSignature;
  RequestHandler handleRequest;
  // The old call that adds the plug-in's output to what the output buffers hold.
  FloatProcessor processAdding;
  ParameterWriter writeParameter;
  ParameterReader readParameter;
  int32_t programCount;
  int32_t parameterCount;
  int32_t inputCount;
  int32_t outputCount;
  int32_t capabilities; // Capability bits
  // Hosts built on some declarations read the capabilities as a pointer-sized integer: these bytes stay 0.
  int32_t capabilitiesHighBits;
  std::intptr_t reservedForHost[2];
  int32_t latencySamples;
  int32_t unusedQualities[2];
  float outputToInputRatio;
  void* plugin; // the plug-in's own object
  void* hostData;
  int32_t pluginId;
  int32_t pluginVersion;
  // Processing that writes over the output buffers, in single and double precision.
  FloatProcessor processFloat;
  DoubleProcessor processDouble;
  char reservedTail[56];
};
static_assert(sizeof(EffectRecord) == 192 && offsetof(EffectRecord, programCount) == 40 &&
                  offsetof(EffectRecord, capabilities) == 56 &&
                  offsetof(EffectRecord, latencySamples) == 80 &&
                  offsetof(EffectRecord, outputToInputRatio) == 92 && offsetof(EffectRecord, plugin) == 96 &&
                  offsetof(EffectRecord, pluginId) == 112 && offsetof(EffectRecord, processFloat) == 120 &&
                  offsetof(EffectRecord, processDouble) == 128,
              "where hosts read the record's fields: a layout mistake would be a crash in every host");

// ---- Capability bits of the record ----
enum Capability : int32_t
{
  kCapEditor = 1 << 0,
  kCapMonoInput = 1 << 3, // accepts a single input with any output count
  kCapOverwriteFloat = 1 << 4,
  kCapChunkState = 1 << 5, // the plug-in's state travels as opaque chunks
  kCapInstrument = 1 << 8,
  kCapOverwriteDouble = 1 << 12,
};

// ---- Requests the host makes through handleRequest ----
enum Request : int32_t
{
  kOpen = 0,
  kClose = 1, // the plug-in deletes itself and its record
  kSelectProgram = 2,
  kCurrentProgram = 3,
  kRenameProgram = 4,
  kCurrentProgramName = 5,
  kParameterUnit = 6,
  kParameterValueText = 7,
  kParameterTitle = 8,
  kSampleRate = 10,     // the rate in the float
  kMaxBlockFrames = 11, // the frame count in the value
  kActivation = 12,     // value 1: resume processing, 0: suspend it
  kEditorBounds = 13,
  kEditorOpen = 14, // the parent window in the address
  kEditorClose = 15,
  kEditorTick = 19,
  kIdentity = 22,
  kSaveChunk = 23, // index 0: the bank, else the current program
  kLoadChunk = 24, // the byte count in the value, the bytes at the address
  kIncomingEvents = 25,
  kParameterAutomatable = 26,
  kParameterFromText = 27,
  kProgramNameAt = 29,
  kInputPinInfo = 33,
  kOutputPinInfo = 34,
  kCategory = 35,
  kApplySpeakerSetup = 42, // the input setup's address in the value, the output setup's at the address
  kPluginName = 45,
  kMakerName = 47,
  kProductName = 48,
  kMakerVersion = 49,
  kSupports = 51, // a text in the address: 1 yes, -1 no, 0 do not know
  kTailFrames = 52,
  kParameterInfo = 56,
  kVersionQuery = 58,
  kKeyPressed = 59,
  kKeyReleased = 60,
  kProgramLoadBegins = 67,
  kProgramLoadEnds = 68,
  kProcessingBegins = 71,
  kProcessingEnds = 72,
  kSamplePrecision = 77,
};

// ---- Calls the plug-in makes through the host's callback ----
enum HostCall : int32_t
{
  kHostParameterEdited = 0, // index and normalized value in the float
  kHostVersionQuery = 1,
  kHostTransport = 7,      // answers the address of a TransportInfo, or 0
  kHostLayoutChanged = 13, // channel counts or the record's latency changed
  kHostResizeEditor = 15,  // width in the index, height in the value; 1 when the host did it
  kHostMakerName = 32,
  kHostProductName = 33,
  kHostMakerVersion = 34,
  kHostRefreshDisplay = 42, // program names or parameter texts changed
  kHostEditBegins = 43,
  kHostEditEnds = 44,
};

// ---- Answers ----
enum Category : int32_t
{
  kCategoryEffect = 1,
  kCategoryInstrument = 2,
};
enum SamplePrecision : int32_t
{
  kPrecisionFloat = 0,
  kPrecisionDouble = 1,
};
constexpr int32_t kIdentityAnswer = 0x4E764566; // "NvEf", first character in the most significant byte
constexpr std::intptr_t kCockosExtensionAnswer = static_cast<std::intptr_t>(0xBEEF0000);

// ---- String buffers, in bytes with the terminator ----
// Program names: 24 characters and a terminator.
constexpr int kProgramNameBytes = 25;
// Parameter names, units and value texts: 2.4 hosts hand at least 24 bytes, although the interface's own
// limit is 8, which they never kept to.
constexpr int kParamStringBytes = 24;
// The plug-in's name as the host asks for it.
constexpr int kEffectNameBytes = 32;
// The plug-in's maker and product names.
constexpr int kVendorBytes = 64;
constexpr int kProductBytes = 64;
// The host's maker and product names.
constexpr int kHostStringBytes = 128;
// Pin labels.
constexpr int kPinLabelBytes = 64;
constexpr int kPinShortLabelBytes = 8;

// ---- The editor's rectangle, handed out by address for kEditorBounds ----
struct EditorBounds
{
  int16_t topY;
  int16_t leftX;
  int16_t bottomY;
  int16_t rightX;
};

// ---- The transport, as the host's kHostTransport answers it ----
enum TransportBits : int32_t
{
  kTransportRunning = 1 << 1,
};
struct TransportInfo
{
  double samplePosition;
  double sampleRate;
  double systemTimeNs;
  double quarterNotePosition;
  double beatsPerMinute;
  double barStartQuarterNotes;
  double loopStartQuarterNotes;
  double loopEndQuarterNotes;
  int32_t meterNumerator;
  int32_t meterDenominator;
  int32_t timecodeOffset;
  int32_t timecodeRate;
  int32_t samplesToMidiClock;
  int32_t validity; // TransportBits and which fields hold values
};
static_assert(sizeof(TransportInfo) == 88);

// ---- Speaker set-ups, for kApplySpeakerSetup ----
enum SpeakerLayout : int32_t
{
  kSpeakersMono = 0,
  kSpeakersStereo = 1,
};
// The head of the record; one speaker description per channel follows it, which this platform never reads.
struct SpeakerSetup
{
  int32_t layout; // SpeakerLayout
  int32_t channelCount;
};

// ---- Pins, for kInputPinInfo and kOutputPinInfo ----
enum PinBits : int32_t
{
  kPinActive = 1 << 0,
  kPinFirstOfStereoPair = 1 << 1,
};
// The fields the plug-in fills. 2.4 hosts hand a record with 48 reserved bytes after them, which the
// plug-in leaves alone: a host that declares the record without them hands only these.
struct PinInfo
{
  char label[kPinLabelBytes];
  int32_t bits; // PinBits
  int32_t speakerLayout;
  char shortLabel[kPinShortLabelBytes];
};
static_assert(sizeof(PinInfo) == 80);

// ---- Parameter properties, for kParameterInfo ----
enum ParameterInfoBits : int32_t
{
  kParameterIsToggle = 1 << 0,
  kParameterHasIntegerRange = 1 << 1,
  kParameterHasIntegerStep = 1 << 3,
};
struct ParameterInfo
{
  float step;
  float fineStep;
  float coarseStep;
  char label[64];
  int32_t bits; // ParameterInfoBits: which of the fields below hold values
  int32_t integerMin;
  int32_t integerMax;
  int32_t integerStep;
  int32_t integerCoarseStep;
  char shortLabel[8];
  int16_t displayOrder;
  int16_t groupIndex;
  int16_t groupSize;
  int16_t alignmentAfterGroup;
  char groupLabel[24];
  char reservedTail[16];
};
static_assert(sizeof(ParameterInfo) == 152);

} // namespace iplug::vst2
