/*
 * Draws the decibel bar and fan meters. SetValue clamps each incoming level and raises the held
 * peak. Each Draw paints the colour zones, steps the ballistics and peak hold once at the
 * context's frame rate, covers what lies beyond the smoothed level, and adds the peak line and
 * scale. Every position is the fraction |dB / Span| from the 0 dB end, so both shapes share Span,
 * Fraction and PeakColour and differ only in turning a fraction into a row or an angle.
 */
#include "controls/ZVMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace iplug::igraphics;

namespace
{
// Colour roles of the meters in the style's nine colours.
constexpr int kBackground = kBG, kNormal = kFG, kScale = kFR, kWarning = kX1, kDanger = kX2;
constexpr float kPeakThickness = 2.f;
constexpr float kRadialLabelWidth = 40.f;

IColor WithAlpha(const IColor& c, int alpha)
{
  return IColor(alpha, c.R, c.G, c.B);
}
} // namespace

ZVMeter::ZVMeter(const IRECT& bounds, const IVStyle& style, float minDb, float maxDb, bool showScale, bool,
                 bool gradient)
    : IControl(bounds, kNoParameter, nullptr), IVectorBase(style), MinDb(minDb), MaxDb(maxDb), Value(minDb),
      ShowScale(showScale), Gradient(gradient)
{
  AttachIControl(this, "");
}

void ZVMeter::SetValue(double x)
{
  // Held within the range and never above 0 dB; what is not a number counts as the bottom.
  Value = std::min(0., std::min(MaxDb, std::max(MinDb, x)));
  // Whichever direction the meter runs, the peak follows the level that gives the longer bar. A
  // new peak sets PeakChanged so that the next drawing restarts the hold.
  if (Reversed ? Value < Peak : Value > Peak)
  {
    Peak = Value;
    PeakChanged = true;
  }
  if (!IsHidden() && !IsDisabled()) SetDirty(false);
}

void ZVMeter::SetMinDb(double x)
{
  MinDb = x;
  Value = x;
}

void ZVMeter::SetMarks(const std::vector<double>& marks)
{
  if (&marks != &Marks) Marks = marks;
}

double ZVMeter::Span() const
{
  // Truncation drops fractional decibels: -60.5 to 0 gives 60, and a range under 1 dB gives 0,
  // which Fraction and both Draws treat as nothing to place.
  return std::trunc(MaxDb - MinDb);
}

float ZVMeter::LabelSize() const
{
  const float s = mStyle.labelText.mSize;
  return std::isfinite(s) && s > 0.f ? s : 0.f;
}

double ZVMeter::StepBallistics(int fps)
{
  // Fast toward a rising level, slow back toward the rest end (the bottom, or the top when reversed).
  const double attack = std::exp(-1. / (kAttackSeconds * fps));
  const double release = std::exp(-1. / (kReleaseSeconds * fps));
  const bool falling = Reversed ? Value > Shown : Shown > Value;
  const double a = falling ? release : attack;
  Shown = (1. - a) * Value + a * Shown;
  return Fraction(Shown);
}

double ZVMeter::StepPeakHold(int fps)
{
  if (PeakChanged)
  {
    // The hold counts drawings: 2 s at 60 fps is 120 drawings before the peak falls back.
    PeakHoldFrames = kPeakHoldSeconds * fps;
    PeakChanged = false;
  }
  else
  {
    // The count stops at the lowest int32 rather than wrapping. Once it has reached 0, each
    // drawing without a new peak puts Peak at the rest end, so the line jumps back instead of
    // sliding.
    const int32_t before = PeakHoldFrames;
    if (PeakHoldFrames > std::numeric_limits<int32_t>::min()) --PeakHoldFrames;
    if (before <= 0) Peak = Reversed ? MaxDb : MinDb;
  }
  return Fraction(Peak);
}

double ZVMeter::Fraction(double dB) const
{
  if (IsDisabled()) return 1.;
  const double span = Span();
  return span == 0. ? 0. : std::fabs(dB / span);
}

const IColor& ZVMeter::PeakColour() const
{
  if (Peak < WarnDb) return GetColor(kNormal);
  if (Peak >= WarnDb && Peak < DangerDb) return GetColor(kWarning);
  return GetColor(kDanger);
}

