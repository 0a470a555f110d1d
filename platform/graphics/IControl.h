#pragma once

#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsStructs.h"

#include <string>
#include <vector>

namespace iplug::igraphics
{

// The base of everything the editor draws and the user touches. Values are normalised 0..1 and
// may be bound to parameters of the editor delegate.
class IControl
{
public:
  IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr);
  IControl(const IRECT& bounds, IActionFunction actionFunc);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  // d > 0 away from the user, in notches; a control that turns with the wheel overrides it.
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
  {
    (void)x, (void)y, (void)mod, (void)d;
  }
  virtual bool OnKeyDown(float x, float y, const IKeyPress& key);
  virtual void OnInit() {}
  virtual void OnAttached() {}
  virtual void OnResize() {}
  virtual void OnRescale() {}
  // The default turns a chosen item index i into parameter value i.
  virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx);
  virtual void OnTextEntryCompletion(const char* str, int valIdx);
  virtual void Draw(IGraphics& g) = 0;

  // Redraw request; with triggerAction the values are clamped to 0..1, reported to the delegate
  // as edits of their parameters, passed to peer controls, and then the action function runs.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  virtual void SetClean() { mDirty = false; }
  virtual bool IsDirty() { return mDirty; }
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  virtual void SetValueToDefault(int valIdx = kNoValIdx);
  virtual void Hide(bool hide);
  virtual void SetDisabled(bool disable);

  int NVals() const { return static_cast<int>(mVals.size()); }
  double GetValue(int valIdx = 0) const;
  void SetValue(double value, int valIdx = 0);
  int GetParamIdx(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The bound parameter, or nullptr without a parameter or before attachment.
  const IParam* GetParam(int valIdx = 0) const;
  // The first value index bound to paramIdx, or kNoValIdx.
  int GetValIdxForParam(int paramIdx) const;

  int GetTag() const { return mTag; }
  const std::string& GetGroup() const { return mGroup; }
  const IRECT& GetRECT() const { return mRECT; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  void SetTargetAndDrawRECTs(const IRECT& r)
  {
    mRECT = mTargetRECT = r;
    OnResize();
  }
  bool IsHidden() const { return mHide; }
  bool IsDisabled() const { return mDisabled; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  void SetMouseDblAsSingleClick(bool on) { mDblAsSingleClick = on; }
  const IBlend* GetBlend() const { return &mBlend; }
  void SetBlend(const IBlend& blend) { mBlend = blend; }
  void SetActionFunction(IActionFunction fn) { mActionFunc = std::move(fn); }
  const IActionFunction& GetActionFunction() const { return mActionFunc; }
  void SetTooltip(const char* tip) { mTooltip = tip ? tip : ""; }
  const std::string& GetTooltip() const { return mTooltip; }
  IGraphics* GetUI() const { return mGraphics; }
  // The context the control draws in and answers to, and the tag and group it is found by there: set by the
  // context when it takes the control.
  void SetGraphics(IGraphics* graphics, int tag = kNoTag, const char* group = "")
  {
    mGraphics = graphics;
    mTag = tag;
    mGroup = group ? group : "";
  }
  IEditorDelegate* GetDelegate() const { return mGraphics ? mGraphics->GetDelegate() : nullptr; }
  // The parameter prompt for a bound value, else nothing.
  void PromptUserInput(int valIdx = 0);

protected:
  IRECT mRECT, mTargetRECT;
  IGraphics* mGraphics = nullptr;
  int mTag = kNoTag;
  std::string mGroup;
  bool mDirty = true;
  bool mHide = false;
  bool mDisabled = false;
  bool mMouseIsOver = false;
  bool mIgnoreMouse = false;
  bool mDblAsSingleClick = false;
  IBlend mBlend;
  IActionFunction mActionFunc;
  std::string mTooltip;
  std::vector<double> mVals;
  std::vector<int> mParamIdxs;
};

// Text in a filled box.
class ITextControl : public IControl
{
public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(),
               const IColor& bgColor = COLOR_TRANSPARENT);
  void Draw(IGraphics& g) override;
  // Changes the text and asks for a redraw only when it differs.
  virtual void SetStr(const char* str);
  const char* GetStr() const { return mStr.c_str(); }
  const IText& GetText() const { return mText; }
  void SetText(const IText& text) { mText = text; }
  const IColor& GetBGColor() const { return mBGColor; }

protected:
  std::string mStr;
  IText mText;
  IColor mBGColor;
};

// A parameter's value as text, optionally followed by a blank and its unit label.
class ICaptionControl : public ITextControl
{
public:
  ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text = IText(),
                  const IColor& bgColor = COLOR_TRANSPARENT, bool showParamLabel = true);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  // The text the caption shows for its value: display text, then " " and the unit when asked.
  std::string ValueText() const;

protected:
  bool mShowParamLabel;
};

