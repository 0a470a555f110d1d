/*
 * Keeps the plug-in's parameter state and a fixed set of preset slots, and turns them into bytes
 * for host state, banks and preset files. A state is one double per parameter in index order;
 * MeasureSerializedState sizes one without reading it, and PeekSerializedState reads one without
 * applying it. A slot holds a name, a made flag and a state chunk; RestorePreset reads a made slot
 * or fills an unmade one with the current state. Bank and file loads check their input before
 * changing anything, then store the resulting state in the current slot and restore that slot.
 */
#include "platform/core/IPluginBase.h"

#include "platform/core/FileSave.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

namespace iplug
{

namespace
{
// Four-byte tags written into and compared against a preset file; at offset 8, kFxpChunkMode
// selects a stored state and kFxpParamMode a list of big-endian floats.
constexpr char kFxpMagic[4] = {'C', 'c', 'n', 'K'};
constexpr char kFxpChunkMode[4] = {'F', 'P', 'C', 'h'};
constexpr char kFxpParamMode[4] = {'F', 'x', 'C', 'k'};
constexpr char kVersionHeaderMagic[4] = {'t', 'f', 'f', 'p'};
constexpr int32_t kFxpFormatVersion = 1;
// A preset file larger than this is not one of ours.
constexpr long kMaxPresetFileBytes = 64L * 1024 * 1024;

bool BytesAre(const IByteChunk& chunk, int pos, const char (&text)[4])
{
  // Also false when fewer than four bytes remain at pos, so a short file never matches.
  return chunk.HasBytes(pos, 4) && std::memcmp(chunk.GetData() + pos, text, 4) == 0;
}

// The text of a name field: the bytes up to the first NUL.
std::string NameFromBytes(const uint8_t* bytes, int length)
{
  const auto* text = reinterpret_cast<const char*>(bytes);
  // strnlen stops at length, so a field with no NUL yields all of its bytes.
  return std::string(text, strnlen(text, static_cast<size_t>(length)));
}
} // namespace

// A negative count gives zero parameters and zero slots; SetPresetSet refuses any set of another
// size.
IPluginBase::IPluginBase(const Config& config)
    : IGEditorDelegate(config.ParamCount > 0 ? config.ParamCount : 0), mConfig(config),
      mPresets(static_cast<size_t>(config.PresetCount > 0 ? config.PresetCount : 0))
{
  if (config.HasEditor)
    SetEditorSizeLimits(config.MinWidth, config.MaxWidth, config.MinHeight, config.MaxHeight);
}

IPluginBase::~IPluginBase() = default;

std::string IPluginBase::CutName(const std::string& name, size_t capacity)
{
  // Everything from an embedded NUL on is dropped first. Example: capacity 4 and "ab" followed by
  // a three-byte character; bytes 4 and 3 are continuation bytes, so end steps back to 2 and "ab"
  // remains.
  std::string cut = name.substr(0, name.find('\0'));
  if (cut.size() > capacity)
  {
    // Cut at a character boundary so that a UTF-8 name stays valid text for the menus that show it.
    size_t end = capacity;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xc0) == 0x80) --end;
    cut.resize(end);
  }
  return cut;
}

// ---- State ----

bool IPluginBase::SerializeState(IByteChunk& chunk)
{
  return SerializeParams(chunk);
}

int IPluginBase::RestoreSerializedState(const IByteChunk& chunk, int startPos)
{
  return UnserializeParams(chunk, startPos);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
  for (int i = 0; i < NParams(); ++i)
  {
    const double value = GetParam(i)->Value();
    chunk.Put(&value);
  }
  // False only when the chunk is still empty, as with zero parameters written into an empty chunk.
  return !chunk.Empty();
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  // A negative position, the failure result of an earlier read, is passed on unchanged.
  if (startPos < 0) return startPos;
  const int bytes = 8 * NParams();
  // All 8 * NParams bytes are checked before the first Set, so a short chunk changes no parameter.
  if (!chunk.HasBytes(startPos, bytes)) return -1;
  int pos = startPos;
  for (int i = 0; i < NParams(); ++i)
  {
    double value = 0.;
    pos = chunk.Get(&value, pos);
    GetParam(i)->Set(value);
  }
  // Notifications start only after every value is set, so each handler sees the complete new
  // state.
  for (int i = 0; i < NParams(); ++i)
  {
    OnParamChange(i, ChangeSource::Preset, -1);
    OnParamChangeUI(i, ChangeSource::Preset);
  }
  return pos;
}

