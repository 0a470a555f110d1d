#pragma once

// The editor's layout, compiled with the plug-in class of each deliverable.

#include "plugin/Varo.h"

// The layout callback: fills each new graphics context through the plug-in's CreateGUI.
void LayoutEditor(Varo& plugin, iplug::igraphics::IGraphics* g);
