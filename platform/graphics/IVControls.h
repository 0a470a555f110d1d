#pragma once

// The platform's vector-drawn controls. Each takes its look from an IVStyle: the flags (label, value,
// frame, shadows, emboss), the nine colours by role and the label and value text formats.

#include "platform/graphics/IControl.h"
#include "platform/graphics/IKnobControlBase.h"

#include <string>
#include <vector>

namespace iplug::igraphics
{

// A push button: a left press runs the action function and shows a splash spreading from the pointer
// for about 100 ms, counted in drawn frames at the context's frame rate. The label and the value may
// be drawn inside the button or above and below it.
class IVButtonControl : public IControl, public IVectorBase
{
public:
  IVButtonControl(const IRECT& bounds, IActionFunction actionFunc = nullptr, const char* label = "",
                  const IVStyle& style = DEFAULT_STYLE, bool labelInButton = true, bool valueInButton = true,
                  EVShape shape = EVShape::Rectangle);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnResize() override;
  // Stays dirty while the splash runs, so that every frame draws its next step.
  bool IsDirty() override { return mDirty || (mSplashFrame >= 0 && !mHide); }

  // Frames of the splash at the context's frame rate (at least one).
  int SplashFrames() const;
  bool IsSplashing() const { return mSplashFrame >= 0; }

  static constexpr double kSplashSeconds = 0.1;

protected:
  void DrawSplash(IGraphics& g, const IRECT& shape, float progress);

  float mSplashX = 0.f, mSplashY = 0.f;
  int mSplashFrame = -1; // frames drawn since the press; -1 when no splash runs
};

// The vector switch with two states: a left press turns it over; the shape is drawn in the pressed
// colour while on, with the on or off text inside.
class IVToggleControl : public IControl, public IVectorBase
{
public:
  IVToggleControl(const IRECT& bounds, int paramIdx = kNoParameter, const char* label = "",
                  const IVStyle& style = DEFAULT_STYLE, const char* offText = "OFF",
                  const char* onText = "ON");

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnResize() override;
  bool IsOn() const { return GetValue() > 0.5; }

protected:
  void DrawWidget(IGraphics& g);

  std::string mOffText, mOnText;
};

// One tab per value, side by side in equal sizes, each written in the style's value text; the selected
// tab is drawn in the pressed colour. Without texts of its own it takes the parameter's display texts.
class IVTabSwitchControl : public IControl, public IVectorBase
{
public:
  IVTabSwitchControl(const IRECT& bounds, int paramIdx = kNoParameter,
                     const std::vector<const char*>& options = {}, const char* label = "",
                     const IVStyle& style = DEFAULT_STYLE, EVShape shape = EVShape::Rectangle,
                     EDirection direction = EDirection::Horizontal);

  void Draw(IGraphics& g) override;
  void OnInit() override;
  void OnResize() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;

  int NTabs() const { return static_cast<int>(mTabLabels.size()); }
  int GetSelectedIdx() const;
  int GetTabIdxAt(float x, float y) const;
  IRECT GetTabRect(int i) const;

protected:
  std::vector<std::string> mTabLabels;
  std::vector<IRECT> mTabRects;
  EDirection mDirection;
  int mMouseOverTab = -1;
};

// The vector knob: a track from the start to the end angle, the value arc from the anchor to the
// pointer, a body and a pointer; label above and value below (or inside). Angles in degrees, 0 up,
// clockwise. The mouse is IKnobControlBase's; a press on an editable value opens the value prompt.
class IVKnobControl : public IKnobControlBase, public IVectorBase
{
public:
  IVKnobControl(const IRECT& bounds, int paramIdx, const char* label = "",
                const IVStyle& style = DEFAULT_STYLE, bool valueIsEditable = false,
                bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f, float aAnchor = -135.f,
                EDirection direction = EDirection::Vertical, double gearing = DEFAULT_GEARING);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;

  float GetStartAngle() const { return mAngle1; }
  float GetEndAngle() const { return mAngle2; }
  float GetAnchorAngle() const { return mAnchorAngle; }
  // The pointer's angle for the current value.
  float PointerAngle() const;

protected:
  virtual void DrawWidget(IGraphics& g);
  // Drawn before the body and the pointer: the full track in extra 3 with the style's track width, and
  // the value arc between the anchor and the pointer in extra 1 with the style's value-arc width.
  virtual void DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius);
  virtual void DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius);

  float mAngle1, mAngle2, mAnchorAngle;
  bool mValueIsEditable;
  bool mValueMouseOver = false;
};

} // namespace iplug::igraphics
