#include "controls/ZCaptionControl.h"

#include "common/VaroIds.h"
#include "controls/ZColours.h"
#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace iplug::igraphics;

// ---------------------------------------------------------------------------------------------
// ZSharedControl

void ZSharedControl::ClearShareMenu()
{
  ShareMenu.Clear(); // items deleted, prefix 0, single check
}

void ZSharedControl::ShowShareMenu()
{
  ShareMenuOpen = true;
  ClearShareMenu();
  ShareMenu.AddItem("Send to group", SendToGroup ? IPopupMenu::Item::kChecked : 0, -1);
  ShareMenu.AddItem("Send to all", SendToAll ? IPopupMenu::Item::kChecked : 0, -1);
}

bool ZSharedControl::OpenShareMenuOnRightPress(IControl& owner, float x, float y, const IMouseMod& mod)
{
  if (!mod.R) return false;
  ShowShareMenu();
  const IRECT& r = owner.GetRECT();
  if (IGraphics* ui = owner.GetUI())
    ui->CreatePopupMenu(owner, ShareMenu, IRECT(x, y - r.H(), x + r.W(), y), kNoValIdx);
  return true;
}

void ZSharedControl::HandleShareMenuChoice(IPopupMenu* menu, int valIdx, IControl& owner)
{
  if (menu && ShareMenuOpen)
  {
    const int k = menu->GetChosenItemIdx();
    if (k == 0 || k == 1)
    {
      bool& flag = k == 0 ? SendToGroup : SendToAll;
      flag = !flag;
      const unsigned char data = flag ? 1 : 0;
      if (auto* dlg = owner.GetDelegate())
        dlg->SendArbitraryMsgFromUI(k == 0 ? MsgSendToGroup : MsgSendToAll, owner.GetParamIdx(0), 1, &data);
    }
    owner.SetDirty(false);
  }
  else if (menu)
  {
    // Not the share menu's answer: the platform's own handling for the owner.
    owner.IControl::OnPopupMenuSelection(menu, valIdx);
    owner.SetDirty(true);
  }
  ShareMenuOpen = false;
}

IColor ZSharedControl::MarkerColour() const
{
  if (SendToAll) return AllMarkerColour;
  if (SendToGroup) return AccentColour;
  return COLOR_TRANSPARENT;
}

void ZSharedControl::DrawShareMarker(IGraphics& g, int x, int y) const
{
  g.FillCircle(MarkerColour(), static_cast<float>(x), static_cast<float>(y), 5.f);
}

// ---------------------------------------------------------------------------------------------
// ZCaptionControl

ZCaptionControl::ZCaptionControl(const IRECT& bounds, int paramIdx, const IText& text, IVStyle style,
                                 bool flag, const char* label)
    // The flag only sets the alpha of the plain text background, which the caption never draws.
    : ICaptionControl(bounds, paramIdx, text, IColor(flag ? 1 : 0, 0, 0, 0), true),
      IVectorBase(style, false, false)
{
  AttachIControl(this, label);
  // A double click must reach the value prompt, not act as a second press.
  mDblAsSingleClick = false;
}

ZCaptionControl::ZCaptionControl(const IRECT& bounds, IActionFunction actionFunc, const IText& text,
                                 IVStyle style, bool flag, const char* label)
    : ZCaptionControl(bounds, kNoParameter, text, std::move(style), flag, label)
{
  SetActionFunction(std::move(actionFunc));
}

bool ZCaptionControl::HasEnumeratedParam() const
{
  const iplug::IParam* p = GetParam();
  return p && (p->GetType() == iplug::IParam::Type::Enum || p->NDisplayTexts() > 0);
}

void ZCaptionControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (OpenShareMenuOnRightPress(*this, x, y, mod) || !mod.L) return;
  if (mod.A)
    SetValueToDefault(0);
  else if (HasEnumeratedParam())
    ShowValueMenu(0);
}

