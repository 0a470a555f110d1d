// The VST2 program and bank chunks, handed to the plug-in's dispatcher as a host hands them (set chunk,
// opcode 24). The instance comes from the VST2 entry, as a host gets it.
//
// Rules: a chunk the plug-in refuses (answer 0) changes nothing (parameters, preset slots and names, the
// current preset, editor size); after an accepted one (answer 1) the chunk the plug-in gives for the same
// kind (get chunk, opcode 23) is accepted again and restores the same state, names and flags.
//
// Header: byte 0, bit 0: a program chunk (index 1) instead of a bank chunk (index 0).

#include "FuzzSupport.h"

#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "platform/vst2/IPlugVST2.h"

using namespace varo::fuzz;

extern "C" iplug::vst2::EffectRecord* VSTPluginMain(iplug::vst2::HostCallback host);

namespace
{

constexpr size_t kHeaderBytes = 1;
constexpr int kGetChunk = iplug::vst2::kSaveChunk;
constexpr int kSetChunk = iplug::vst2::kLoadChunk;

struct Instance
{
  iplug::vst2::EffectRecord* Effect = nullptr;
  iplug::IPlugVST2* Plug = nullptr;
  PluginState Fixed;

  Instance()
  {
    Effect = VSTPluginMain([](iplug::vst2::EffectRecord*, int, int, intptr_t, void*, float) -> intptr_t
                           { return 0; });
    FUZZ_REQUIRE(Effect && Effect->plugin, "the VST2 entry made no instance");
    // The entry starts the idle timer, whose ticks would move parameters between the calls of one input
    // (the automatic peak reduction sets "Peak Reduction"); inputs are read with no idle tick.
    iplug::Timer::StopThread();
    Plug = static_cast<iplug::IPlugVST2*>(Effect->plugin);
    Fixed = TakeState(*Plug);
  }

  intptr_t Dispatch(int opcode, int index, intptr_t value, void* ptr)
  {
    return Effect->handleRequest(Effect, opcode, index, value, ptr, 0.f);
  }
};

Instance* gInstance = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  gInstance = new Instance();
  const std::string stream = GoldenFile("vst3/default-state.bin");
  WriteSeedsIfAsked({
      {"bank-factory", {0}, GoldenFile("vst2/bank-factory.bin")},
      {"program-default", {1}, GoldenFile("vst2/program-default.bin")},
      // The VST3 stream without its bypass flag is a bare state block, which either kind reads.
      {"bare-state", {1}, stream.substr(0, stream.size() - 4)},
      {"program-as-bank", {0}, GoldenFile("vst2/program-default.bin")},
  });
  RunFixedInputsIfAsked(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Instance& instance = *gInstance;
  const Input in(data, size, kHeaderBytes);
  const int index = (in.Header(0) & 1) ? 1 : 0;
  iplug::IPluginBase& plug = *instance.Plug;

  // The host's bytes: a copy the fuzzer's buffer does not outlive.
  std::vector<uint8_t> bytes(in.Payload(), in.Payload() + in.PayloadSize());
  const intptr_t answer = instance.Dispatch(kSetChunk, index, static_cast<intptr_t>(bytes.size()),
                                            bytes.empty() ? nullptr : bytes.data());
  if (answer == 0)
  {
    const std::string change = Difference(instance.Fixed, plug);
    FUZZ_REQUIRE(change.empty(), "a refused chunk changed the instance: " + change);
  }
  else
  {
    FUZZ_REQUIRE(answer == 1, "set chunk answered " + std::to_string(answer));
    const PluginState read = TakeState(plug);
    void* out = nullptr;
    const intptr_t outSize = instance.Dispatch(kGetChunk, index, 0, &out);
    FUZZ_REQUIRE(outSize > 0 && out, "the plug-in gave no chunk after accepting one");
    const std::vector<uint8_t> again(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + outSize);
    FUZZ_REQUIRE(instance.Dispatch(kSetChunk, index, outSize, const_cast<uint8_t*>(again.data())) == 1,
                 "a chunk the plug-in gave was refused");
    const std::string drift = Difference(read, plug, Compare::ValuesAfterATrip);
    FUZZ_REQUIRE(drift.empty(), "a chunk the plug-in gave read back differently: " + drift);
    FUZZ_REQUIRE(plug.GetCurrentPresetIdx() == read.Presets.CurrentIdx, "a chunk moved the current preset");
    for (int i = 0; i < plug.NPresets(); ++i)
    {
      const iplug::IPreset& slot = *plug.GetPreset(i);
      FUZZ_REQUIRE(slot.Made == read.Presets.Slots[i].Made && slot.Name == read.Presets.Slots[i].Name,
                   "a chunk read back another name or flag in slot " + std::to_string(i));
    }
  }

  iplug::UILockGuard lock(iplug::UILock());
  ReturnTo(plug, instance.Fixed);
  return 0;
}