int IPluginBase::MeasureSerializedState(const IByteChunk& chunk, int startPos) const
{
  if (startPos < 0) return -1;
  int32_t length = 0;
  const int textPos = chunk.Get(&length, startPos);
  // A state may begin with a positive 32-bit length whose first byte is not zero; its size is then
  // 4 plus that length. Otherwise it counts as plain values: 3 parameters give 24 bytes.
  if (textPos >= 0 && length >= 1 && chunk.HasBytes(textPos, length) && chunk.GetData()[textPos] != 0)
    return 4 + length;
  const int plainBytes = 8 * NParams();
  return chunk.HasBytes(startPos, plainBytes) ? plainBytes : -1;
}

bool IPluginBase::PeekSerializedState(const IByteChunk& chunk, int startPos,
                                      std::vector<std::optional<double>>& values) const
{
  // When the chunk is too short, every entry stays empty and false is returned.
  values.assign(static_cast<size_t>(NParams()), std::nullopt);
  if (!chunk.HasBytes(startPos, 8 * NParams())) return false;
  int pos = startPos;
  for (int i = 0; i < NParams(); ++i)
  {
    double value = 0.;
    pos = chunk.Get(&value, pos);
    // Values are only constrained, never set, so peeking changes no parameter.
    values[static_cast<size_t>(i)] = GetParam(i)->Constrain(value);
  }
  return true;
}

void IPluginBase::OnParamReset(ChangeSource source)
{
  for (int i = 0; i < NParams(); ++i) OnParamChange(i, source, -1);
}

// ---- Preset slots ----

const IPreset* IPluginBase::GetPreset(int idx) const
{
  return idx >= 0 && idx < NPresets() ? &mPresets[static_cast<size_t>(idx)] : nullptr;
}

const char* IPluginBase::GetPresetName(int idx) const
{
  const IPreset* preset = GetPreset(idx);
  // An empty string for a missing slot, so callers need no null check.
  return preset ? preset->Name.c_str() : "";
}

bool IPluginBase::IsPresetMade(int idx) const
{
  const IPreset* preset = GetPreset(idx);
  return preset && preset->Made;
}

void IPluginBase::MakeDefaultPreset(const char* name, int count)
{
  // Each round makes the first unmade slot from the current state; once all slots are made, the
  // remaining rounds do nothing.
  for (int n = 0; n < count; ++n)
  {
    for (IPreset& slot : mPresets)
    {
      if (slot.Made) continue;
      slot.Made = true;
      slot.Name = CutName(name ? name : "Empty", kMaxPresetNameBytes);
      slot.Chunk.Clear();
      SerializeState(slot.Chunk);
      break;
    }
  }
}

void IPluginBase::MakePreset(const char* name, ...)
{
  std::vector<double> values(static_cast<size_t>(NParams()));
  va_list args;
  va_start(args, name);
  for (int i = 0; i < NParams(); ++i)
  {
    const IParam::Type type = GetParam(i)->GetType();
    // Integer-typed parameters are read as int because variadic arguments of those types arrive
    // promoted; the caller must pass one argument per parameter, in index order.
    if (type == IParam::Type::Bool || type == IParam::Type::Int || type == IParam::Type::Enum)
      values[static_cast<size_t>(i)] = va_arg(args, int);
    else
      values[static_cast<size_t>(i)] = va_arg(args, double);
  }
  va_end(args);
  MakePresetFromValues(name, values.data(), NParams());
}

void IPluginBase::MakePresetFromValues(const char* name, const double* values, int count)
{
  for (IPreset& slot : mPresets)
  {
    if (slot.Made) continue;
    slot.Made = true;
    slot.Name = CutName(name ? name : "", kMaxPresetNameBytes);
    slot.Chunk.Clear();
    for (int i = 0; i < NParams(); ++i)
    {
      // A null array or a count below NParams stores 0 for the missing values.
      const double value = values && i < count ? values[i] : 0.;
      slot.Chunk.Put(&value);
    }
    // Only the first unmade slot is filled; with none free, the preset is dropped.
    return;
  }
}

