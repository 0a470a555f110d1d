#pragma once

// The editor's text formats and vector styles. Every style starts from the platform's default and changes
// only what is named here.

#include "platform/graphics/IGraphicsStructs.h"

// The large value captions (white on the dark panel) and the value text of the bar meters.
iplug::igraphics::IText CaptionText();
// The small caption, the LOAD and SAVE buttons and the needle meter's label.
iplug::igraphics::IText SmallCaptionText();
// The instance list: the large caption text, left aligned.
iplug::igraphics::IText ListText();
// The value bubble beside a knob.
iplug::igraphics::IText BubbleText();

// Draws nothing of its own: no frame, no shadow, transparent fills.
iplug::igraphics::IVStyle PlainStyle();
iplug::igraphics::IVStyle PresetButtonStyle();
iplug::igraphics::IVStyle ModeTabStyle();
iplug::igraphics::IVStyle ToggleStyle();
iplug::igraphics::IVStyle MeterStyle();
