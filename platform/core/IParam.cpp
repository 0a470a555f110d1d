/*
 * Sets up a parameter's type, range, step and texts, and converts between its value, normalised
 * value, display text and typed text. Every public initialiser funnels into Init, and every
 * conversion that yields a value goes through Constrain, so stored and parsed values share one
 * rounding and range.
 */
#include "platform/core/IParam.h"
#include "platform/core/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace iplug
{

void IParam::Init(Type type, const char* name, double defaultValue, double minValue, double maxValue,
                  double step, const char* label, int flags, const char* group)
{
  mType = type;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  // Swapped bounds are put in order: a range given as 5..1 becomes 1..5.
  mMin = std::min(minValue, maxValue);
  mMax = std::max(minValue, maxValue);
  // A zero, negative or NaN step becomes 0, which turns off rounding in Constrain.
  mStep = step > 0. ? step : 0.;
  mFlags = flags;
  if (type == Type::Bool || type == Type::Int || type == Type::Enum) mFlags |= kFlagStepped;
  // Range, step and flags are assigned before this line because Constrain reads all of them.
  mDefault = Constrain(defaultValue);
  mValue.store(mDefault);
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                      const char* offText, const char* onText)
{
  // Set before Init, which leaves the display texts alone.
  mDisplayTexts = {offText ? offText : "", onText ? onText : ""};
  Init(Type::Bool, name, defaultValue ? 1. : 0., 0., 1., 1., label, flags, group);
}

void IParam::InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label,
                     int flags, const char* group)
{
  mDisplayTexts.clear();
  Init(Type::Int, name, defaultValue, minValue, maxValue, 1., label, flags, group);
}

void IParam::InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts, int flags,
                      const char* group)
{
  std::vector<std::string> list;
  for (const char* t : texts) list.emplace_back(t ? t : "");
  InitEnum(name, defaultValue, list, flags, group);
}

void IParam::InitEnum(const char* name, int defaultValue, const std::vector<std::string>& texts, int flags,
                      const char* group)
{
  mDisplayTexts = texts;
  // Three texts give the range 0..2; no texts give 0..0.
  const double maxValue = texts.empty() ? 0. : static_cast<double>(texts.size() - 1);
  Init(Type::Enum, name, defaultValue, 0., maxValue, 1., "", flags, group);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                        const char* label, int flags, const char* group)
{
  mDisplayTexts.clear();
  Init(Type::Double, name, defaultValue, minValue, maxValue, step, label, flags, group);
}

void IParam::InitGain(const char* name, double defaultValue, double minValue, double maxValue, double step,
                      int flags, const char* group)
{
  InitDouble(name, defaultValue, minValue, maxValue, step, "dB", flags, group);
}

void IParam::InitPercentage(const char* name, double defaultValue, double minValue, double maxValue,
                            int flags, const char* group)
{
  InitDouble(name, defaultValue, minValue, maxValue, 1., "%", flags, group);
}

double IParam::Constrain(double value) const
{
  if (std::isnan(value)) return mMin;
  // Rounds to multiples of the step counted from zero, not from the minimum: with step 1, 2.5
  // becomes 3. Infinities pass through and are clamped to the nearer bound.
  if (GetStepped() && mStep > 0.) value = std::round(value / mStep) * mStep; // halves away from zero
  return std::min(mMax, std::max(mMin, value));
}

double IParam::ToNormalized(double value) const
{
  const double range = mMax - mMin;
  // A zero range gives 0 for any value.
  if (!(range > 0.)) return 0.;
  const double n = (Constrain(value) - mMin) / range;
  return std::min(1., std::max(0., n));
}

double IParam::FromNormalized(double normalized) const
{
  // Not clamped, so SetNormalized relies on Set: with range -60..0, 1.5 gives 30, which is stored
  // as 0.
  return mMin + normalized * (mMax - mMin);
}

const char* IParam::GetDisplayText(int index) const
{
  if (index < 0 || index >= NDisplayTexts()) return "";
  return mDisplayTexts[static_cast<size_t>(index)].c_str();
}

std::string IParam::GetDisplay(double value) const
{
  value = Constrain(value);
  if (!mDisplayTexts.empty())
  {
    // The index counts from the minimum, so for bool and enum (minimum 0) it is the value itself.
    const int index = static_cast<int>(std::lround(value - mMin));
    if (index >= 0 && index < NDisplayTexts()) return mDisplayTexts[static_cast<size_t>(index)];
  }
  int decimals = 0;
  if (mType == Type::Double && mStep > 0. && mStep < 1.)
    decimals = std::min(6, static_cast<int>(std::ceil(-std::log10(mStep) - 1e-9)));
  else if (mType == Type::Double && mStep <= 0.)
    decimals = 2;
  return FormatFixed(value, decimals);
}

std::string IParam::GetDisplayWithLabel(double value) const
{
  std::string text = GetDisplay(value);
  // Bool and enum texts get no label.
  if (!mLabel.empty() && mDisplayTexts.empty()) text += " " + mLabel;
  return text;
}

namespace
{
bool EqualsNoCase(const std::string& a, const std::string& b)
{
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Trim(const char* text)
{
  std::string s(text);
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}
} // namespace

bool IParam::StringToValue(const char* text, double& value) const
{
  if (!text) return false;
  std::string s = Trim(text);
  // Display texts are tried before any number, ignoring case after trimming; a match at index i
  // gives mMin + i.
  for (int i = 0; i < NDisplayTexts(); ++i)
  {
    if (EqualsNoCase(s, mDisplayTexts[static_cast<size_t>(i)]))
    {
      value = Constrain(mMin + i);
      return true;
    }
  }
  // Placed after the text search, so an empty display text still matches blank input.
  if (s.empty()) return false;
  double parsed = 0.;
  const size_t read = ReadNumber(s, parsed);
  if (read == 0 || !std::isfinite(parsed)) return false;
  std::string rest = Trim(s.c_str() + read);
  // Anything after the number must be the label, ignoring case: with label dB, "-6 dB" gives -6.
  if (!rest.empty() && !EqualsNoCase(rest, mLabel)) return false;
  value = Constrain(parsed);
  return true;
}

} // namespace iplug
