#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace Dsp
{

// One second-order section, normalised so that a0 = 1:
//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]
// A first-order section is the same with b2 = a2 = 0.
struct BiquadCoefficients
{
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// Added inside every section's recursion so that decaying tails never reach denormal numbers.
inline constexpr double kDenormalGuard = 1e-25;

// One second-order section with its history, for per-sample loops that keep the state in locals: taken
// out of a cascade with Cascade::Section, stepped, and put back with Cascade::SetSection. Tick computes
// exactly what the cascade's own processing computes.
struct BiquadSection
{
  BiquadCoefficients k;
  double x1 = 0.0;
  double x2 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;

  double Tick(double x) noexcept
  {
    const double y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2 + kDenormalGuard;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  bool HistoryIsFinite() const noexcept { return std::isfinite(x1 + x2 + y1 + y2); }
};

// A chain of Sections second-order sections run over Channels interleaved channels, in direct form I.
// Direct form I keeps the past inputs and outputs themselves as history, so a redesign with new
// coefficients continues smoothly from the signal that is already in the filter.
template <std::size_t Sections, std::size_t Channels> class Cascade
{
public:
  static_assert(Sections > 0 && Channels > 0);

  // Identity coefficients and cleared history: the cascade passes its input unchanged (apart from
  // the denormal guard) and starts afresh.
  void SetPassThrough() noexcept
  {
    Coefficients.fill(BiquadCoefficients{});
    ClearHistory();
  }

  void ClearHistory() noexcept
  {
    for (auto& channel : History) channel.fill(SectionHistory{});
  }

  // Runs count frames in place; a frame is Channels consecutive values, and stride values are
  // skipped after each frame.
  void Process(int count, double* data, int stride = 0) noexcept
  {
    if (count <= 0 || data == nullptr) return;
    const std::size_t step = Channels + static_cast<std::size_t>(stride < 0 ? 0 : stride);
    for (std::size_t c = 0; c < Channels; ++c)
    {
      auto h = History[c];
      double* p = data + c;
      for (int i = 0; i < count; ++i, p += step)
      {
        double x = *p;
        *p = RunSections(x, h);
      }
      History[c] = h;
    }
  }

  // False once a non-finite value has entered the history; such a filter would output NaN forever.
  bool HistoryIsFinite() const noexcept
  {
    double sum = 0.0; // NaN or infinity anywhere makes the sum non-finite
    for (const auto& channel : History)
      for (const auto& m : channel) sum += m.x1 + m.x2 + m.y1 + m.y2;
    return std::isfinite(sum);
  }

  // One value of one channel through the cascade; for per-sample loops such as a detector.
  double Tick(double x, std::size_t channel = 0) noexcept { return RunSections(x, History[channel]); }

  // Section s of one channel with its coefficients and history, and the way back for its history.
  BiquadSection Section(std::size_t channel = 0, std::size_t s = 0) const noexcept
  {
    const SectionHistory& m = History[channel][s];
    return {Coefficients[s], m.x1, m.x2, m.y1, m.y2};
  }
  void SetSection(const BiquadSection& section, std::size_t channel = 0, std::size_t s = 0) noexcept
  {
    History[channel][s] = {section.x1, section.x2, section.y1, section.y2};
  }

protected:
  struct SectionHistory
  {
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
  };

  std::array<BiquadCoefficients, Sections> Coefficients{};
  std::array<std::array<SectionHistory, Sections>, Channels> History{};

private:
  // One value through every section of one channel, direct form I.
  double RunSections(double x, std::array<SectionHistory, Sections>& h) const noexcept
  {
    for (std::size_t s = 0; s < Sections; ++s)
    {
      const BiquadCoefficients& k = Coefficients[s];
      SectionHistory& m = h[s];
      const double y = k.b0 * x + k.b1 * m.x1 + k.b2 * m.x2 - k.a1 * m.y1 - k.a2 * m.y2 + kDenormalGuard;
      m.x2 = m.x1;
      m.x1 = x;
      m.y2 = m.y1;
      m.y1 = y;
      x = y;
    }
    return x;
  }
};

} // namespace Dsp
