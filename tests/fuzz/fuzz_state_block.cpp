// The state block reader (JSON text and the older plain values) as every container hands it bytes. Three
// instances take the input: one with its editor closed, one with its editor open on its own record and one
// with its editor open on a fourth instance's record, where plain values go into that record instead.
//
// Rules: a block the reader refuses changes nothing (parameters, preset slots, names, editor size, the
// shown record); an accepted one ends inside the chunk, and the state written afterwards is accepted again
// and restores the same values.
//
// Header: byte 0 picks the instance (x % 3) and the framing ((x / 3) % 3): the payload as the whole chunk,
// the payload as the text behind its exact length, or behind a length off by the signed top five bits of
// byte 1. The low three bits of byte 1 put that many bytes in front of the block (the start position).

#include "VaroInstances.h"

using namespace varo::fuzz;
using iplug::IByteChunk;

namespace
{

constexpr size_t kHeaderBytes = 2;

enum Framing
{
  kRawChunk,
  kExactLength,
  kWrongLength,
  kNumFramings
};

VaroInstances* gWorld = nullptr;

IByteChunk Frame(const Input& in, int& startPos)
{
  const int framing = (in.Header(0) / kNumSubjects) % kNumFramings;
  startPos = in.Header(1) & 7;
  IByteChunk chunk;
  for (int i = 0; i < startPos; ++i)
  {
    const uint8_t filler = 0xA5;
    chunk.Put(&filler);
  }
  if (framing != kRawChunk)
  {
    int32_t length = static_cast<int32_t>(in.PayloadSize());
    if (framing == kWrongLength) length += static_cast<int8_t>(in.Header(1)) >> 3;
    chunk.Put(&length);
  }
  chunk.PutBytes(in.Payload(), static_cast<int>(in.PayloadSize()));
  return chunk;
}

// Header byte 0 for an instance and a framing.
uint8_t Choice(Subject subject, Framing framing)
{
  return static_cast<uint8_t>(static_cast<int>(framing) * kNumSubjects + static_cast<int>(subject));
}

std::string Framed(const std::string& text)
{
  const auto length = static_cast<int32_t>(text.size());
  return std::string(reinterpret_cast<const char*>(&length), 4) + text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  gWorld = new VaroInstances();
  const std::string json = GoldenFile("plugin/default_state.json");
  const std::string plain = Bytes(gWorld->Other().Plug().GetPreset(3)->Chunk);
  WriteSeedsIfAsked({
      {"json-closed", {Choice(kEditorClosed, kExactLength), 0}, json},
      {"json-own", {Choice(kEditorOnOwnRecord, kExactLength), 0}, json},
      {"json-other", {Choice(kEditorOnOtherRecord, kExactLength), 0}, json},
      {"json-bom", {Choice(kEditorClosed, kExactLength), 0}, "\xEF\xBB\xBF" + json},
      {"vst3-stream", {Choice(kEditorClosed, kRawChunk), 0}, GoldenFile("vst3/default-state.bin")},
      {"plain-own", {Choice(kEditorOnOwnRecord, kRawChunk), 0}, plain},
      {"plain-other", {Choice(kEditorOnOtherRecord, kRawChunk), 0}, plain},
      {"block-at-3", {Choice(kEditorClosed, kRawChunk), 3}, Framed(json)},
  });
  RunFixedInputsIfAsked(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  VaroInstances& w = *gWorld;
  const Input in(data, size, kHeaderBytes);
  const int subject = in.Header(0) % kNumSubjects;
  iplug::TestHost& host = w.Host(subject);
  iplug::IPluginBase& plug = host.Plug();
  const PluginState& before = w.Fixed(subject);
  int startPos = 0;
  const IByteChunk chunk = Frame(in, startPos);

  const int end = host.SetState(chunk, startPos);
  if (end < 0)
  {
    FUZZ_REQUIRE(end == -1, "a refused block gives -1, not " + std::to_string(end));
    const std::string change = Difference(before, plug);
    FUZZ_REQUIRE(change.empty(), "a refused block changed the instance: " + change);
    FUZZ_REQUIRE(!w.RecordChanged(), "a refused block changed the other instance's record");
  }
  else
  {
    FUZZ_REQUIRE(end > startPos && end <= chunk.Size(), "an accepted block ends outside the chunk");
    const std::string presets = PresetDifference(before.Presets, plug);
    FUZZ_REQUIRE(presets.empty(), "reading a state changed the preset slots: " + presets);
    if (w.RecordChanged())
    {
      // Plain values for the shown record: this instance keeps its own.
      FUZZ_REQUIRE(subject == kEditorOnOtherRecord, "the state reached another instance's record");
      const std::string change = Difference(before, plug);
      FUZZ_REQUIRE(change.empty(), "plain values for the shown record changed this instance: " + change);
      for (double v : w.RecordNow().Values)
        FUZZ_REQUIRE(v >= 0.0 && v <= 1.0, "a record value is not normalised");
    }

    // What the instance now writes is read back as the same state.
    const PluginState read = TakeState(plug, false);
    IByteChunk again;
    FUZZ_REQUIRE(host.GetState(again), "the state could not be written");
    FUZZ_REQUIRE(host.SetState(again, 0) == again.Size(), "a written state was not read back whole");
    const std::string drift = Difference(read, plug, Compare::ValuesAfterATrip);
    FUZZ_REQUIRE(drift.empty(), "a written state read back differently: " + drift);
  }

  w.ReturnToFixedState(subject);
  return 0;
}
