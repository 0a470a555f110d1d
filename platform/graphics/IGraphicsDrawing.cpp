/*
 * Draws onto a cairo image surface in layout units. The destructor and ResetSurface own the
 * surface and its root context, and BeginFrame and EndFrame bracket each frame with a clear and a
 * clip. Each primitive builds a path on Ctx(), which is the innermost open layer's context or else
 * the root one, and hands it to Fill or Stroke. Those set source and operator through SetSource,
 * then put the operator and stroke settings back to cairo defaults so one call's blend never leaks
 * into the next. Angles arrive in degrees from straight up, clockwise, and ArcPath converts them
 * to cairo radians.
 */
#include "platform/graphics/IGraphicsDrawing.h"

#include "platform/graphics/IGraphicsPrivate.h"

#include <cstring>

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Surface, frames and output

IGraphicsDrawing::~IGraphicsDrawing()
{
  // Contexts of layers still open are destroyed before the root context and its surface.
  for (auto& frame : mLayerStack) cairo_destroy(frame.cr);
  if (mCairo) cairo_destroy(mCairo);
  if (mSurface) cairo_surface_destroy(mSurface);
}

void IGraphicsDrawing::ResetSurface(int deviceWidth, int deviceHeight, float scale)
{
  // Also runs on resize: the old context and surface go first, so nothing drawn before survives.
  if (mCairo) cairo_destroy(mCairo);
  if (mSurface) cairo_surface_destroy(mSurface);
  mScale = scale;
  // At least one pixel each way, so a zero or negative size never reaches cairo.
  mSurface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, deviceWidth), std::max(1, deviceHeight));
  mCairo = cairo_create(mSurface);
  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted metrics keep text at the same layout place at every scale.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(mCairo, options);
  cairo_font_options_destroy(options);
  // Every later coordinate is in layout units: at scale 2 a rectangle 10 wide covers 20 device
  // pixels. BeginFrame's save and restore keep this matrix because it is set before them.
  cairo_scale(mCairo, scale, scale);
}

