#pragma once

// The look the editor's own overlays share (menus, text fields, message boxes, the file prompt): neutral
// colours that sit well over any artwork, a dimmed editor behind a dialog, and the dialog's buttons.

#include "platform/graphics/IGraphics.h"

namespace iplug::igraphics::overlay
{

constexpr IColor kPanel(250, 38, 38, 40);
constexpr IColor kPanelFrame(255, 90, 90, 94);
constexpr IColor kPanelText(255, 232, 232, 232);
constexpr IColor kDisabledText(255, 120, 120, 124);
constexpr IColor kHighlight(255, 72, 110, 168);
constexpr IColor kSelection(255, 173, 200, 240);
constexpr IColor kSecondaryButton(255, 78, 78, 82);
constexpr IColor kWarningText(255, 240, 190, 110);
constexpr float kButtonW = 72.f, kButtonH = 24.f, kButtonGap = 8.f;

// The editor dimmed behind the dialog, and the dialog's panel.
inline void DrawDialogPanel(IGraphics& g, const IRECT& editor, const IRECT& panel)
{
  g.FillRect(IColor(110, 0, 0, 0), editor);
  g.FillRoundRect(IColor(255, kPanel.R, kPanel.G, kPanel.B), panel, 6.f);
  g.DrawRoundRect(kPanelFrame, panel, 6.f);
}

// The button that answers (the dialog's first) in the highlight colour, the others plainer.
inline void DrawDialogButton(IGraphics& g, const IRECT& r, const char* label, bool first)
{
  g.FillRoundRect(first ? kHighlight : kSecondaryButton, r, 4.f);
  g.DrawText(IText(14.f, kPanelText), label, r);
}

} // namespace iplug::igraphics::overlay
