/*
 * Implements the four vector controls declared in IVControls.h. Each OnResize hands the rectangles
 * from MakeRects to SetTargetRECT. The button holds value 1 while a splash runs for SplashFrames
 * drawn frames, and its Draw drops the value back to 0 once they are done. The toggle flips around
 * 0.5. The tab switch maps the normalised value to a tab index by rounding v × (n − 1), and maps a
 * clicked tab back the same way. The knob maps the value linearly to an angle and rebuilds its
 * value text on every draw.
 */
#include "platform/graphics/IVControls.h"

#include "platform/core/IParam.h"
#include "platform/core/NumberText.h"

#include <cmath>

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Button

IVButtonControl::IVButtonControl(const IRECT& bounds, IActionFunction actionFunc, const char* label,
                                 const IVStyle& style, bool labelInButton, bool valueInButton, EVShape shape)
    : IControl(bounds, kNoParameter, std::move(actionFunc)), IVectorBase(style, labelInButton, valueInButton)
{
  AttachIControl(this, label);
  mDblAsSingleClick = true; // a quick second click is a second press
  mShape = shape;
}

void IVButtonControl::OnResize()
{
  // The hit area follows the rectangles MakeRects derives from the new bounds, so it has to be
  // redone on every resize.
  SetTargetRECT(MakeRects(mRECT));
}

int IVButtonControl::SplashFrames() const
{
  // Without a graphics context the rate is taken as 60 fps. At 60 fps, 0.1 s gives lround(6) = 6
  // frames, and at 30 fps it gives 3. At 4 fps lround(0.4) is 0, and the max of 1 keeps at least
  // one frame.
  const int fps = mGraphics ? mGraphics->FPS() : 60;
  return std::max(1, static_cast<int>(std::lround(kSplashSeconds * fps)));
}

void IVButtonControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Presses other than the left button keep the base class behaviour.
  if (!mod.L)
  {
    IControl::OnMouseDown(x, y, mod);
    return;
  }
  // Frame 0 starts the splash, and IsDirty then stays true until Draw ends it.
  mSplashX = x;
  mSplashY = y;
  mSplashFrame = 0;
  SetValue(1.);
  SetDirty(true);
}

// The reach is the distance from the pointer to the farthest corner of the shape. For a shape
// spanning 0..100 by 0..40 with the pointer at (20, 10), reach = hypot(80, 30) ≈ 85.4. At progress
// 1 the radius is 85.4 / 0.85 ≈ 100.5, so the solid part reaches that corner exactly on the last
// frame.
void IVButtonControl::DrawSplash(IGraphics& g, const IRECT& shape, float progress)
{
  // A disc of the highlight colour growing from the pointer until it covers the whole shape.
  const float reach = std::hypot(std::max(mSplashX - shape.L, shape.R - mSplashX),
                                 std::max(mSplashY - shape.T, shape.B - mSplashY));
  constexpr float kSolid = 0.85f; // the rest of the radius fades out
  // The floor of 1 keeps the gradient radius positive even when the reach is zero.
  const float radius = std::max(1.f, progress * reach / kSolid);
  const IColor& c = GetColor(kHL);
  // The fill uses the button's own shape as its path, so the disc never spills outside the button.
  g.PathClear();
  PathShape(g, mShape, shape);
  g.PathFill(IPattern::CreateRadialGradient(mSplashX, mSplashY, radius,
                                            {{c, 0.f}, {c, kSolid}, {IColor(0, c.R, c.G, c.B), 1.f}}),
             GetBlend());
}

