/*
 * Gives every editor control its shared behaviour, and adds a text box, a parameter caption,
 * vector drawing helpers, an editor resize handle and a value bubble. A control keeps two vectors
 * of equal length, values and bound parameter indices, addressed by a value index. Mouse handlers
 * and the value setters change values; SetDirty then marks the control for redraw and, when asked
 * to trigger, sends clamped values to the delegate, updates peers and runs the action function.
 * The context and the delegate are reached through mGraphics, which stays null until SetGraphics,
 * and most calls do nothing while it is null.
 */
#include "platform/graphics/IControl.h"

#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"

#include <cmath>

namespace iplug::igraphics
{

// Starts with one value, 0, bound to paramIdx, so NVals() is 1 even for an unbound control.
IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
    : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc)), mVals{0.}, mParamIdxs{paramIdx}
{
}

IControl::IControl(const IRECT& bounds, IActionFunction actionFunc)
    : IControl(bounds, kNoParameter, std::move(actionFunc))
{
}

void IControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  // The prompt opens only if value 0 is bound and the control is attached; see PromptUserInput.
  if (mod.R) PromptUserInput(0);
}

void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}

void IControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  // Double click goes back to the default, as most plug-in controls do.
  SetValueToDefault();
}

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
  // Only the first over event of a hover asks for a redraw. SetDirty(false) redraws without
  // sending any value.
  if (!mMouseIsOver)
  {
    mMouseIsOver = true;
    SetDirty(false);
  }
}

void IControl::OnMouseOut()
{
  if (mMouseIsOver)
  {
    mMouseIsOver = false;
    SetDirty(false);
  }
}

bool IControl::OnKeyDown(float, float, const IKeyPress&)
{
  return false;
}

void IControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx)
{
  // A null menu, a negative value index, an unbound value or no chosen item all leave the value as
  // it is.
  if (!menu || valIdx < 0) return;
  const IParam* param = GetParam(valIdx);
  if (!param) return;
  const int chosen = menu->GetChosenItemIdx();
  if (chosen < 0) return;
  // The item index goes through the parameter's own scaling into 0..1. Routing through
  // SetValueFromUserInput sends nothing when the value is unchanged.
  SetValueFromUserInput(param->ToNormalized(static_cast<double>(chosen)), valIdx);
}

void IControl::OnTextEntryCompletion(const char*, int) {}

double IControl::GetValue(int valIdx) const
{
  // Out-of-range indices read as 0 and never touch the vectors.
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)] : 0.;
}

void IControl::SetValue(double value, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals()) mVals[static_cast<size_t>(valIdx)] = value;
}

int IControl::GetParamIdx(int valIdx) const
{
  return valIdx >= 0 && valIdx < NVals() ? mParamIdxs[static_cast<size_t>(valIdx)] : kNoParameter;
}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
  // Both vectors grow together, so they stay the same length: binding index 3 on a one-value
  // control makes 4 slots, and the new ones hold 0 and kNoParameter.
  if (valIdx >= NVals())
  {
    mVals.resize(static_cast<size_t>(valIdx) + 1, 0.);
    mParamIdxs.resize(static_cast<size_t>(valIdx) + 1, kNoParameter);
  }
  // A negative index neither grows the vectors nor binds anything.
  if (valIdx >= 0) mParamIdxs[static_cast<size_t>(valIdx)] = paramIdx;
}

const IParam* IControl::GetParam(int valIdx) const
{
  const int p = GetParamIdx(valIdx);
  IEditorDelegate* dlg = GetDelegate();
  // Needs both a bound index and a context with a delegate; before SetGraphics this is nullptr.
  return p >= 0 && dlg ? static_cast<const IEditorDelegate*>(dlg)->GetParam(p) : nullptr;
}

int IControl::GetValIdxForParam(int paramIdx) const
{
  // A linear scan, so when one parameter is bound twice the lower value index wins.
  for (int v = 0; v < NVals(); ++v)
    if (mParamIdxs[static_cast<size_t>(v)] == paramIdx) return v;
  return kNoValIdx;
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  mDirty = true;
  if (!triggerAction) return;
  // Any negative index means every value; one past the values means none.
  const int first = valIdx < 0 ? 0 : valIdx;
  // With 2 values and valIdx 5, first is 5 and last is 1, so the loop is skipped but the action
  // function below still runs.
  const int last = valIdx < 0 ? NVals() - 1 : std::min(valIdx, NVals() - 1);
  for (int v = first; v <= last; ++v)
  {
    double& value = mVals[static_cast<size_t>(v)];
    // The clamped value is written back into mVals, so the stored value changes too: NaN becomes 0
    // and 1.3 becomes 1.
    value = std::isnan(value) ? 0. : std::clamp(value, 0., 1.);
    const int p = GetParamIdx(v);
    if (p >= 0 && GetDelegate())
    {
      GetDelegate()->SendParameterValueFromUI(p, value);
      // Peers are updated after the delegate has the new value, and only for bound values.
      if (mGraphics) mGraphics->UpdatePeers(this, v);
    }
  }
  // Runs once after all the values, bound or not.
  if (mActionFunc) mActionFunc(this);
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  // Redraws only on a real change, and without triggering, so a value that comes from the delegate
  // is not sent back to it.
  if (GetValue(valIdx) != value)
  {
    SetValue(value, valIdx);
    SetDirty(false);
  }
}

