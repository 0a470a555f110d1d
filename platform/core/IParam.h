#pragma once

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

namespace iplug
{

// One automatable parameter. Every parameter has a linear shape (normalised = (value - min) / (max - min)).
// The value is an atomic 64-bit double: the audio thread and the user-interface thread both set it.
class IParam
{
public:
  enum class Type
  {
    None,
    Bool,
    Int,
    Enum,
    Double
  };

  // Flag bits of the initialisers. The stepped flag is added by the bool, int and enum initialisers; the
  // others are only stored.
  enum Flags : int
  {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1,
    kFlagStepped = 0x2,
    kFlagMeta = 0x10,
  };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // The six initialisers. Each sets the value to the default.
  // bool: range 0..1, step 1, stepped, display texts offText (0) and onText (1).
  void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0,
                const char* group = "", const char* offText = "off", const char* onText = "on");
  // int: the given range, step 1, stepped.
  void InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label = "",
               int flags = 0, const char* group = "");
  // enum: range 0..n-1 for the n display texts (in value order), step 1, stepped.
  void InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts, int flags = 0,
                const char* group = "");
  void InitEnum(const char* name, int defaultValue, const std::vector<std::string>& texts, int flags = 0,
                const char* group = "");
  // double: the given range, step and label (a custom unit). Not stepped.
  void InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                  const char* label = "", int flags = 0, const char* group = "");
  // gain: the given range and step, label "dB". Not stepped.
  void InitGain(const char* name, double defaultValue, double minValue, double maxValue, double step,
                int flags = 0, const char* group = "");
  // percentage: the given range, step 1, label "%". Not stepped.
  void InitPercentage(const char* name, double defaultValue, double minValue = 0., double maxValue = 100.,
                      int flags = 0, const char* group = "");

  // Value in the parameter's own unit.
  double Value() const { return mValue.load(); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const { return static_cast<int>(Value()); }

  // Stores Constrain(value) atomically.
  void Set(double value) { mValue.store(Constrain(value)); }
  // Stores the value for a normalised value: shape, then Constrain.
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
  void SetToDefault() { Set(mDefault); }

  // Rounded to the step when stepped (halves away from zero), then clamped to the range; NaN gives the
  // minimum.
  double Constrain(double value) const;
  // The normalised value of a value: Constrain, linear shape, clamp to 0..1.
  double ToNormalized(double value) const;
  // The value for a normalised value, by the linear shape (no rounding, no clamping).
  double FromNormalized(double normalized) const;
  // The normalised value of the current value.
  double GetNormalized() const { return ToNormalized(Value()); }

  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  Type GetType() const { return mType; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault() const { return mDefault; }
  double GetDefaultNormalized() const { return ToNormalized(mDefault); }
  int GetFlags() const { return mFlags; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }

  // Display texts of bool and enum parameters, in value order.
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  const char* GetDisplayText(int index) const;
  // The display text for a value: the display text of bool and enum parameters, else the number printed with
  // as many decimals as the step needs. No label.
  std::string GetDisplay(double value) const;
  std::string GetDisplay() const { return GetDisplay(Value()); }
  // Same, followed by a space and the label when there is one.
  std::string GetDisplayWithLabel(double value) const;

  // Text typed into the parameter prompt: a display text (case-insensitive) or a number, optionally followed
  // by the label. On success stores the constrained value in value and returns true.
  bool StringToValue(const char* text, double& value) const;

private:
  void Init(Type type, const char* name, double defaultValue, double minValue, double maxValue, double step,
            const char* label, int flags, const char* group);

  std::atomic<double> mValue{0.};
  Type mType = Type::None;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  double mDefault = 0.;
  double mMin = 0.;
  double mMax = 1.;
  double mStep = 1.;
  int mFlags = 0;
  std::vector<std::string> mDisplayTexts;
};

} // namespace iplug
