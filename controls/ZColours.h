#pragma once

#include "platform/graphics/IGraphicsStructs.h"

// Colours shared by the controls and the editor layout.
inline constexpr iplug::igraphics::IColor AccentColour(255, 255, 205, 67);
inline constexpr iplug::igraphics::IColor AllMarkerColour(255, 67, 205, 255);
inline constexpr iplug::igraphics::IColor ResizerColour(128, 255, 205, 67);
// Red 208, green 106, blue 215, opaque.
inline const iplug::igraphics::IColor MeterOverColour =
    iplug::igraphics::IColor::FromHSLA(0.8223404288291931f, 0.5838509202003479f, 0.6313725709915161f, 1.0f);
