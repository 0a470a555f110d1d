#pragma once

#include "dsp/RelaxedAtomic.h"
#include "dsp/ZeroPagesBuffer.h"
#include "platform/dspfilters/Filters.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

// rate x factor in whole hertz. A nonsense rate or factor from a host or caller must not overflow into a
// rate of the wrong sign, so the product is held within the int32 range.
inline int32_t InternalRate(int64_t rate, int64_t factor) noexcept
{
  return static_cast<int32_t>(std::clamp<int64_t>(rate * factor, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Base of a stereo processing stage that can run at an internal multiple of its rate with a wet/dry
// mix. Audio is interleaved stereo (left at 2i, right at 2i + 1), processed in place.
// The owner destroys it through its most derived type.
class AudioProcessor
{
public:
  // Capacity of the working buffers in stereo frames at the internal rate.
  static constexpr int kMaxFrames = 32768;

  AudioProcessor(const AudioProcessor&) = delete;
  AudioProcessor& operator=(const AudioProcessor&) = delete;

  // The stage's own oversampling: the design keeps it, the plug-in runs its stages at factor 1 (its chain
  // oversamples), and only the DSP tests run it above. factor <= 0 is taken as 1, and one above kMaxFrames
  // as kMaxFrames (a frame must fit the buffers). Designs the anti-alias filters, then UpdateCoefficients.
  virtual void SetOversampling(int factor);
  virtual void SetMix(double mix);
  // Restarts the anti-alias filters from silence and designs them again.
  virtual void ResetFilters();
  // Sets the base rate only; SetOversampling derives what depends on it.
  virtual void SetRate(int rate);
  virtual void ProcessInterleaved(double* buffer, int frames) = 0;
  virtual void UpdateCoefficients() = 0;

  // Block entry point. Blocks of any length are accepted: those that would not fit the working buffers
  // at the internal rate are processed in consecutive pieces.
  void RunOversampled(double* buffer, int frames) noexcept;

  int32_t SampleRate = 44100;
  int32_t Oversampling = 1;
  RelaxedAtomic<double> Mix{1.0};
  ZeroPagesBuffer WorkBuffer;
  ZeroPagesBuffer DryBuffer;
  // The anti-alias filters of the stage's own oversampling (see SetOversampling).
  Dsp::ButterLowPass<9, 2> UpFilter;
  Dsp::ButterLowPass<9, 2> DownFilter;

protected:
  AudioProcessor();
  ~AudioProcessor() = default;

private:
  void DesignAntiAliasFilters() noexcept;
  void RunPiece(double* buffer, int frames) noexcept;
};
