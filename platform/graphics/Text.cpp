/*
 * Walks and builds UTF-8 one character at a time. UTF8SequenceLength is the single test for a
 * valid character; the sanitiser and the cursor helpers all rely on it. Every byte it rejects
 * counts as a one-byte character.
 */
#include "platform/graphics/Text.h"

#include <algorithm>

namespace iplug::igraphics
{

size_t UTF8SequenceLength(std::string_view s, size_t i)
{
  if (i >= s.size()) return 0;
  const auto c = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  unsigned cp = 0;
  // The lead byte gives the length and its payload bits. A byte of the form 10xxxxxx, or one
  // starting 11111, gives length 0.
  if (c < 0x80)
    len = 1, cp = c;
  else if ((c & 0xE0) == 0xC0)
    len = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0)
    len = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0)
    len = 4, cp = c & 0x07;
  if (len == 0 || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k)
  {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    // For C3 A9: len 2, cp = 0x03 << 6 | 0x29 = 0xE9. The overlong C0 80 decodes to 0 and is
    // rejected.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not text.
  const bool ok = !(len == 2 && cp < 0x80) && !(len == 3 && cp < 0x800) && !(len == 4 && cp < 0x10000) &&
                  !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF && cp != 0;
  return ok ? len : 0;
}

std::string SanitizeUTF8(std::string_view in)
{
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size())
  {
    if (const size_t len = UTF8SequenceLength(in, i))
    {
      out.append(in.substr(i, len));
      i += len;
    }
    else
    {
      // Only the bad byte is skipped, so a valid character right after it survives.
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

std::string CodePointToUTF8(unsigned long cp)
{
  // Control characters and DEL give an empty string too, so callers can drop them by testing for
  // empty.
  if (cp < 0x20 || cp == 0x7f || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return {};
  std::string s;
  if (cp < 0x80)
    s += static_cast<char>(cp);
  else if (cp < 0x800)
  {
    // 0xE9 gives C3 A9: 0xC0 | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
    s += static_cast<char>(0xc0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  }
  else if (cp < 0x10000)
  {
    s += static_cast<char>(0xe0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  }
  else
  {
    s += static_cast<char>(0xf0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  }
  return s;
}

size_t PrevCodePoint(const std::string& s, size_t pos)
{
  if (pos == 0) return 0;
  pos = std::min(pos, s.size());
  // The character that ends at pos, else the single byte before it.
  for (size_t back = 2; back <= 4 && back <= pos; ++back)
    if (UTF8SequenceLength(s, pos - back) == back) return pos - back;
  return pos - 1;
}

size_t NextCodePoint(const std::string& s, size_t pos)
{
  if (pos >= s.size()) return s.size();
  const size_t len = UTF8SequenceLength(s, pos);
  // An invalid byte advances by one, matching SanitizeUTF8's one mark per byte.
  return pos + (len ? len : 1);
}

size_t CharacterStart(const std::string& s, size_t pos)
{
  pos = std::min(pos, s.size());
  size_t at = 0;
  // The scan runs from the start of the string, so its cost grows with pos.
  while (at < pos)
  {
    const size_t next = NextCodePoint(s, at);
    if (next > pos) break;
    at = next;
  }
  return at;
}

} // namespace iplug::igraphics
