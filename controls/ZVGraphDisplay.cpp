#include "controls/ZVGraphDisplay.h"

#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>

using namespace iplug::igraphics;

namespace
{
const double kLn10 = std::log(10.0);
constexpr float kCurveThickness = 2.f;
} // namespace

ZVGraphDisplay::ZVGraphDisplay(const IRECT& bounds, int pointCount, int, float xMin, float xMax, float yMin,
                               float yMax, bool drawXGrid, bool drawYGrid, bool logX, const IVStyle& style,
                               bool fill)
    : IControl(bounds, kNoParameter, nullptr), IVectorBase(style), XMin(xMin), XMax(xMax), YMin(yMin),
      YMax(yMax), DrawXGrid(drawXGrid), DrawYGrid(drawYGrid), LogX(logX), Fill(fill)
{
  AttachIControl(this, "");
  SetPointCount(pointCount);
  // Room for the labels on the left, right and bottom; fixed from here on.
  const float s = LabelSize();
  PlotRect = IRECT(bounds.L + 2.f * s, bounds.T, bounds.R - 2.f * s, bounds.B - 2.f * s);
}

float ZVGraphDisplay::LabelSize() const
{
  const float s = mStyle.labelText.mSize;
  return std::isfinite(s) && s > 0.f ? s : 0.f;
}

void ZVGraphDisplay::SetPointCount(int n)
{
  PointCount = std::max(0, n);
  Values.assign(static_cast<size_t>(PointCount), 0.f);
  Positions.assign(static_cast<size_t>(PointCount), 0.f);
}

void ZVGraphDisplay::SetValues(const double* values, bool inDb)
{
  if (!values) return;
  const float span = YMax - YMin;
  const bool scalable = span != 0.f && std::isfinite(span);
  for (int i = 0; i < PointCount; ++i)
  {
    const float x = static_cast<float>(values[i]);
    const float dB = inDb ? x : static_cast<float>(std::log(std::fabs(static_cast<double>(x))) * kDbPerNeper);
    // Clamped at the bottom only: silence (minus infinity) lies on YMin, a value above YMax above the top.
    Values[static_cast<size_t>(i)] = scalable ? (std::max(YMin, dB) - YMin) / span : 0.f;
  }
  SetDirty(false);
}

void ZVGraphDisplay::SetXMin(float v)
{
  XMin = v;
  SetDirty(false);
}
void ZVGraphDisplay::SetXMax(float v)
{
  XMax = v;
  SetDirty(false);
}
void ZVGraphDisplay::SetYMin(float v)
{
  YMin = v;
  SetDirty(false);
}
void ZVGraphDisplay::SetYMax(float v)
{
  YMax = v;
  SetDirty(false);
}

void ZVGraphDisplay::AddMark(std::vector<double>& marks, float v)
{
  if (std::find(marks.begin(), marks.end(), static_cast<double>(v)) == marks.end()) marks.push_back(v);
}

void ZVGraphDisplay::RemoveMark(std::vector<double>& marks, float v)
{
  marks.erase(std::remove(marks.begin(), marks.end(), static_cast<double>(v)), marks.end());
}

bool ZVGraphDisplay::CurveHasPlaces() const
{
  if (PointCount < 2) return false;
  if (!LogX) return true;
  return SampleRate / (2LL * PointCount) >= 1 && XMax > 10.f && std::isfinite(XMax);
}

void ZVGraphDisplay::UpdatePositions()
{
  const int n = PointCount;
  if (LogX && !CurveHasPlaces())
    std::fill(Positions.begin(), Positions.end(), 0.f); // no axis to place the points on
  else if (LogX)
  {
    // Hz per point, in whole hertz; point 0 (0 Hz) lies at minus infinity, which the curve never uses.
    const long long step = n > 0 ? SampleRate / (2LL * n) : 0;
    const double lnMax = std::log(XMax); // in single precision
    for (int i = 0; i < n; ++i)
      Positions[static_cast<size_t>(i)] =
          static_cast<float>((std::log(static_cast<double>(i) * step) - kLn10) / (lnMax - kLn10));
  }
  else if (n == 1)
    Positions[0] = 0.f;
  else
  {
    const double reciprocal = 1.0 / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) Positions[static_cast<size_t>(i)] = static_cast<float>(i * reciprocal);
  }
}

