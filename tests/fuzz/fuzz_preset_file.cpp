// Preset files (fxp, chunk mode "FPCh" and parameter mode "FxCk"), loaded from memory and from a file, by
// an instance with its editor closed, open on its own record, or open on another instance's record.
//
// Rules: a file the loader refuses changes nothing (parameters, preset slots and names, editor size, the
// shown record); after an accepted one the current slot carries the file's name (when it has one), and the
// file the instance saves now loads again and restores the same state.
//
// Header: byte 0 picks the instance (x % 3) and whether the bytes come from a file ((x / 3) % 2).

#include "VaroInstances.h"

#include <cstring>

using namespace varo::fuzz;
using iplug::IByteChunk;

namespace
{

constexpr size_t kHeaderBytes = 1;
constexpr uint8_t kFromFile = kNumSubjects;

VaroInstances* gWorld = nullptr;
ScratchFile* gFile = nullptr;

// The name field of an fxp file: up to 28 bytes at 28, cut at the first NUL.
std::string NameField(const Input& in)
{
  if (in.PayloadSize() < 56) return {};
  const char* field = reinterpret_cast<const char*>(in.Payload()) + 28;
  return std::string(field, strnlen(field, 28));
}

// A parameter-mode file: the fxp header with "FxCk", then one big-endian float per parameter.
std::string ParameterModeFile(iplug::IPluginBase& plug)
{
  IByteChunk file;
  file.PutBytes("CcnK", 4);
  file.PutBigEndian32(56 + 4 * kNumParams);
  file.PutBytes("FxCk", 4);
  file.PutBigEndian32(1);
  file.PutBigEndian32(static_cast<uint32_t>(plug.GetUniqueId()));
  file.PutBigEndian32(10102);
  file.PutBigEndian32(kNumParams);
  char name[28] = "parameter mode";
  file.PutBytes(name, 28);
  for (int i = 0; i < kNumParams; ++i)
    file.PutBigEndianFloat(static_cast<float>(plug.GetParam(i)->GetNormalized()));
  return Bytes(file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  gWorld = new VaroInstances();
  gFile = new ScratchFile(".fxp");
  iplug::IPluginBase& plug = gWorld->Plug(kEditorClosed);
  const std::string golden = GoldenFile("plugin/preset3.fxp");
  WriteSeedsIfAsked({
      {"preset3", {kEditorClosed}, golden},
      {"preset3-from-file", {kFromFile + kEditorClosed}, golden},
      {"preset3-other", {kEditorOnOtherRecord}, golden},
      {"parameter-mode", {kEditorOnOwnRecord}, ParameterModeFile(plug)},
      {"other-plugin", {kEditorClosed}, GoldenFile("core/low.fxp")},
  });
  RunFixedInputsIfAsked(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  VaroInstances& w = *gWorld;
  const Input in(data, size, kHeaderBytes);
  const int subject = in.Header(0) % kNumSubjects;
  const bool fromFile = (in.Header(0) / kNumSubjects) % 2 != 0;
  iplug::IPluginBase& plug = w.Plug(subject);
  const PluginState& before = w.Fixed(subject);

  bool loaded = false;
  if (fromFile)
  {
    gFile->Write(in.Payload(), in.PayloadSize());
    iplug::UILockGuard lock(iplug::UILock());
    loaded = plug.LoadPresetFile(gFile->Path().c_str());
  }
  else
  {
    iplug::UILockGuard lock(iplug::UILock());
    loaded = plug.LoadPresetFileBytes(in.PayloadChunk());
  }

  if (!loaded)
  {
    const std::string change = Difference(before, plug);
    FUZZ_REQUIRE(change.empty(), "a refused preset file changed the instance: " + change);
    FUZZ_REQUIRE(!w.RecordChanged(), "a refused preset file changed the other instance's record");
  }
  else
  {
    const int current = plug.GetCurrentPresetIdx();
    const std::string name = NameField(in);
    if (!name.empty())
      FUZZ_REQUIRE(plug.GetPresetName(current) == name, "the current slot does not carry the file's name");

    const PluginState read = TakeState(plug, false);
    IByteChunk saved;
    iplug::UILockGuard lock(iplug::UILock());
    FUZZ_REQUIRE(plug.MakePresetFileBytes(saved), "the instance could not save a preset file");
    FUZZ_REQUIRE(plug.LoadPresetFileBytes(saved), "a saved preset file was refused");
    const std::string drift = Difference(read, plug, Compare::ValuesAfterATrip);
    FUZZ_REQUIRE(drift.empty(), "a saved preset file loaded differently: " + drift);
  }

  w.ReturnToFixedState(subject);
  return 0;
}
