#pragma once

#include <cstdint>
#include <string>

namespace iplug
{

// Packs four characters with the first in the most significant byte ("9xSg" -> 0x39785367).
constexpr int32_t FourCharCode(const char (&c)[5])
{
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(c[3])));
}

enum class PluginType : int32_t
{
  Effect = 0,
  Instrument = 1,
  MidiEffect = 2
};

// The compiled-in identity record a plug-in hands to its base class, in the order the plug-in fills it.
struct Config
{
  int32_t ParamCount = 0;
  int32_t PresetCount = 0;
  std::string ChannelIO;   // e.g. "1-1 2-2": the input-output pairs the plug-in accepts
  std::string PluginName;  // e.g. "Varo"
  std::string ProductName; // e.g. "Varo"
  std::string MakerName;   // e.g. "Brisel"
  int32_t VersionWord = 0; // major << 16 | minor << 8 | patch
  int32_t UniqueId = 0;    // four characters, first in the most significant byte
  int32_t MakerId = 0;
  int32_t Latency = 0;
  bool MidiIn = false;
  bool MidiOut = false;
  bool Mpe = false;
  bool StateChunks = true;
  PluginType Type = PluginType::Effect;
  bool HasEditor = false;
  int32_t EditorWidth = 0;
  int32_t EditorHeight = 0;
  int32_t MinWidth = 0;
  int32_t MaxWidth = 0;
  int32_t MinHeight = 0;
  int32_t MaxHeight = 0;
  bool HostResize = false;
  std::string BundleId;

  int VersionMajor() const { return (VersionWord >> 16) & 0xffff; }
  int VersionMinor() const { return (VersionWord >> 8) & 0xff; }
  int VersionPatch() const { return VersionWord & 0xff; }
  // "1.1.2" for 0x00010102.
  std::string VersionText() const;
  // major x 10000 + minor x 100 + patch: 10102 for 1.1.2 (the preset-file version field).
  int32_t DecimalVersion() const { return VersionMajor() * 10000 + VersionMinor() * 100 + VersionPatch(); }
  // The largest number of input (or output) channels among the channel layouts: 2 for "1-1 2-2".
  int MaxInputChannels() const;
  int MaxOutputChannels() const;
};

// What the creation function hands to a new instance (the host callback in VST2, empty elsewhere).
struct InstanceInfo
{
  void* HostCallback = nullptr;
};

} // namespace iplug
