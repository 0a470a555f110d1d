/*
 * Makes and drives one instance for the contract suite. The constructor creates the component
 * through the factory, takes the processor and controller from that same object, points the host's
 * context and handler at this instance's contract checker and initialises the plug-in. Set-up and
 * activation run under the contract's lock while restarts on the calling thread are counted. An
 * audio thread takes queued automation under mMutex, processes a block without it, then takes it
 * again to fold the output changes into the host's view. Teardown stops audio, deactivates and
 * terminates, stops the checker, detaches it and releases the interfaces.
 */
#include "tests/vst3/ContractHost.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <stdexcept>

using namespace Steinberg;

namespace varo::test
{

ContractInstance::ContractInstance(IPluginFactory* factory, HostContext& context, EditRecorder& handler)
    : mContext(context), mHandler(handler)
{
  NameThread("host-ui");
  PClassInfo info{};
  if (factory->getClassInfo(0, &info) != kResultOk) throw std::runtime_error("no class");
  void* obj = nullptr;
  if (factory->createInstance(info.cid, Vst::IComponent::iid, &obj) != kResultOk || !obj)
    throw std::runtime_error("no instance");
  mComponent = static_cast<Vst::IComponent*>(obj);
  // Both interfaces come from the component itself, so the effect must be a single-object
  // component and controller.
  mComponent->queryInterface(Vst::IAudioProcessor::iid, &obj);
  mProcessor = static_cast<Vst::IAudioProcessor*>(obj);
  mComponent->queryInterface(Vst::IEditController::iid, &obj);
  mController = static_cast<Vst::IEditController*>(obj);
  mContract = std::make_unique<HostContract>(
      [this]
      {
        // Reading a parameter's description takes the plug-in's lock.
        Vst::ParameterInfo parameter{};
        mController->getParameterInfo(0, parameter);
      });
  // The host objects report to this checker, so they must point at it before initialize, the first
  // point where the plug-in can call them.
  context.contract = mContract.get();
  handler.contract = mContract.get();
  mContract->IntoPlugin(
      [&]
      {
        mComponent->initialize(static_cast<Vst::IHostApplication*>(&context));
        mController->setComponentHandler(&handler);
      });
}

ContractInstance::~ContractInstance()
{
  // Stops the audio thread first, so no process call overlaps deactivation or terminate.
  StopAudio();
  mContract->IntoPlugin(
      [&]
      {
        mComponent->setActive(false);
        mController->setComponentHandler(nullptr);
        mComponent->terminate();
      });
  // The plug-in goes with the last reference: no more probes into it.
  mContract->Stop();
  // The host objects outlive this instance, so they must not keep a pointer to the checker that is
  // destroyed with it.
  mContext.contract = nullptr;
  mHandler.contract = nullptr;
  mController->release();
  mProcessor->release();
  mComponent->release();
}

template <class Call> void ContractInstance::Inside(Call&& call)
{
  // Counts the restartComponent calls the handler recorded on this thread. With 2 before the call
  // and 3 after, one restart came from inside it.
  const auto restartsHere = [this]
  {
    int n = 0;
    const std::string me = ThreadName();
    for (const auto& c : mHandler.AllCalls())
      if (c.kind == 'r' && c.threadName == me) ++n;
    return n;
  };
  const int before = restartsHere();
  mContract->IntoPlugin(call);
  mRestartsInside += restartsHere() - before;
}

void ContractInstance::SetUp(double sampleRate, int maxBlock)
{
  mSampleRate = sampleRate;
  mMaxBlock = maxBlock;
  Inside(
      [&]
      {
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        mProcessor->setBusArrangements(&stereo, 1, &stereo, 1);
        // 64-bit samples, to match the channelBuffers64 that ProcessLoop fills.
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, maxBlock, sampleRate};
        if (mProcessor->setupProcessing(setup) != kResultOk) throw std::runtime_error("set-up refused");
      });
}

void ContractInstance::Activate(bool on)
{
  Inside(
      [&]
      {
        mComponent->setActive(on);
        mProcessor->setProcessing(on);
      });
}

