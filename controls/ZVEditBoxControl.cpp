/*
 * Double-clicking the edit box opens a text entry; the entered text replaces the box's text and
 * goes to the delegate as a MsgTextEntered message tagged with the parameter index. With a
 * parameter bound, each drawing rebuilds the text from the parameter. The display control reuses
 * the share menu to list its items and checks the one equal to the current text; a chosen item
 * replaces the text.
 */
#include "controls/ZVEditBoxControl.h"

#include "common/VaroIds.h"
#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"

using namespace iplug::igraphics;

void ZVEditBoxControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  // Value index -1: the result always comes back as text, with or without a parameter.
  if (GetUI()) GetUI()->CreateTextEntry(*this, mText, mRECT, mStr.c_str(), kNoValIdx);
}

void ZVEditBoxControl::OnTextEntryCompletion(const char* str, int)
{
  mStr = str ? str : "";
  // The receiver reads the characters, their terminator included, during the call.
  if (auto* dlg = GetDelegate())
    dlg->SendArbitraryMsgFromUI(MsgTextEntered, GetParamIdx(0), static_cast<int>(mStr.size() + 1), mStr.c_str());
}

void ZVEditBoxControl::Draw(IGraphics& g)
{
  g.EnableMouseOver(true);
  if (const iplug::IParam* p = GetParam())
  {
    // With a parameter, every drawing overwrites any typed text with the display text, a space and
    // the label, e.g. "3.5 dB".
    mStr = p->GetDisplay();
    mStr += ' ';
    mStr += p->GetLabel();
  }
  ITextControl::Draw(g);
}

// ---------------------------------------------------------------------------------------------

ZVDisplayControl::ZVDisplayControl(const IRECT& bounds, int paramIdx, const IText& text, bool showLabel)
    : ZVEditBoxControl(bounds, paramIdx, text, DEFAULT_STYLE.WithShowLabel(showLabel), true, "")
{
  mStr = kInstanceListFirstText;
}

void ZVDisplayControl::OnMouseDown(float, float, const IMouseMod&)
{
  ClearShareMenu();
  // Matching is by exact string, so every item equal to the current text gets the check mark.
  for (const auto& item : Items)
    ShareMenu.AddItem(item.c_str(), item == mStr ? IPopupMenu::Item::kChecked : 0, -1);
  if (GetUI()) GetUI()->CreatePopupMenu(*this, ShareMenu, mRECT, kNoValIdx);
}

void ZVDisplayControl::OnPopupMenuSelection(IPopupMenu* menu, int)
{
  if (!menu) return;
  const IPopupMenu::Item* item = menu->GetChosenItem();
  // If the menu closes with no item chosen, the text is left empty.
  mStr = item ? item->GetText() : std::string();
  SetDirty(false);
}

void ZVDisplayControl::SetItem(int index, const char* text)
{
  // Out-of-range indices are ignored, and null text is stored as an empty string.
  if (index >= 0 && index < ItemCount()) Items[static_cast<size_t>(index)] = text ? text : "";
}
