#pragma once
// The VST 2.4 binary interface: the effect record, time info, pin and speaker records and the opcodes
// that Debian's fst header (fst-dev) names. That header leaves some opcodes, flags and one record of the
// interface unnamed or with placeholder values; those that this platform uses are given below under our
// own names, each with the number the 2.4 interface fixes.

#include <pluginterfaces/fst/fst.h>

#include <cstdint>

namespace iplug::vst2
{

// ---- Opcodes the host sends that the fst header has no number for ----
constexpr int kEffGetParameterProperties = 56;
constexpr int kEffEditKeyDown = 59;
constexpr int kEffEditKeyUp = 60;
constexpr int kEffGetTailSize = 52;
constexpr int kEffBeginSetProgram = 67;
constexpr int kEffEndSetProgram = 68;

// ---- Opcodes of the host callback that the fst header has no number for ----
constexpr int kHostIOChanged = 13;
constexpr int kHostUpdateDisplay = 42;

// ---- Effect flags ----
constexpr int kFlagCanMono = 1 << 3; // accepts a single input with any output count

// ---- Answers ----
constexpr int32_t kIdentifyAnswer = 0x4E764566; // "NvEf", first character in the most significant byte
constexpr intptr_t kCockosExtensionAnswer = static_cast<intptr_t>(0xBEEF0000);

// ---- String buffers, in bytes with the terminator ----
// Program names: 24 characters and a terminator (the header's MaxProgNameLen).
constexpr int kProgramNameBytes = kVstMaxProgNameLen;
// Parameter names, labels and display texts: the header notes that hosts allow 24 bytes, more than its
// MaxParamStrLen of 8, which the 2.4 hosts themselves never kept to.
constexpr int kParamStringBytes = 24;
// The effect name: 32 bytes in the 2.4 interface (the header's note says its buffers hold 64).
constexpr int kEffectNameBytes = 32;
// The vendor and product names of the plug-in (the header's notes: 64-byte buffers).
constexpr int kVendorBytes = 64;
constexpr int kProductBytes = 64;
// The host's vendor and product strings: the header's MaxVendorStrLen and MaxProductStrLen.
constexpr int kHostStringBytes =
    kVstMaxVendorStrLen > kVstMaxProductStrLen ? kVstMaxVendorStrLen : kVstMaxProductStrLen;

// ---- Pin properties flags (the header names them without values) ----
constexpr int kPinIsActive = 1 << 0;
constexpr int kPinIsStereo = 1 << 1;

// ---- Parameter properties (opcode 56), a record the fst header does not have ----
constexpr int kParameterIsSwitch = 1 << 0;
constexpr int kParameterUsesIntegerMinMax = 1 << 1;
constexpr int kParameterUsesIntStep = 1 << 3;

struct ParameterProperties
{
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[64];
  int32_t flags;
  int32_t minInteger;
  int32_t maxInteger;
  int32_t stepInteger;
  int32_t largeStepInteger;
  char shortLabel[8];
  int16_t displayIndex;
  int16_t category;
  int16_t numParametersInCategory;
  int16_t reserved;
  char categoryLabel[24];
  char future[16];
};
static_assert(sizeof(ParameterProperties) == 152, "the 2.4 interface's parameter properties record");

} // namespace iplug::vst2
