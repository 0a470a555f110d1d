#pragma once

#include "controls/ZVEditBoxControl.h"

#include <array>
#include <string>

// A caption for an enumerated parameter whose values stand for groups the user can name: it shows the
// current group's name (the parameter's display text until it has one), a left press opens the list of
// groups to choose from, and a rename goes through "Edit" (a press with neither button) or a double
// click. The names live in the control only.
class ZVGroupControl : public ZVEditBoxControl
{
public:
  ZVGroupControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const iplug::igraphics::IText& text,
                 iplug::igraphics::IVStyle style, bool flag);
  ~ZVGroupControl() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void ShowValueMenu(int valIdx) override;

  static constexpr int kGroupSlots = 9;
  // The name of each of the values 0 to 8; empty while the group has none of its own.
  std::array<std::string, kGroupSlots> GroupNames;

protected:
  // The parameter's current value cut to a whole number.
  int GroupValue() const;
  // The slot of value v, or nullptr for a value beyond the nine slots.
  std::string* Slot(int v);
  // The group's own name, or the parameter's display text for v when it has none.
  std::string NameOrDisplayText(int v) const;
};