// The splash ends at the top of Draw. With 6 splash frames, a press sets the frame to 0, and the
// next six draws count it up to 6 with progress 1/6 … 6/6. The draw after that sees 6 ≥ 6, resets
// the frame to −1 and the value to 0, and IsDirty falls back to mDirty.
void IVButtonControl::Draw(IGraphics& g)
{
  // The frame after the splash shows the button released.
  if (mSplashFrame >= SplashFrames())
  {
    mSplashFrame = -1;
    SetValue(0.);
  }
  const bool pressed = GetValue() > 0.5;
  DrawBackground(g, mRECT);
  DrawShadowedShape(g, mShape, mWidgetBounds, pressed, mMouseIsOver, IsDisabled());
  // A value of 1 set without a press (frame −1) draws the pressed shape with no splash.
  if (pressed && mSplashFrame >= 0)
  {
    ++mSplashFrame;
    // The bounds of the pressed, shadow-shifted shape are used, so the splash lines up with the
    // shape drawn just above it.
    DrawSplash(g, GetShadowedShapeBounds(mWidgetBounds, true),
               static_cast<float>(mSplashFrame) / static_cast<float>(SplashFrames()));
  }
  DrawLabel(g);
  DrawValue(g, false);
}

// ---------------------------------------------------------------------------------------------
// Toggle

IVToggleControl::IVToggleControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                                 const char* offText, const char* onText)
    : IControl(bounds, paramIdx), IVectorBase(style, false, true), mOffText(offText ? offText : ""),
      mOnText(onText ? onText : "")
{
  AttachIControl(this, label);
  mDblAsSingleClick = true; // a quick second click is a second press
}

void IVToggleControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
}

void IVToggleControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!mod.L)
  {
    IControl::OnMouseDown(x, y, mod);
    return;
  }
  // The flip goes through the 0.5 threshold: a value of 0.7 counts as on and becomes 0.
  SetValue(IsOn() ? 0. : 1.);
  SetDirty(true);
}

void IVToggleControl::DrawWidget(IGraphics& g)
{
  DrawShadowedShape(g, mShape, mWidgetBounds, IsOn(), mMouseIsOver, IsDisabled());
}

void IVToggleControl::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawWidget(g);
  // The on or off text rides on the switch, also when it is pushed into its shadow.
  const std::string& text = IsOn() ? mOnText : mOffText;
  const IBlend blend = ShapeBlend(IsDisabled());
  // The on/off text is drawn last, on top of the widget, and only when the style shows values.
  if (mStyle.showValue)
    g.DrawText(mStyle.valueText, text.c_str(), GetShadowedShapeBounds(mWidgetBounds, IsOn()), &blend);
}

// ---------------------------------------------------------------------------------------------
// Tabs

IVTabSwitchControl::IVTabSwitchControl(const IRECT& bounds, int paramIdx,
                                       const std::vector<const char*>& options, const char* label,
                                       const IVStyle& style, EVShape shape, EDirection direction)
    : IControl(bounds, paramIdx), IVectorBase(style, false, true), mDirection(direction)
{
  AttachIControl(this, label);
  mDblAsSingleClick = true; // a quick second click is a second press
  mShape = shape;
  // A null option becomes an empty label, so the remaining tabs keep their positions.
  for (const char* o : options) mTabLabels.emplace_back(o ? o : "");
}

void IVTabSwitchControl::OnInit()
{
  // Labels given to the constructor win; otherwise the parameter's display texts are used. With
  // neither, there are zero tabs and zero tab rectangles.
  if (!mTabLabels.empty()) return;
  if (const IParam* p = GetParam())
    for (int i = 0; i < p->NDisplayTexts(); ++i) mTabLabels.emplace_back(p->GetDisplayText(i));
}

void IVTabSwitchControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  mTabRects.clear();
  // The tab rectangles are sized from NTabs at resize time. Draw indexes mTabLabels by rectangle
  // index, so both lists must have the same length when Draw runs.
  const int n = NTabs();
  const IRECT& w = mWidgetBounds;
  for (int i = 0; i < n; ++i)
  {
    // Tab i covers the fraction a..b of the widget. With n = 3 and a widget from 0 to 90 wide, the
    // tabs are 0–30, 30–60 and 60–90.
    const float a = static_cast<float>(i) / n, b = static_cast<float>(i + 1) / n;
    mTabRects.push_back(mDirection == EDirection::Horizontal
                            ? IRECT(w.L + a * w.W(), w.T, w.L + b * w.W(), w.B)
                            : IRECT(w.L, w.T + a * w.H(), w.R, w.T + b * w.H()));
  }
}

