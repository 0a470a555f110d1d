#include "platform/graphics/VstKeyPress.h"

#include "platform/graphics/Text.h"

namespace iplug::igraphics
{

namespace
{
constexpr struct
{
  int vst, editor;
} kKeys[] = {
    {kVstKeyBack, kVK_BACK},     {kVstKeyTab, kVK_TAB},       {kVstKeyReturn, kVK_RETURN},
    {kVstKeyEnter, kVK_RETURN},  {kVstKeyEscape, kVK_ESCAPE}, {kVstKeyEnd, kVK_END},
    {kVstKeyHome, kVK_HOME},     {kVstKeyLeft, kVK_LEFT},     {kVstKeyUp, kVK_UP},
    {kVstKeyRight, kVK_RIGHT},   {kVstKeyDown, kVK_DOWN},     {kVstKeyInsert, kVK_INSERT},
    {kVstKeyDelete, kVK_DELETE},
};
} // namespace

IKeyPress VstKeyPress(unsigned character, int virtualKey, int modifiers)
{
  IKeyPress key;
  key.S = (modifiers & kVstModShift) != 0;
  key.A = (modifiers & kVstModAlternate) != 0;
  key.C = (modifiers & (kVstModCommand | kVstModControl)) != 0;
  for (const auto& k : kKeys)
    if (k.vst == virtualKey)
    {
      key.VK = k.editor;
      return key;
    }
  if (virtualKey == kVstKeySpace) character = ' ';
  // With Ctrl some hosts pass the control character itself: Ctrl+A as 1.
  if (key.C && character >= 1 && character <= 26) character += 'a' - 1;
  // One UTF-16 unit: a character of the basic plane; a surrogate half is no text.
  if (character <= 0xffff) key.utf8 = CodePointToUTF8(character);
  return key;
}

} // namespace iplug::igraphics
