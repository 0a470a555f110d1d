// The format class over the stand-in plug-in, where the test can look inside: what it keeps of the host's
// objects, when it asks the host for a latency restart, and the track name the host gives it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Timer.h"
#include "plugin/Varo.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

using namespace Steinberg;

extern "C" IPluginFactory* PLUGIN_API GetPluginFactory();
extern "C" bool ModuleEntry(void*);
extern "C" bool ModuleExit();

namespace
{

// Host objects that count the references the plug-in holds and note restarts asked for during a block.
struct CountingHandler : Vst::IComponentHandler
{
  std::atomic<int> refs{0};
  std::atomic<int> restarts{0};
  std::atomic<bool> inBlock{false};
  std::thread::id blockThread;
  std::atomic<int> restartsDuringBlock{0};
  tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
  tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
  tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
  tresult PLUGIN_API restartComponent(int32 flags) override
  {
    if (flags & Vst::kLatencyChanged) ++restarts;
    // The idle timer's own thread may ask at any moment; the thread running the block never may.
    if (inBlock && std::this_thread::get_id() == blockThread) ++restartsDuringBlock;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++refs); }
  uint32 PLUGIN_API release() override { return static_cast<uint32>(--refs); }
};

struct CountingHost : Vst::IHostApplication
{
  std::atomic<int> refs{0};
  tresult PLUGIN_API getName(Vst::String128 name) override
  {
    name[0] = 0;
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
  {
    *obj = nullptr;
    return kNotImplemented;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid) ||
        FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++refs); }
  uint32 PLUGIN_API release() override { return static_cast<uint32>(--refs); }
};

// Only the channel name, as a host's attribute list hands it over.
struct ChannelInfo : Vst::IAttributeList
{
  std::vector<char16> name;
  tresult PLUGIN_API setInt(AttrID, int64) override { return kResultFalse; }
  tresult PLUGIN_API getInt(AttrID, int64&) override { return kResultFalse; }
  tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
  tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
  tresult PLUGIN_API setString(AttrID, const Vst::TChar*) override { return kResultFalse; }
  tresult PLUGIN_API getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) override
  {
    if (std::strcmp(id, Vst::ChannelContext::kChannelNameKey) != 0 || name.empty()) return kResultFalse;
    const std::size_t units = std::min<std::size_t>(name.size(), sizeInBytes / sizeof(char16));
    std::memcpy(string, name.data(), units * sizeof(char16));
    string[units - 1] = 0;
    return kResultTrue;
  }
  tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
  tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

Varo* makeStandIn()
{
  IPluginFactory* factory = GetPluginFactory();
  PClassInfo info{};
  factory->getClassInfo(0, &info);
  void* obj = nullptr;
  factory->createInstance(info.cid, Vst::IComponent::iid, &obj);
  factory->release();
  return obj ? static_cast<Varo*>(static_cast<Vst::IComponent*>(obj)) : nullptr;
}

void processOneBlock(Varo& plug, CountingHandler& handler)
{
  std::vector<double> l(64, 0.1), r(64, 0.1);
  double* channels[2] = {l.data(), r.data()};
  Vst::AudioBusBuffers in{}, out{};
  in.numChannels = out.numChannels = 2;
  in.channelBuffers64 = out.channelBuffers64 = channels;
  Vst::ProcessData data{};
  data.symbolicSampleSize = Vst::kSample64;
  data.numSamples = 64;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &in;
  data.outputs = &out;
  handler.blockThread = std::this_thread::get_id();
  handler.inBlock = true;
  static_cast<Vst::IAudioProcessor&>(plug).process(data);
  handler.inBlock = false;
}

} // namespace

