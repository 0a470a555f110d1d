#pragma once
// The AAX side of a parameter: the host's id, name, steps and kind, a taper between normalised and real
// values, a display delegate that turns real values into texts, and the normalised value the host sees.

#include "platform/aax/AAXTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace iplug
{

class IParam;

// Normalised (0..1) to real values and back.
class AAXTaper
{
public:
  virtual ~AAXTaper() = default;
  virtual double NormalizedToReal(double normalized) const = 0;
  virtual double RealToNormalized(double real) const = 0;
};

// Whole numbers from min to max, evenly spread over 0..1.
class AAXLinearIntegerTaper final : public AAXTaper
{
public:
  AAXLinearIntegerTaper(int minValue, int maxValue);
  double NormalizedToReal(double normalized) const override;
  double RealToNormalized(double real) const override;

private:
  int mMin, mMax;
};

// The plug-in parameter's own shape, range and step.
class AAXParamShapeTaper final : public AAXTaper
{
public:
  explicit AAXParamShapeTaper(const IParam& param) : mParam(param) {}
  double NormalizedToReal(double normalized) const override;
  double RealToNormalized(double real) const override;

private:
  const IParam& mParam;
};

// Real values to texts and back.
class AAXDisplay
{
public:
  virtual ~AAXDisplay() = default;
  virtual std::string ValueToText(double real) const = 0;
  // False when the text names no value.
  virtual bool TextToValue(const std::string& text, double& real) const = 0;
};

// A number with a fixed count of decimals, then a space and the unit when there is one: "-15.00 dB".
class AAXNumberDisplay final : public AAXDisplay
{
public:
  AAXNumberDisplay(int decimals, std::string unit) : mDecimals(decimals), mUnit(std::move(unit)) {}
  std::string ValueToText(double real) const override;
  bool TextToValue(const std::string& text, double& real) const override;

private:
  int mDecimals;
  std::string mUnit;
};

// One text per whole value from 0 on: "off" and "on", "Stereo" ... "Side".
class AAXDiscreteTextDisplay final : public AAXDisplay
{
public:
  explicit AAXDiscreteTextDisplay(std::vector<std::string> texts) : mTexts(std::move(texts)) {}
  std::string ValueToText(double real) const override;
  bool TextToValue(const std::string& text, double& real) const override;

private:
  std::vector<std::string> mTexts;
};

// One parameter as the host knows it. The value is the host's normalised value, stored atomically.
class AAXParameter
{
public:
  AAXParameter(std::string id, std::string name, double defaultNormalized, AAX_EParameterType type, int steps,
               std::unique_ptr<AAXTaper> taper, std::unique_ptr<AAXDisplay> display, bool automatable = true);

  const std::string& Id() const { return mId; }
  const std::string& Name() const { return mName; }
  AAX_EParameterType Type() const { return mType; }
  int NumberOfSteps() const { return mSteps; }
  bool Automatable() const { return mAutomatable; }
  double DefaultNormalized() const { return mDefault; }

  double Normalized() const { return mValue.load(); }
  // Stores the value (NaN counts as 0, the rest is held to 0..1); true when it changed.
  bool SetNormalized(double normalized);

  double NormalizedToReal(double normalized) const { return mTaper->NormalizedToReal(Clamp(normalized)); }
  double RealToNormalized(double real) const { return Clamp(mTaper->RealToNormalized(real)); }
  std::string TextFor(double normalized) const { return mDisplay->ValueToText(NormalizedToReal(normalized)); }
  bool NormalizedFromText(const std::string& text, double& normalized) const;

  static double Clamp(double normalized);

private:
  std::string mId;
  std::string mName;
  double mDefault;
  AAX_EParameterType mType;
  int mSteps;
  bool mAutomatable;
  std::unique_ptr<AAXTaper> mTaper;
  std::unique_ptr<AAXDisplay> mDisplay;
  std::atomic<double> mValue;
};

} // namespace iplug