std::vector<ZScaleLine> ZVMeter::AutoScaleLines() const
{
  std::vector<ZScaleLine> lines;
  const double span = Span(), height = mRECT.H(), s = LabelSize();
  if (!(s > 0.) || !(height > 0.) || !(span >= 1.) || !std::isfinite(span) || !(MaxDb >= std::trunc(MinDb)))
    return lines;
  // The height over the text size, plus 4: about one label per text height, counted up from the bottom.
  const double c = height / s + 4.;
  // Example: height 200 and text size 10 give c = 24. With span 60, 60 x 24 exceeds 200, so k =
  // ceil(60 / 8.33) = 8 and lines stand at -60, -52 ... -4, each 26.7 pixels apart.
  const double k = span * c > height ? std::ceil(span / (height / c)) : 1.;
  for (double v = std::trunc(MinDb), u = 0.; v <= MaxDb; v += k, u += k)
  {
    // Beyond kMaxScaleLines the whole scale is dropped rather than cut short.
    if (lines.size() >= kMaxScaleLines) return {};
    lines.push_back(
        {std::trunc(mRECT.B - static_cast<float>(std::fabs(u / span) * height)), WholeNumberText(v)});
  }
  return lines;
}

void ZVMeter::Draw(IGraphics& g)
{
  Blend = IBlend(EBlend::Default, IsDisabled() ? kDisabledOpacity : 1.f);
  DrawBackground(g, mRECT);
  const float L = mRECT.L, T = mRECT.T, R = mRECT.R, B = mRECT.B, height = mRECT.H();
  const double span = Span();
  // Under one whole decibel of span every position would divide by zero: only the background is drawn.
  const bool placeable = std::fabs(span) >= 1. && std::isfinite(span);
  auto below = [&](double fraction) { return T + static_cast<float>(fraction * height); };

  if (placeable)
  {
    // With WarnDb -12, DangerDb -6 and span 60, w = 0.2 and d = 0.1. The normal colour fills from
    // the 20 % row down, the warning colour fills the top 20 %, and the danger colour repaints the
    // top 10 % over it.
    const double w = std::fabs(WarnDb / span), d = std::fabs(DangerDb / span);
    g.FillRect(GetColor(kNormal), IRECT(L, B - static_cast<float>((1. - w) * height), R, B), &Blend);
    g.FillRect(GetColor(kWarning), IRECT(L, T, R, below(w)), &Blend);
    g.FillRect(GetColor(kDanger), IRECT(L, T, R, below(d)), &Blend);
  }
  if (Gradient)
  {
    g.PathClear();
    g.PathRect(mRECT);
    g.PathFill(IPattern::CreateLinearGradient(0.5f * (L + R), T, 0.5f * (L + R), B,
                                              {{IColor(0, 0, 0, 0), 0.f}, {IColor(178, 0, 0, 0), 1.f}}));
  }

  // Both steps run before the placeable test returns, so the smoothing and the hold keep their
  // timing while the span is too small to draw.
  const double f = StepBallistics(g.FPS());
  if (placeable)
  {
    const IColor cover = WithAlpha(GetColor(kBackground), kCoverAlpha);
    // Unreversed, the cover hides from the top down to the level, leaving a bar that rises from
    // the bottom. Reversed, it hides from the level down, so the bar grows from the 0 dB end.
    g.FillRect(cover, Reversed ? IRECT(L, B - static_cast<float>((1. - f) * height), R, B)
                               : IRECT(L, T, R, below(f)));
  }

  const double pf = StepPeakHold(g.FPS());
  if (!placeable) return;
  const float peakY = std::trunc(below(pf));
  g.DrawLine(PeakColour(), L, peakY, R, peakY, &Blend, kPeakThickness);

  if (!ShowScale) return;
  const float s = LabelSize();
  const IColor& scale = GetColor(kScale);
  // Explicit marks are placed down from the top; the automatic scale counts up from the bottom.
  std::vector<ZScaleLine> lines;
  if (Marks.empty())
    lines = AutoScaleLines();
  else
    for (double m : Marks)
    {
      const double y = std::trunc(T + std::fabs(m / span) * height);
      if (y <= B) lines.push_back({static_cast<float>(y), WholeNumberText(m)});
    }
  for (const ZScaleLine& line : lines)
  {
    g.DrawLine(scale, L, line.pos, R, line.pos, &Blend, 1.f);
    g.DrawText(mStyle.labelText, line.label.c_str(), IRECT(L, line.pos, R, line.pos + s), &Blend);
  }
}

// ---------------------------------------------------------------------------------------------

