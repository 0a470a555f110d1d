#include "controls/ZKnobControl.h"

#include <cmath>

using namespace iplug::igraphics;

void ZKnobControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!OpenShareMenuOnRightPress(*this, x, y, mod)) IVKnobControl::OnMouseDown(x, y, mod);
}

void ZKnobControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx)
{
  // A menu the platform opened for the value (the prompt of an enumeration) takes the knob's own
  // handling there, never this function again.
  HandleShareMenuChoice(menu, valIdx, *this);
}

void ZKnobControl::Draw(IGraphics& g)
{
  IVKnobControl::Draw(g);
  // Centred under the knob.
  DrawShareMarker(g, static_cast<int>(std::trunc((mRECT.L + mRECT.R) * 0.5f)),
                  static_cast<int>(std::trunc(mRECT.B - 7.f)));
}

// ---------------------------------------------------------------------------------------------

void ZToggleControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!OpenShareMenuOnRightPress(*this, x, y, mod)) IVToggleControl::OnMouseDown(x, y, mod);
}

void ZToggleControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx)
{
  HandleShareMenuChoice(menu, valIdx, *this);
}

void ZToggleControl::Draw(IGraphics& g)
{
  IVToggleControl::Draw(g);
  // In the bottom-right corner, like the caption's.
  DrawShareMarker(g, static_cast<int>(std::trunc(mRECT.R - 7.f)),
                  static_cast<int>(std::trunc(mRECT.B - 7.f)));
}
