#include "controls/ZRICornerResizerControl.h"

#include "controls/ZColours.h"

void ZRICornerResizerControl::Draw(iplug::igraphics::IGraphics& g)
{
  // The same colour idle, hovered and dragged.
  g.FillTriangle(ResizerColour, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B);
}
