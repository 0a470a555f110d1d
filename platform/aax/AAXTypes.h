#pragma once
// The few AAX types, constants and error codes the plug-in's AAX glue uses.
// No AAX SDK exists on this system: these stand in for it, and our tests play the host. Every value
// that a host or a stored project sees (result codes, type ids, the chunk header) is fixed here.

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Results ----

using AAX_Result = int32_t;

constexpr AAX_Result AAX_SUCCESS = 0;
constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_INDEX = -20006;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20007;
constexpr AAX_Result AAX_ERROR_UNKNOWN_EXCEPTION = -20042;
// Codes of this platform, numbered apart from those above.
// A chunk whose data the plug-in cannot read: refused, nothing changed.
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_DATA = -20901;
// A parameter id the effect does not have.
constexpr AAX_Result AAX_ERROR_INVALID_PARAMETER_ID = -20902;
// A description the platform cannot give (side chains, meters, MIDI, auxiliary outputs).
constexpr AAX_Result AAX_ERROR_UNSUPPORTED_DESCRIPTION = -20903;
// A text that names no value of the parameter.
constexpr AAX_Result AAX_ERROR_INVALID_STRING = -20904;

// "AAX_ERROR_NULL_OBJECT (-20004)" for the codes above, "(-123)" for any other.
std::string AAX_ResultText(AAX_Result result);

// ---- Ids ----

// Four characters with the first in the most significant byte: 'BrSl', '9xSg', 'IEF1'.
using AAX_CTypeID = uint32_t;
// A parameter id: a NUL-terminated text ("MasterBypassID", "1" ... "18").
using AAX_CParamID = const char*;
// The position of a field in an algorithm's context record, in pointer-sized slots.
using AAX_CFieldIndex = int32_t;

// The AAX category bits; this effect is a dynamics processor.
constexpr uint32_t AAX_CATEGORY_DYNAMICS = 0x00000002;

// ---- Stem formats: the channel width in the low 16 bits, the format's ordinal in the high 16 ----

constexpr uint32_t AAX_MakeStemFormat(uint32_t ordinal, uint32_t channels)
{
  return (ordinal << 16) | channels;
}
enum AAX_EStemFormat : uint32_t
{
  AAX_STEM_MONO = AAX_MakeStemFormat(0, 1),
  AAX_STEM_STEREO = AAX_MakeStemFormat(1, 2),
  AAX_STEM_LCR = AAX_MakeStemFormat(2, 3),
  AAX_STEM_QUAD = AAX_MakeStemFormat(3, 4),
  AAX_STEM_5_0 = AAX_MakeStemFormat(4, 5),
  AAX_STEM_5_1 = AAX_MakeStemFormat(5, 6),
  AAX_STEM_7_0 = AAX_MakeStemFormat(6, 7),
  AAX_STEM_7_1 = AAX_MakeStemFormat(7, 8),
  AAX_STEM_7_0_2 = AAX_MakeStemFormat(8, 9),
  AAX_STEM_7_1_2 = AAX_MakeStemFormat(9, 10),
  AAX_STEM_AMBISONICS_3 = AAX_MakeStemFormat(10, 16),
  AAX_STEM_NONE = AAX_MakeStemFormat(0xffff, 0),
};
constexpr int AAX_StemChannelCount(uint32_t stemFormat)
{
  return static_cast<int>(stemFormat & 0xffff);
}

// ---- Description ----

// The two factory procedures an effect hands to the host.
enum AAX_EProcedure : int32_t
{
  AAX_PROC_CREATE_EFFECT_PARAMETERS = 0,
  AAX_PROC_CREATE_EFFECT_GUI = 1,
};

// Properties of a processing procedure.
enum AAX_EProperty : int32_t
{
  AAX_PROPERTY_MANUFACTURER_ID = 1,
  AAX_PROPERTY_PRODUCT_ID = 2,
  AAX_PROPERTY_PLUGIN_ID_NATIVE = 3,
  AAX_PROPERTY_PLUGIN_ID_AUDIOSUITE = 4,
  AAX_PROPERTY_INPUT_STEM_FORMAT = 5,
  AAX_PROPERTY_OUTPUT_STEM_FORMAT = 6,
  AAX_PROPERTY_CAN_BYPASS = 7,
};

