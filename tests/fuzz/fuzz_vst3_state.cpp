// The VST3 component state stream (state block, then the host-bypass flag), read as a host's stream
// delivers it: the input chooses how many bytes each read delivers, which reads report an error, whether
// seeking works and whether the host is WaveLab (whose streams may report errors together with good data).
// The instances come from the plug-in's own factory, as a host gets them.
//
// Rules: a stream the plug-in refuses changes nothing (parameters, host bypass, preset slots, editor
// size); an accepted one is written again by the plug-in, and that stream is accepted again and restores
// the same state.
//
// Header: byte 0, bit 0: the host is WaveLab; bit 1: every seek fails. Bytes 1 to 8 shape the first eight
// reads: 0 is an ordinary read; otherwise the read delivers at most the low seven bits' count of bytes and,
// with bit 7 set, reports an error with them. Later reads are ordinary.

#include "FuzzSupport.h"

#include "host/HostObjects.h"
#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "plugin/Varo.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <algorithm>
#include <array>

using namespace Steinberg;
using namespace varo::fuzz;

extern "C" IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{

constexpr size_t kPlannedReads = 8;
constexpr size_t kHeaderBytes = 1 + kPlannedReads;
constexpr uint8_t kWaveLabHost = 1;
constexpr uint8_t kSeekFails = 2;

// A stream whose reads and seeks behave as the header says.
class PlannedStream : public varo::host::ByteStream
{
public:
  PlannedStream(std::vector<uint8_t> bytes, const Input& in)
      : ByteStream(std::move(bytes)), mSeekFails((in.Header(0) & kSeekFails) != 0)
  {
    for (size_t i = 0; i < kPlannedReads; ++i) mPlan[i] = in.Header(1 + i);
  }

  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
  {
    const uint8_t plan = mReads < kPlannedReads ? mPlan[mReads] : 0;
    ++mReads;
    if (plan == 0) return ByteStream::read(buffer, numBytes, numBytesRead);
    const int32 allowed = std::min<int32>(numBytes, plan & 0x7f);
    const tresult r = ByteStream::read(buffer, allowed, numBytesRead);
    return (plan & 0x80) ? kResultFalse : r;
  }

  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
  {
    if (mSeekFails) return kResultFalse;
    return ByteStream::seek(pos, mode, result);
  }

private:
  std::array<uint8_t, kPlannedReads> mPlan{};
  size_t mReads = 0;
  bool mSeekFails;
};

struct Instance
{
  varo::host::HostApplication Host;
  Vst::IComponent* Component = nullptr;
  iplug::IPlugVST3* Plug = nullptr;
  PluginState Fixed;
  bool FixedBypass = false;

  explicit Instance(const char* hostName) : Host(hostName)
  {
    IPluginFactory* factory = GetPluginFactory();
    PClassInfo info{};
    FUZZ_REQUIRE(factory && factory->getClassInfo(0, &info) == kResultOk, "no class in the factory");
    void* object = nullptr;
    FUZZ_REQUIRE(factory->createInstance(info.cid, Vst::IComponent::iid, &object) == kResultOk && object,
                 "the factory made no instance");
    factory->release();
    Component = static_cast<Vst::IComponent*>(object);
    FUZZ_REQUIRE(Component->initialize(&Host) == kResultOk, "the instance did not initialise");
    Plug = static_cast<iplug::IPlugVST3*>(Component);
    Fixed = TakeState(*Plug);
    FixedBypass = Plug->GetHostBypass();
  }

  void ReturnToFixedState()
  {
    iplug::UILockGuard lock(iplug::UILock());
    ReturnTo(*Plug, Fixed);
    Plug->SetHostBypass(FixedBypass);
  }
};

std::array<Instance*, 2> gInstances{};

std::vector<uint8_t> Written(Vst::IComponent& component)
{
  varo::host::ByteStream out;
  FUZZ_REQUIRE(component.getState(&out) == kResultOk, "the plug-in did not write its state");
  return out.bytes();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  gInstances = {new Instance("varo-fuzz"), new Instance("WaveLab Pro")};
  // The factory starts the idle timer, whose ticks would move parameters between the reads of one input
  // (the automatic peak reduction sets "Peak Reduction"); inputs are read with no idle tick.
  iplug::Timer::StopThread();
  const std::string golden = GoldenFile("vst3/default-state.bin");
  const std::vector<uint8_t> ordinary(kHeaderBytes, 0);
  std::vector<uint8_t> pieces(kHeaderBytes, 0x05);
  pieces[0] = 0;
  std::vector<uint8_t> waveLab(kHeaderBytes, 0);
  waveLab[0] = kWaveLabHost;
  waveLab[1] = 0x80 | 0x7f;
  std::vector<uint8_t> noSeek(kHeaderBytes, 0);
  noSeek[0] = kSeekFails;
  WriteSeedsIfAsked({
      {"golden", ordinary, golden},
      {"golden-in-pieces", pieces, golden},
      {"golden-wavelab-error", waveLab, golden},
      {"golden-no-seek", noSeek, golden},
      {"plain-values", ordinary, Bytes(gInstances[0]->Plug->GetPreset(1)->Chunk) + std::string(4, '\0')},
  });
  RunFixedInputsIfAsked(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const Input in(data, size, kHeaderBytes);
  Instance& instance = *gInstances[(in.Header(0) & kWaveLabHost) ? 1 : 0];
  Vst::IComponent& component = *instance.Component;

  PlannedStream stream(std::vector<uint8_t>(in.Payload(), in.Payload() + in.PayloadSize()), in);
  const tresult result = component.setState(&stream);

  if (result != kResultOk)
  {
    const std::string change = Difference(instance.Fixed, *instance.Plug);
    FUZZ_REQUIRE(change.empty(), "a refused stream changed the instance: " + change);
    FUZZ_REQUIRE(instance.Plug->GetHostBypass() == instance.FixedBypass,
                 "a refused stream changed the host bypass");
  }
  else
  {
    const std::string presets = PresetDifference(instance.Fixed.Presets, *instance.Plug);
    FUZZ_REQUIRE(presets.empty(), "reading a state changed the preset slots: " + presets);
    const PluginState read = TakeState(*instance.Plug, false);
    const bool bypass = instance.Plug->GetHostBypass();

    varo::host::ByteStream again(Written(component));
    FUZZ_REQUIRE(component.setState(&again) == kResultOk, "a written state was refused");
    const std::string drift = Difference(read, *instance.Plug, Compare::ValuesAfterATrip);
    FUZZ_REQUIRE(drift.empty(), "a written state read back differently: " + drift);
    FUZZ_REQUIRE(instance.Plug->GetHostBypass() == bypass, "a written state read back another host bypass");
  }

  instance.ReturnToFixedState();
  return 0;
}
