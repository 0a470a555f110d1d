#include "platform/core/IPlugProcessor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace iplug
{

EHost LookUpHost(const char* hostName)
{
  if (!hostName) return kHostUnknown;
  std::string name(hostName);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
  // Order matters: the more specific names first.
  if (has("logic")) return kHostLogic;
  if (has("wavelab elements")) return kHostWaveLabElements;
  if (has("wavelab")) return kHostWaveLab;
  if (has("reaper")) return kHostReaper;
  if (has("nuendo")) return kHostNuendo;
  if (has("cubase")) return kHostCubase;
  if (has("live")) return kHostAbletonLive;
  if (has("bitwig")) return kHostBitwig;
  if (has("ardour")) return kHostArdour;
  if (has("studio one")) return kHostStudioOne;
  if (has("pro tools") || has("protools")) return kHostProTools;
  return kHostUnknown;
}

IPlugProcessor::IPlugProcessor(const Config& config)
    : mInChannels(std::max(1, config.MaxInputChannels())),
      mOutChannels(std::max(1, config.MaxOutputChannels())), mLatency(config.Latency)
{
  const int channels = std::max(mInChannels, mOutChannels);
  mDelayRing.assign(static_cast<size_t>(channels),
                    std::vector<double>(kMaxBypassLatency + kMaxBlockFrames, 0.));
  mDelayLength.store(std::clamp(config.Latency, 0, kMaxBypassLatency));
  mInPieces.resize(static_cast<size_t>(mInChannels));
  mOutPieces.resize(static_cast<size_t>(mOutChannels));
  mInConnected.store(mInChannels);
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
  // Pass-through for a plug-in that does not process.
  for (int c = 0; c < mOutChannels; ++c)
  {
    const double* in = inputs[std::min(c, mInChannels - 1)];
    if (outputs[c] != in) std::memmove(outputs[c], in, sizeof(double) * static_cast<size_t>(nFrames));
  }
}

void IPlugProcessor::SetLatency(int samples)
{
  mLatency.store(samples, std::memory_order_relaxed);
  mDelayLength.store(std::clamp(samples, 0, kMaxBypassLatency), std::memory_order_relaxed);
  OnLatencyChanged(samples);
}

void IPlugProcessor::SetHost(const char* hostName, int version)
{
  (void)version;
  mHostName = hostName ? hostName : "";
  mHost.store(LookUpHost(hostName), std::memory_order_relaxed);
}

void IPlugProcessor::SetupProcessing(double sampleRate, int maxBlockSize)
{
  // A rate that is not a positive finite number would poison every filter design: keep the last good one.
  if (std::isfinite(sampleRate) && sampleRate > 0.) mSampleRate.store(sampleRate, std::memory_order_relaxed);
  mBlockSize.store(std::max(maxBlockSize, 0), std::memory_order_relaxed);
  ReconfigureDsp();
}

void IPlugProcessor::SetConnectedInputs(int count)
{
  mInConnected.store(std::clamp(count, 0, mInChannels), std::memory_order_relaxed);
}

// The ring has room for the longest latency plus the longest piece, so a piece is written whole before it
// is read back delayed; positions wrap at the ring's size.
void IPlugProcessor::WriteBypassDelay(double** inputs, int offset, int nFrames)
{
  const int size = kMaxBypassLatency + kMaxBlockFrames;
  const int connected = NInChansConnected();
  for (size_t c = 0; c < mDelayRing.size(); ++c)
  {
    // A channel with no input of its own carries the last connected one (a mono input feeds both outputs).
    const int source = std::min(static_cast<int>(c), std::max(connected, 1) - 1);
    const double* in = inputs[std::min(source, mInChannels - 1)] + offset;
    double* ring = mDelayRing[c].data();
    int w = mDelayWrite;
    for (int i = 0; i < nFrames; ++i)
    {
      ring[w] = in[i];
      if (++w == size) w = 0;
    }
  }
}

void IPlugProcessor::ReadBypassDelay(double** outputs, int offset, int nFrames)
{
  const int size = kMaxBypassLatency + kMaxBlockFrames;
  const int delay = mDelayLength.load(std::memory_order_relaxed);
  for (int c = 0; c < mOutChannels; ++c)
  {
    const double* ring = mDelayRing[static_cast<size_t>(c)].data();
    double* out = outputs[c] + offset;
    int r = mDelayWrite - delay;
    if (r < 0) r += size;
    for (int i = 0; i < nFrames; ++i)
    {
      out[i] = ring[r];
      if (++r == size) r = 0;
    }
  }
}

void IPlugProcessor::ProcessBuffers(double** inputs, double** outputs, int nFrames)
{
  if (!inputs || !outputs || nFrames <= 0) return;
  const int blockSize = GetBlockSize();
  const int pieceFrames = std::min(blockSize > 0 ? blockSize : 512, kMaxBlockFrames);
  const int size = kMaxBypassLatency + kMaxBlockFrames;
  for (int offset = 0; offset < nFrames; offset += pieceFrames)
  {
    const int n = std::min(pieceFrames, nFrames - offset);
    // The delay line follows the input always, so that switching the bypass on continues the signal.
    WriteBypassDelay(inputs, offset, n);
    if (GetHostBypass())
    {
      ReadBypassDelay(outputs, offset, n);
    }
    else
    {
      for (int c = 0; c < mInChannels; ++c) mInPieces[static_cast<size_t>(c)] = inputs[c] + offset;
      for (int c = 0; c < mOutChannels; ++c) mOutPieces[static_cast<size_t>(c)] = outputs[c] + offset;
      ProcessBlock(mInPieces.data(), mOutPieces.data(), n);
    }
    mDelayWrite = (mDelayWrite + n) % size;
  }
}

} // namespace iplug