// Vector style, label and the label, value and widget areas of a vector-drawn control.
class IVectorBase
{
public:
  IVectorBase(const IVStyle& style, bool labelInWidget = false, bool valueInWidget = false);
  virtual ~IVectorBase() = default;

  void AttachIControl(IControl* control, const char* label);
  const IVStyle& GetStyle() const { return mStyle; }
  void SetStyle(const IVStyle& style) { mStyle = style; }
  const IColor& GetColor(int i) const { return mStyle.GetColor(i); }
  void SetColor(EVColor i, const IColor& c) { mStyle.colorSpec.mColors.at(i) = c; }
  void SetShape(EVShape shape) { mShape = shape; }
  EVShape GetShape() const { return mShape; }
  void SetLabelStr(const char* str) { mLabelStr = str ? str : ""; }
  const std::string& GetLabelStr() const { return mLabelStr; }
  void SetValueStr(const char* str) { mValueStr = str ? str : ""; }
  const IRECT& GetLabelBounds() const { return mLabelBounds; }
  const IRECT& GetValueBounds() const { return mValueBounds; }
  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }

  // Splits parent into label (top), widget and value (bottom) areas by the style and label text;
  // returns the area that takes the mouse.
  IRECT MakeRects(const IRECT& parent);
  void DrawBackground(IGraphics& g, const IRECT& r);
  void DrawLabel(IGraphics& g);
  void DrawValue(IGraphics& g, bool mouseOver);
  void DrawPressableShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver,
                          bool disabled);
  // With shadows on: the shape over its drop shadow, inset by the shadow offset, and pushed down into the
  // shadow's place while pressed. Without: the plain pressable shape.
  void DrawShadowedShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver,
                         bool disabled);
  // Where DrawShadowedShape puts the shape.
  IRECT GetShadowedShapeBounds(const IRECT& bounds, bool pressed) const;
  // Adds the outline of the shape to the current path.
  void PathShape(IGraphics& g, EVShape shape, const IRECT& bounds) const;
  // Runs draw into a layer over the control's bounds and puts it down over the style's drop shadow.
  void DrawWithDropShadow(IGraphics& g, const std::function<void()>& draw);
  void DrawPressableRectangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled);
  void DrawPressableEllipse(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled);
  float GetRoundedCornerRadius(const IRECT& bounds) const;
  // The blend of the shapes: the control's own, or half strength while disabled.
  IBlend ShapeBlend(bool disabled) const;
  // The drop shadow the style asks for: its shadow colour, offset down-right by the shadow offset.
  IShadow GetShadowSettings() const;

protected:
  IControl* mControl = nullptr;
  IVStyle mStyle;
  EVShape mShape = EVShape::AllRounded;
  bool mLabelInWidget, mValueInWidget;
  std::string mLabelStr, mValueStr;
  IRECT mLabelBounds, mValueBounds, mWidgetBounds;
};

// The handle by which the user scales or sizes the whole editor.
class ICornerResizerControl : public IControl
{
public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color = IColor(10, 0, 0, 0),
                        const IColor& mouseOverColor = COLOR_BLACK, const IColor& dragColor = COLOR_BLACK);
  void Draw(IGraphics& g) override;
  void OnRescale() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  float GetSize() const { return mSize; }
  const IRECT& GetInitialGraphicsBounds() const { return mInitialGraphicsBounds; }

protected:
  float mSize;
  IRECT mInitialGraphicsBounds;
  ECursor mPrevCursor = ECursor::ARROW;
  IColor mColor, mMouseOverColor, mDragColor;
};

// The value bubble: a rounded box with a text, shown beside a control while it changes.
class IBubbleControl : public IControl
{
public:
  explicit IBubbleControl(const IText& text, const IColor& fillColor = COLOR_WHITE,
                          const IColor& frameColor = COLOR_BLACK, float roundness = 5.f);
  void Draw(IGraphics& g) override;
  void Show(IControl* caller, float x, float y, const char* str, EDirection dir, const IRECT& minContent);
  void HideFor(const IControl* caller);
  IControl* GetCaller() const { return mCaller; }
  const std::string& GetStr() const { return mStr; }

protected:
  IText mText;
  IColor mFillColor, mFrameColor;
  float mRoundness;
  IControl* mCaller = nullptr;
  std::string mStr;
};

} // namespace iplug::igraphics
