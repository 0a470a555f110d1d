#include "platform/core/IPluginBase.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace iplug
{

namespace
{
constexpr char kFxpMagic[4] = {'C', 'c', 'n', 'K'};
constexpr char kFxpChunkMode[4] = {'F', 'P', 'C', 'h'};
constexpr char kFxpParamMode[4] = {'F', 'x', 'C', 'k'};
constexpr char kVersionHeaderMagic[4] = {'t', 'f', 'f', 'p'};
constexpr int32_t kFxpFormatVersion = 1;
// A preset file larger than this is not one of ours.
constexpr long kMaxPresetFileBytes = 64L * 1024 * 1024;

bool BytesAre(const IByteChunk& chunk, int pos, const char (&text)[4])
{
  return chunk.HasBytes(pos, 4) && std::memcmp(chunk.GetData() + pos, text, 4) == 0;
}

// The text of a name field: the bytes up to the first NUL.
std::string NameFromBytes(const uint8_t* bytes, int length)
{
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, strnlen(text, static_cast<size_t>(length)));
}
} // namespace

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
  return !chunk.Empty();
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  if (startPos < 0) return startPos;
  const int bytes = 8 * NParams();
  if (!chunk.HasBytes(startPos, bytes)) return -1;
  int pos = startPos;
  for (int i = 0; i < NParams(); ++i)
  {
    double value = 0.;
    pos = chunk.Get(&value, pos);
    GetParam(i)->Set(value);
  }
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
  if (textPos >= 0 && length >= 1 && chunk.HasBytes(textPos, length) && chunk.GetData()[textPos] != 0)
    return 4 + length;
  const int plainBytes = 8 * NParams();
  return chunk.HasBytes(startPos, plainBytes) ? plainBytes : -1;
}

bool IPluginBase::PeekSerializedState(const IByteChunk& chunk, int startPos,
                                      std::vector<std::optional<double>>& values) const
{
  values.assign(static_cast<size_t>(NParams()), std::nullopt);
  if (!chunk.HasBytes(startPos, 8 * NParams())) return false;
  int pos = startPos;
  for (int i = 0; i < NParams(); ++i)
  {
    double value = 0.;
    pos = chunk.Get(&value, pos);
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
  return preset ? preset->Name.c_str() : "";
}

bool IPluginBase::IsPresetMade(int idx) const
{
  const IPreset* preset = GetPreset(idx);
  return preset && preset->Made;
}

void IPluginBase::MakeDefaultPreset(const char* name, int count)
{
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
      const double value = values && i < count ? values[i] : 0.;
      slot.Chunk.Put(&value);
    }
    return;
  }
}

void IPluginBase::MakeUserPreset(IPreset& slot)
{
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
    if (RestoreSerializedState(bytes, 0) < 1) return false;
  }
  else
  {
    MakeUserPreset(slot);
  }
  mCurrentPresetIdx = idx;
  OnPresetRestored();
  StateRestored();
  return true;
}

void IPluginBase::ModifyCurrentPreset(const char* name)
{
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
    if (pos < 0 || nameLength < 0 || !chunk.HasBytes(pos, nameLength)) return -1;
    pos += nameLength;
    uint8_t made = 0;
    pos = chunk.Get(&made, pos);
    if (pos < 0) return -1;
    if (made)
    {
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
    slot.Name = CutName(NameFromBytes(chunk.GetData() + pos, nameLength), kMaxPresetNameBytes);
    pos += nameLength;
    uint8_t made = 0;
    pos = chunk.Get(&made, pos);
    slot.Made = made != 0;
    if (!slot.Made) continue;

    const int size = MeasureSerializedState(chunk, pos);
    int32_t length = 0;
    chunk.Get(&length, pos);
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
    if (next != pos + size) return undo();
    pos = next;
    slot.Chunk.Clear();
    SerializeState(slot.Chunk);
  }

  RestorePreset(mCurrentPresetIdx);
  return pos;
}

// ---- Preset files ----

bool IPluginBase::MakePresetFileBytes(IByteChunk& file)
{
  IByteChunk inner;
  IByteChunk::PutVersionHeader(inner);
  const int headerBytes = inner.Size();
  if (!SerializeState(inner) || inner.Size() <= headerBytes) return false;

  file.Clear();
  file.PutBytes(kFxpMagic, 4);
  file.PutBigEndian32(static_cast<uint32_t>(inner.Size() + kFxpHeaderBytes));
  file.PutBytes(kFxpChunkMode, 4);
  file.PutBigEndian32(kFxpFormatVersion);
  file.PutBigEndian32(static_cast<uint32_t>(mConfig.UniqueId));
  file.PutBigEndian32(static_cast<uint32_t>(mConfig.DecimalVersion()));
  file.PutBigEndian32(static_cast<uint32_t>(NParams()));
  char name[kFxpNameBytes] = {};
  const std::string current = GetPresetName(mCurrentPresetIdx);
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
    const int statePos =
        BytesAre(file, kFxpHeaderBytes, kVersionHeaderMagic) ? kFxpHeaderBytes + 8 : kFxpHeaderBytes;
    // The reader changes nothing when it refuses the state.
    if (RestoreSerializedState(file, statePos) < 1) return false;
  }
  else
  {
    if (!file.HasBytes(56, 4 * NParams())) return false;
    int pos = 56;
    for (int i = 0; i < NParams(); ++i)
    {
      float normalized = 0.f;
      pos = file.GetBigEndianFloat(&normalized, pos);
      GetParam(i)->SetNormalized(normalized);
    }
  }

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

