#pragma once
// What the fuzz targets share: their input header, the rule checks, and the "fixed state, compare before
// and after" helpers for a plug-in instance that is built once per process and returned to a fixed state
// after every input that changed it.

#include "platform/core/IByteChunk.h"
#include "platform/core/IPluginBase.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varo::fuzz
{

// A broken rule: prints what and why, then aborts so that libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const std::string& what);

// Checks a rule. The message is built only when the rule is broken, so that a check inside a loop over
// samples costs no more than its condition.
#define FUZZ_REQUIRE(rule, message)                                                                          \
  do                                                                                                         \
  {                                                                                                          \
    if (!(rule)) ::varo::fuzz::Fail(message);                                                                \
  } while (false)

// The input of a target: a few header bytes that choose how the payload is handed over (which instance,
// how the stream delivers it), then the payload itself. Missing header bytes read as 0, so a short input
// is still a valid one.
class Input
{
public:
  Input(const uint8_t* data, size_t size, size_t headerBytes);
  uint8_t Header(size_t index) const { return index < mHeader.size() ? mHeader[index] : 0; }
  const uint8_t* Payload() const { return mPayload; }
  size_t PayloadSize() const { return mPayloadSize; }
  std::string_view PayloadText() const { return {reinterpret_cast<const char*>(mPayload), mPayloadSize}; }
  iplug::IByteChunk PayloadChunk() const;

private:
  std::vector<uint8_t> mHeader;
  const uint8_t* mPayload;
  size_t mPayloadSize;
};

// Everything a reader must leave alone when it reports failure: every parameter's value, every preset slot
// (made flag, name, bytes), the current preset index and the editor-size record.
struct PluginState
{
  std::vector<double> Values;
  iplug::IPresetSet Presets;
  int EditorWidth = 0;
  int EditorHeight = 0;
  float EditorScale = 0.f;
};

// withPresets: false leaves the (larger) preset slots out, for a comparison of values only.
PluginState TakeState(const iplug::IPluginBase& plug, bool withPresets = true);

enum class Compare
{
  Everything,
  // Values may differ by the rounding of one trip through normalised values (a state written and read
  // again: stepped values come back exactly); preset slots are not compared.
  ValuesAfterATrip,
};
// How the plug-in differs from a state, for the failure message; empty when it does not. Compares in
// place, so that a target checks thousands of inputs per second.
std::string Difference(const PluginState& expected, const iplug::IPluginBase& plug,
                       Compare how = Compare::Everything);

// The same for the preset slots and the current index only.
std::string PresetDifference(const iplug::IPresetSet& expected, const iplug::IPluginBase& plug);

// Sets the plug-in back to a state when it differs: the values (each reported as a preset load reports
// it), the preset slots and the editor size (through the editor-size reader, so an open editor is resized
// too).
void ReturnTo(iplug::IPluginBase& plug, const PluginState& fixed);

// A file in memory-backed temporary storage, made once per process and removed at its exit.
class ScratchFile
{
public:
  explicit ScratchFile(const char* suffix);
  const std::string& Path() const { return mPath; }
  void Write(const uint8_t* data, size_t size) const;

private:
  std::string mPath;
};

// Seeds: a target run with VARO_FUZZ_WRITE_SEEDS=<folder> in its environment writes its seeds (header
// bytes, then a payload) into that folder from LLVMFuzzerInitialize and exits; the build does this after
// linking each target.
struct Seed
{
  std::string Name;
  std::vector<uint8_t> Header;
  std::string Payload;
};
// Writes the seeds and exits when the variable is set; returns otherwise.
void WriteSeedsIfAsked(const std::vector<Seed>& seeds);

// The fixed runs of `make test`, which repeat exactly: a target started as
//   TARGET -varo_runs=N [-varo_seed=S] [-dict=FILE] [-artifact_prefix=PREFIX] SEED_FOLDER...
// runs every seed as it stands, then N inputs that it makes from the seeds by mutations a generator seeded
// with S chooses (bits, bytes, numbers, the dictionary's words, cuts, copies and splices), and exits. The
// inputs depend on nothing else (not on coverage, timing or addresses), so the same command runs the same
// inputs; a digest of them is printed at the end. An input that breaks a rule, trips a sanitizer or runs
// longer than 10 s is written to PREFIX followed by "fixed-S-<number>". Called last in
// LLVMFuzzerInitialize; returns when -varo_runs is not given, and libFuzzer explores as usual.
void RunFixedInputsIfAsked(int argc, char** argv);
std::string ReadFile(const std::string& path);
// A golden file of tests/data, e.g. "plugin/preset3.fxp".
std::string GoldenFile(const std::string& relativePath);
std::string Bytes(const iplug::IByteChunk& chunk);

} // namespace varo::fuzz
