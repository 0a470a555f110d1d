#include "platform/core/IPlugProcessor.h"
#include "platform/core/DenormalGuard.h"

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
  mDelayRing.assign(static_cast<size_t>(channels), std::vector<double>(kDelayRingSize, 0.));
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
  const double previousRate = GetSampleRate();
  const int previousBlockSize = GetBlockSize();
  // A rate that is not a positive finite number would poison every filter design: keep the last good one.
  if (std::isfinite(sampleRate) && sampleRate > 0.) mSampleRate.store(sampleRate, std::memory_order_relaxed);
  // Longer blocks are processed in pieces, so nothing is ever sized for more.
  mBlockSize.store(std::clamp(maxBlockSize, 0, kMaxBlockFrames), std::memory_order_relaxed);
  try
  {
    ReconfigureDsp();
  }
  catch (...)
  {
    // Out of memory: the plug-in kept its last set-up, and the pieces keep its size.
    mSampleRate.store(previousRate, std::memory_order_relaxed);
    mBlockSize.store(previousBlockSize, std::memory_order_relaxed);
    throw;
  }
}

void IPlugProcessor::SetConnectedInputs(int count)
{
  mInConnected.store(std::clamp(count, 0, mInChannels), std::memory_order_relaxed);
}

// The delay line is written on every piece, so that switching the bypass on continues the signal without a
// gap; it is read only while bypassed. Per sample the input is stored before the delayed sample is read, so
// inputs and outputs may be the same buffers and a latency of 0 passes the input straight through.
void IPlugProcessor::RunBypassDelay(double** inputs, double** outputs, int offset, int nFrames, bool bypassed)
{
  const int mask = kDelayRingSize - 1;
  const int connected = NInChansConnected();
  const int delay = mDelayLength.load(std::memory_order_relaxed);
  // Without bypass only the newest frames can ever be read back.
  const int skip = bypassed ? 0 : std::max(0, nFrames - kDelayRingSize);
  // Highest channel first: a channel reads an input at or below its own index, which a shared output buffer
  // below it has then not overwritten yet.
  for (int c = static_cast<int>(mDelayRing.size()) - 1; c >= 0; --c)
  {
    // A channel with no input of its own carries the last connected one (a mono input feeds both outputs).
    const int source = std::min(c, std::max(connected, 1) - 1);
    const double* in = inputs[std::min(source, mInChannels - 1)] + offset;
    double* ring = mDelayRing[static_cast<size_t>(c)].data();
    int w = (mDelayWrite + skip) & mask;
    if (bypassed && c < mOutChannels)
    {
      double* out = outputs[c] + offset;
      for (int i = 0; i < nFrames; ++i)
      {
        ring[w] = in[i];
        out[i] = ring[(w - delay) & mask];
        w = (w + 1) & mask;
      }
    }
    else
    {
      for (int i = skip; i < nFrames; ++i)
      {
        ring[w] = in[i];
        w = (w + 1) & mask;
      }
    }
  }
  mDelayWrite = (mDelayWrite + nFrames) & mask;
}

void IPlugProcessor::ProcessBuffers(double** inputs, double** outputs, int nFrames)
{
  if (!inputs || !outputs || nFrames <= 0) return;
  const ScopedDenormalFlush flushDenormals;
  const int blockSize = GetBlockSize();
  const int pieceFrames = std::min(blockSize > 0 ? blockSize : 512, kMaxBlockFrames);
  for (int offset = 0; offset < nFrames; offset += pieceFrames)
  {
    const int n = std::min(pieceFrames, nFrames - offset);
    const bool bypassed = GetHostBypass();
    // Stored before the plug-in runs: with shared buffers the outputs overwrite the inputs.
    RunBypassDelay(inputs, outputs, offset, n, bypassed);
    if (!bypassed)
    {
      for (int c = 0; c < mInChannels; ++c) mInPieces[static_cast<size_t>(c)] = inputs[c] + offset;
      for (int c = 0; c < mOutChannels; ++c) mOutPieces[static_cast<size_t>(c)] = outputs[c] + offset;
      ProcessBlock(mInPieces.data(), mOutPieces.data(), n);
    }
  }
}

} // namespace iplug