void IControl::SetValueFromUserInput(double value, int valIdx)
{
  if (GetValue(valIdx) != value)
  {
    SetValue(value, valIdx);
    // Triggers only the changed index, not every value.
    SetDirty(true, valIdx);
  }
}

void IControl::SetValueToDefault(int valIdx)
{
  // kNoValIdx covers every value; any other index covers just that one.
  const int first = valIdx == kNoValIdx ? 0 : valIdx;
  const int last = valIdx == kNoValIdx ? NVals() - 1 : valIdx;
  bool any = false;
  for (int v = first; v <= last; ++v)
    if (const IParam* p = GetParam(v))
    {
      // There is no equality test here, so resetting to the current default still sends the value
      // and runs the action.
      SetValue(p->GetDefaultNormalized(), v);
      any = true;
    }
  // If no value in range is bound, nothing is sent and the action function does not run.
  if (any) SetDirty(true, valIdx);
}

void IControl::Hide(bool hide)
{
  if (mHide != hide)
  {
    mHide = hide;
    // Sets the flag directly, so no value is clamped or sent the way SetDirty(true) would.
    mDirty = true; // the area it covered is drawn again
  }
}

void IControl::SetDisabled(bool disable)
{
  if (mDisabled != disable)
  {
    mDisabled = disable;
    mDirty = true;
  }
}

void IControl::PromptUserInput(int valIdx)
{
  // Without a context or a bound parameter there is nothing to prompt for.
  if (mGraphics && GetParam(valIdx)) mGraphics->PromptUserInput(*this, valIdx);
}

// ---------------------------------------------------------------------------------------------

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor)
    : IControl(bounds), mStr(str ? str : ""), mText(text), mBGColor(bgColor)
{
  // Plain text takes no mouse input; ICaptionControl turns it back on.
  mIgnoreMouse = true;
}

void ITextControl::Draw(IGraphics& g)
{
  g.FillRect(mBGColor, mRECT);
  // A text wider than the box is drawn smaller rather than cut off.
  if (!mStr.empty() && !g.IsControlBeingEdited(this))
    g.DrawText(g.FitTextToWidth(mText, mStr.c_str(), mRECT.W()), mStr.c_str(), mRECT, &mBlend);
}

void ITextControl::SetStr(const char* str)
{
  // A null string counts as empty.
  const std::string s = str ? str : "";
  if (s != mStr)
  {
    mStr = s;
    SetDirty(false);
  }
}

// ---------------------------------------------------------------------------------------------

ICaptionControl::ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text, const IColor& bgColor,
                                 bool showParamLabel)
    : ITextControl(bounds, "", text, bgColor), mShowParamLabel(showParamLabel)
{
  // The base constructor left value 0 unbound, so the binding is set here.
  SetParamIdx(paramIdx);
  mIgnoreMouse = false;
  mDblAsSingleClick = true;
}

std::string ICaptionControl::ValueText() const
{
  const IParam* p = GetParam();
  if (!p) return mStr;
  // Normalised value to the parameter's range, held inside its limits, then formatted.
  std::string s = p->GetDisplay(p->Constrain(p->FromNormalized(GetValue())));
  if (mShowParamLabel)
  {
    s += ' ';
    s += p->GetLabel();
  }
  return s;
}

void ICaptionControl::Draw(IGraphics& g)
{
  // The text is rebuilt from the parameter on each draw; without one, whatever SetStr stored is
  // drawn.
  if (GetParam()) mStr = ValueText();
  ITextControl::Draw(g);
}

void ICaptionControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  // Left or right button both open the prompt, unlike the base, which uses only the right.
  if (mod.L || mod.R) PromptUserInput(0);
}

// ---------------------------------------------------------------------------------------------

IVectorBase::IVectorBase(const IVStyle& style, bool labelInWidget, bool valueInWidget)
    : mStyle(style), mLabelInWidget(labelInWidget), mValueInWidget(valueInWidget)
{
}