void ZCaptionControl::OnMouseDrag(float, float, float, float dY, const IMouseMod& mod)
{
  if (GetParamIdx() == kNoParameter) return;
  const double gearing = IsFineDrag(mod) ? kFineDragGearing : kDragGearing;
  // Upwards (negative dY over a negative height) raises the value; clamping happens in SetDirty.
  SetValue(GetValue() + dY / (mRECT.T - mRECT.B) / gearing);
  SetDirty(true);
}

void ZCaptionControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  if (!GetUI()) return;
  if (GetParamIdx() >= 0)
    GetUI()->PromptUserInput(*this, 0);
  else
    GetUI()->CreateTextEntry(*this, mText, mRECT, mStr.c_str(), 0);
}

void ZCaptionControl::OnMouseOver(float, float, const IMouseMod&)
{
  if (!GetUI() || !GetParam() || HasEnumeratedParam()) return;
  mMouseIsOver = true;
  GetUI()->SetMouseCursor(ECursor::SIZENS);
  SetDirty(false);
}

void ZCaptionControl::OnMouseOut()
{
  if (!mMouseIsOver) return;
  mMouseIsOver = false;
  if (GetUI()) GetUI()->SetMouseCursor(ECursor::ARROW);
  SetDirty(false);
}

void ZCaptionControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  mMouseIsOver = false;
}

void ZCaptionControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx)
{
  if (ShareMenuOpen && menu)
    HandleShareMenuChoice(menu, valIdx, *this);
  else
  {
    IControl::OnPopupMenuSelection(menu, valIdx);
    SetDirty(true);
  }
  ShareMenuOpen = false;
}

void ZCaptionControl::OnTextEntryCompletion(const char* str, int)
{
  SetStr(str);
  // Marking dirty with action runs the action function; it is not run a second time.
  SetDirty(true);
}

void ZCaptionControl::SetDisplayedText(const char* text)
{
  mStr = text ? text : "";
  SetDirty(false);
}

void ZCaptionControl::ShowValueMenu(int valIdx)
{
  const iplug::IParam* p = GetParam(valIdx);
  if (!p) return;
  const std::string current = p->GetDisplay();
  ClearShareMenu();
  if (MenuOrder.empty())
    for (int i = 0; i < p->NDisplayTexts(); ++i) MenuOrder.emplace_back(i, i);
  // Sort keys are kept for a future ordering of the menu; the menu itself follows value order.
  auto sorted = MenuOrder;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  for (int i = 0; i < p->NDisplayTexts(); ++i)
  {
    const char* text = p->GetDisplayText(i);
    ShareMenu.AddItem(text, current == text ? IPopupMenu::Item::kChecked : 0, -1);
  }
  if (GetUI()) GetUI()->CreatePopupMenu(*this, ShareMenu, mRECT, valIdx);
}

void ZCaptionControl::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawLabel(g);
  auto shape = [&] { DrawPressableShape(g, mShape, mWidgetBounds, false, mMouseIsOver, IsDisabled()); };
  if (mStyle.drawShadows)
    DrawWithDropShadow(g, shape);
  else
    shape();
  if (GetParam()) mStr = ValueText();
  // The text keeps clear of the shape's rounded ends. One too long for the caption (a long unit, a large
  // number) is drawn smaller, up to a hair from its edges, rather than cut off.
  const IRECT textArea = mWidgetBounds.GetPadded(-6.f, 0.f, -6.f, 0.f);
  const IRECT widest = mWidgetBounds.GetPadded(-kTextEdgeMargin, 0.f, -kTextEdgeMargin, 0.f);
  const IText text = g.FitTextToWidth(mStyle.valueText, mStr.c_str(), widest.W());
  IRECT measured = textArea;
  g.DrawText(text, mStr.c_str(), g.MeasureText(text, mStr.c_str(), measured) > textArea.W() ? widest : textArea);
  g.FillCircle(MarkerColour(), std::trunc(mRECT.R - 7.f), std::trunc(mRECT.B - 7.f), 5.f);
}
