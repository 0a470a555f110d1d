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

// The characters of a text that may hold bytes that are not UTF-8 (a file path keeps its bytes as they are):
// a whole UTF-8 sequence is one character, and every byte outside one is a character of its own, which
// SanitizeUTF8 shows as one U+FFFD. So a piece cut at character boundaries is shown as the same marks as
// within the whole text.

// The length of the UTF-8 sequence of a character at i, or 0 when the byte there starts none.
size_t UTF8SequenceLength(std::string_view s, size_t i);

// Byte offset of the character before / after pos.
size_t PrevCodePoint(const std::string& s, size_t pos);
size_t NextCodePoint(const std::string& s, size_t pos);
// The start of the character that holds the byte at pos (pos itself at a boundary or the end).
size_t CharacterStart(const std::string& s, size_t pos);

} // namespace iplug::igraphics