void IVectorBase::AttachIControl(IControl* control, const char* label)
{
  mControl = control;
  mLabelStr = label ? label : "";
}

IRECT IVectorBase::MakeRects(const IRECT& parent)
{
  IRECT rest = parent;
  // Earlier areas are cleared, so a row that no longer fits leaves no stale bounds.
  mLabelBounds = mValueBounds = IRECT();
  // A label or value row is reserved only while the widget keeps at least as much height, so that
  // small controls keep their whole area for the widget.
  if (mStyle.showLabel && !mLabelStr.empty())
  {
    mLabelBounds = parent.GetFromTop(mStyle.labelText.mSize + 4.f);
    // For a parent 60 high with a 12-point label the row is 16: since 32 <= 60 it is cut from the
    // top, leaving 44. A parent 20 high drops the label, since 32 > 20.
    if (mLabelInWidget)
      mLabelBounds = rest;
    else if (2.f * mLabelBounds.H() <= rest.H())
      rest = rest.GetReducedFromTop(mLabelBounds.H());
    else
      mLabelBounds = IRECT();
  }
  if (mStyle.showValue)
  {
    mValueBounds = rest.GetFromBottom(mStyle.valueText.mSize + 4.f);
    if (mValueInWidget)
      mValueBounds = rest;
    else if (2.f * mValueBounds.H() <= rest.H())
      rest = rest.GetReducedFromBottom(mValueBounds.H());
    else
      mValueBounds = IRECT();
  }
  // A widget fraction of 0.5 on a remaining 100 x 40 area gives a centred 50 x 20 widget.
  const float f = std::clamp(mStyle.widgetFrac, 0.f, 1.f);
  mWidgetBounds = rest.GetCentredInside(rest.W() * f, rest.H() * f);
  // The parent is returned unchanged, so the whole control area takes the mouse.
  return parent;
}

void IVectorBase::DrawBackground(IGraphics& g, const IRECT& r)
{
  g.FillRect(GetColor(kBG), r, mControl ? mControl->GetBlend() : nullptr);
}

void IVectorBase::DrawLabel(IGraphics& g)
{
  if (mStyle.showLabel && !mLabelBounds.Empty() && !mLabelStr.empty())
    g.DrawText(mStyle.labelText, mLabelStr.c_str(), mLabelBounds, mControl ? mControl->GetBlend() : nullptr);
}

void IVectorBase::DrawValue(IGraphics& g, bool mouseOver)
{
  // The highlight is painted before the text and whether or not any text is drawn.
  if (mouseOver) g.FillRect(GetColor(kHL), mValueBounds);
  if (mStyle.showValue && !mValueBounds.Empty() && !mValueStr.empty())
    g.DrawText(g.FitTextToWidth(mStyle.valueText, mValueStr.c_str(), mValueBounds.W()), mValueStr.c_str(),
               mValueBounds, mControl ? mControl->GetBlend() : nullptr);
}

float IVectorBase::GetRoundedCornerRadius(const IRECT& bounds) const
{
  // Roundness 1 on a 40 x 20 box gives radius 10, half the shorter side.
  return std::clamp(mStyle.roundness, 0.f, 1.f) * 0.5f * std::min(bounds.W(), bounds.H());
}

IShadow IVectorBase::GetShadowSettings() const
{
  IShadow s;
  s.mPattern = GetColor(kSH);
  // The blur matches the offset, so a larger offset also softens the shadow.
  s.mBlurSize = mStyle.shadowOffset;
  s.mXOffset = s.mYOffset = mStyle.shadowOffset;
  s.mOpacity = 1.f;
  s.mDrawForeground = true;
  return s;
}

void IVectorBase::DrawPressableShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed,
                                     bool mouseOver, bool disabled)
{
  if (shape == EVShape::Ellipse)
    DrawPressableEllipse(g, bounds, pressed, mouseOver, disabled);
  else
    DrawPressableRectangle(g, bounds, pressed, mouseOver, disabled);
}

IBlend IVectorBase::ShapeBlend(bool disabled) const
{
  // Disabled controls keep their look at half strength.
  if (disabled) return IBlend(EBlend::Default, 0.5f);
  // A copy of the control's blend, or a default blend before a control is attached.
  return mControl ? *mControl->GetBlend() : IBlend();
}

namespace
{
// Light from above: a sheen at the top fading into shade at the bottom, turned over while pressed.
IPattern EmbossPattern(const IRECT& r, bool pressed)
{
  const IColor light(60, 255, 255, 255), dark(60, 0, 0, 0);
  // A vertical gradient down the middle, from the top edge to the bottom edge.
  return IPattern::CreateLinearGradient(r.MW(), r.T, r.MW(), r.B,
                                        {{pressed ? dark : light, 0.f}, {pressed ? light : dark, 1.f}});
}
} // namespace