uint32 ContractInstance::Latency()
{
  return mContract->IntoPlugin([&] { return mProcessor->getLatencySamples(); });
}

void ContractInstance::Automate(Vst::ParamID id, double normalized)
{
  std::lock_guard<std::mutex> guard(mMutex);
  // Picked up by the next pass of ProcessLoop, which sends every queued change at sample offset 0.
  mQueued.emplace_back(id, normalized);
}

void ContractInstance::StartAudio(double amplitude)
{
  // Keeps a single audio thread. The stop flag is reset only after any earlier thread has been
  // joined.
  StopAudio();
  mStopAudio = false;
  mAudio = std::thread([this, amplitude] { ProcessLoop(amplitude); });
}

void ContractInstance::StopAudio()
{
  if (!mAudio.joinable()) return;
  {
    // Set under the mutex so that the wait predicate in ProcessLoop sees it. The notify then ends
    // the 3 ms wait early.
    std::lock_guard<std::mutex> guard(mMutex);
    mStopAudio = true;
  }
  mWake.notify_all();
  mAudio.join();
}

void ContractInstance::ProcessLoop(double amplitude)
{
  NameThread("host-audio");
  const int frames = mMaxBlock;
  std::vector<double> left(static_cast<size_t>(frames)), right(left), outL(left), outR(left);
  double* in[2] = {left.data(), right.data()};
  double* out[2] = {outL.data(), outR.data()};
  host::ParameterChanges inChanges, outChanges;
  Vst::ProcessContext context{};
  context.state = Vst::ProcessContext::kPlaying;
  context.sampleRate = mSampleRate;
  int64 position = 0;
  // Held while the queue is drained and the view is updated, and released while the plug-in
  // processes, so Automate and HostView never wait on process.
  std::unique_lock<std::mutex> lock(mMutex);
  while (!mStopAudio)
  {
    inChanges.clear();
    for (const auto& [id, value] : mQueued) inChanges.add(id, 0, value);
    mQueued.clear();
    lock.unlock();

    for (int i = 0; i < frames; ++i)
    {
      // The phase comes from the absolute sample position, so the sine runs on across blocks. The
      // right channel runs 0.5 rad ahead.
      const double phase = 2 * M_PI * 220. * static_cast<double>(position + i) / mSampleRate;
      left[static_cast<size_t>(i)] = amplitude * std::sin(phase);
      right[static_cast<size_t>(i)] = amplitude * std::sin(phase + 0.5);
    }
    Vst::AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers64 = in;
    outBus.channelBuffers64 = out;
    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample64;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &inChanges;
    data.outputParameterChanges = &outChanges;
    // Advances by one block each pass: 0, 256, 512 at a block of 256.
    context.projectTimeSamples = position;
    data.processContext = &context;
    // Cleared before each call so that only this block's changes are read below.
    outChanges.clear();
    mProcessor->process(data);
    position += frames;
    ++mBlocks;

    lock.lock();
    for (int32 q = 0; q < outChanges.getParameterCount(); ++q)
    {
      Vst::IParamValueQueue* queue = outChanges.getParameterData(q);
      int32 offset = 0;
      double value = 0;
      // The view keeps only a queue's last point, but every point is counted. A queue of 3 points
      // adds 3 changes and stores the third value.
      if (queue->getPointCount() > 0 && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
      {
        mHostView[queue->getParameterId()] = value;
        mOutputChanges += queue->getPointCount();
      }
    }
    // About as often as a real-time host at this block size.
    mWake.wait_for(lock, std::chrono::milliseconds(3), [this] { return mStopAudio; });
  }
}

std::map<Vst::ParamID, double> ContractInstance::HostView()
{
  std::lock_guard<std::mutex> guard(mMutex);
  // Returns a copy taken under the lock, so the caller can read it while the audio thread keeps
  // updating.
  return mHostView;
}

int ContractInstance::OutputChanges()
{
  std::lock_guard<std::mutex> guard(mMutex);
  return mOutputChanges;
}

} // namespace varo::test
