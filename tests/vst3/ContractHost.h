#pragma once
// A VST3 host of the host-contract suite. It makes one instance of the bundle's effect through the factory
// on its user-interface thread (the thread that makes the object, which names itself "host-ui" and runs the
// host's poll loop), holds its own lock around every call it makes into the instance, processes on an audio
// thread of its own ("host-audio") and keeps its own view of the parameters from what the plug-in tells it
// through the processor's output parameter changes.

#include "host/HostObjects.h"
#include "tests/harness/HostContract.h"
#include "tests/vst3/WindowHost.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varo::test
{

class ContractInstance
{
public:
  // factory: the bundle's. The context and the handler are the host's; the contract checker is the
  // instance's own, and both host objects report to it.
  ContractInstance(Steinberg::IPluginFactory* factory, HostContext& context, EditRecorder& handler);
  ~ContractInstance();
  ContractInstance(const ContractInstance&) = delete;
  ContractInstance& operator=(const ContractInstance&) = delete;

  Steinberg::Vst::IComponent* component() const { return mComponent; }
  Steinberg::Vst::IAudioProcessor* processor() const { return mProcessor; }
  Steinberg::Vst::IEditController* controller() const { return mController; }
  HostContract& contract() { return *mContract; }

  // Stereo buses and the processing set-up alone, then activation alone, each under the host's lock. The
  // host asks for no latency of its own accord: it waits to be told.
  void SetUp(double sampleRate, int maxBlock);
  void Activate(bool on);
  // Restarts the handler saw on this thread while it was inside one of the two calls above.
  int RestartsInsideSetUp() const { return mRestartsInside; }
  Steinberg::uint32 Latency();

  // Host automation for the next block, from any thread.
  void Automate(Steinberg::Vst::ParamID id, double normalized);
  // Blocks of a stereo sine at this amplitude on the audio thread, the transport playing, until StopAudio.
  void StartAudio(double amplitude);
  void StopAudio();
  int BlocksProcessed() const { return mBlocks.load(); }

  // What the host knows of the parameters from the output parameter changes, and how many changes came.
  std::map<Steinberg::Vst::ParamID, double> HostView();
  int OutputChanges();

private:
  template <class Call> void Inside(Call&& call);
  void ProcessLoop(double amplitude);

  HostContext& mContext;
  EditRecorder& mHandler;
  Steinberg::Vst::IComponent* mComponent = nullptr;
  Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
  Steinberg::Vst::IEditController* mController = nullptr;
  std::unique_ptr<HostContract> mContract;
  double mSampleRate = 48000;
  int mMaxBlock = 256;
  int mRestartsInside = 0;

  std::mutex mMutex;
  std::condition_variable mWake;
  std::vector<std::pair<Steinberg::Vst::ParamID, double>> mQueued;
  std::map<Steinberg::Vst::ParamID, double> mHostView;
  int mOutputChanges = 0;
  bool mStopAudio = false;
  std::atomic<int> mBlocks{0};
  std::thread mAudio;
};

} // namespace varo::test
