#pragma once

#include "platform/core/Config.h"
#include "platform/graphics/IGEditorDelegate.h"

#include <optional>
#include <string>
#include <vector>

namespace iplug
{

// One preset slot: made flag, name (cut to kMaxPresetNameBytes) and stored bytes (a state block written by
// SerializeState, or the plain values of SerializeParams).
struct IPreset
{
  bool Made = false;
  std::string Name;
  IByteChunk Chunk;

  bool operator==(const IPreset&) const = default;
};

// Every preset slot and the current index: what a failed bank load puts back.
struct IPresetSet
{
  std::vector<IPreset> Slots;
  int CurrentIdx = 0;

  bool operator==(const IPresetSet&) const = default;
};

// The plug-in base: identity, parameters, preset slots, state hooks and preset files.
// Everything here runs on the user-interface thread (or the thread the host uses for state), under the
// module-wide lock held by the caller.
class IPluginBase : public igraphics::IGEditorDelegate
{
public:
  static constexpr int kMaxPresetNameBytes = 255;
  static constexpr int kFxpNameBytes = 28;
  static constexpr int kFxpHeaderBytes = 60;

  explicit IPluginBase(const Config& config);
  ~IPluginBase() override;

  const Config& GetConfig() const { return mConfig; }
  const char* GetPluginName() const { return mConfig.PluginName.c_str(); }
  const char* GetProductName() const { return mConfig.ProductName.c_str(); }
  const char* GetMakerName() const { return mConfig.MakerName.c_str(); }
  int32_t GetUniqueId() const { return mConfig.UniqueId; }
  int32_t GetMakerId() const { return mConfig.MakerId; }
  int32_t GetVersionWord() const { return mConfig.VersionWord; }
  std::string GetVersionText() const { return mConfig.VersionText(); }

  // ---- State hooks ----

  // Appends the plug-in's state to the chunk; true when the chunk is not empty afterwards. The base writes
  // the plain values (SerializeParams).
  virtual bool SerializeState(IByteChunk& chunk);
  // Reads one state at startPos and applies it; returns the position after it, or a negative position on
  // failure. The base reads the plain values (UnserializeParams).
  virtual int RestoreSerializedState(const IByteChunk& chunk, int startPos);
  // After a state or preset has been restored into the instance.
  virtual void StateRestored() {}

  // One little-endian 8-byte double per parameter, plain values, in index order.
  bool SerializeParams(IByteChunk& chunk) const;
  // Reads NParams() doubles at startPos. All of them must fit: a short chunk or a negative startPos changes
  // nothing, reports nothing and returns -1 (a negative startPos comes back unchanged). Otherwise each value
  // is constrained and stored, every parameter is reported (OnParamChange with "Preset", then
  // OnParamChangeUI) and startPos + 8 x NParams() is returned.
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // How many bytes the state at startPos takes in a bank: 4 + N for a state block with a length N >= 1 that
  // fits and does not begin with NUL, else 8 x NParams() plain values; -1 when that does not fit either.
  virtual int MeasureSerializedState(const IByteChunk& chunk, int startPos) const;
  // The value a state at startPos would give each parameter, without applying anything: one entry per
  // parameter, empty where the state would leave the parameter as it is. False when the state cannot be
  // read. The base reads the plain values.
  virtual bool PeekSerializedState(const IByteChunk& chunk, int startPos,
                                   std::vector<std::optional<double>>& values) const;
  // Whether a plain-value state read now would land in this instance's parameters (a plug-in that can send
  // plain values elsewhere, such as to another instance's record, says false then).
  virtual bool PlainValuesReachThisInstance() const { return true; }

  // Runs OnParamChange(i, source, -1) for every parameter in index order.
  void OnParamReset(ChangeSource source);

  // ---- Preset slots ----

  int NPresets() const { return static_cast<int>(mPresets.size()); }
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  // Nullptr for a bad index.
  const IPreset* GetPreset(int idx) const;
  const char* GetPresetName(int idx) const;
  bool IsPresetMade(int idx) const;