void IGraphicsDrawing::BeginFrame(const std::vector<IRECT>& areas)
{
  cairo_t* cr = mCairo;
  // Paired with the restore in EndFrame, which drops the clip and the operator set below.
  cairo_save(cr);
  cairo_new_path(cr);
  // All areas go into one path, so the clip is their union; an empty list clips everything away.
  for (const IRECT& a : areas) cairo_rectangle(cr, a.L, a.T, a.W(), a.H());
  cairo_clip(cr);
  // SOURCE replaces pixels, alpha included, so old translucent content cannot show through the
  // black; OVER is then put back for the primitives.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void IGraphicsDrawing::EndFrame()
{
  cairo_restore(mCairo);
  // Flushed so that raw reads of the data, such as GetPixel, see all of the frame.
  cairo_surface_flush(mSurface);
}

void IGraphicsDrawing::DrawClipped(const IRECT& r, const std::function<void()>& draw)
{
  // Always the root context, never Ctx(): an open layer is bypassed.
  cairo_t* cr = mCairo;
  cairo_save(cr);
  cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
  cairo_clip(cr);
  cairo_new_path(cr);
  draw();
  cairo_restore(cr);
}

bool IGraphicsDrawing::WritePNG(const char* path) const
{
  // A null path fails without calling cairo.
  return path && cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

IColor IGraphicsDrawing::GetPixel(int x, int y) const
{
  const int w = cairo_image_surface_get_width(mSurface), h = cairo_image_surface_get_height(mSurface);
  // Coordinates outside the surface give transparent rather than reading past the buffer.
  if (x < 0 || y < 0 || x >= w || y >= h) return COLOR_TRANSPARENT;
  cairo_surface_flush(mSurface);
  const unsigned char* row =
      cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface);
  uint32_t px;
  // One native 32-bit ARGB word, alpha in the top byte, colour premultiplied by it.
  std::memcpy(&px, row + x * 4, 4);
  const int a = static_cast<int>(px >> 24);
  // Rounded division: alpha 128 and stored 64 give (64*255 + 64) / 128 = 128. Zero alpha gives
  // zero colour.
  auto unpremultiply = [a](uint32_t v) { return a == 0 ? 0 : static_cast<int>((v * 255 + a / 2) / a); };
  return {a, unpremultiply((px >> 16) & 0xff), unpremultiply((px >> 8) & 0xff), unpremultiply(px & 0xff)};
}

// ---------------------------------------------------------------------------------------------
// Primitives

void IGraphicsDrawing::SetSource(cairo_t* cr, const IPattern& pattern, const IBlend* blend)
{
  // The blend weight scales only the alpha of the solid colour or of each stop.
  const float weight = BlendWeight(blend);
  cairo_set_operator(cr, ToCairoOperator(blend));
  // One colour when the pattern is solid or has fewer than two stops; with no stops it is black.
  if (pattern.mType == EPatternType::Solid || pattern.mStops.size() < 2)
  {
    SetColor(cr, pattern.mStops.empty() ? COLOR_BLACK : pattern.mStops.front().mColor, weight);
    return;
  }
  cairo_pattern_t* p =
      pattern.mType == EPatternType::Linear
          ? cairo_pattern_create_linear(pattern.mX1, pattern.mY1, pattern.mX2, pattern.mY2)
          : cairo_pattern_create_radial(pattern.mX1, pattern.mY1, 0., pattern.mX1, pattern.mY1, pattern.mX2);
  for (const auto& s : pattern.mStops)
    cairo_pattern_add_color_stop_rgba(p, s.mOffset, s.mColor.R / 255.0, s.mColor.G / 255.0,
                                      s.mColor.B / 255.0, s.mColor.A / 255.0 * weight);
  // The context holds its own reference to the pattern, so dropping ours here leaves it in use.
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void IGraphicsDrawing::Fill(const IPattern& p, const IBlend* blend)
{
  cairo_t* cr = Ctx();
  SetSource(cr, p, blend);
  cairo_fill(cr);
  // Back to OVER so the next primitive without a blend composites normally.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void IGraphicsDrawing::Stroke(const IPattern& p, const IBlend* blend, float thickness,
                              const IStrokeOptions& options)
{
  cairo_t* cr = Ctx();
  SetSource(cr, p, blend);
  cairo_set_line_width(cr, thickness);
  cairo_set_line_cap(cr, options.mCapOption == ELineCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : options.mCapOption == ELineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                  : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, options.mJoinOption == ELineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : options.mJoinOption == ELineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                    : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, options.mMiterLimit);
  cairo_stroke(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // Cap, join and miter limit go back to cairo's defaults so later strokes without options match.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, 10.);
}

void IGraphicsDrawing::FillRect(const IColor& c, const IRECT& r, const IBlend* blend)
{
  cairo_new_path(Ctx());
  cairo_rectangle(Ctx(), r.L, r.T, r.W(), r.H());
  Fill(c, blend);
}

void IGraphicsDrawing::DrawRect(const IColor& c, const IRECT& r, const IBlend* blend, float thickness)
{
  cairo_new_path(Ctx());
  // Strokes centred on the edge, inset so that the whole line stays inside the rectangle.
  const float h = 0.5f * thickness;
  // Example: L 0, width 10, thickness 2 gives a path from 1 to 9, and the stroke covers 0 to 10.
  cairo_rectangle(Ctx(), r.L + h, r.T + h, r.W() - thickness, r.H() - thickness);
  Stroke(c, blend, thickness);
}

void IGraphicsDrawing::PathRoundRect(const IRECT& r, float cornerRadius)
{
  cairo_t* cr = Ctx();
  // At most half the shorter side: a 40 by 20 rectangle with radius 15 gets 10, a pill. A negative
  // radius becomes 0.
  const float rad = std::clamp(cornerRadius, 0.f, 0.5f * std::min(r.W(), r.H()));
  if (rad <= 0.f)
  {
    cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
    return;
  }
  // A fresh sub-path keeps the first arc from being joined to an earlier point.
  cairo_new_sub_path(cr);
  // Corners go clockwise from the top right, each a quarter turn, and close_path adds the last
  // straight side.
  cairo_arc(cr, r.R - rad, r.T + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr, r.R - rad, r.B - rad, rad, 0, M_PI / 2);
  cairo_arc(cr, r.L + rad, r.B - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr, r.L + rad, r.T + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void IGraphicsDrawing::FillRoundRect(const IColor& c, const IRECT& r, float cornerRadius, const IBlend* blend)
{
  cairo_new_path(Ctx());
  PathRoundRect(r, cornerRadius);
  Fill(c, blend);
}

void IGraphicsDrawing::DrawRoundRect(const IColor& c, const IRECT& r, float cornerRadius, const IBlend* blend,
                                     float thickness)
{
  cairo_new_path(Ctx());
  const float h = 0.5f * thickness;
  // The radius shrinks with the inset so the stroke's outer edge keeps the requested corner.
  PathRoundRect(r.GetPadded(-h), cornerRadius - h);
  Stroke(c, blend, thickness);
}

void IGraphicsDrawing::FillCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend)
{
  cairo_new_path(Ctx());
  cairo_arc(Ctx(), cx, cy, r, 0, 2 * M_PI);
  Fill(c, blend);
}

void IGraphicsDrawing::DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend,
                                  float thickness)
{
  cairo_new_path(Ctx());
  cairo_arc(Ctx(), cx, cy, r, 0, 2 * M_PI);
  Stroke(c, blend, thickness);
}

static void EllipsePath(cairo_t* cr, const IRECT& r)
{
  cairo_save(cr);
  cairo_translate(cr, r.MW(), r.MH());
  // The tiny floor keeps a zero width or height from making a singular matrix, which cairo treats
  // as an error.
  cairo_scale(cr, std::max(1e-6f, 0.5f * r.W()), std::max(1e-6f, 0.5f * r.H()));
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // Only the matrix is restored; the arc already in the path keeps its ellipse shape.
  cairo_restore(cr);
}

void IGraphicsDrawing::FillEllipse(const IColor& c, const IRECT& r, const IBlend* blend)
{
  cairo_new_path(Ctx());
  EllipsePath(Ctx(), r);
  Fill(c, blend);
}

void IGraphicsDrawing::DrawEllipse(const IColor& c, const IRECT& r, const IBlend* blend, float thickness)
{
  cairo_new_path(Ctx());
  // Inset by half the thickness, as DrawRect does, so the stroke stays inside r.
  EllipsePath(Ctx(), r.GetPadded(-0.5f * thickness));
  Stroke(c, blend, thickness);
}

void IGraphicsDrawing::FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3,
                                    float y3, const IBlend* blend)
{
  cairo_t* cr = Ctx();
  cairo_new_path(cr);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_line_to(cr, x3, y3);
  cairo_close_path(cr);
  Fill(c, blend);
}

void IGraphicsDrawing::DrawTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3,
                                    float y3, const IBlend* blend, float thickness)
{
  cairo_t* cr = Ctx();
  cairo_new_path(cr);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_line_to(cr, x3, y3);
  cairo_close_path(cr);
  Stroke(c, blend, thickness);
}

void IGraphicsDrawing::DrawLine(const IColor& c, float x1, float y1, float x2, float y2, const IBlend* blend,
                                float thickness, const IStrokeOptions& options)
{
  cairo_t* cr = Ctx();
  cairo_new_path(cr);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  Stroke(c, blend, thickness, options);
}

namespace
{
// cairo approximates an arc by segments whose count grows with the radius and the sweep, and turns a
// backwards arc forwards by adding whole turns: an infinite or huge value would never finish.
constexpr float kMaxArcRadius = 1e6f;

bool ArcPath(cairo_t* cr, float cx, float cy, float r, float a1, float a2)
{
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !std::isfinite(a1) ||
      !std::isfinite(a2) || r > kMaxArcRadius)
    return false;
  // Examples: 350 to 10 gives -340, plus 360 is 20; 30 to 10 gives 340, the long way; 0 to 720 is
  // capped at one full turn; equal angles sweep nothing.
  double sweep = std::fmod(static_cast<double>(a2) - a1, 360.0);
  if (sweep < 0.)
    sweep += 360.; // clockwise the long way round
  else if (static_cast<double>(a2) - a1 >= 360.)
    sweep = 360.;
  // Platform angles: degrees, 0 straight up, clockwise. cairo: radians from the x axis, clockwise on screen.
  const double start = std::fmod(static_cast<double>(a1), 360.0) - 90.0;
  // A negative radius becomes a point.
  cairo_arc(cr, cx, cy, std::max(0.f, r), DegToRad(start), DegToRad(start + sweep));
  return true;
}
} // namespace

