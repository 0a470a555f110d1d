// The host contracts that apply to AAX, as the stand-in host sees them: no call into the host while the
// plug-in holds a lock of its own, none from the plug-in's own thread, every edit the plug-in makes by itself
// inside a touch of its parameter, and a shut-down that never waits for the host.
#include "platform/aax/AAXLibrary.h"
#include "tests/aax/AaxFixture.h"
#include "tests/harness/HostContract.h"

#include <chrono>
#include <map>
#include <thread>

using namespace aaxtest;

namespace
{

class AaxThreadContract : public AaxTest
{
protected:
  // Asking how many instances the idle timer ticks takes the plug-in's lock.
  varo::test::HostContract contract{[] { iplug::Timer::NJoined(); }};
};

TEST_F(AaxThreadContract, EveryCallIntoTheHostComesWithTheLockFreeAndEveryOwnEditInsideATouch)
{
  aaxhost::Instance& host = Make(1, {.contract = &contract});
  Varo& plug = PlugOf(host);
  // The automatic peak reduction sets "Peak Reduction" at every tick, and Link IO moves "Output" with
  // "Input", which a remote edit sets.
  host.Automate(Id(kAutoPeakReduction), 1.);
  host.Automate(Id(kLinkIO), 1.);
  plug.OwnRecord()->StoreRemote(kInput, 0.75);
  for (int i = 0; i < 5; ++i) iplug::Timer::TickAll();
  const auto ticks = host.HostCalls();
  // A state restored through the chunk is handed to the host's parameters: the chunk's values, not edits.
  std::vector<uint8_t> state;
  ASSERT_EQ(host.GetChunk(state, kChunkId), AAX_SUCCESS);
  host.ClearRecords();
  ASSERT_EQ(host.SetChunk(state, kChunkId), AAX_SUCCESS);
  const auto restore = host.HostCalls();
  contract.Stop();

  std::map<std::string, int> touched;
  int edits = 0;
  for (const auto& c : ticks)
  {
    if (c.what == "TouchParameter") ++touched[c.id];
    if (c.what == "ReleaseParameter")
    {
      EXPECT_GT(touched[c.id]--, 0) << "a release without a touch of " << c.id;
    }
    if (c.what == "PostSetValueRequest")
    {
      ++edits;
      EXPECT_GT(touched[c.id], 0) << "an edit of " << c.id << " outside a touch";
    }
  }
  EXPECT_GE(edits, 3); // "Peak Reduction", "Input" and its partner "Output"
  for (const auto& calls : {ticks, restore})
    for (const auto& c : calls)
    {
      EXPECT_TRUE(c.verdict.pluginLockFree) << c.what << " " << c.id << " while the plug-in held its lock";
      EXPECT_TRUE(c.verdict.hostLockTaken) << c.what << " " << c.id;
    }
  EXPECT_FALSE(restore.empty());
}

// The idle thread's edits wait for the host's wake-up, on the host's thread, and the host shuts the library
// down with its own lock held while that thread runs: the shut-down returns at once.
TEST_F(AaxThreadContract, TheIdleThreadsEditsWaitForTheHostsWakeUpAndShutDownNeverWaits)
{
  aaxhost::Instance& host = Make(1, {.contract = &contract});
  Varo& plug = PlugOf(host);
  host.Automate(Id(kLinkIO), 1.);
  host.ClearRecords();
  // A remote edit of "Input": the next tick takes it, and Link IO moves "Output" along.
  plug.OwnRecord()->StoreRemote(kInput, 0.75);
  iplug::Timer::StartThread();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (plug.GetParam(kInput)->GetNormalized() != 0.75 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(plug.GetParam(kInput)->GetNormalized(), 0.75);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  for (const auto& c : host.HostCalls()) EXPECT_NE(c.thread, "varo-idle") << c.what << " " << c.id;

  contract.IntoPlugin([&] { host.Effect().TimerWakeup(); });
  std::map<std::string, int> touched;
  std::map<std::string, int> edits;
  for (const auto& c : host.HostCalls())
  {
    EXPECT_NE(c.thread, "varo-idle") << c.what << " " << c.id;
    EXPECT_TRUE(c.verdict.Kept()) << c.what << " " << c.id;
    if (c.what == "TouchParameter") ++touched[c.id];
    if (c.what == "ReleaseParameter") --touched[c.id];
    if (c.what == "PostSetValueRequest")
    {
      ++edits[c.id];
      EXPECT_GT(touched[c.id], 0) << "an edit of " << c.id << " outside a touch";
    }
  }
  EXPECT_EQ(edits[Id(kInput)], 1);
  EXPECT_EQ(edits[Id(kOutput)], 1);
  EXPECT_EQ(host.Value(Id(kInput)), 0.75);

  std::chrono::steady_clock::duration shuttingDown{};
  contract.IntoPlugin(
      [&]
      {
        const auto start = std::chrono::steady_clock::now();
        iplug::AAXShutdown();
        shuttingDown = std::chrono::steady_clock::now() - start;
      });
  EXPECT_LT(shuttingDown, std::chrono::seconds(1));
  EXPECT_FALSE(iplug::Timer::ThreadRunning());
  iplug::AAXSetHostServices(&this->host);
  contract.Stop();
}

} // namespace
