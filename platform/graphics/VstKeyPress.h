#pragma once

// Keys that a VST host passes on to the editor (VST3's IPlugView::onKeyDown, VST2's edit key request) as the
// editor gets them. Both interfaces number their virtual keys and modifiers alike.

#include "platform/graphics/IGraphicsStructs.h"

namespace iplug::igraphics
{

// The host's virtual keys the editor has a use for.
enum EVstVirtualKey
{
  kVstKeyBack = 1,
  kVstKeyTab = 2,
  kVstKeyReturn = 4,
  kVstKeyEscape = 6,
  kVstKeySpace = 7,
  kVstKeyEnd = 9,
  kVstKeyHome = 10,
  kVstKeyLeft = 11,
  kVstKeyUp = 12,
  kVstKeyRight = 13,
  kVstKeyDown = 14,
  kVstKeyEnter = 19,
  kVstKeyInsert = 21,
  kVstKeyDelete = 22,
};

// The host's modifier bits; on Linux hosts give Ctrl as "command", as on Windows.
enum EVstModifier
{
  kVstModShift = 1 << 0,
  kVstModAlternate = 1 << 1,
  kVstModCommand = 1 << 2,
  kVstModControl = 1 << 3,
};

// The key press for a host's character (a UTF-16 unit or 0), virtual key (0 for none) and modifiers. A key
// with neither a known virtual key nor a character gives kVK_NONE and no text.
IKeyPress VstKeyPress(unsigned character, int virtualKey, int modifiers);

} // namespace iplug::igraphics