void IGraphicsDrawing::DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                               const IBlend* blend, float thickness, const IStrokeOptions& options)
{
  cairo_new_path(Ctx());
  // A rejected arc leaves the path empty and nothing is stroked.
  if (ArcPath(Ctx(), cx, cy, r, a1, a2)) Stroke(c, blend, thickness, options);
}

void IGraphicsDrawing::FillArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                               const IBlend* blend)
{
  cairo_t* cr = Ctx();
  cairo_new_path(cr);
  // The sector starts at the centre; cairo_arc draws a line from here to the arc's start.
  cairo_move_to(cr, cx, cy);
  if (!ArcPath(cr, cx, cy, r, a1, a2))
  {
    // Drops the lone move_to so it cannot join the next path.
    cairo_new_path(cr);
    return;
  }
  cairo_close_path(cr);
  Fill(c, blend);
}

void IGraphicsDrawing::DrawData(const IColor& c, const IRECT& b, const float* normY, int n,
                                const float* normX, const IBlend* blend, float thickness, bool fill)
{
  // Null data or fewer than two points draws nothing.
  if (!normY || n < 2) return;
  cairo_t* cr = Ctx();
  cairo_new_path(cr);
  // A point far outside only steers the slope of what is seen; keep it within cairo's fixed-point range.
  const double far = 1e4 + 4.0 * std::max(b.W(), b.H());
  auto place = [far](double origin, double v)
  { return std::isnan(v) ? v : std::clamp(v, origin - far, origin + far); };
  bool started = false;
  double firstX = 0., lastX = 0.;
  for (int i = 0; i < n; ++i)
  {
    // The first point is always at the left edge; normX[0] is not read.
    const double xn = i == 0 ? 0. : (normX ? normX[i] : static_cast<double>(i) / (n - 1));
    const double x = place(b.L, b.L + b.W() * xn),
                 y = place(b.B, b.B - b.H() * static_cast<double>(normY[i]));
    // Skipped points leave no gap: the line joins the neighbouring points.
    if (std::isnan(x) || std::isnan(y)) continue;
    if (!started)
      cairo_move_to(cr, x, y), firstX = x;
    else
      cairo_line_to(cr, x, y);
    started = true;
    lastX = x;
  }
  if (!started) return;
  if (fill)
  {
    // Stroking consumes the path, so the curve is copied and appended again for the fill.
    cairo_path_t* curve = cairo_copy_path(cr);
    Stroke(c, blend, thickness);
    cairo_append_path(cr, curve);
    cairo_path_destroy(curve);
    // The outline is closed down to the bottom edge under the last and first drawn points.
    cairo_line_to(cr, lastX, b.B);
    cairo_line_to(cr, firstX, b.B);
    cairo_close_path(cr);
    Fill(c, blend);
  }
  else
    Stroke(c, blend, thickness);
}