ZVMeterRadial::ZVMeterRadial(const IRECT& bounds, const IVStyle& style, float minDb, float maxDb,
                             bool showScale, bool unused, int32_t)
    : ZVMeter(bounds, style, minDb, maxDb, showScale, unused, true)
{
}

double ZVMeterRadial::Theta() const
{
  // atan(width / (height / 2)), also for a fan of no height (90 degrees).
  return std::atan2(static_cast<double>(mRECT.W()), mRECT.H() / 2.) * 180. / 3.14159265358979323846;
}

float ZVMeterRadial::AngleAt(double t) const
{
  t = std::clamp(t, 0., 1.);
  // With width 100 and height 200, Theta is atan2(100, 100) = 45 degrees and the sweep is 90, so t
  // = 0.5 lies at 90 degrees, level with the pivot. With the pivot on the right the angles are
  // negated.
  const double theta = Theta(), sweep = 180. - 2. * theta;
  return static_cast<float>(FanOnLeft ? theta + t * sweep : -theta - t * sweep);
}

void ZVMeterRadial::FillSector(IGraphics& g, const IColor& c, double t0, double t1, const IBlend* blend)
{
  const float a0 = AngleAt(t0), a1 = AngleAt(t1);
  // The angles are sorted because a pivot on the right gives negative angles that decrease as t
  // grows. The radius is the full width.
  g.FillArc(c, PivotX(), PivotY(), mRECT.W(), std::min(a0, a1), std::max(a0, a1), blend);
}

void ZVMeterRadial::Draw(IGraphics& g)
{
  Blend = IBlend(EBlend::Default, IsDisabled() ? kDisabledOpacity : 1.f);
  DrawBackground(g, mRECT);
  const float T = mRECT.T, B = mRECT.B, width = mRECT.W(), height = mRECT.H();
  const float px = PivotX(), py = PivotY();
  const double span = Span();
  const bool placeable = std::fabs(span) >= 1. && std::isfinite(span) && width > 0.f && height > 0.f;

  if (placeable)
  {
    FillSector(g, GetColor(kNormal), 0., 1., &Blend);
    FillSector(g, GetColor(kWarning), 0., std::fabs(WarnDb / span), &Blend);
    FillSector(g, GetColor(kDanger), 0., std::fabs(DangerDb / span), &Blend);
  }
  const double f = StepBallistics(g.FPS());
  const IColor cover = WithAlpha(GetColor(kBackground), kCoverAlpha);
  if (placeable)
  {
    if (Reversed)
      FillSector(g, cover, f, 1., &Blend);
    else
      FillSector(g, cover, 0., f, &Blend);
  }
  const double pf = StepPeakHold(g.FPS());
  if (!placeable) return;
  g.DrawRadialLine(PeakColour(), px, py, AngleAt(pf), 0.f, width, &Blend, kPeakThickness);

  // Marks beyond the far end of the meter have no place on the fan.
  std::vector<double> fractions;
  if (ShowScale)
    for (double m : Marks)
      if (const double t = std::fabs(m / span); t <= 1.) fractions.push_back(t);
  for (double t : fractions) g.DrawRadialLine(GetColor(kScale), px, py, AngleAt(t), 0.f, width, &Blend, 2.f);

  // A shade darkening toward the rim, over the whole fan.
  const float top = AngleAt(0.), bottom = AngleAt(1.);
  g.PathClear();
  g.PathMoveTo(px, py);
  g.PathArc(px, py, width + 2.f, std::min(top, bottom), std::max(top, bottom));
  g.PathClose();
  g.PathFill(IPattern::CreateRadialGradient(px, py, width,
                                            {{IColor(0, 0, 0, 0), 0.3f}, {IColor(255, 32, 32, 32), 1.f}}));

  // The labels stand on a straight scale on the side away from the pivot, not on the arc.
  const float s = LabelSize();
  const float boxL = std::trunc(FanOnLeft ? mRECT.R - kRadialLabelWidth : mRECT.L);
  const float boxR = std::trunc(FanOnLeft ? mRECT.R : mRECT.L + kRadialLabelWidth);
  if (ShowScale)
    for (double m : Marks)
    {
      const double y = std::trunc(T + std::fabs(m / span) * height);
      if (y <= B)
        g.DrawText(mStyle.labelText, WholeNumberText(m).c_str(),
                   IRECT(boxL, static_cast<float>(y), boxR, static_cast<float>(y) + s), &Blend);
    }
}