  // For each of count times, the first slot not made gets the flag, the name ("Empty" when none) and the
  // bytes of SerializeState.
  void MakeDefaultPreset(const char* name = nullptr, int count = 1);
  // The first slot not made gets the flag, the name and the NParams() values as plain doubles: one variadic
  // argument per parameter in index order, an int for bool, int and enum parameters and a double for the
  // others.
  void MakePreset(const char* name, ...);
  // The same with the values given as doubles; values beyond NParams() are ignored, missing ones are 0.
  void MakePresetFromValues(const char* name, const double* values, int count);

  // Applies a slot: a made slot goes through RestoreSerializedState (a result below 1 fails and changes
  // nothing further); a slot not made is made from the current state as "user preset N". Then the slot
  // becomes current, OnPresetRestored and StateRestored run. False for a bad index or a failed restore.
  bool RestorePreset(int idx);
  // Refreshes the current slot from the current state; renames it when name is given and not empty.
  void ModifyCurrentPreset(const char* name = nullptr);

  IPresetSet GetPresetSet() const { return {mPresets, mCurrentPresetIdx}; }
  // Puts back a set taken from this plug-in (a set of another size is refused); applies no state.
  bool SetPresetSet(const IPresetSet& set);

  // The bank body: for each slot its name (32-bit length, bytes), its made flag and, when made, its bytes.
  bool SerializePresets(IByteChunk& chunk);
  // The position just after a whole, well-formed bank body at startPos, or -1 when it is short or damaged.
  int MeasurePresets(const IByteChunk& chunk, int startPos) const;
  // Reads a bank body at startPos. The whole bank is checked first (name lengths, flags, each state's size);
  // a damaged or short bank changes nothing and returns -1. A state that fails while being applied undoes
  // the whole load and returns -1. Otherwise the slots take the bank's names, flags and states (refreshed
  // through SerializeState), the current slot is restored and the position after the bank is returned.
  int UnserializePresets(const IByteChunk& chunk, int startPos);

  // ---- Preset files (fxp) ----

  // The bytes of a preset file: "CcnK", size, "FPCh", version 1, unique id, decimal version, parameter count,
  // 28-byte name, inner size, then the version header and one state. False when the state is empty.
  bool MakePresetFileBytes(IByteChunk& file);
  // Applies the bytes of a preset file (chunk mode "FPCh" or parameter mode "FxCk"). A file with another
  // magic, version or unique id, a short or damaged file changes nothing and gives false.
  bool LoadPresetFileBytes(const IByteChunk& file);
  // Writes a preset file as a plain write to path would, without ever leaving half a file: through a link
  // the file it names (also one not there yet) is written and the link stays; an existing file the user
  // may not write is refused. The bytes go into a new file under a short name of its own beside the target,
  // which then takes the target's place (the folder is synced after), keeping the old file's permissions
  // and, where they may be set, its owner and group. A file in a folder that takes no new file, a file with
  // other names (hard links) and what is not a plain file are rewritten where they are. Nothing is left
  // beside the target after a failure. False for an empty path or a file that cannot be written, with the
  // system's reason in words when one is asked for.
  bool SavePresetFile(const char* path, std::string* reason = nullptr);
  // Reads and applies a preset file; false, with nothing changed, for an empty path, an unreadable file or a
  // refused one, with the reason in words when one is asked for.
  bool LoadPresetFile(const char* path, std::string* reason = nullptr);

protected:
  // Hooks: after each successful preset restore, and after a preset-file or bank load.
  virtual void OnPresetRestored() {}
  virtual void OnPresetsModified() {}

private:
  void MakeUserPreset(IPreset& slot);
  static std::string CutName(const std::string& name, size_t capacity);

  Config mConfig;
  std::vector<IPreset> mPresets;
  int mCurrentPresetIdx = 0;
};

} // namespace iplug
