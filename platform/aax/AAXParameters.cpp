/*
 * Carries out the tapers, the displays and the AAXParameter that holds the host's normalised
 * value. Tapers map a normalised 0..1 value to a real value and back. Displays turn real values
 * into text and parse text back into real values. Text input goes through the display first, then
 * the taper: NormalizedFromText parses a real value and normalises it. Normalised inputs are
 * clamped, with NaN read as 0, before a taper sees them.
 */
#include "platform/aax/AAXParameters.h"

#include "platform/core/IParam.h"
#include "platform/core/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace iplug
{

namespace
{
// The reverse search's base() points just past the last non-space, so the erase removes only
// trailing whitespace.
std::string Trim(const std::string& text)
{
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  std::string s = text;
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// Compares byte by byte with tolower, once the lengths agree.
bool EqualsNoCase(const std::string& a, const std::string& b)
{
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
} // namespace

// ---- Tapers ----

AAXLinearIntegerTaper::AAXLinearIntegerTaper(int minValue, int maxValue)
    : mMin(std::min(minValue, maxValue)), mMax(std::max(minValue, maxValue))
{
}

double AAXLinearIntegerTaper::NormalizedToReal(double normalized) const
{
  // Example: min 0, max 10 and normalised 0.33 give round(3.3) = 3.
  return std::round(mMin + AAXParameter::Clamp(normalized) * (mMax - mMin));
}

double AAXLinearIntegerTaper::RealToNormalized(double real) const
{
  // A range holding one value, or NaN, maps to 0, which also avoids dividing by zero.
  if (mMax == mMin || std::isnan(real)) return 0.;
  // Example: min 0, max 10 and real 3.6 rounds to 4, giving 0.4.
  const double whole = std::clamp(std::round(real), static_cast<double>(mMin), static_cast<double>(mMax));
  return (whole - mMin) / (mMax - mMin);
}

double AAXParamShapeTaper::NormalizedToReal(double normalized) const
{
  return mParam.Constrain(mParam.FromNormalized(AAXParameter::Clamp(normalized)));
}

double AAXParamShapeTaper::RealToNormalized(double real) const
{
  return mParam.ToNormalized(real);
}

// ---- Displays ----

std::string AAXNumberDisplay::ValueToText(double real) const
{
  std::string s = FormatFixed(real, mDecimals);
  if (!mUnit.empty()) s += " " + mUnit;
  return s;
}

bool AAXNumberDisplay::TextToValue(const std::string& text, double& real) const
{
  const std::string s = Trim(text);
  if (s.empty()) return false;
  double parsed = 0.;
  const size_t read = ReadNumber(s, parsed);
  if (read == 0 || !std::isfinite(parsed)) return false;
  // A unit after the number is optional, but any other trailing text refuses the input: with unit
  // dB, "-3 dB" and "-3" parse, and "-3 Hz" does not.
  const std::string rest = Trim(s.substr(read));
  if (!rest.empty() && !EqualsNoCase(rest, mUnit)) return false;
  real = parsed;
  return true;
}

std::string AAXDiscreteTextDisplay::ValueToText(double real) const
{
  if (mTexts.empty() || std::isnan(real)) return {};
  // Rounds to the nearest index and holds it inside the list, so 2.6 with three texts shows the
  // last one.
  const auto index =
      static_cast<size_t>(std::clamp(std::lround(real), 0l, static_cast<long>(mTexts.size() - 1)));
  return mTexts[index];
}

bool AAXDiscreteTextDisplay::TextToValue(const std::string& text, double& real) const
{
  const std::string s = Trim(text);
  for (size_t i = 0; i < mTexts.size(); ++i)
    if (EqualsNoCase(s, mTexts[i]))
    {
      real = static_cast<double>(i);
      return true;
    }
  return false;
}

// ---- Parameter ----

AAXParameter::AAXParameter(std::string id, std::string name, double defaultNormalized,
                           AAX_EParameterType type, int steps, std::unique_ptr<AAXTaper> taper,
                           std::unique_ptr<AAXDisplay> display, bool automatable)
    : mId(std::move(id)), mName(std::move(name)), mDefault(Clamp(defaultNormalized)), mType(type),
      mSteps(steps), mAutomatable(automatable), mTaper(std::move(taper)), mDisplay(std::move(display)),
      mValue(mDefault)
{
}

double AAXParameter::Clamp(double normalized)
{
  return std::isnan(normalized) ? 0. : std::clamp(normalized, 0., 1.);
}

bool AAXParameter::SetNormalized(double normalized)
{
  const double value = Clamp(normalized);
  // exchange stores the new value and returns the old one in one atomic step, so the change test
  // compares against exactly the value it replaced.
  return mValue.exchange(value) != value;
}

bool AAXParameter::NormalizedFromText(const std::string& text, double& normalized) const
{
  double real = 0.;
  if (!mDisplay->TextToValue(text, real)) return false;
  normalized = RealToNormalized(real);
  return true;
}

} // namespace iplug
