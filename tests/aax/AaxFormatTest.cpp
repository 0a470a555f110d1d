// The description's creation procedure compiled over a stand-in plug-in class whose construction can fail.
#include "formats/aax/VaroAAX.h"
#include "platform/core/Timer.h"
#include "plugin/Varo.h"
#include "tests/harness/CreationLockProbe.h"

#include <gtest/gtest.h>

TEST(AaxFormat, AFailedConstructionGivesTheHostNothingAndReleasesTheLocks)
{
  standin::failConstruction = true;
  EXPECT_EQ(CreateAaxEffectParameters(), nullptr);
  EXPECT_EQ(standin::alive.load(), 0);
  varo::test::ExpectNoLockHeld();
  standin::failConstruction = false;

  // The construction itself runs under the creation lock, so that two are never built at once.
  standin::probeCreationLock = true;
  AAX_IEffectParameters* effect = CreateAaxEffectParameters();
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(standin::creationLockWasFree.load());
  EXPECT_EQ(standin::alive.load(), 1);
  EXPECT_TRUE(iplug::Timer::IsJoined(dynamic_cast<Varo*>(effect)));
  effect->Release();
  EXPECT_EQ(standin::alive.load(), 0);
  iplug::Timer::StopThread();
}
