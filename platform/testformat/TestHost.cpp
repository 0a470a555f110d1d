/*
 * Drives one plug-in instance the way a host would, for tests. The constructor reserves the
 * automation vectors and joins the instance to the shared idle timer; the destructor leaves the
 * timer and deletes the plug-in, both under the module-wide lock. Automation is queued under a
 * mutex from any thread, then moved into mPending at the start of each ProcessBlock, at most
 * kMaxAutomationPerBlock points per block. User-interface calls forward to the plug-in while
 * holding the module-wide lock.
 */
#include "platform/testformat/TestHost.h"

#include "platform/core/Timer.h"

#include <algorithm>

namespace iplug
{

TestHost::TestHost(IPlugTestFormat* plug) : mPlug(plug)
{
  // With mPending reserved to the per-block cap, the audio thread's assign never needs more
  // capacity.
  mQueue.reserve(kMaxAutomationPerBlock);
  mPending.reserve(kMaxAutomationPerBlock);
  Timer::Join(mPlug);
}

TestHost::~TestHost()
{
  UILockGuard lock(UILock());
  Timer::Leave(mPlug);
  delete mPlug;
}

void TestHost::SetHostName(const char* name)
{
  UILockGuard lock(UILock());
  mPlug->SetHost(name);
}

void TestHost::SetUp(double sampleRate, int maxBlockSize)
{
  UILockGuard lock(UILock());
  mPlug->SetupProcessing(sampleRate, maxBlockSize);
}

void TestHost::StopProcessing()
{
  UILockGuard lock(UILock());
  mPlug->StopProcessing();
}

void TestHost::QueueAutomation(int paramIdx, double normalizedValue, int sampleOffset)
{
  std::lock_guard<std::mutex> guard(mQueueMutex);
  mQueue.push_back({paramIdx, normalizedValue, sampleOffset});
}

void TestHost::ApplyQueuedAutomation()
{
  // The audio thread never waits: when a writer holds the queue, its points go with the next block.
  mPending.clear();
  if (mQueueMutex.try_lock())
  {
    // Points beyond the cap stay queued in order: with 1500 queued, 1024 apply now and the other
    // 476 with the next block.
    const size_t n = std::min(mQueue.size(), static_cast<size_t>(kMaxAutomationPerBlock));
    mPending.assign(mQueue.begin(), mQueue.begin() + static_cast<std::ptrdiff_t>(n));
    mQueue.erase(mQueue.begin(), mQueue.begin() + static_cast<std::ptrdiff_t>(n));
    mQueueMutex.unlock();
  }
  for (const Automation& a : mPending)
  {
    IParam* param = mPlug->GetParam(a.ParamIdx);
    // A point for an unknown parameter index is dropped without a change notice.
    if (!param) continue;
    param->SetNormalized(a.Value);
    mPlug->OnParamChange(a.ParamIdx, ChangeSource::Host, a.Offset);
  }
}

void TestHost::ProcessBlock(double** inputs, double** outputs, int nFrames, bool transportPlaying,
                            int connectedInputs)
{
  ApplyQueuedAutomation();
  mPlug->SetTransportIsRunning(transportPlaying);
  mPlug->SetConnectedInputs(connectedInputs);
  mPlug->ProcessBuffers(inputs, outputs, nFrames);
}

void TestHost::ProcessInPlace(std::vector<double>& left, std::vector<double>& right, bool transportPlaying,
                              int connectedInputs)
{
  // Only the shorter length is processed: with 512 left and 256 right samples, 256 frames run and
  // the rest of left is untouched.
  const int n = static_cast<int>(std::min(left.size(), right.size()));
  // The same pointer array serves as inputs and outputs, so the plug-in overwrites the vectors.
  double* channels[2] = {left.data(), right.data()};
  ProcessBlock(channels, channels, n, transportPlaying, connectedInputs);
}

void TestHost::EditFromUI(int paramIdx, double normalizedValue)
{
  UILockGuard lock(UILock());
  mPlug->BeginInformHostOfParamChangeFromUI(paramIdx);
  mPlug->SendParameterValueFromUI(paramIdx, normalizedValue);
  mPlug->EndInformHostOfParamChangeFromUI(paramIdx);
}

void TestHost::SendMessageFromUI(int msgTag, int ctrlTag, int dataSize, const void* data)
{
  UILockGuard lock(UILock());
  mPlug->SendArbitraryMsgFromUI(msgTag, ctrlTag, dataSize, data);
}

bool TestHost::GetState(IByteChunk& chunk)
{
  UILockGuard lock(UILock());
  return mPlug->SerializeState(chunk);
}

int TestHost::SetState(const IByteChunk& chunk, int startPos)
{
  UILockGuard lock(UILock());
  const int pos = mPlug->RestoreSerializedState(chunk, startPos);
  // A negative position means the restore failed, so StateRestored is skipped and the failure is
  // returned.
  if (pos >= 0) mPlug->StateRestored();
  return pos;
}

bool TestHost::RestorePreset(int idx)
{
  UILockGuard lock(UILock());
  return mPlug->RestorePreset(idx);
}

void TestHost::OpenEditor()
{
  UILockGuard lock(UILock());
  mPlug->OpenEditor();
}

void TestHost::CloseEditor()
{
  UILockGuard lock(UILock());
  mPlug->CloseEditor();
}

void TestHost::SetChannelName(const std::string& name)
{
  UILockGuard lock(UILock());
  mPlug->SetChannelName(name);
}

void TestHost::TickIdle()
{
  Timer::TickAll();
}

} // namespace iplug