enum AAX_EMidiNodeType : int32_t
{
  AAX_MIDI_NODE_LOCAL_INPUT = 0,
  AAX_MIDI_NODE_LOCAL_OUTPUT = 1,
  AAX_MIDI_NODE_GLOBAL = 2,
  AAX_MIDI_NODE_TRANSPORT = 3,
};

// ---- Parameters ----

enum AAX_EParameterType : int32_t
{
  AAX_PARAMETER_DISCRETE = 0,
  AAX_PARAMETER_CONTINUOUS = 1,
};

// Keys held while the user presses on a control bound to a parameter (the host may take the press).
enum AAX_EModifiers : uint32_t
{
  AAX_MODIFIER_SHIFT = 1u << 0,
  AAX_MODIFIER_CONTROL = 1u << 1,
  AAX_MODIFIER_OPTION = 1u << 2,           // Alt
  AAX_MODIFIER_SECONDARY_BUTTON = 1u << 4, // the right button
};

// ---- Notifications from the host to an instance ----

enum AAX_ENotification : AAX_CTypeID
{
  // Data: the track's new name as UTF-8 bytes (size bytes, not necessarily NUL-terminated).
  AAX_NOTIFICATION_TRACK_NAME_CHANGED = 0x74726e6d, // 'trnm'
};

// ---- Chunks ----

// A chunk as hosts store it: this 56-byte header, then DataSize bytes of data. The host prepares the record
// (DataSize bytes of room after the header, as the last chunk-size query told it) and keeps the version,
// ids and name; the plug-in writes only DataSize and the data.
struct AAX_ChunkHeader
{
  int32_t DataSize;
  int32_t Version;
  AAX_CTypeID ManufacturerId;
  AAX_CTypeID ProductId;
  AAX_CTypeID PlugInId;
  AAX_CTypeID ChunkId;
  char Name[32];
};
static_assert(sizeof(AAX_ChunkHeader) == 56 && offsetof(AAX_ChunkHeader, DataSize) == 0,
              "the chunk header hosts store is 56 bytes, the data size first");

inline uint8_t* AAX_ChunkData(AAX_ChunkHeader* chunk)
{
  return reinterpret_cast<uint8_t*>(chunk) + sizeof(AAX_ChunkHeader);
}
inline const uint8_t* AAX_ChunkData(const AAX_ChunkHeader* chunk)
{
  return reinterpret_cast<const uint8_t*>(chunk) + sizeof(AAX_ChunkHeader);
}

// ---- Host services ----

enum AAX_ETracePriority : int32_t
{
  AAX_TRACE_PRIORITY_NORMAL = 0,
  AAX_TRACE_PRIORITY_HIGH = 1,
};

// ---- The library's entry points ----

// The version of the SDK this plug-in reports to hosts.
constexpr uint64_t AAX_SDK_VERSION = 0x0000020300D5E5B4ull;

// Results of the ACF entry points (the component framework's own codes).
using ACFRESULT = int32_t;
constexpr ACFRESULT ACF_OK = 0;
constexpr ACFRESULT ACF_FALSE = 1;
constexpr ACFRESULT ACF_E_NOTIMPL = static_cast<ACFRESULT>(0x80004001u);
constexpr ACFRESULT ACF_E_NOINTERFACE = static_cast<ACFRESULT>(0x80004002u);
constexpr ACFRESULT ACF_E_POINTER = static_cast<ACFRESULT>(0x80004003u);
constexpr ACFRESULT ACF_E_CLASSNOTREG = static_cast<ACFRESULT>(0x80040154u);

// A 16-byte interface or class id.
struct AcfUID
{
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
inline bool operator==(const AcfUID& a, const AcfUID& b)
{
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
