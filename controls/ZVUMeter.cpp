/*
 * Draws the two VU meters. Both turn a linear level into dB with VuDecibels and a dB into an
 * offset of (width / 1.5) x exp(kScaleCurve x dB), which puts 0 dB at two thirds of the scale. The
 * bar meter fills each channel's bar to that offset, holds a peak marker per bar for two seconds'
 * worth of drawings and paints the ticks. The vintage meter smooths its needle input one step per
 * drawing and swings a needle from a pivot below the control.
 */
#include "controls/ZVUMeter.h"
#include "dsp/Decibels.h"

#include <cmath>
#include <cstdio>

using namespace iplug::igraphics;

namespace
{
constexpr IColor kTickGrey(255, 120, 120, 120);
constexpr IColor kScaleRed(255, 255, 0, 0);
} // namespace

float VuDecibels(double linear)
{
  // A level of 0 gives minus infinity, which the exp in each caller turns into an offset of 0, the
  // left end.
  return static_cast<float>(std::log(std::fabs(linear)) * kDbPerNeper);
}

double VuPosition(double dB, double span)
{
  // For span 300, 0 dB gives 200, +3 dB gives exp(0.337) x 200, about 280, and -20 dB gives
  // exp(-2.249) x 200, about 21.
  return (span / 1.5) * std::exp(ZVUMeter::kScaleCurve * dB);
}

// ---------------------------------------------------------------------------------------------

ZVUMeter::ZVUMeter(const IRECT& bounds, const IVStyle& style)
    : IControl(bounds, kNoParameter, nullptr),
      TickHeight(static_cast<int32_t>(std::round(bounds.H() / 2.f - 8.f))), Style(style)
{
}

void ZVUMeter::SetLevel(int32_t channel, double level)
{
  Levels[channel == 0 ? 0 : 1] = level;
  SetDirty(false, kNoValIdx);
}

void ZVUMeter::Draw(IGraphics& g)
{
  const float L = mRECT.L, T = mRECT.T, R = mRECT.R, B = mRECT.B;
  const float w = R - L;
  const float mid = (B - T) * 0.5f + T;

  // Peaks are cleared every two seconds' worth of drawings, before this drawing's bars.
  const int32_t c = PeakHoldCountdown;
  // The countdown starts at 0, so the very first drawing clears the peaks and sets it to twice the
  // frame rate. A frame rate of 0 makes every drawing clear them.
  PeakHoldCountdown = c - 1;
  if (c <= 1)
  {
    PeakHoldCountdown = 2 * g.FPS();
    PeakHold = {0., 0.};
  }

  // The 16-pixel gap between the bars holds the scale labels. TickHeight, H / 2 - 8 rounded,
  // matches the upper bar's height.
  const IRECT bars[2] = {IRECT(L, T, R, mid - 8.f), IRECT(L, mid + 8.f, R, B)};
  g.FillRect(Style.GetColor(kBG), bars[0]);
  g.FillRect(Style.GetColor(kBG), bars[1]);

  const double zeroDB = std::round(std::min<double>(w, w / 1.5));
  double length[2];
  float dB[2];
  for (int i = 0; i < 2; ++i)
  {
    dB[i] = VuDecibels(Levels[i]);
    const double scaled = static_cast<double>(w / 1.5f) * std::exp(kScaleCurve * dB[i]);
    length[i] = std::round(std::min<double>(w, scaled));
    const IRECT& bar = bars[i];
    if (dB[i] < 0.f)
      g.FillRect(NormalColour, IRECT(L, bar.T, static_cast<float>(L + length[i]), bar.B));
    else
    {
      // Only the part beyond 0 dB keeps the over colour.
      g.FillRect(OverColour, IRECT(L, bar.T, static_cast<float>(L + length[i]), bar.B));
      g.FillRect(NormalColour, IRECT(L, bar.T, static_cast<float>(L + zeroDB), bar.B));
    }
  }

  for (int i = 0; i < 2; ++i)
  {
    PeakHold[static_cast<size_t>(i)] = std::max(PeakHold[static_cast<size_t>(i)], length[i]);
    const double p = PeakHold[static_cast<size_t>(i)];
    // The peak is the longest bar since the last clearing. Its 3-pixel marker is left out once it
    // reaches the full width, and it takes the over colour from this drawing's level, not the
    // peak's.
    if (p < w)
      g.FillRect(dB[i] > 0.f ? OverColour : NormalColour,
                 IRECT(static_cast<float>(L + p), bars[i].T, static_cast<float>(L + p + 3.), bars[i].B));
  }

  // PaintScale is not virtual, so this Draw always paints the bar meter's scale; the vintage
  // meter's version only hides it.
  PaintScale(g);
}