std::vector<ZScaleLine> ZVGraphDisplay::YGridLines() const
{
  std::vector<ZScaleLine> lines;
  if (!std::isfinite(YMin) || !std::isfinite(YMax)) return lines;
  const double ySpan = std::trunc(YMax - YMin);
  if (ySpan == 0.) return lines; // under one whole decibel there is no division to draw
  const double s = LabelSize(), ph = PlotRect.H();
  // A division per decibel, unless that would put the lines closer than the text size plus 4 pixels.
  const double divisions = s + 4. > ph / ySpan ? std::trunc(ph / (s + 4.)) : std::trunc(YMax - YMin);
  if (!(divisions >= 1.) || divisions > kMaxScaleLines) return lines;
  for (int u = 0; u <= static_cast<int>(divisions); ++u)
  {
    const float y = std::trunc(PlotRect.T + (u / divisions) * ph);
    lines.push_back({y, WholeNumberText((ySpan / divisions) * u)});
  }
  return lines;
}

std::vector<ZScaleLine> ZVGraphDisplay::LogXGridLines() const
{
  std::vector<ZScaleLine> lines;
  if (!(XMax > 10.f) || !std::isfinite(XMax)) return lines;
  const double span = std::log(static_cast<double>(XMax)) - kLn10;
  // Decade by decade until the one whose ninth line first exceeds XMax; lines outside the control are
  // not seen and are left out.
  for (double d = 10.;; d *= 10.)
  {
    for (int k = 1; k <= 9; ++k)
    {
      const double f = k * d;
      const double x = std::round(PlotRect.L + PlotRect.W() * (std::log(f) - kLn10) / span);
      if (x >= mRECT.L && x <= mRECT.R)
        lines.push_back({static_cast<float>(x), k == 1 ? WholeNumberText(f) : std::string()});
    }
    if (XMax < 9. * d) break;
  }
  return lines;
}

void ZVGraphDisplay::PaintGrid(IGraphics& g)
{
  UpdatePositions();
  const float L = mRECT.L, T = mRECT.T, R = mRECT.R, B = mRECT.B;
  const IRECT& P = PlotRect;
  const float s = LabelSize();
  const IColor& grid = GetColor(kFR);
  const IColor& mark = GetColor(kHL);
  const IText& text = mStyle.labelText;

  if (DrawYGrid)
  {
    for (const ZScaleLine& line : YGridLines())
    {
      g.DrawLine(grid, L, line.pos, R, line.pos, nullptr, 1.f);
      g.DrawText(text, line.label.c_str(), IRECT(L, line.pos, L + 2.f * s, line.pos + s));
      g.DrawText(text, line.label.c_str(), IRECT(R - 2.f * s, line.pos, R, line.pos + s));
    }
    // Marks are measured on the control's height, not the plot's.
    const double ySpan = std::trunc(YMax - YMin);
    if (ySpan != 0. && std::isfinite(ySpan))
      for (double m : YMarks)
      {
        const double y = std::trunc(T + (B - T) * std::fabs(m / ySpan));
        if (y <= B) g.DrawLine(mark, P.L, static_cast<float>(y), P.R, static_cast<float>(y), nullptr, 1.f);
      }
  }

  if (!DrawXGrid) return;
  if (LogX)
  {
    for (const ZScaleLine& line : LogXGridLines())
    {
      if (line.label.empty())
      {
        g.DrawLine(grid, line.pos, T, line.pos, B - 1.5f * s, nullptr, 1.f);
        continue;
      }
      g.DrawLine(grid, line.pos, T, line.pos, B, nullptr, 1.f);
      const float w = s * static_cast<float>(line.label.size());
      g.DrawText(text, line.label.c_str(), IRECT(line.pos, B - 2.f * s, line.pos + w, B));
    }
    return;
  }
  if (P.R > std::trunc(P.L))
  {
    // A span under one unit, or wider than the plot in pixels, gives no grid rather than a step of 0.
    const double span = std::trunc(XMax - XMin);
    const double step = span >= 1. ? std::trunc(P.W() / span) : 0.;
    if (step >= 1. && P.W() / step <= kMaxScaleLines)
      for (double x = std::trunc(P.L); x < P.R; x += step)
        g.DrawLine(grid, static_cast<float>(x), T, static_cast<float>(x), B, nullptr, 1.f);
  }
  // Marks are measured on the control's width, not the plot's.
  const double xSpan = XMax - XMin;
  if (xSpan != 0. && std::isfinite(xSpan))
    for (double m : XMarks)
    {
      const double x = std::trunc(L + (R - L) * std::fabs(m / xSpan));
      if (x <= R) g.DrawLine(mark, static_cast<float>(x), P.T, static_cast<float>(x), P.B, nullptr, 1.f);
    }
}

void ZVGraphDisplay::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  PaintGrid(g);
  if (CurveHasPlaces())
    g.DrawData(GetColor(kFG), PlotRect, Values.data(), PointCount, Positions.data(), &mBlend, kCurveThickness,
               Fill);
  g.PathClear();
  // The frame goes round the control's own bounds.
  if (mStyle.drawFrame) g.DrawRect(GetColor(kFR), mRECT, nullptr, mStyle.frameThickness);
}
