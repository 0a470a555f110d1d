#include "controls/ZVGroupControl.h"

#include "common/VaroIds.h"
#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"

using namespace iplug::igraphics;

namespace
{
const IColor kPlateGrey(255, 60, 60, 60);
const IColor kDisabledPlateGrey(63, 60, 60, 60);
constexpr float kPlateCornerRadius = 5.f;
} // namespace

ZVGroupControl::ZVGroupControl(const IRECT& bounds, int paramIdx, const IText& text, IVStyle style, bool flag)
    : ZVEditBoxControl(bounds, paramIdx, text, std::move(style), flag, "")
{
}

int ZVGroupControl::GroupValue() const
{
  const iplug::IParam* p = GetParam();
  return p ? static_cast<int>(p->Value()) : -1;
}

std::string* ZVGroupControl::Slot(int v)
{
  return v >= 0 && v < kGroupSlots ? &GroupNames[static_cast<size_t>(v)] : nullptr;
}

std::string ZVGroupControl::NameOrDisplayText(int v) const
{
  if (v >= 0 && v < kGroupSlots && !GroupNames[static_cast<size_t>(v)].empty())
    return GroupNames[static_cast<size_t>(v)];
  const iplug::IParam* p = GetParam();
  return p ? p->GetDisplayText(v) : std::string();
}

void ZVGroupControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  // Everything here reads the group's parameter; without one the caption only shows its text.
  if (!GetParam() || !GetUI()) return;
  if (mod.L)
  {
    ShowValueMenu(0);
    return;
  }
  ShareMenuOpen = true;
  ClearShareMenu();
  ShareMenu.AddItem("Edit", GroupValue() == 0 ? IPopupMenu::Item::kDisabled : 0, -1);
  GetUI()->CreatePopupMenu(*this, ShareMenu, mRECT, kNoValIdx);
}

void ZVGroupControl::ShowValueMenu(int valIdx)
{
  const iplug::IParam* p = GetParam(valIdx);
  if (!p || !GetParam(0)) return;
  ClearShareMenu();
  const int current = GroupValue();
  // Beyond the nine slots the parameter's own texts stand for the groups.
  for (int i = 0; i < p->NDisplayTexts(); ++i)
    ShareMenu.AddItem(NameOrDisplayText(i).c_str(), i == current ? IPopupMenu::Item::kChecked : 0, -1);
  if (GetUI()) GetUI()->CreatePopupMenu(*this, ShareMenu, mRECT, valIdx);
}

void ZVGroupControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx)
{
  if (ShareMenuOpen && menu)
  {
    ShareMenuOpen = false;
    if (menu->GetChosenItemIdx() == 0 && GetParam() && GetUI())
    {
      const std::string seed = NameOrDisplayText(GroupValue());
      GetUI()->CreateTextEntry(*this, mText, mRECT, seed.c_str(), kNoValIdx);
    }
    return;
  }
  IControl::OnPopupMenuSelection(menu, valIdx);
  SetDirty(true);
  ShareMenuOpen = false;
  if (GetParam())
  {
    // An empty name shows an empty text until the next drawing fills it in.
    const int v = GroupValue();
    const std::string* slot = Slot(v);
    mStr = slot ? *slot : GetParam()->GetDisplay(v);
  }
  SetDirty(false);
}

void ZVGroupControl::OnTextEntryCompletion(const char* str, int)
{
  const std::string text = str ? str : "";
  if (std::string* slot = GetParam() ? Slot(GroupValue()) : nullptr)
  {
    *slot = text;
    // The list itself goes by reference; what a receiver makes of it is its own affair (the plug-in
    // ignores this id).
    if (auto* dlg = GetDelegate())
      dlg->SendArbitraryMsgFromUI(MsgSendToGroup, GetParamIdx(0), static_cast<int>(sizeof(GroupNames)),
                                  &GroupNames);
  }
  // The context redraws every control when its text entry closes.
  mStr = text;
}

void ZVGroupControl::Draw(IGraphics& g)
{
  g.EnableMouseOver(true);
  g.FillRoundRect(IsDisabled() ? kDisabledPlateGrey : kPlateGrey, mRECT, kPlateCornerRadius);
  if (const iplug::IParam* p = GetParam())
  {
    const int v = GroupValue();
    std::string* slot = Slot(v);
    // The first drawing of a group names it after the parameter's display text.
    if (slot && slot->empty()) *slot = p->GetDisplay(v);
    mStr = (slot ? *slot : p->GetDisplay(v)) + " " + p->GetLabel();
  }
  ITextControl::Draw(g);
}
