// The factory glue compiled over a stand-in plug-in class whose constructor can fail.
#include <gtest/gtest.h>

#include "plugin/Varo.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "tests/harness/CreationLockProbe.h"

using namespace Steinberg;

extern "C" IPluginFactory* PLUGIN_API GetPluginFactory();

TEST(Vst3Creation, AFailedConstructionGivesTheHostNoObjectAndReleasesTheLock)
{
  IPluginFactory* factory = GetPluginFactory();
  PClassInfo info{};
  ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);

  standin::failConstruction = true;
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_NE(factory->createInstance(info.cid, Vst::IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(standin::alive.load(), 0);
  varo::test::ExpectNoLockHeld();

  standin::failConstruction = false;
  // The construction itself runs under the creation lock, so that two are never built at once.
  standin::probeCreationLock = true;
  ASSERT_EQ(factory->createInstance(info.cid, Vst::IComponent::iid, &obj), kResultOk);
  EXPECT_FALSE(standin::creationLockWasFree.load());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(standin::alive.load(), 1);
  static_cast<Vst::IComponent*>(obj)->release();
  EXPECT_EQ(standin::alive.load(), 0);
  factory->release();
}