void IGraphicsDrawing::DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin,
                                      float rMax, const IBlend* blend, float thickness)
{
  const double a = DegToRad(angle);
  // Angle 0 gives s 0 and k -1, straight up; 90 gives s 1 and k 0, to the right.
  const float s = static_cast<float>(std::sin(a)), k = static_cast<float>(-std::cos(a));
  DrawLine(c, cx + rMin * s, cy + rMin * k, cx + rMax * s, cy + rMax * k, blend, thickness);
}

void IGraphicsDrawing::PathClear()
{
  cairo_new_path(Ctx());
}
void IGraphicsDrawing::PathMoveTo(float x, float y)
{
  cairo_move_to(Ctx(), x, y);
}
void IGraphicsDrawing::PathLineTo(float x, float y)
{
  cairo_line_to(Ctx(), x, y);
}
void IGraphicsDrawing::PathCurveTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
  cairo_curve_to(Ctx(), x1, y1, x2, y2, x3, y3);
}
void IGraphicsDrawing::PathArc(float cx, float cy, float r, float a1, float a2)
{
  // A rejected arc leaves the path as it was, with no sign to the caller.
  ArcPath(Ctx(), cx, cy, r, a1, a2);
}
void IGraphicsDrawing::PathRect(const IRECT& r)
{
  cairo_rectangle(Ctx(), r.L, r.T, r.W(), r.H());
}
void IGraphicsDrawing::PathCircle(float cx, float cy, float r)
{
  // A fresh sub-path keeps the circle from being joined to the current point.
  cairo_new_sub_path(Ctx());
  cairo_arc(Ctx(), cx, cy, r, 0, 2 * M_PI);
}
void IGraphicsDrawing::PathEllipse(const IRECT& r)
{
  cairo_new_sub_path(Ctx());
  EllipsePath(Ctx(), r);
}
void IGraphicsDrawing::PathClose()
{
  cairo_close_path(Ctx());
}

void IGraphicsDrawing::PathFill(const IPattern& pattern, const IBlend* blend, bool evenOdd)
{
  // Afterwards the rule goes back to winding, cairo's default, which other fills rely on.
  cairo_set_fill_rule(Ctx(), evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  Fill(pattern, blend);
  cairo_set_fill_rule(Ctx(), CAIRO_FILL_RULE_WINDING);
}

void IGraphicsDrawing::PathStroke(const IPattern& pattern, float thickness, const IBlend* blend,
                                  const IStrokeOptions& options)
{
  Stroke(pattern, blend, thickness, options);
}

} // namespace iplug::igraphics