IRECT IVTabSwitchControl::GetTabRect(int i) const
{
  // An out-of-range index gives an empty IRECT rather than failing.
  return i >= 0 && i < static_cast<int>(mTabRects.size()) ? mTabRects[static_cast<size_t>(i)] : IRECT();
}

int IVTabSwitchControl::GetSelectedIdx() const
{
  const int n = NTabs();
  // One tab or none always selects index 0, which also avoids dividing by n − 1 = 0.
  if (n <= 1) return 0;
  const double v = std::clamp(GetValue(), 0., 1.);
  // With n = 3, v = 0.5 gives lround(1.0) = 1, v = 0.74 gives lround(1.48) = 1, and v = 0.76 gives
  // lround(1.52) = 2.
  return std::clamp(static_cast<int>(std::lround(v * (n - 1))), 0, n - 1);
}

int IVTabSwitchControl::GetTabIdxAt(float x, float y) const
{
  for (size_t i = 0; i < mTabRects.size(); ++i)
    if (mTabRects[i].Contains(x, y)) return static_cast<int>(i);
  return -1;
}

void IVTabSwitchControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  const int i = GetTabIdxAt(x, y);
  // A press outside every tab, or with a button other than the left, goes to the base class.
  if (!mod.L || i < 0)
  {
    IControl::OnMouseDown(x, y, mod);
    return;
  }
  const int n = NTabs();
  // Tab i maps to i / (n − 1), the value GetSelectedIdx rounds back to i. With n = 3, tab 1 gives
  // 0.5 and tab 2 gives 1.0.
  SetValueFromUserInput(n > 1 ? static_cast<double>(i) / (n - 1) : 0.);
}

void IVTabSwitchControl::OnMouseOver(float x, float y, const IMouseMod&)
{
  const int i = GetTabIdxAt(x, y);
  mMouseIsOver = true;
  // A redraw is asked for only when the pointer moves onto a different tab.
  if (i != mMouseOverTab)
  {
    mMouseOverTab = i;
    SetDirty(false);
  }
}

void IVTabSwitchControl::OnMouseOut()
{
  mMouseIsOver = false;
  // With −1, no tab is drawn hovered after the pointer leaves.
  mMouseOverTab = -1;
  SetDirty(false);
}

void IVTabSwitchControl::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawLabel(g);
  const int selected = GetSelectedIdx();
  const IBlend blend = ShapeBlend(IsDisabled());
  for (int i = 0; i < static_cast<int>(mTabRects.size()); ++i)
  {
    const IRECT& r = mTabRects[static_cast<size_t>(i)];
    DrawShadowedShape(g, mShape, r, i == selected, i == mMouseOverTab, IsDisabled());
    g.DrawText(mStyle.valueText, mTabLabels[static_cast<size_t>(i)].c_str(),
               GetShadowedShapeBounds(r, i == selected), &blend);
  }
}

// ---------------------------------------------------------------------------------------------
// Knob

IVKnobControl::IVKnobControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                             bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor,
                             EDirection direction, double gearing)
    : IKnobControlBase(bounds, paramIdx, direction, gearing), IVectorBase(style, false, valueInWidget),
      mAngle1(a1), mAngle2(a2), mAnchorAngle(aAnchor), mValueIsEditable(valueIsEditable)
{
  AttachIControl(this, label);
  mShape = EVShape::Ellipse;
}

void IVKnobControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
}

float IVKnobControl::PointerAngle() const
{
  // A NaN value is taken as 0, and others are clamped. With the default −135..135, v = 0.25 gives
  // −67.5 and v = 0.5 gives 0.
  const double v = std::isnan(GetValue()) ? 0. : std::clamp(GetValue(), 0., 1.);
  return static_cast<float>(mAngle1 + v * (mAngle2 - mAngle1));
}

void IVKnobControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // An editable value area takes a left press for the text prompt instead of starting a drag.
  if (mod.L && mValueIsEditable && mValueBounds.Contains(x, y))
  {
    PromptUserInput(0);
    return;
  }
  IKnobControlBase::OnMouseDown(x, y, mod);
}

void IVKnobControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  const bool overValue = mValueIsEditable && mValueBounds.Contains(x, y);
  // The redraw comes only on entering or leaving the value area. The comparison needs the old
  // flag, so the store comes after it.
  if (overValue != mValueMouseOver) SetDirty(false);
  mValueMouseOver = overValue;
  IKnobControlBase::OnMouseOver(x, y, mod);
}

void IVKnobControl::OnMouseOut()
{
  mValueMouseOver = false;
  IKnobControlBase::OnMouseOut();
}

void IVKnobControl::DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius)
{
  // A track or arc width of zero or less skips that ring.
  if (mStyle.trackWidth > 0.f)
    g.DrawArc(GetColor(kX3), cx, cy, radius, mAngle1, mAngle2, &mBlend, mStyle.trackWidth,
              mStyle.strokeOptions);
  if (mStyle.valueArcWidth > 0.f)
  {
    // The arc spans from the anchor to the pointer, whichever side the pointer is on. With an
    // anchor at 0 and the pointer at −67.5, the arc runs from −67.5 to 0. When hi equals lo, no
    // arc is drawn.
    const float lo = std::min(mAnchorAngle, angle), hi = std::max(mAnchorAngle, angle);
    if (hi > lo)
      g.DrawArc(GetColor(kX1), cx, cy, radius, lo, hi, &mBlend, mStyle.valueArcWidth, mStyle.strokeOptions);
  }
}

void IVKnobControl::DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius)
{
  const IBlend blend = ShapeBlend(IsDisabled());
  // With a body radius of 20, the pointer runs from 6 to 18 pixels out and is 1.6 pixels wide. Its
  // width never drops below 1.
  g.DrawRadialLine(GetColor(kFR), cx, cy, angle, 0.3f * radius, 0.9f * radius, &blend,
                   std::max(1.f, 0.08f * radius));
}

void IVKnobControl::DrawWidget(IGraphics& g)
{
  const IRECT& w = mWidgetBounds;
  const float cx = w.MW(), cy = w.MH();
  // For a 60×50 widget with track width 2 and arc width 4: outer = 25 and ring = 4. The ring is
  // stroked centred on trackRadius = 23, so its outer edge touches the widget edge. The body
  // radius is 23 − 2 − max(2, 2) = 19.
  const float outer = 0.5f * std::min(w.W(), w.H());
  const float ring = std::max({0.f, mStyle.trackWidth, mStyle.valueArcWidth});
  const float trackRadius = std::max(0.f, outer - 0.5f * ring);
  const float angle = PointerAngle();
  DrawIndicatorTrack(g, angle, cx, cy, trackRadius);
  // The body sits inside the track with a gap that grows with the knob.
  const float bodyRadius = std::max(0.f, trackRadius - 0.5f * ring - std::max(2.f, 0.08f * outer));
  const IRECT body(cx - bodyRadius, cy - bodyRadius, cx + bodyRadius, cy + bodyRadius);
  auto knob = [&]
  {
    // While the pointer is on the value text, the body is not drawn hovered.
    DrawPressableEllipse(g, body, mMouseDown, mMouseIsOver && !mValueMouseOver, IsDisabled());
    DrawPointer(g, angle, cx, cy, bodyRadius);
  };
  // Only the body and the pointer get the drop shadow; the track is drawn before them, without
  // one.
  if (mStyle.drawShadows)
    DrawWithDropShadow(g, knob);
  else
    knob();
}

void IVKnobControl::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawWidget(g);
  // The value text is rebuilt on every draw: the parameter's display text with its label, or else
  // the raw value with two decimals.
  if (const IParam* p = GetParam())
    SetValueStr(p->GetDisplayWithLabel(p->FromNormalized(GetValue())).c_str());
  else
  {
    SetValueStr(FormatFixed(GetValue(), 2).c_str());
  }
  DrawValue(g, mValueMouseOver);
}

} // namespace iplug::igraphics
