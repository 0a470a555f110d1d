// The host contracts that apply to AAX, as the stand-in host sees them: no call into the host while the
// plug-in holds a lock of its own, and every edit the plug-in makes by itself inside a touch of its parameter.
#include "tests/aax/AaxFixture.h"
#include "tests/harness/HostContract.h"

#include <map>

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

} // namespace
