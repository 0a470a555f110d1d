// Instances made by the description's procedure, also from several threads at once.
#include "tests/aax/AaxFixture.h"

#include <algorithm>
#include <latch>
#include <thread>

using namespace aaxtest;

namespace
{
class AaxCreation : public AaxTest
{
};
} // namespace

TEST_F(AaxCreation, InstancesMadeFromSeveralThreadsAtOnceAreEachComplete)
{
  // Instances are made through the collection's create procedure, the way a host would make them,
  // not by constructing the class directly.
  const auto create = reinterpret_cast<AAX_CreateEffectParametersProc>(
      collection->Effect()->procedures.at(AAX_PROC_CREATE_EFFECT_PARAMETERS));
  constexpr int kThreads = 8;
  std::vector<AAX_IEffectParameters*> made(kThreads, nullptr);
  {
    // The latch releases all eight threads only once each has arrived, so the eight creations run
    // at the same time.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back(
          [&, t]
          {
            start.arrive_and_wait();
            // Each thread writes only its own slot, so the threads share no written data.
            made[static_cast<size_t>(t)] = create();
          });
    for (auto& thread : threads) thread.join();
  }
  iplug::Timer::StopThread();
  std::vector<int> ids;
  for (AAX_IEffectParameters* effect : made)
  {
    ASSERT_NE(effect, nullptr);
    Varo& plug = dynamic_cast<Varo&>(*effect);
    ids.push_back(plug.GetOwnId());
    EXPECT_EQ(plug.GetParam(kGain)->Value(), 21.);
    // Each instance still reports IsJoined after StopThread.
    EXPECT_TRUE(iplug::Timer::IsJoined(&plug));
  }
  std::sort(ids.begin(), ids.end());
  // The sorted own ids must be exactly 0 to 7: eight distinct values, none lost or repeated.
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(InstanceRegistry::Get().Size(), kThreads);
  for (AAX_IEffectParameters* effect : made)
  {
    // The pointer is taken before Release, because the object may be gone once it is released.
    iplug::IPlugAPIBase* plug = &dynamic_cast<Varo&>(*effect);
    effect->Release();
    EXPECT_FALSE(iplug::Timer::IsJoined(plug));
  }
  EXPECT_EQ(iplug::IPlugAAX::NLiveInstances(), 0);
}