void IVectorBase::DrawPressableRectangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver,
                                         bool disabled)
{
  const IBlend blend = ShapeBlend(disabled);
  // Uses the base's own mShape, not the shape being drawn: Rectangle gives square corners.
  const float radius = mShape == EVShape::Rectangle ? 0.f : GetRoundedCornerRadius(bounds);
  // Layers in order: fill, hover highlight over it, emboss, then the frame on top.
  g.FillRoundRect(pressed ? GetColor(kPR) : GetColor(kFG), bounds, radius, &blend);
  if (mouseOver) g.FillRoundRect(GetColor(kHL), bounds, radius, &blend);
  if (mStyle.emboss)
  {
    g.PathClear();
    g.PathRoundRect(bounds, radius);
    g.PathFill(EmbossPattern(bounds, pressed), &blend);
  }
  if (mStyle.drawFrame && mStyle.frameThickness > 0.f)
    g.DrawRoundRect(GetColor(kFR), bounds, radius, &blend, mStyle.frameThickness);
}

void IVectorBase::DrawPressableEllipse(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver,
                                       bool disabled)
{
  const IBlend blend = ShapeBlend(disabled);
  g.FillEllipse(pressed ? GetColor(kPR) : GetColor(kFG), bounds, &blend);
  if (mouseOver) g.FillEllipse(GetColor(kHL), bounds, &blend);
  if (mStyle.emboss)
  {
    g.PathClear();
    g.PathEllipse(bounds);
    g.PathFill(EmbossPattern(bounds, pressed), &blend);
  }
  if (mStyle.drawFrame && mStyle.frameThickness > 0.f)
    g.DrawEllipse(GetColor(kFR), bounds, &blend, mStyle.frameThickness);
}

void IVectorBase::DrawWithDropShadow(IGraphics& g, const std::function<void()>& draw)
{
  // The layer covers the control's rectangle, or the whole canvas when no control is attached.
  g.StartLayer(mControl, mControl ? mControl->GetRECT() : g.GetBounds());
  draw();
  ILayerPtr layer = g.EndLayer();
  // The shadow is applied to the finished layer, so draw must have run before EndLayer.
  g.ApplyLayerDropShadow(layer, GetShadowSettings());
  g.DrawLayer(layer);
}

void IVectorBase::DrawShadowedShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed,
                                    bool mouseOver, bool disabled)
{
  if (!mStyle.drawShadows)
  {
    DrawPressableShape(g, shape, bounds, pressed, mouseOver, disabled);
    return;
  }
  const IRECT r = GetShadowedShapeBounds(bounds, pressed);
  // When pressed there is no shadow, and the shape sits where the shadow was.
  if (pressed)
    DrawPressableShape(g, shape, r, true, mouseOver, disabled);
  else
    DrawWithDropShadow(g, [&] { DrawPressableShape(g, shape, r, false, mouseOver, disabled); });
}

IRECT IVectorBase::GetShadowedShapeBounds(const IRECT& bounds, bool pressed) const
{
  if (!mStyle.drawShadows) return bounds;
  // A negative offset counts as 0. When pressed, the shape moves o right and o down.
  const float o = std::max(0.f, mStyle.shadowOffset);
  const IRECT raised = bounds.GetPadded(0.f, 0.f, -o, -o);
  return pressed ? raised.GetTranslated(o, o) : raised;
}

void IVectorBase::PathShape(IGraphics& g, EVShape shape, const IRECT& bounds) const
{
  if (shape == EVShape::Ellipse)
    g.PathEllipse(bounds);
  else
    g.PathRoundRect(bounds, mShape == EVShape::Rectangle ? 0.f : GetRoundedCornerRadius(bounds));
}

// ---------------------------------------------------------------------------------------------

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
    : IControl(IRECT(graphicsBounds.R - size + 1.f, graphicsBounds.B - size + 1.f, graphicsBounds.R - 1.f,
                     graphicsBounds.B - 1.f)),
      mSize(size), mInitialGraphicsBounds(graphicsBounds), mColor(color), mMouseOverColor(mouseOverColor),
      mDragColor(dragColor)
{
}

void ICornerResizerControl::Draw(IGraphics& g)
{
  // The drag colour wins over the hover colour while the editor is resizing.
  const IColor& c = g.IsResizing() ? mDragColor : (mMouseIsOver ? mMouseOverColor : mColor);
  // A triangle filling the lower right half of the handle.
  g.FillTriangle(c, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B);
}

