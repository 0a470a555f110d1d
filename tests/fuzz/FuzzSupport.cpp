#include "FuzzSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace varo::fuzz
{

void Fail(const std::string& what)
{
  std::fprintf(stderr, "\n==== broken rule: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

Input::Input(const uint8_t* data, size_t size, size_t headerBytes)
    : mHeader(data, data + std::min(size, headerBytes)), mPayload(data + mHeader.size()),
      mPayloadSize(size - mHeader.size())
{
}

iplug::IByteChunk Input::PayloadChunk() const
{
  iplug::IByteChunk chunk;
  chunk.PutBytes(mPayload, static_cast<int>(mPayloadSize));
  return chunk;
}

PluginState TakeState(const iplug::IPluginBase& plug, bool withPresets)
{
  PluginState s;
  for (int i = 0; i < plug.NParams(); ++i) s.Values.push_back(plug.GetParam(i)->Value());
  if (withPresets) s.Presets = plug.GetPresetSet();
  s.EditorWidth = plug.GetEditorWidth();
  s.EditorHeight = plug.GetEditorHeight();
  s.EditorScale = plug.GetEditorScale();
  return s;
}

namespace
{
std::string ValueText(int index, double a, double b)
{
  char text[128];
  std::snprintf(text, sizeof text, "parameter %d: %.17g became %.17g", index, a, b);
  return text;
}

} // namespace

std::string PresetDifference(const iplug::IPresetSet& expected, const iplug::IPluginBase& plug)
{
  if (expected.CurrentIdx != plug.GetCurrentPresetIdx())
    return "current preset " + std::to_string(expected.CurrentIdx) + " became " +
           std::to_string(plug.GetCurrentPresetIdx());
  if (static_cast<int>(expected.Slots.size()) != plug.NPresets()) return "the number of preset slots changed";
  for (int i = 0; i < plug.NPresets(); ++i)
  {
    const iplug::IPreset& x = expected.Slots[static_cast<size_t>(i)];
    const iplug::IPreset& y = *plug.GetPreset(i);
    if (x.Made != y.Made) return "preset " + std::to_string(i) + ": made flag changed";
    if (x.Name != y.Name)
      return "preset " + std::to_string(i) + ": name \"" + x.Name + "\" became \"" + y.Name + "\"";
    if (!(x.Chunk == y.Chunk)) return "preset " + std::to_string(i) + ": stored bytes changed";
  }
  return {};
}
std::string Difference(const PluginState& expected, const iplug::IPluginBase& plug, Compare how)
{
  for (int i = 0; i < plug.NParams(); ++i)
  {
    const iplug::IParam* p = plug.GetParam(i);
    const double tolerance = how == Compare::ValuesAfterATrip && !p->GetStepped()
                                 ? 1e-12 * std::max(1.0, std::abs(p->GetRange()))
                                 : 0.0;
    const double a = expected.Values[static_cast<size_t>(i)];
    if (!(std::abs(p->Value() - a) <= tolerance)) return ValueText(i, a, p->Value());
  }
  if (how == Compare::Everything)
    if (std::string e = PresetDifference(expected.Presets, plug); !e.empty()) return e;
  if (expected.EditorWidth != plug.GetEditorWidth() || expected.EditorHeight != plug.GetEditorHeight() ||
      expected.EditorScale != plug.GetEditorScale())
    return "editor size " + std::to_string(expected.EditorWidth) + "x" +
           std::to_string(expected.EditorHeight) + "@" + std::to_string(expected.EditorScale) + " became " +
           std::to_string(plug.GetEditorWidth()) + "x" + std::to_string(plug.GetEditorHeight()) + "@" +
           std::to_string(plug.GetEditorScale());
  return {};
}

void ReturnTo(iplug::IPluginBase& plug, const PluginState& fixed)
{
  if (Difference(fixed, plug).empty()) return;
  for (int i = 0; i < plug.NParams(); ++i) plug.GetParam(i)->Set(fixed.Values[static_cast<size_t>(i)]);
  for (int i = 0; i < plug.NParams(); ++i) plug.OnParamChange(i, iplug::ChangeSource::Preset, -1);
  if (!PresetDifference(fixed.Presets, plug).empty()) plug.SetPresetSet(fixed.Presets);
  iplug::IByteChunk size;
  const int32_t width = fixed.EditorWidth;
  const int32_t height = fixed.EditorHeight;
  size.Put(&width);
  size.Put(&height);
  size.Put(&fixed.EditorScale);
  plug.UnserializeEditorSize(size, 0);
  const std::string left = Difference(fixed, plug);
  FUZZ_REQUIRE(left.empty(), "the instance did not return to its fixed state: " + left);
}

namespace
{
std::vector<std::string>& ScratchPaths()
{
  static std::vector<std::string> paths;
  return paths;
}
} // namespace

ScratchFile::ScratchFile(const char* suffix)
{
  const char* dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::getenv("TMPDIR");
  std::string pattern = std::string(dir ? dir : "/tmp") + "/varo-fuzz-XXXXXX" + suffix;
  const int fd = mkstemps(pattern.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
  FUZZ_REQUIRE(fd >= 0, "cannot make a scratch file");
  close(fd);
  mPath = pattern;
  if (ScratchPaths().empty())
    std::atexit(
        []
        {
          for (const std::string& path : ScratchPaths()) std::remove(path.c_str());
        });
  ScratchPaths().push_back(mPath);
}

void ScratchFile::Write(const uint8_t* data, size_t size) const
{
  FILE* f = std::fopen(mPath.c_str(), "wb");
  FUZZ_REQUIRE(f != nullptr, "cannot write the scratch file " + mPath);
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  FUZZ_REQUIRE(std::fclose(f) == 0 && written, "cannot write the scratch file " + mPath);
}

void WriteSeedsIfAsked(const std::vector<Seed>& seeds)
{
  const char* folder = std::getenv("VARO_FUZZ_WRITE_SEEDS");
  if (!folder || !folder[0]) return;
  std::filesystem::create_directories(folder);
  for (const Seed& seed : seeds)
  {
    std::ofstream out(std::filesystem::path(folder) / seed.Name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.Header.data()),
              static_cast<std::streamsize>(seed.Header.size()));
    out << seed.Payload;
    FUZZ_REQUIRE(static_cast<bool>(out), "cannot write the seed " + seed.Name);
  }
  std::exit(0);
}

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  FUZZ_REQUIRE(static_cast<bool>(in), "cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string GoldenFile(const std::string& relativePath)
{
  return ReadFile(std::string(VARO_TEST_DATA_DIR) + "/" + relativePath);
}

std::string Bytes(const iplug::IByteChunk& chunk)
{
  return {reinterpret_cast<const char*>(chunk.GetData()), static_cast<size_t>(chunk.Size())};
}

} // namespace varo::fuzz
