#pragma once

// Numbers in texts that hosts and users read and type, always with '.' as the decimal point. A host may
// have set a process locale that writes "3,5" (setlocale(LC_ALL, "de_DE.UTF-8")); printf and strtod would
// follow it, so a parameter would show "-10,5" and refuse the "3.5" a user types into the host's field.
// Header only: the command-line host, which links none of the platform, reads numbers the same way.

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace iplug
{

// The value with the given count of decimals after the point, as "%.*f" writes it in the "C" locale. A
// value that shows as zero ("-0.0", "-0.04" at one decimal) shows without its sign.
inline std::string FormatFixed(double value, int decimals)
{
  char text[400]; // room for the largest double in full with its decimals
  const int places = decimals < 0 ? 0 : (decimals > 17 ? 17 : decimals);
  const auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, places);
  if (error != std::errc()) return {};
  std::string_view shown(text, static_cast<size_t>(end - text));
  if (shown.size() > 1 && shown[0] == '-' && shown.find_first_not_of("0.", 1) == std::string_view::npos)
    shown.remove_prefix(1);
  return std::string(shown);
}

// The value with six significant digits, as "%g" writes it in the "C" locale.
inline std::string FormatGeneral(double value)
{
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
  return error == std::errc() ? std::string(text, end) : std::string();
}

namespace number_text
{
// Whether the magnitude of the decimal number in text (digits, an optional point, an optional exponent),
// which a double cannot hold, is too large rather than too small.
inline bool Overflows(std::string_view text)
{
  size_t i = 0;
  long digitsBeforePoint = 0, zerosAfterPoint = 0;
  bool leading = true;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (!(leading && text[i] == '0'))
    {
      leading = false;
      ++digitsBeforePoint;
    }
  if (i < text.size() && text[i] == '.')
  {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
      if (digitsBeforePoint == 0 && leading && text[i] == '0')
        ++zerosAfterPoint;
      else
        leading = false;
    }
  }
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
  {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    if (negative) exponent = -exponent;
  }
  // The power of ten of the leading digit, plus one.
  const long magnitude = digitsBeforePoint > 0 ? digitsBeforePoint + exponent : exponent - zerosAfterPoint;
  return magnitude > 0;
}
} // namespace number_text

// Reads the number at the start of text: an optional sign ('+' or '-'), then decimal digits with an
// optional '.' and exponent, or "inf", "infinity" or "nan" in any case. Returns the count of characters
// read, 0 when text does not begin with a number. A number too large for a double reads as an infinity of
// its sign, one too small as a zero of its sign. Blanks are not skipped.
inline size_t ReadNumber(std::string_view text, double& value)
{
  size_t start = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-'))
  {
    negative = text[0] == '-';
    start = 1;
  }
  // from_chars takes no sign of its own but '-', and that only once.
  if (start < text.size() && (text[start] == '+' || text[start] == '-')) return 0;
  const char* first = text.data() + start;
  double magnitude = 0.;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), magnitude);
  if (end == first) return 0;
  if (error == std::errc::result_out_of_range)
    magnitude = number_text::Overflows(std::string_view(first, static_cast<size_t>(end - first)))
                    ? std::numeric_limits<double>::infinity()
                    : 0.;
  else if (error != std::errc())
    return 0;
  value = negative ? -magnitude : magnitude;
  return static_cast<size_t>(end - text.data());
}

} // namespace iplug
