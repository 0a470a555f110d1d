#include "platform/graphics/VstKeyPress.h"

#include "platform/graphics/Text.h"

namespace iplug::igraphics
{

IKeyPress VstKeyPress(unsigned character, int virtualKey, int modifiers)
{
  IKeyPress key;
  key.S = (modifiers & kVstModShift) != 0;
  key.A = (modifiers & kVstModAlternate) != 0;
  key.C = (modifiers & (kVstModCommand | kVstModControl)) != 0;
  switch (virtualKey)
  {
  case kVstKeyBack:
    key.VK = kVK_BACK;
    return key;
  case kVstKeyTab:
    key.VK = kVK_TAB;
    return key;
  case kVstKeyReturn:
  case kVstKeyEnter:
    key.VK = kVK_RETURN;
    return key;
  case kVstKeyEscape:
    key.VK = kVK_ESCAPE;
    return key;
  case kVstKeySpace:
    character = ' ';
    break;
  case kVstKeyEnd:
    key.VK = kVK_END;
    return key;
  case kVstKeyHome:
    key.VK = kVK_HOME;
    return key;
  case kVstKeyLeft:
    key.VK = kVK_LEFT;
    return key;
  case kVstKeyUp:
    key.VK = kVK_UP;
    return key;
  case kVstKeyRight:
    key.VK = kVK_RIGHT;
    return key;
  case kVstKeyDown:
    key.VK = kVK_DOWN;
    return key;
  case kVstKeyInsert:
    key.VK = kVK_INSERT;
    return key;
  case kVstKeyDelete:
    key.VK = kVK_DELETE;
    return key;
  default:
    break;
  }
  // With Ctrl some hosts pass the control character itself: Ctrl+A as 1.
  if (key.C && character >= 1 && character <= 26) character += 'a' - 1;
  // One UTF-16 unit: a character of the basic plane; a surrogate half is no text.
  if (character <= 0xffff) key.utf8 = CodePointToUTF8(character);
  return key;
}

} // namespace iplug::igraphics