void ICornerResizerControl::OnRescale()
{
  if (!mGraphics) return;
  // Keeps its size in screen pixels at any scale.
  const float s = mSize / mGraphics->GetDrawScale();
  const float w = static_cast<float>(mGraphics->Width()), h = static_cast<float>(mGraphics->Height());
  // This also calls OnResize.
  SetTargetAndDrawRECTs(IRECT(w - s, h - s, w, h));
  // Hover starts afresh; the cursor it set goes back so that leaving later leaves no resize cursor.
  if (mMouseIsOver) mGraphics->SetMouseCursor(mPrevCursor);
  mMouseIsOver = false;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&)
{
  if (mGraphics) mGraphics->StartResizeGesture(x, y);
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  if (mGraphics)
    mGraphics->Resize(static_cast<int>(mInitialGraphicsBounds.W()),
                      static_cast<int>(mInitialGraphicsBounds.H()), 1.f);
}

void ICornerResizerControl::OnMouseOver(float, float, const IMouseMod&)
{
  if (mMouseIsOver || !mGraphics) return;
  // The cursor it replaces is kept so that OnMouseOut and OnRescale can put it back.
  mPrevCursor = mGraphics->SetMouseCursor(ECursor::SIZENWSE);
  mMouseIsOver = true;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseOut()
{
  if (!mMouseIsOver || !mGraphics) return;
  mGraphics->SetMouseCursor(mPrevCursor);
  mMouseIsOver = false;
  SetDirty(false);
}

// ---------------------------------------------------------------------------------------------

IBubbleControl::IBubbleControl(const IText& text, const IColor& fillColor, const IColor& frameColor,
                               float roundness)
    : IControl(IRECT()), mText(text), mFillColor(fillColor), mFrameColor(frameColor), mRoundness(roundness)
{
  mIgnoreMouse = true;
}

void IBubbleControl::Show(IControl* caller, float x, float y, const char* str, EDirection dir,
                          const IRECT& minContent)
{
  if (!mGraphics) return;
  mCaller = caller;
  mStr = str ? str : "";
  IRECT measured;
  const float textW = mGraphics->MeasureText(mText, mStr.c_str(), measured);
  constexpr float kPad = 6.f, kGap = 4.f;
  // With text 40 wide and padding 6 the bubble is 52 wide; minContent can only make it bigger.
  const float w = std::max(minContent.W(), textW + 2.f * kPad);
  const float h = std::max(minContent.H(), mText.mSize + 2.f * kPad);
  // Horizontal places it 4 right of x, centred on y; vertical places it 4 above y, centred on x.
  IRECT r = dir == EDirection::Horizontal ? IRECT(x + kGap, y - 0.5f * h, x + kGap + w, y + 0.5f * h)
                                          : IRECT(x - 0.5f * w, y - kGap - h, x + 0.5f * w, y - kGap);
  // Keep the whole bubble on the canvas: flip to the other side when it would leave it.
  const IRECT canvas = mGraphics->GetBounds();
  if (dir == EDirection::Horizontal && r.R > canvas.R)
    r = r.GetTranslated(-(w + 2.f * kGap) - (r.L - x - kGap), 0.f);
  // Moves below y with the same gap of 4.
  if (dir == EDirection::Vertical && r.T < canvas.T) r = r.GetTranslated(0.f, h + 2.f * kGap);
  // Then it is pushed back inside the canvas on each axis; a box wider than the canvas ends with
  // its right edge on the canvas edge.
  r = r.GetTranslated(std::max(0.f, canvas.L - r.L) - std::max(0.f, r.R - canvas.R),
                      std::max(0.f, canvas.T - r.T) - std::max(0.f, r.B - canvas.B));
  // Moving leaves the old place to be drawn again.
  if (!mHide && !(r == mRECT)) mGraphics->SetAllControlsDirty();
  mRECT = mTargetRECT = r;
  mHide = false;
  SetDirty(false);
}

void IBubbleControl::HideFor(const IControl* caller)
{
  // Only the control that showed the bubble can hide it; a null caller never matches.
  if (caller && caller == mCaller)
  {
    mCaller = nullptr;
    Hide(true);
  }
}

void IBubbleControl::Draw(IGraphics& g)
{
  // The same radius is used for the fill and the frame so that they line up.
  g.FillRoundRect(mFillColor, mRECT, mRoundness);
  g.DrawRoundRect(mFrameColor, mRECT, mRoundness);
  g.DrawText(mText, mStr.c_str(), mRECT);
}

} // namespace iplug::igraphics
