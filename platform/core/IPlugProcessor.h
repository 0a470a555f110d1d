#pragma once

#include "platform/core/Config.h"

#include <atomic>
#include <string>
#include <vector>

namespace iplug
{

// Hosts the platform tells apart by name.
enum EHost : int
{
  kHostUninit = -1,
  kHostUnknown = 0,
  kHostReaper = 1,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostAbletonLive = 8,
  kHostBitwig = 11,
  kHostArdour = 14,
  kHostStudioOne = 16,
  kHostLogic = 21,
  kHostWaveLab = 25,
  kHostWaveLabElements = 26,
  kHostProTools = 28,
};

// Identifies a host from its product name (case-insensitive): a name containing "logic" is Logic,
// "wavelab elements" is WaveLab Elements (not WaveLab), "wavelab" is WaveLab, and so on; else unknown.
EHost LookUpHost(const char* hostName);

// The processor side: processing set-up, the facts of each block, latency and tail, host bypass and the
// reset pass. The format calls the Process... and Setup... entries; the plug-in overrides ProcessBlock and
// ReconfigureDsp. Every value here is atomic: the audio thread and the set-up thread both read them.
class IPlugProcessor
{
public:
  // The largest block ProcessBlock ever sees; longer host blocks are split.
  static constexpr int kMaxBlockFrames = 32768;
  // Capacity of the bypass delay line in frames; a larger latency is clamped to it.
  static constexpr int kMaxBypassLatency = 8192;

  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // ---- Overridden by the plug-in ----

  // The audio callback: nFrames frames (at most the maximum block size) of NInChannels() inputs and
  // NOutChannels() outputs.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  // The processor reset: processing was set up or stopped. May also be called by the plug-in itself.
  virtual void ReconfigureDsp() {}

  // ---- Facts ----

  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  int GetBlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
  int NInChannels() const { return mInChannels; }
  int NOutChannels() const { return mOutChannels; }
  // Inputs the host has connected for the current block.
  int NInChansConnected() const { return mInConnected.load(std::memory_order_relaxed); }
  bool GetTransportIsRunning() const { return mTransportRunning.load(std::memory_order_relaxed); }
  EHost GetHost() const { return static_cast<EHost>(mHost.load(std::memory_order_relaxed)); }
  std::string GetHostName() const { return mHostName; }

  // ---- Latency and tail ----

  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  // Stores the latency, resizes the bypass delay (no allocation: safe on the audio thread) and calls
  // OnLatencyChanged, through which a format asks the host to read it again. Called on every use, also with
  // an unchanged value.
  void SetLatency(int samples);
  int GetTailSize() const { return mTailSize.load(std::memory_order_relaxed); }
  void SetTailSize(int samples) { mTailSize.store(samples, std::memory_order_relaxed); }

  // ---- Host bypass: the input passes through a delay of the reported latency ----

  bool GetHostBypass() const { return mHostBypass.load(std::memory_order_relaxed); }
  void SetHostBypass(bool bypass) { mHostBypass.store(bypass, std::memory_order_relaxed); }

  // ---- Entries for the format ----

  // The host's identity, once, before processing.
  void SetHost(const char* hostName, int version = 0);
  // Processing set-up: stores rate and maximum block size, then runs ReconfigureDsp. A rate that is not a
  // positive finite number keeps the previous rate; a negative block size counts as 0 (blocks are then
  // processed in pieces of 512 frames), one above kMaxBlockFrames as kMaxBlockFrames. When ReconfigureDsp
  // throws (out of memory), the previous rate and block size are back when the exception leaves.
  void SetupProcessing(double sampleRate, int maxBlockSize);
  // Processing stops: runs ReconfigureDsp.
  void StopProcessing() { ReconfigureDsp(); }
  // The facts of the next block.
  void SetConnectedInputs(int count);
  void SetTransportIsRunning(bool running) { mTransportRunning.store(running, std::memory_order_relaxed); }
  // One host block: split into pieces of at most min(block size, kMaxBlockFrames) frames, each passed to
  // ProcessBlock, or through the bypass delay while the host bypass is on, with denormals flushed
  // (ScopedDenormalFlush). Inputs and outputs may alias.
  // Arrays of NInChannels() and NOutChannels() channel pointers.
  void ProcessBuffers(double** inputs, double** outputs, int nFrames);

protected:
  virtual void OnLatencyChanged(int samples) { (void)samples; }

private:
  // A power of two above the longest delay.
  static constexpr int kDelayRingSize = 2 * kMaxBypassLatency;
  void RunBypassDelay(double** inputs, double** outputs, int offset, int nFrames, bool bypassed);

  int mInChannels = 2;
  int mOutChannels = 2;
  std::atomic<double> mSampleRate{44100.};
  std::atomic<int> mBlockSize{0};
  std::atomic<int> mInConnected{0};
  std::atomic<bool> mTransportRunning{false};
  std::atomic<int> mHost{kHostUninit};
  std::string mHostName;
  std::atomic<int> mLatency{0};
  std::atomic<int> mTailSize{0};
  std::atomic<bool> mHostBypass{false};

  // Bypass delay: one ring per channel, written on every block so that switching the bypass on continues
  // the signal without a gap. Touched only on the audio thread, apart from the delay length.
  std::vector<std::vector<double>> mDelayRing;
  std::atomic<int> mDelayLength{0};
  int mDelayWrite = 0;
  std::vector<double*> mInPieces;
  std::vector<double*> mOutPieces;
};

} // namespace iplug
