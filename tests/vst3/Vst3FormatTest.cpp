// The format class over the stand-in plug-in, where the test can look inside: what it keeps of the host's
// objects and for how long, when it asks the host for a latency restart, the edits the idle timer keeps for
// the process call, and the track name the host gives it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "plugin/Varo.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include "host/HostObjects.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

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
  std::atomic<int> callsFromTheIdleThread{0};
  // What the host does inside a restart besides counting it.
  std::function<void()> onRestart;
  tresult PLUGIN_API beginEdit(Vst::ParamID) override { return Noted(); }
  tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return Noted(); }
  tresult PLUGIN_API endEdit(Vst::ParamID) override { return Noted(); }
  tresult PLUGIN_API restartComponent(int32 flags) override
  {
    Noted();
    if (flags & Vst::kLatencyChanged) ++restarts;
    // The thread running the block never may ask.
    if (inBlock && std::this_thread::get_id() == blockThread) ++restartsDuringBlock;
    if (onRestart) onRestart();
    return kResultOk;
  }
  tresult Noted()
  {
    if (iplug::OnOwnThread()) ++callsFromTheIdleThread;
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

// A host's run loop whose timers the test fires by hand.
struct ManualLoop : Linux::IRunLoop
{
  std::vector<Linux::ITimerHandler*> timers;
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override
  {
    return kNotImplemented;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval) override
  {
    handler->addRef();
    timers.push_back(handler);
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
  {
    const auto it = std::find(timers.begin(), timers.end(), handler);
    if (it == timers.end()) return kInvalidArgument;
    timers.erase(it);
    handler->release();
    return kResultOk;
  }
  // One turn of the loop; a timer taken back during the turn is not fired.
  void Fire()
  {
    for (Linux::ITimerHandler* handler : std::vector<Linux::ITimerHandler*>(timers))
      if (std::find(timers.begin(), timers.end(), handler) != timers.end()) handler->onTimer();
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

struct CountingHost : Vst::IHostApplication
{
  std::atomic<int> refs{0};
  // Offered through the context when set.
  ManualLoop* loop = nullptr;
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
    if (loop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    {
      addRef(); // the loop is the host's, counted with it
      *obj = loop;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++refs); }
  uint32 PLUGIN_API release() override { return static_cast<uint32>(--refs); }
};

// The loop's release counts with the host's.
struct CountedLoop : ManualLoop
{
  CountingHost* host = nullptr;
  uint32 PLUGIN_API release() override { return host->release(); }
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

// A host's output list that has no room for anything.
struct RefusingChanges : Vst::IParameterChanges
{
  int asked = 0;
  int32 PLUGIN_API getParameterCount() override { return 0; }
  Vst::IParamValueQueue* PLUGIN_API getParameterData(int32) override { return nullptr; }
  Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32& index) override
  {
    ++asked;
    index = -1;
    return nullptr;
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

// The state a component writes; the stand-in's is its parameter's plain value as a double.
struct IByteChunkStream : IBStream
{
  std::vector<uint8_t> bytes;
  tresult PLUGIN_API read(void*, int32, int32* got) override
  {
    if (got) *got = 0;
    return kResultFalse;
  }
  tresult PLUGIN_API write(void* buffer, int32 n, int32* put) override
  {
    const auto* b = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), b, b + n);
    if (put) *put = n;
    return kResultOk;
  }
  tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
  tresult PLUGIN_API tell(int64* pos) override
  {
    if (pos) *pos = static_cast<int64>(bytes.size());
    return kResultOk;
  }
  double FirstDouble() const
  {
    double value = -1.;
    if (bytes.size() >= sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }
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

void processOneBlock(Varo& plug, CountingHandler& handler, Vst::IParameterChanges* inChanges = nullptr,
                     Vst::IParameterChanges* outChanges = nullptr)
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
  data.inputParameterChanges = inChanges;
  data.outputParameterChanges = outChanges;
  handler.blockThread = std::this_thread::get_id();
  handler.inBlock = true;
  static_cast<Vst::IAudioProcessor&>(plug).process(data);
  handler.inBlock = false;
}

} // namespace

TEST(Vst3Format, ALatencyChangeOnTheAudioThreadIsAskedForFromTheHostsLoopOnlyWhenItDiffers)
{
  Varo* plug = makeStandIn();
  ASSERT_NE(plug, nullptr);
  CountedLoop loop;
  CountingHost host;
  loop.host = &host;
  host.loop = &loop;
  CountingHandler handler;
  auto& controller = static_cast<Vst::IEditController&>(*plug);
  auto& processor = static_cast<Vst::IAudioProcessor&>(*plug);
  static_cast<Vst::IComponent*>(plug)->initialize(&host);
  controller.setComponentHandler(&handler);
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 64, 48000.};
  ASSERT_EQ(processor.setupProcessing(setup), kResultOk);
  EXPECT_EQ(processor.getLatencySamples(), 0u);
  EXPECT_EQ(loop.timers.size(), 1u) << "no timer on the context's loop";

  // Each step: the latency the block sets, and whether the host must hear of it.
  const std::pair<int, bool> steps[] = {{7, true}, {7, false}, {3, true}, {3, false}};
  for (auto [latency, told] : steps)
  {
    SCOPED_TRACE(latency);
    const int before = handler.restarts;
    standin::latencyInNextBlock = latency;
    processOneBlock(*plug, handler);
    iplug::Timer::TickAll(); // the idle timer tells the host nothing
    EXPECT_EQ(handler.restarts, before);
    loop.Fire();
    loop.Fire(); // a second turn asks nothing more
    EXPECT_EQ(handler.restarts - before, told ? 1 : 0);
    EXPECT_EQ(processor.getLatencySamples(), static_cast<uint32>(latency));
  }
  // A change the host has read since is not told.
  standin::latencyInNextBlock = 9;
  processOneBlock(*plug, handler);
  EXPECT_EQ(processor.getLatencySamples(), 9u);
  const int before = handler.restarts;
  loop.Fire();
  EXPECT_EQ(handler.restarts, before);
  EXPECT_EQ(handler.restartsDuringBlock.load(), 0);
  EXPECT_EQ(handler.callsFromTheIdleThread.load(), 0);
  static_cast<Vst::IComponent*>(plug)->terminate();
  EXPECT_TRUE(loop.timers.empty());
  EXPECT_EQ(host.refs.load(), 0);
  static_cast<Vst::IComponent*>(plug)->release();
}

// A host that terminates the instance from inside a call the plug-in makes into its handler: the plug-in
// holds the handler for the whole call, and lets go of it once the call has returned.
TEST(Vst3Format, TheHandlerIsHeldForTheWholeOfACallIntoIt)
{
  Varo* plug = makeStandIn();
  ASSERT_NE(plug, nullptr);
  CountedLoop loop;
  CountingHost host;
  loop.host = &host;
  host.loop = &loop;
  CountingHandler handler;
  auto* component = static_cast<Vst::IComponent*>(plug);
  component->initialize(&host);
  static_cast<Vst::IEditController*>(plug)->setComponentHandler(&handler);
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 64, 48000.};
  ASSERT_EQ(static_cast<Vst::IAudioProcessor*>(plug)->setupProcessing(setup), kResultOk);
  int heldInside = -1;
  handler.onRestart = [&]
  {
    component->terminate();
    heldInside = handler.refs;
  };
  // A change on the audio thread, then an activation: the host's loop tells it.
  standin::latencyInNextBlock = 7;
  processOneBlock(*plug, handler);
  component->setActive(true);
  loop.Fire();
  ASSERT_EQ(handler.restarts.load(), 1);
  EXPECT_GE(heldInside, 1) << "the handler was let go while the plug-in was calling it";
  EXPECT_EQ(handler.refs.load(), 0);
  EXPECT_EQ(host.refs.load(), 0);
  component->release();
}

// An edit the idle timer made waits for the next process call that can take it. A host edit of the parameter
// before that call (on its controller side and in its queue) has the newer value: the host's value stands,
// in the plug-in and in the state it saves, and the older edit never reaches it. An edit the host's list has
// no room for waits for the next call.
TEST(Vst3Format, TheIdleTimersKeptEditsGiveWayToTheHostsAndWaitForRoom)
{
  Varo* plug = makeStandIn();
  ASSERT_NE(plug, nullptr);
  CountingHandler handler;
  auto* controller = static_cast<Vst::IEditController*>(plug);
  controller->setComponentHandler(&handler);
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 64, 48000.};
  ASSERT_EQ(static_cast<Vst::IAudioProcessor*>(plug)->setupProcessing(setup), kResultOk);
  const auto keep = [](double value)
  {
    const int before = standin::editsInTicks;
    standin::editInNextTick = value;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (standin::editsInTicks == before && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return standin::editsInTicks > before;
  };
  // What the host learns from the process outputs, as a host like Ardour writes it back.
  std::map<Vst::ParamID, double> hostView;
  const auto process = [&](Vst::IParameterChanges* in, varo::host::ParameterChanges* list)
  {
    processOneBlock(*plug, handler, in, list);
    for (int32 q = 0; q < list->getParameterCount(); ++q)
    {
      Vst::IParamValueQueue* queue = list->getParameterData(q);
      int32 offset = 0;
      double value = 0;
      if (queue->getPointCount() > 0 && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
        hostView[queue->getParameterId()] = value;
    }
  };

  ASSERT_TRUE(keep(1.));
  varo::host::ParameterChanges out;
  process(nullptr, &out);
  EXPECT_EQ(hostView[0], 1.);

  // Kept, then the host sets the parameter to 0.
  ASSERT_TRUE(keep(1.));
  controller->setParamNormalized(0, 0.);
  hostView[0] = 0.;
  varo::host::ParameterChanges in, out2;
  in.add(0, 0, 0.);
  process(&in, &out2);
  EXPECT_EQ(out2.getParameterCount(), 0) << "the older edit reached the host after its own";
  EXPECT_EQ(hostView[0], 0.);
  EXPECT_EQ(controller->getParamNormalized(0), 0.);
  IByteChunkStream state;
  ASSERT_EQ(static_cast<Vst::IComponent*>(plug)->getState(&state), kResultOk);
  EXPECT_EQ(state.FirstDouble(), 0.) << "the saved state disagrees with the host";

  // A list that takes nothing: the edit waits for the next block's.
  ASSERT_TRUE(keep(1.));
  RefusingChanges refusing;
  processOneBlock(*plug, handler, nullptr, &refusing);
  EXPECT_GT(refusing.asked, 0);
  varo::host::ParameterChanges out3;
  process(nullptr, &out3);
  EXPECT_EQ(out3.getParameterCount(), 1) << "the edit the host had no room for was lost";
  EXPECT_EQ(hostView[0], 1.);
  EXPECT_EQ(handler.callsFromTheIdleThread.load(), 0);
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