// Writes all the bytes to fd; false with errno set when a write fails.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
  while (size > 0)
  {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a plain write through path would reach: links are followed, also one whose target does not
// exist yet (that target is the file to make). Fails with errno ELOOP for a cycle.
bool FollowLinks(std::string& path)
{
  for (int hops = 0; hops < 40; ++hops)
  {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = readlink(path.c_str(), to.data(), to.size())) >= static_cast<ssize_t>(to.size()))
      to.resize(to.size() * 2);
    if (n < 0) return false;
    to.resize(static_cast<size_t>(n));
    path = to.empty() || to[0] == '/' ? to : FolderOf(path) + "/" + to;
  }
  errno = ELOOP;
  return false;
}

// A new, empty file in folder under a short name of its own (its length does not depend on the target's,
// so a target with the longest name the file system takes still has room beside it).
int MakeTemporaryFile(const std::string& folder, mode_t mode, std::string& temp)
{
  static std::atomic<unsigned> counter{0};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bits)))
      bits = (static_cast<uint64_t>(getpid()) << 32) ^ counter.fetch_add(1) ^ static_cast<uint64_t>(time(nullptr));
    std::string name = ".fxp-";
    for (int i = 0; i < 8; ++i, bits /= 62) name += kLetters[bits % 62];
    temp = folder + "/" + name;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Rewrites the file at target with the bytes, as a plain write would: used where its folder takes no new
// file. The new bytes go in before the rest is cut off, so that a write that fails leaves the file no
// shorter than it was.
int RewriteInPlace(const std::string& target, const uint8_t* bytes, size_t size)
{
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  int error = 0;
  if (!WriteAll(fd, bytes, size)) error = errno;
  struct stat st{};
  if (!error && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, static_cast<off_t>(size)) != 0)
    error = errno;
  if (!error && fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  return error;
}
} // namespace

bool IPluginBase::SavePresetFile(const char* path, std::string* reason)
{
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

  // Through a link the file it names is written, and the link stays.
  std::string target = path;
  if (!FollowLinks(target)) return fail(ErrorText(errno));
  struct stat old{};
  const bool existed = stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return fail(ErrorText(EISDIR));
  // A file the user may not write is not theirs to replace, even where its folder would allow it.
  if (existed && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(ErrorText(errno));
  // What is not a plain file (a device, a pipe), and a file with other names (hard links) that should all
  // see the new bytes, are written where they are.
  if (existed && (!S_ISREG(old.st_mode) || old.st_nlink > 1))
  {
    const int error = RewriteInPlace(target, bytes, size);
    return error ? fail(ErrorText(error)) : true;
  }

  // The bytes go into a new file beside the target, which then takes the target's place in one step: a
  // write that fails halfway (a full disk) leaves what was there as it was.
  const std::string folder = FolderOf(target);
  std::string temp;
  const int fd = MakeTemporaryFile(folder, existed ? (old.st_mode & 0777) : 0666, temp);
  if (fd < 0)
  {
    const int error = errno;
    // A folder that takes no new file (a shared preset folder) still lets the user change a file in it
    // that they may write.
    if (existed && (error == EACCES || error == EPERM))
    {
      const int inPlace = RewriteInPlace(target, bytes, size);
      return inPlace ? fail(ErrorText(inPlace)) : true;
    }
    return fail(ErrorText(error));
  }
  bool ok = WriteAll(fd, bytes, size);
  int error = ok ? 0 : errno;
  if (ok && existed)
  {
    // The file keeps its owner and group where the user may set them, then its permissions (a change of
    // owner clears the set-id bits, and the new file's were cut by the umask).
    const bool sameOwner =
        fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    const bool sameMode = fchmod(fd, old.st_mode & 07777) == 0;
    (void)sameOwner, (void)sameMode; // what the user may not set stays as the new file got it
  }
  if (ok && fsync(fd) != 0) ok = false, error = errno;
  if (close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false, error = errno;
  if (!ok)
  {
    unlink(temp.c_str());
    return fail(ErrorText(error));
  }
  // The new name is only sure to survive a power loss once the folder that holds it is written out.
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0)
  {
    const bool synced = fsync(dirFd) == 0 || errno == EINVAL;
    error = errno;
    close(dirFd);
    if (!synced) return fail(ErrorText(error));
  }
  return true;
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
  if (ok && S_ISDIR(st.st_mode)) ok = false, error = EISDIR;
  ok = ok && std::fseek(fp, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(fp) : -1;
  if (ok && (size < 0 || size > kMaxPresetFileBytes)) ok = false, error = EFBIG;
  ok = ok && std::fseek(fp, 0, SEEK_SET) == 0;
  if (ok)
  {
    file.Resize(static_cast<int>(size));
    ok = size == 0 || std::fread(file.GetData(), 1, static_cast<size_t>(size), fp) == static_cast<size_t>(size);
  }
  if (!ok && error == 0) error = ferror(fp) ? EIO : errno;
  std::fclose(fp);
  if (!ok) return fail(ErrorText(error ? error : EIO));
  if (!LoadPresetFileBytes(file)) return fail(std::string("It is not a preset file of ") + GetProductName() + ".");
  return true;
}

} // namespace iplug
