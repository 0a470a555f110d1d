#pragma once

#include "platform/graphics/IControl.h"
#include "platform/graphics/IPopupMenu.h"

#include <utility>
#include <vector>

// Sharing mix-in: a "Send to group" / "Send to all" menu and the marker dot that shows the choice.
// Non-polymorphic; the owner passes itself where one is needed.
class ZSharedControl
{
public:
  void ShowShareMenu();
  // A press with the right button opens the share menu with its bottom-left corner at the pointer, the
  // size of the owner; true when it did.
  bool OpenShareMenuOnRightPress(iplug::igraphics::IControl& owner, float x, float y,
                                 const iplug::igraphics::IMouseMod& mod);
  void HandleShareMenuChoice(iplug::igraphics::IPopupMenu* menu, int valIdx,
                             iplug::igraphics::IControl& owner);
  void DrawShareMarker(iplug::igraphics::IGraphics& g, int x, int y) const;
  // All wins over group; with neither the dot is fully transparent.
  iplug::igraphics::IColor MarkerColour() const;

  iplug::igraphics::IPopupMenu ShareMenu{"", 0, false};
  bool ShareMenuOpen = false;
  bool SendToGroup = false;
  bool SendToAll = false;
  bool ShareEnabled = true; // set by SetShareFlag; nothing reads it yet

protected:
  void ClearShareMenu();
};

// A parameter's value as a caption: drag to change, double click to type, Alt-click for the default,
// a value menu for enumerations, and the sharing menu on captions without a parameter.
class ZCaptionControl : public iplug::igraphics::ICaptionControl,
                        public iplug::igraphics::IVectorBase,
                        public ZSharedControl
{
public:
  ZCaptionControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const iplug::igraphics::IText& text,
                  iplug::igraphics::IVStyle style, bool flag, const char* label);
  ZCaptionControl(const iplug::igraphics::IRECT& bounds, iplug::igraphics::IActionFunction actionFunc,
                  const iplug::igraphics::IText& text, iplug::igraphics::IVStyle style, bool flag,
                  const char* label);
  ~ZCaptionControl() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  virtual void ShowValueMenu(int valIdx);

  void SetDisplayedText(const char* text);
  const char* DisplayedText() const { return GetStr(); }
  static bool IsFineDrag(const iplug::igraphics::IMouseMod& mod) { return mod.S || mod.C; }
  void SetShareFlag(bool enable) { ShareEnabled = enable; }
  void AddMenuOrder(int valIdx, int sortKey) { MenuOrder.emplace_back(valIdx, sortKey); }

  // Normalised change per caption height of drag, and with the fine modifier.
  static constexpr double kDragGearing = 4.0;
  static constexpr double kFineDragGearing = 40.0;
  // The least room a value text leaves to the caption's left and right edges.
  static constexpr float kTextEdgeMargin = 2.f;

protected:
  bool HasEnumeratedParam() const;
  std::vector<std::pair<int, int>> MenuOrder; // (value index, sort key)
};