void IPluginBase::MakeUserPreset(IPreset& slot)
{
  // The number is one more than the count of names containing "user preset": two such names give
  // "user preset 3".
  int userPresets = 0;
  for (const IPreset& preset : mPresets)
    if (preset.Name.find("user preset") != std::string::npos) ++userPresets;
  slot.Made = true;
  slot.Name = "user preset " + std::to_string(userPresets + 1);
  slot.Chunk.Clear();
  SerializeState(slot.Chunk);
}

bool IPluginBase::RestorePreset(int idx)
{
  if (idx < 0 || idx >= NPresets()) return false;
  IPreset& slot = mPresets[static_cast<size_t>(idx)];
  if (slot.Made)
  {
    // The reader may make presets (never this slot, which is made), so read from a copy of the bytes.
    const IByteChunk bytes = slot.Chunk;
    // A state the reader refuses leaves the current index unchanged and returns false.
    if (RestoreSerializedState(bytes, 0) < 1) return false;
  }
  else
  {
    // An unmade slot takes the current state under a user preset name, so selecting it keeps the
    // sound and makes the slot.
    MakeUserPreset(slot);
  }
  mCurrentPresetIdx = idx;
  OnPresetRestored();
  StateRestored();
  return true;
}

void IPluginBase::ModifyCurrentPreset(const char* name)
{
  // Nothing is stored without a valid current slot; a null or empty name keeps the slot's name.
  if (mCurrentPresetIdx < 0 || mCurrentPresetIdx >= NPresets()) return;
  IPreset& slot = mPresets[static_cast<size_t>(mCurrentPresetIdx)];
  slot.Chunk.Clear();
  SerializeState(slot.Chunk);
  if (name && name[0]) slot.Name = CutName(name, kMaxPresetNameBytes);
}

bool IPluginBase::SetPresetSet(const IPresetSet& set)
{
  if (set.Slots.size() != mPresets.size()) return false;
  mPresets = set.Slots;
  mCurrentPresetIdx = set.CurrentIdx;
  return true;
}

// ---- Bank ----

bool IPluginBase::SerializePresets(IByteChunk& chunk)
{
  // Per slot: its name, a made flag byte and, for made slots, the state; MeasurePresets and
  // UnserializePresets read the same order.
  for (const IPreset& slot : mPresets)
  {
    chunk.PutStr(slot.Name.c_str());
    const uint8_t made = slot.Made ? 1 : 0;
    chunk.Put(&made);
    if (slot.Made)
    {
      chunk.PutChunk(slot.Chunk);
      if (chunk.Empty()) return false;
    }
  }
  return true;
}

int IPluginBase::MeasurePresets(const IByteChunk& chunk, int startPos) const
{
  if (startPos < 0) return -1;
  int pos = startPos;
  for (int i = 0; i < NPresets(); ++i)
  {
    int32_t nameLength = 0;
    pos = chunk.Get(&nameLength, pos);
    // Every length and state must fit inside the chunk; any shortfall returns -1 without reading
    // further.
    if (pos < 0 || nameLength < 0 || !chunk.HasBytes(pos, nameLength)) return -1;
    pos += nameLength;
    uint8_t made = 0;
    pos = chunk.Get(&made, pos);
    if (pos < 0) return -1;
    if (made)
    {
      // The same sizing rule the loader uses to find where the next slot starts.
      const int size = MeasureSerializedState(chunk, pos);
      if (size < 0 || !chunk.HasBytes(pos, size)) return -1;
      pos += size;
    }
  }
  return pos;
}

