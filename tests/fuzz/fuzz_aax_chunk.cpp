// The AAX chunk (one state block under the id "9xSg"), handed to the plug-in's set-chunk and compare calls as
// a host hands a chunk from its session: the 56-byte record the host keeps, then the data. The instance is
// made through the AAX description, in the suites' stand-in host.
//
// Rules: a chunk the plug-in refuses changes nothing (parameters, preset slots and names, editor size);
// an accepted one compares equal to the active state, and the chunk the plug-in gives afterwards (size
// query, then get) is accepted again and restores the same state.
//
// Input: the chunk's data.

#include "FuzzSupport.h"

#include "formats/aax/VaroAAX.h"
#include "platform/aax/IPlugAAX_Describe.h"
#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "plugin/Varo.h"
#include "tests/aax/StandInHost.h"

#include <cstring>
#include <memory>

using namespace varo::fuzz;

namespace
{

constexpr AAX_CTypeID kChunkId = 0x39785367; // "9xSg"

struct World
{
  aaxhost::Host Host;
  aaxhost::Collection* Collection = nullptr;
  std::unique_ptr<aaxhost::Instance> Instance;
  Varo* Plug = nullptr;
  PluginState Fixed;

  World()
  {
    iplug::AAXSetHostServices(&Host);
    Collection = new aaxhost::Collection(Host.failures);
    FUZZ_REQUIRE(DescribeAaxEffect(Collection) == AAX_SUCCESS, "the AAX description failed");
    Instance = std::make_unique<aaxhost::Instance>(*Collection->Effect(), 1);
    // Idle ticks would move parameters between the calls of one input (the automatic peak reduction sets
    // "Peak Reduction"); inputs are read with no idle tick.
    iplug::Timer::StopThread();
    Plug = &dynamic_cast<Varo&>(Instance->Effect());
    Fixed = TakeState(*Plug);
  }
};

World* gWorld = nullptr;

// The record a host keeps: the header with our ids, then the data.
std::vector<uint8_t> Record(const uint8_t* data, size_t size)
{
  std::vector<uint8_t> record(sizeof(AAX_ChunkHeader) + size);
  AAX_ChunkHeader header{};
  header.DataSize = static_cast<int32_t>(size);
  header.ChunkId = kChunkId;
  std::memcpy(record.data(), &header, sizeof header);
  if (size > 0) std::memcpy(record.data() + sizeof header, data, size);
  return record;
}

const AAX_ChunkHeader* Header(const std::vector<uint8_t>& record)
{
  return reinterpret_cast<const AAX_ChunkHeader*>(record.data());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  gWorld = new World();
  const std::string stream = GoldenFile("vst3/default-state.bin");
  WriteSeedsIfAsked({
      // The VST3 stream without its bypass flag is the state block an AAX chunk holds.
      {"state", {}, stream.substr(0, stream.size() - 4)},
      {"plain-values", {}, Bytes(gWorld->Plug->GetPreset(2)->Chunk)},
  });
  RunFixedInputsIfAsked(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  World& w = *gWorld;
  AAX_IEffectParameters& effect = w.Instance->Effect();
  const std::vector<uint8_t> record = Record(data, size);

  if (effect.SetChunk(kChunkId, Header(record)) != AAX_SUCCESS)
  {
    const std::string change = Difference(w.Fixed, *w.Plug);
    FUZZ_REQUIRE(change.empty(), "a refused chunk changed the instance: " + change);
  }
  else
  {
    bool equal = false;
    FUZZ_REQUIRE(effect.CompareActiveChunk(Header(record), &equal) == AAX_SUCCESS && equal,
                 "an accepted chunk does not compare equal to the active state");
    const PluginState read = TakeState(*w.Plug, false);
    uint32_t measured = 0;
    FUZZ_REQUIRE(effect.GetChunkSize(kChunkId, &measured) == AAX_SUCCESS && measured > 0,
                 "the plug-in measured no chunk");
    std::vector<uint8_t> again(sizeof(AAX_ChunkHeader) + measured);
    auto* header = reinterpret_cast<AAX_ChunkHeader*>(again.data());
    header->ChunkId = kChunkId;
    FUZZ_REQUIRE(effect.GetChunk(kChunkId, header) == AAX_SUCCESS &&
                     header->DataSize == static_cast<int32_t>(measured),
                 "the plug-in gave another chunk than it measured");
    FUZZ_REQUIRE(effect.SetChunk(kChunkId, header) == AAX_SUCCESS, "a chunk the plug-in gave was refused");
    const std::string drift = Difference(read, *w.Plug, Compare::ValuesAfterATrip);
    FUZZ_REQUIRE(drift.empty(), "a chunk the plug-in gave read back differently: " + drift);
  }

  iplug::UILockGuard lock(iplug::UILock());
  ReturnTo(*w.Plug, w.Fixed);
  return 0;
}
