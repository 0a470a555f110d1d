#pragma once

#include "dsp/AudioCompressor.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/RelaxedAtomic.h"
#include "platform/dspfilters/Filters.h"

#include <cstdint>

// Levelling compressor in the manner of an optical cell: a feedback detector (pre-emphasis peak and a
// low-pass), a fast and a very slow follower averaged per detector, a soft-knee limiting law whose gain
// is cubed, automatic make-up tied to the peak reduction, linked or unlinked detection and a channel
// selector that leaves one channel at unity gain.
class VintageOptoCompressor final : public AudioCompressor
{
public:
  VintageOptoCompressor();
  ~VintageOptoCompressor() = default;

  void SetRate(int rate) override;
  void UpdateParam(int index) override;
  void ProcessInterleaved(double* buffer, const double* second, int frames) override;
  void Refresh() override;

  // Threshold in dB: Params[3] x -40.
  RelaxedAtomic<double> Threshold{0.0};
  RelaxedAtomic<bool> LimitMode{false};
  RelaxedAtomic<bool> AutoMakeup{false};
  RelaxedAtomic<bool> Unlinked{false};
  // Linear gains of channel 0 and 1, applied to the next frame.
  RelaxedAtomic<double> ChannelGain[2] = {1.0, 1.0};
  // 0 or 1: that channel is held at unity gain; any other value: none.
  RelaxedAtomic<int32_t> ChannelSelector{-1};
  EnvelopeFollower FastEnvelope[2];
  EnvelopeFollower SlowEnvelope[2];
  Dsp::BiquadPeak<1> PeakFilter[2];
  Dsp::BiquadLowPass<1> LowPassFilter[2];

private:
  // Derives the four followers' coefficients from their own SampleRate.
  void DeriveFollowerCoefficients() noexcept;
};