int IPluginBase::UnserializePresets(const IByteChunk& chunk, int startPos)
{
  // Check the whole bank before anything changes: name lengths, flags and the size of every state.
  if (MeasurePresets(chunk, startPos) < 0) return -1;
  int pos = startPos;

  // Apply slot by slot; a state the reader refuses undoes the whole load.
  const IPresetSet savedPresets = GetPresetSet();
  IByteChunk savedState;
  SerializeState(savedState);
  const auto undo = [&]()
  {
    SetPresetSet(savedPresets);
    if (!savedState.Empty()) RestoreSerializedState(savedState, 0);
    return -1;
  };

  for (int i = 0; i < NPresets(); ++i)
  {
    IPreset& slot = mPresets[static_cast<size_t>(i)];
    int32_t nameLength = 0;
    pos = chunk.Get(&nameLength, pos);
    // Name lengths need no check here, because MeasurePresets has already shown that each one
    // fits.
    slot.Name = CutName(NameFromBytes(chunk.GetData() + pos, nameLength), kMaxPresetNameBytes);
    pos += nameLength;
    uint8_t made = 0;
    pos = chunk.Get(&made, pos);
    slot.Made = made != 0;
    if (!slot.Made) continue;

    const int size = MeasureSerializedState(chunk, pos);
    int32_t length = 0;
    chunk.Get(&length, pos);
    // Same rule as MeasureSerializedState: a length that accounts for the whole size marks a
    // prefixed state, as with length 40 and size 44; anything else is plain values.
    const bool plainValues = length < 1 || static_cast<int64_t>(length) + 4 != size;
    if (plainValues && !PlainValuesReachThisInstance())
    {
      // Reading them now would fill another instance's record; keep them as they are.
      slot.Chunk.Clear();
      slot.Chunk.PutBytes(chunk.GetData() + pos, size);
      pos += size;
      continue;
    }
    const int next = RestoreSerializedState(chunk, pos);
    // The reader must consume exactly the measured bytes; any other end undoes the whole bank.
    if (next != pos + size) return undo();
    pos = next;
    slot.Chunk.Clear();
    // The slot keeps the state as this instance writes it back, not the bytes that were read.
    SerializeState(slot.Chunk);
  }

  // The current slot is read again at the end, so the live state matches it rather than the last
  // slot loaded.
  RestorePreset(mCurrentPresetIdx);
  return pos;
}

// ---- Preset files ----

bool IPluginBase::MakePresetFileBytes(IByteChunk& file)
{
  IByteChunk inner;
  IByteChunk::PutVersionHeader(inner);
  const int headerBytes = inner.Size();
  // The state follows a version header; a state that adds nothing after the header counts as a
  // failure.
  if (!SerializeState(inner) || inner.Size() <= headerBytes) return false;

  file.Clear();
  // Fields in order: tag, size, mode tag, format version, unique id, version, parameter count,
  // fixed-size name, state size, state; the loader reads the format version at offset 12 and the
  // id at offset 16 from this layout.
  file.PutBytes(kFxpMagic, 4);
  file.PutBigEndian32(static_cast<uint32_t>(inner.Size() + kFxpHeaderBytes));
  file.PutBytes(kFxpChunkMode, 4);
  file.PutBigEndian32(kFxpFormatVersion);
  file.PutBigEndian32(static_cast<uint32_t>(mConfig.UniqueId));
  file.PutBigEndian32(static_cast<uint32_t>(mConfig.DecimalVersion()));
  file.PutBigEndian32(static_cast<uint32_t>(NParams()));
  char name[kFxpNameBytes] = {};
  const std::string current = GetPresetName(mCurrentPresetIdx);
  // A name that fills the field has no terminator; NameFromBytes reads it back bounded by the
  // field size.
  std::memcpy(name, current.data(), std::min(current.size(), sizeof(name)));
  file.PutBytes(name, kFxpNameBytes);
  file.PutBigEndian32(static_cast<uint32_t>(inner.Size()));
  file.PutChunk(inner);
  return true;
}

