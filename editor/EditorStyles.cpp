/*
 * Builds the editor's text formats and vector styles as fresh values on each call. Several build
 * on others: ListText on CaptionText, ToggleStyle on PlainStyle, and the button and meter styles
 * on the caption texts. A change to a base text or style therefore shows up in every format
 * derived from it.
 */
#include "editor/EditorStyles.h"

#include "controls/ZColours.h"

using namespace iplug::igraphics;

namespace
{
// A fully opaque grey with red, green and blue all set to n, from 0 (black) to 255 (white);
// Grey(127) is the mid grey that the bubble, toggles and meters share.
constexpr IColor Grey(int n)
{
  return IColor(255, n, n, n);
}
} // namespace

IText CaptionText()
{
  // Near-white 18-point text in the "Text" font, centred both ways, for the dark panel.
  return IText(18.f, Grey(240), "Text", EAlign::Center, EVAlign::Middle, 0.f, COLOR_WHITE, COLOR_BLACK);
}

IText SmallCaptionText()
{
  return IText(14.f, COLOR_BLACK, "Text", EAlign::Center, EVAlign::Middle, 0.f, COLOR_WHITE, COLOR_BLACK);
}

IText ListText()
{
  // Only the alignment changes, so the list keeps the caption's size, colour and font.
  return CaptionText().WithAlign(EAlign::Near);
}

IText BubbleText()
{
  return IText(18.f, Grey(127), "Text", EAlign::Center, EVAlign::Middle, 0.f, COLOR_WHITE, COLOR_BLACK);
}

IVStyle PlainStyle()
{
  // With every fill transparent and no frame or shadow, a control in this style draws nothing and
  // only catches clicks.
  return DEFAULT_STYLE.WithDrawFrame(false)
      .WithDrawShadows(false)
      .WithColor(kBG, COLOR_TRANSPARENT)
      .WithColor(kFG, COLOR_TRANSPARENT)
      .WithColor(kPR, COLOR_TRANSPARENT)
      .WithColor(kHL, COLOR_TRANSPARENT);
}

IVStyle PresetButtonStyle()
{
  return DEFAULT_STYLE.WithDrawShadows(false)
      .WithColor(kBG, Grey(204))
      .WithColor(kFG, Grey(204))
      .WithColor(kPR, COLOR_BLACK)
      .WithColor(kFR, COLOR_BLACK)
      .WithColor(kHL, Grey(214))
      .WithLabelText(SmallCaptionText())
      .WithValueText(SmallCaptionText());
}

IVStyle ModeTabStyle()
{
  // Only the pressed colour and the value text change; the value text is the small caption
  // enlarged to 18 points.
  return DEFAULT_STYLE.WithDrawShadows(false)
      .WithColor(kPR, AccentColour)
      .WithValueText(SmallCaptionText().WithSize(18.f));
}

IVStyle ToggleStyle()
{
  // Keeps the plain style's transparency, so only the pressed fill shows, and a toggle appears
  // grey only while it is on.
  return PlainStyle().WithShowLabel(false).WithColor(kPR, Grey(127));
}

IVStyle MeterStyle()
{
  return DEFAULT_STYLE.WithColor(kFG, Grey(127))
      .WithColor(kX1, Grey(127))
      .WithColor(kX2, Grey(127))
      .WithLabelText(CaptionText())
      .WithValueText(CaptionText());
}
