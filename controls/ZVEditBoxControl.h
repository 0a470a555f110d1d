#pragma once

#include "controls/ZCaptionControl.h"

#include <string>
#include <vector>

// A plain text box: a double click opens the text entry, and the entered text becomes the box's
// text and is announced to the plug-in.
class ZVEditBoxControl : public ZCaptionControl
{
public:
  using ZCaptionControl::ZCaptionControl;
  ~ZVEditBoxControl() override = default;

  void OnMouseDown(float, float, const iplug::igraphics::IMouseMod&) override {}
  void OnMouseDrag(float, float, float, float, const iplug::igraphics::IMouseMod&) override {}
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
};

// An edit box with a list of items: any press opens the items as a menu, and a chosen item becomes
// the text. The editor uses it as the instance list.
class ZVDisplayControl : public ZVEditBoxControl
{
public:
  ZVDisplayControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const iplug::igraphics::IText& text,
                   bool showLabel);
  ~ZVDisplayControl() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;

  void AddItem(const char* text) { Items.emplace_back(text ? text : ""); }
  void ClearItems() { Items.clear(); }
  void SetItem(int index, const char* text);
  int ItemCount() const { return static_cast<int>(Items.size()); }

protected:
  std::vector<std::string> Items;
};