bool IPluginBase::LoadPresetFileBytes(const IByteChunk& file)
{
  uint32_t formatVersion = 0;
  uint32_t uniqueId = 0;
  // Tag, format version and unique id must all match before anything is touched, so another
  // plug-in's file leaves this one unchanged.
  if (!BytesAre(file, 0, kFxpMagic)) return false;
  if (file.GetBigEndian32(&formatVersion, 12) < 0 ||
      formatVersion != static_cast<uint32_t>(kFxpFormatVersion))
    return false;
  if (file.GetBigEndian32(&uniqueId, 16) < 0 || uniqueId != static_cast<uint32_t>(mConfig.UniqueId))
    return false;
  const bool chunkMode = BytesAre(file, 8, kFxpChunkMode);
  if (!chunkMode && !BytesAre(file, 8, kFxpParamMode)) return false;

  std::string name;
  if (file.HasBytes(28, kFxpNameBytes)) name = NameFromBytes(file.GetData() + 28, kFxpNameBytes);

  if (chunkMode)
  {
    if (file.Size() < kFxpHeaderBytes) return false;
    // The version header is skipped by 8 bytes when its tag is present; otherwise the state is
    // read at kFxpHeaderBytes.
    const int statePos =
        BytesAre(file, kFxpHeaderBytes, kVersionHeaderMagic) ? kFxpHeaderBytes + 8 : kFxpHeaderBytes;
    // The reader changes nothing when it refuses the state.
    if (RestoreSerializedState(file, statePos) < 1) return false;
  }
  else
  {
    // All floats are checked to be present before the first one is applied as a normalised value.
    if (!file.HasBytes(56, 4 * NParams())) return false;
    int pos = 56;
    for (int i = 0; i < NParams(); ++i)
    {
      float normalized = 0.f;
      pos = file.GetBigEndianFloat(&normalized, pos);
      GetParam(i)->SetNormalized(normalized);
    }
  }

  // The loaded state becomes the current slot's chunk, named from the file when that name is not
  // empty; RestorePreset then reads it back and notifies.
  if (mCurrentPresetIdx >= 0 && mCurrentPresetIdx < NPresets())
  {
    IPreset& slot = mPresets[static_cast<size_t>(mCurrentPresetIdx)];
    slot.Chunk.Clear();
    SerializeState(slot.Chunk);
    if (!name.empty()) slot.Name = CutName(name, kMaxPresetNameBytes);
  }
  RestorePreset(mCurrentPresetIdx);
  OnPresetsModified();
  return true;
}

namespace
{
std::string ErrorText(int error)
{
  return std::error_code(error, std::generic_category()).message();
}
} // namespace

bool IPluginBase::SavePresetFile(const char* path, std::string* reason)
{
  // The reason pointer is optional; when given, it receives the text of the failure.
  auto fail = [reason](const std::string& why)
  {
    if (reason) *reason = why;
    return false;
  };
  if (!path || !path[0]) return fail("No file name was given.");
  IByteChunk file;
  if (!MakePresetFileBytes(file)) return fail("The state could not be written.");
  const uint8_t* bytes = file.GetData();
  const size_t size = static_cast<size_t>(file.Size());

  FileSave save;
  int error = save.Open(path, "fxp");
  // Each step runs only when the one before it returned 0; the first nonzero code becomes the
  // reason.
  if (!error) error = save.Write(bytes, size);
  if (!error) error = save.Commit();
  return error ? fail(ErrorText(error)) : true;
}

bool IPluginBase::LoadPresetFile(const char* path, std::string* reason)
{
  auto fail = [reason](const std::string& why)
  {
    if (reason) *reason = why;
    return false;
  };
  if (!path || !path[0]) return fail("No file name was given.");
  FILE* fp = std::fopen(path, "rb");
  if (!fp) return fail(ErrorText(errno));
  IByteChunk file;
  struct stat st{};
  bool ok = fstat(fileno(fp), &st) == 0;
  int error = ok ? 0 : errno;
  // A directory, or a file above kMaxPresetFileBytes, is refused before any byte is read, with
  // EISDIR or EFBIG.
  if (ok && S_ISDIR(st.st_mode)) ok = false, error = EISDIR;
  ok = ok && std::fseek(fp, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(fp) : -1;
  if (ok && (size < 0 || size > kMaxPresetFileBytes)) ok = false, error = EFBIG;
  ok = ok && std::fseek(fp, 0, SEEK_SET) == 0;
  if (ok)
  {
    file.Resize(static_cast<int>(size));
    // An empty file passes this read; LoadPresetFileBytes then refuses it because it has no tag.
    ok = size == 0 || std::fread(file.GetData(), 1, static_cast<size_t>(size), fp) == static_cast<size_t>(size);
  }
  // A step that failed without its own code reports EIO for a stream error, else errno.
  if (!ok && error == 0) error = ferror(fp) ? EIO : errno;
  std::fclose(fp);
  if (!ok) return fail(ErrorText(error ? error : EIO));
  // The bytes were read but did not pass the tag, version, id or state checks.
  if (!LoadPresetFileBytes(file)) return fail(std::string("It is not a preset file of ") + GetProductName() + ".");
  return true;
}

} // namespace iplug
