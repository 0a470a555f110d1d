#pragma once
// The plug-in driven in-process by the stand-in host: described through DescribeAaxEffect into the host's
// collection, instances made through the description's procedures.

#include "formats/aax/VaroAAX.h"
#include "platform/aax/IPlugAAX_Describe.h"
#include "platform/core/Timer.h"
#include "plugin/InstanceRegistry.h"
#include "plugin/Varo.h"
#include "tests/aax/StandInHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace aaxtest
{

constexpr AAX_CTypeID kChunkId = 0x39785367; // "9xSg"

class AaxTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(InstanceRegistry::Get().Size(), 0);
    iplug::AAXSetHostServices(&host);
    collection = new aaxhost::Collection(host.failures);
    ASSERT_EQ(DescribeAaxEffect(collection), AAX_SUCCESS);
  }
  void TearDown() override
  {
    instances.clear();
    collection->Release();
    iplug::Timer::StopThread();
    iplug::AAXSetHostServices(nullptr);
    EXPECT_EQ(InstanceRegistry::Get().Size(), 0);
  }

  // An instance in configuration 0 (mono) or 1 (stereo). The idle timer's thread is stopped again: the
  // suites tick by hand.
  aaxhost::Instance& Make(int configuration = 1, aaxhost::Instance::Options options = {})
  {
    instances.push_back(std::make_unique<aaxhost::Instance>(*collection->Effect(), configuration, options));
    iplug::Timer::StopThread();
    return *instances.back();
  }
  static Varo& PlugOf(aaxhost::Instance& instance) { return dynamic_cast<Varo&>(instance.Effect()); }

  aaxhost::Host host;
  aaxhost::Collection* collection = nullptr;
  std::vector<std::unique_ptr<aaxhost::Instance>> instances;
};

// "1" ... "18" for the plug-in's parameters.
inline std::string Id(int paramIdx)
{
  return std::to_string(paramIdx + 1);
}

} // namespace aaxtest
