#pragma once

// The filter kit of the DSP classes: a Butterworth low-pass and three RBJ biquads, each a cascade that
// processes interleaved frames in place. Designing again keeps the history.

#include "platform/dspfilters/Cascade.h"
#include "platform/dspfilters/Designs.h"

namespace Dsp
{

template <int Order, int Channels>
class ButterLowPass
    : public Cascade<static_cast<std::size_t>((Order + 1) / 2), static_cast<std::size_t>(Channels)>
{
public:
  static_assert(Order >= 1 && Channels >= 1);

  // Cut-off in the units of sampleRate. A cut-off at or above Nyquist designs a pass-through.
  void Setup(double sampleRate, double cutoff) noexcept
  {
    DesignButterworthLowPass(Order, sampleRate, cutoff, this->Coefficients.data(), this->Coefficients.size());
  }
};

template <int Channels> class BiquadLowShelf : public Cascade<1, static_cast<std::size_t>(Channels)>
{
public:
  void Setup(double normalisedFrequency, double gainDb, double shelfSlope) noexcept
  {
    this->Coefficients[0] = DesignRbjLowShelf(normalisedFrequency, gainDb, shelfSlope);
  }
};

template <int Channels> class BiquadPeak : public Cascade<1, static_cast<std::size_t>(Channels)>
{
public:
  void Setup(double normalisedFrequency, double gainDb, double q) noexcept
  {
    this->Coefficients[0] = DesignRbjPeak(normalisedFrequency, gainDb, q);
  }
};

template <int Channels> class BiquadLowPass : public Cascade<1, static_cast<std::size_t>(Channels)>
{
public:
  void Setup(double normalisedFrequency, double q) noexcept
  {
    this->Coefficients[0] = DesignRbjLowPass(normalisedFrequency, q);
  }
};

} // namespace Dsp
