#pragma once

// Texts cross the VST3 interfaces as UTF-16; ours are UTF-8. Shared by the format layer and by the
// render host, which reads parameter titles and units the same way a plug-in writes them.

#include "pluginterfaces/vst/vsttypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace iplug
{

// Cut to the 127 units a String128 holds.
inline void CopyToString128(const std::string& text, Steinberg::Vst::String128 out)
{
  std::size_t o = 0;
  for (std::size_t i = 0; i < text.size() && o < 127;)
  {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t code = c;
    std::size_t len = 1;
    if (c >= 0xF0 && i + 3 < text.size())
    {
      code = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
             (text[i + 3] & 0x3Fu);
      len = 4;
    }
    else if (c >= 0xE0 && i + 2 < text.size())
    {
      code = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
      len = 3;
    }
    else if (c >= 0xC0 && i + 1 < text.size())
    {
      code = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
      len = 2;
    }
    i += len;
    if (code > 0xFFFF)
    {
      // A surrogate pair, or nothing when only one unit is left: never half a character.
      if (o + 2 > 127) break;
      code -= 0x10000;
      out[o++] = static_cast<Steinberg::char16>(0xD800 + (code >> 10));
      out[o++] = static_cast<Steinberg::char16>(0xDC00 + (code & 0x3FF));
      continue;
    }
    out[o++] = static_cast<Steinberg::char16>(code);
  }
  out[o] = 0;
}

inline std::string FromString16(const Steinberg::Vst::TChar* text, std::size_t max)
{
  std::string out;
  for (std::size_t i = 0; text && i < max && text[i]; ++i)
  {
    auto c = static_cast<std::uint32_t>(text[i]);
    const bool pair =
        c >= 0xD800 && c < 0xDC00 && i + 1 < max && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    if (pair)
    {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c >= 0xD800 && c < 0xE000)
      out += "\xEF\xBF\xBD"; // a lone surrogate: the replacement character, so the text stays valid UTF-8
    else if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0x800)
    {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

} // namespace iplug
