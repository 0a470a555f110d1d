// The preset bank body (the eleven slots with names, made flags and states, as the VST2 bank chunk carries
// it), read at a start position by an instance with its editor closed, open on its own record, or open on
// another instance's record.
//
// Rules: a bank the reader refuses (-1) changes nothing (parameters, preset slots and names, current
// index, editor size, the shown record); an accepted one ends inside the chunk, and the bank the instance
// writes now is read again whole, with the same names and flags and the same current state.
//
// Header: byte 0 picks the instance (x % 3); byte 1 puts (x % 8) bytes in front of the bank.

#include "VaroInstances.h"

using namespace varo::fuzz;
using iplug::IByteChunk;

namespace
{

constexpr size_t kHeaderBytes = 2;

VaroInstances* gWorld = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  gWorld = new VaroInstances();
  const std::string golden = GoldenFile("plugin/factory_bank.bin");
  WriteSeedsIfAsked({
      {"factory", {kEditorClosed, 0}, golden},
      {"factory-own", {kEditorOnOwnRecord, 0}, golden},
      {"factory-other", {kEditorOnOtherRecord, 0}, golden},
      {"factory-at-5", {kEditorClosed, 5}, std::string(5, '\xA5') + golden},
      {"other-plugin", {kEditorClosed, 0}, GoldenFile("core/bank.bin")},
  });
  RunFixedInputsIfAsked(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  VaroInstances& w = *gWorld;
  const Input in(data, size, kHeaderBytes);
  const int subject = in.Header(0) % kNumSubjects;
  const int startPos = in.Header(1) % 8;
  iplug::IPluginBase& plug = w.Plug(subject);
  const PluginState& before = w.Fixed(subject);
  const IByteChunk chunk = in.PayloadChunk();

  iplug::UILockGuard lock(iplug::UILock());
  const int end = plug.UnserializePresets(chunk, startPos);
  if (end < 0)
  {
    FUZZ_REQUIRE(end == -1, "a refused bank gives -1, not " + std::to_string(end));
    const std::string change = Difference(before, plug);
    FUZZ_REQUIRE(change.empty(), "a refused bank changed the instance: " + change);
    FUZZ_REQUIRE(!w.RecordChanged(), "a refused bank changed the other instance's record");
  }
  else
  {
    FUZZ_REQUIRE(end > startPos && end <= chunk.Size(), "an accepted bank ends outside the chunk");
    const PluginState read = TakeState(plug);

    IByteChunk again;
    FUZZ_REQUIRE(plug.SerializePresets(again), "the instance could not write its bank");
    FUZZ_REQUIRE(plug.UnserializePresets(again, 0) == again.Size(), "a written bank was not read back whole");
    const std::string drift = Difference(read, plug, Compare::ValuesAfterATrip);
    FUZZ_REQUIRE(drift.empty(), "a written bank read back differently: " + drift);
    FUZZ_REQUIRE(plug.GetCurrentPresetIdx() == read.Presets.CurrentIdx,
                 "a written bank moved the current preset");
    for (int i = 0; i < plug.NPresets(); ++i)
    {
      const iplug::IPreset& slot = *plug.GetPreset(i);
      FUZZ_REQUIRE(slot.Made == read.Presets.Slots[i].Made && slot.Name == read.Presets.Slots[i].Name,
                   "a written bank read back another name or flag in slot " + std::to_string(i));
    }
  }

  w.ReturnToFixedState(subject);
  return 0;
}