void ZVUMeter::PaintScale(IGraphics& g)
{
  if (IsHidden()) return;
  const float L = mRECT.L, T = mRECT.T, B = mRECT.B;
  const float w = mRECT.R - L;
  const float mid = (B - T) * 0.5f + T;
  const double w0 = std::round(w / 1.5);
  char number[16];
  for (int32_t mark : VuMarks)
  {
    const float x = L + static_cast<float>(std::lround(std::exp(kScaleCurve * mark) * w0));
    g.FillRect(kTickGrey, IRECT(x, T, x + 1.f, T + static_cast<float>(TickHeight)));
    g.FillRect(kTickGrey, IRECT(x, mid + 8.f, x + 1.f, B));
    std::snprintf(number, sizeof(number), "%d", mark);
    g.DrawText(Style.labelText, number, IRECT(x - 7.f, mid - 8.f, x + 7.f, mid + 8.f));
  }
}

// ---------------------------------------------------------------------------------------------

ZVUMeterVintage::ZVUMeterVintage(const IRECT& bounds, const IVStyle& style) : ZVUMeter(bounds, style)
{
  NeedleTarget = 0.;
  Needle = 0.;
}

void ZVUMeterVintage::SetNeedleInput(double value)
{
  NeedleTarget = value;
  SetDirty(false, kNoValIdx);
}

void ZVUMeterVintage::Draw(IGraphics& g)
{
  // One smoothing step per drawing, time constant 0.2 s of frames.
  const double a = std::exp(-1.0 / (0.2 * g.FPS()));
  // At 60 fps a is exp(-1 / 12), about 0.92, so the needle covers about 8 % of the remaining
  // distance per drawing. The clamp keeps it within 0 to 2 linear, about +6 dB.
  Needle = (1.0 - a) * NeedleTarget + a * Needle;
  Needle = std::max(0.0, std::min(2.0, Needle));

  PaintScale(g);

  const double L = mRECT.L, R = mRECT.R, T = mRECT.T, B = mRECT.B;
  const double w = R - L, h = B - T;
  const double x = L + std::min(w, (w / 1.5) * std::exp(kScaleCurve * VuDecibels(Needle)));
  const double cx = (L + R) / 2.0;
  // The pivot sits centred, 0.3 heights below the bottom edge, and the needle is 1.2 heights long,
  // so the tip's y is where that circle passes over x.
  const double py = B + 0.3 * h;
  const double r = 1.2 * h;
  // Past the width the tip would leave the circle; the clamp keeps the root defined.
  const double ty = py - std::sqrt(std::max(0.0, r * r - (x - cx) * (x - cx)));
  g.DrawLine(COLOR_BLACK, static_cast<float>(cx), static_cast<float>(py), static_cast<float>(x),
             static_cast<float>(ty), GetBlend(), 2.f);
}

void ZVUMeterVintage::PaintScale(IGraphics& g)
{
  if (IsHidden()) return;
  const double L = mRECT.L, T = mRECT.T;
  const double w = mRECT.R - L, h = mRECT.B - T;
  const double ls = Style.labelText.mSize;
  // The printed scale spans the middle 85 % of the width, with 0 dB at two thirds of that span and
  // the labels in a row 15 % down.
  const double sw = 0.85 * w;
  const double cx = L + w / 2.0;
  const double sL = cx - sw / 2.0;
  const double w0 = sw / 1.5;
  const double yb = T + 0.15 * h;
  char number[16];
  for (int32_t mark : VuMarks)
  {
    const auto x = static_cast<float>(sL + std::exp(kScaleCurve * mark) * w0);
    // Marks above 0 dB are drawn in red, as is the baseline from 0 to +3 dB.
    g.DrawLine(mark <= 0 ? COLOR_BLACK : kScaleRed, x, static_cast<float>(yb + ls + 4.0), x,
               static_cast<float>(yb + ls + 8.0), GetBlend(), 2.f);
    std::snprintf(number, sizeof(number), "%d", mark);
    g.DrawText(Style.labelText, number,
               IRECT(x - 7.f, static_cast<float>(yb + 2.0), x + 7.f, static_cast<float>(yb + ls)));
  }
  auto offset = [&](int32_t mark) { return std::trunc(std::exp(kScaleCurve * mark) * w0); };
  const auto y = static_cast<float>(yb + ls + 8.0);
  g.DrawLine(COLOR_BLACK, static_cast<float>(sL + offset(VuMarks.front())), y,
             static_cast<float>(sL + offset(0)), y, GetBlend(), 2.f);
  g.DrawLine(kScaleRed, static_cast<float>(sL + offset(0)), y,
             static_cast<float>(sL + offset(VuMarks.back())), y, GetBlend(), 2.f);
}
