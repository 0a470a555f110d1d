#pragma once

#include <string>
#include <string_view>

namespace iplug::igraphics
{

// Texts that reach the screen come from users and other instances: bytes that are not UTF-8 become
// U+FFFD so that the drawing library never rejects a string (and never stops drawing after one).
std::string SanitizeUTF8(std::string_view in);

// The UTF-8 bytes of a code point; empty for one that is no character (a surrogate, past U+10FFFF) or a
// control character.
std::string CodePointToUTF8(unsigned long cp);

// Byte offset of the code point before / after pos in a valid UTF-8 string.
size_t PrevCodePoint(const std::string& s, size_t pos);
size_t NextCodePoint(const std::string& s, size_t pos);

} // namespace iplug::igraphics