TEST(Vst3Format, ALatencyChangeOnTheAudioThreadIsAskedForOnTheNextIdleTickOnlyWhenItDiffers)
{
  Varo* plug = makeStandIn();
  ASSERT_NE(plug, nullptr);
  CountingHandler handler;
  auto& controller = static_cast<Vst::IEditController&>(*plug);
  auto& processor = static_cast<Vst::IAudioProcessor&>(*plug);
  controller.setComponentHandler(&handler);
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 64, 48000.};
  ASSERT_EQ(processor.setupProcessing(setup), kResultOk);
  EXPECT_EQ(processor.getLatencySamples(), 0u);

  // Each step: the latency the block sets, and whether the host must hear of it.
  const std::pair<int, bool> steps[] = {{7, true}, {7, false}, {3, true}, {3, false}};
  for (auto [latency, told] : steps)
  {
    SCOPED_TRACE(latency);
    const int before = handler.restarts;
    standin::latencyInNextBlock = latency;
    processOneBlock(*plug, handler);
    iplug::Timer::TickAll(); // the idle timer may have run already; a second tick asks nothing more
    EXPECT_EQ(handler.restarts - before, told ? 1 : 0);
    EXPECT_EQ(processor.getLatencySamples(), static_cast<uint32>(latency));
  }
  EXPECT_EQ(handler.restartsDuringBlock.load(), 0);
  static_cast<Vst::IComponent*>(plug)->release();
}

TEST(Vst3Format, NothingOfTheHostIsKeptAfterTerminate)
{
  Varo* plug = makeStandIn();
  ASSERT_NE(plug, nullptr);
  CountingHost host;
  CountingHandler handler;
  auto* component = static_cast<Vst::IComponent*>(plug);
  ASSERT_EQ(component->initialize(&host), kResultOk);
  static_cast<Vst::IEditController*>(plug)->setComponentHandler(&handler);
  EXPECT_GT(host.refs.load(), 0);
  EXPECT_GT(handler.refs.load(), 0);
  // A host that tears down its handler with the instance's terminate, before the last release.
  component->terminate();
  EXPECT_EQ(host.refs.load(), 0);
  EXPECT_EQ(handler.refs.load(), 0);
  component->terminate(); // hosts that terminate component and controller both reach the same object
  component->release();
  EXPECT_EQ(handler.refs.load(), 0);
}

TEST(Vst3Format, TheHostsTrackNameReachesThePlugIn)
{
  Varo* plug = makeStandIn();
  ASSERT_NE(plug, nullptr);
  Vst::ChannelContext::IInfoListener* listener = nullptr;
  ASSERT_EQ(static_cast<Vst::IComponent*>(plug)->queryInterface(Vst::ChannelContext::IInfoListener::iid,
                                                                reinterpret_cast<void**>(&listener)),
            kResultOk);
  ChannelInfo info;
  const std::u16string name = u"Lead Vox \u00e9";
  info.name.assign(name.begin(), name.end());
  info.name.push_back(0);
  EXPECT_EQ(listener->setChannelContextInfos(&info), kResultOk);
  EXPECT_EQ(plug->GetChannelName(), "Lead Vox \xc3\xa9");
  // An update without a name (a colour, say) keeps the name.
  ChannelInfo noName;
  EXPECT_EQ(listener->setChannelContextInfos(&noName), kResultOk);
  EXPECT_EQ(plug->GetChannelName(), "Lead Vox \xc3\xa9");
  EXPECT_NE(listener->setChannelContextInfos(nullptr), kResultOk);
  listener->release();
  static_cast<Vst::IComponent*>(plug)->release();
}

TEST(Vst3Format, OnlyTheLastModuleExitStopsTheIdleTimer)
{
  ASSERT_TRUE(ModuleEntry(nullptr));
  ASSERT_TRUE(ModuleEntry(nullptr));
  Varo* plug = makeStandIn();
  ASSERT_NE(plug, nullptr);
  EXPECT_TRUE(ModuleExit());
  EXPECT_TRUE(iplug::Timer::ThreadRunning()) << "an instance lives on after the first of two exits";
  static_cast<Vst::IComponent*>(plug)->release();
  EXPECT_TRUE(ModuleExit());
  EXPECT_FALSE(iplug::Timer::ThreadRunning());
  EXPECT_FALSE(ModuleExit()) << "an exit without an entry";
}
