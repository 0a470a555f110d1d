#pragma once

// Value types of the drawing layer: rectangles, colours, blends, patterns, text formats, vector
// styles and mouse modifiers. Everything here is a plain value, cheap to copy.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace iplug::igraphics
{

class IControl;
class IGraphics;
class IPopupMenu;

constexpr int kNoParameter = -1;
constexpr int kNoValIdx = -1;
constexpr int kNoTag = -1;

using IActionFunction = std::function<void(IControl*)>;

struct IRECT
{
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }
  constexpr float MH() const { return 0.5f * (T + B); }
  constexpr bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
  constexpr bool operator==(const IRECT&) const = default;

  // Half-open on the right and bottom so that neighbouring controls never both claim a point.
  constexpr bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  constexpr bool Contains(const IRECT& r) const { return r.L >= L && r.R <= R && r.T >= T && r.B <= B; }
  constexpr bool Intersects(const IRECT& r) const { return L < r.R && r.L < R && T < r.B && r.T < B; }

  IRECT Union(const IRECT& r) const
  {
    if (Empty()) return r;
    if (r.Empty()) return *this;
    return {std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B)};
  }
  IRECT Intersect(const IRECT& r) const
  {
    if (!Intersects(r)) return {};
    return {std::max(L, r.L), std::max(T, r.T), std::min(R, r.R), std::min(B, r.B)};
  }
  // Padding moves each side outwards; a negative padding moves it inwards.
  constexpr IRECT GetPadded(float p) const { return {L - p, T - p, R + p, B + p}; }
  constexpr IRECT GetPadded(float l, float t, float r, float b) const { return {L - l, T - t, R + r, B + b}; }
  constexpr IRECT GetTranslated(float x, float y) const { return {L + x, T + y, R + x, B + y}; }
  constexpr IRECT GetScaled(float s) const { return {L * s, T * s, R * s, B * s}; }
  constexpr IRECT GetFromTop(float h) const { return {L, T, R, T + h}; }
  constexpr IRECT GetFromBottom(float h) const { return {L, B - h, R, B}; }
  constexpr IRECT GetFromLeft(float w) const { return {L, T, L + w, B}; }
  constexpr IRECT GetFromRight(float w) const { return {R - w, T, R, B}; }
  constexpr IRECT GetReducedFromTop(float h) const { return {L, T + h, R, B}; }
  constexpr IRECT GetReducedFromBottom(float h) const { return {L, T, R, B - h}; }
  constexpr IRECT GetCentredInside(float w, float h) const
  {
    return {MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h};
  }
  // Smallest rectangle on whole pixels that covers this one.
  IRECT GetPixelAligned() const { return {std::floor(L), std::floor(T), std::ceil(R), std::ceil(B)}; }
};

struct IColor
{
  int A = 255, R = 0, G = 0, B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  constexpr bool operator==(const IColor&) const = default;

  constexpr IColor WithOpacity(float alpha) const
  {
    return {static_cast<int>(std::clamp(alpha, 0.f, 1.f) * 255.f), R, G, B};
  }

  // Hue as a fraction of the full circle; each channel by the usual HSL rule, clamped to 0..1,
  // scaled to 255 and truncated.
  static IColor FromHSLA(float h, float s, float l, float a = 1.f)
  {
    auto hue = [](float p, float q, float t)
    {
      if (t < 0.f) t += 1.f;
      if (t > 1.f) t -= 1.f;
      if (t < 1.f / 6.f) return p + (q - p) * 6.f * t;
      if (t < 0.5f) return q;
      if (t < 2.f / 3.f) return p + (q - p) * (2.f / 3.f - t) * 6.f;
      return p;
    };
    auto channel = [](float v) { return static_cast<int>(std::clamp(v, 0.f, 1.f) * 255.f); };
    float r = l, g = l, b = l;
    if (s != 0.f)
    {
      const float q = l < 0.5f ? l * (1.f + s) : l + s - l * s;
      const float p = 2.f * l - q;
      r = hue(p, q, h + 1.f / 3.f);
      g = hue(p, q, h);
      b = hue(p, q, h - 1.f / 3.f);
    }
    return {channel(a), channel(r), channel(g), channel(b)};
  }
};

inline constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);
inline constexpr IColor COLOR_GRAY(255, 127, 127, 127);
inline constexpr IColor COLOR_RED(255, 255, 0, 0);
inline constexpr IColor COLOR_GREEN(255, 0, 255, 0);
inline constexpr IColor COLOR_BLUE(255, 0, 0, 255);

enum class EBlend
{
  Default, // source over
  Clobber, // source replaces destination
  Add,
  Multiply
};

struct IBlend
{
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.f;
  constexpr IBlend() = default;
  constexpr IBlend(EBlend method, float weight = 1.f) : mMethod(method), mWeight(std::clamp(weight, 0.f, 1.f))
  {
  }
};

inline float BlendWeight(const IBlend* blend)
{
  return blend ? blend->mWeight : 1.f;
}

struct IColorStop
{
  IColor mColor;
  float mOffset = 0.f;
};

enum class EPatternType
{
  Solid,
  Linear,
  Radial
};

// A fill: one colour, or a gradient between points in layout coordinates.
struct IPattern
{
  EPatternType mType = EPatternType::Solid;
  std::vector<IColorStop> mStops;
  float mX1 = 0.f, mY1 = 0.f, mX2 = 0.f, mY2 = 0.f; // linear: start and end; radial: centre and radius in mX2
  IPattern(const IColor& c = COLOR_BLACK) : mStops{{c, 0.f}} {}

  static IPattern CreateLinearGradient(float x1, float y1, float x2, float y2, std::vector<IColorStop> stops)
  {
    IPattern p;
    p.mType = EPatternType::Linear;
    p.mStops = std::move(stops);
    p.mX1 = x1, p.mY1 = y1, p.mX2 = x2, p.mY2 = y2;
    return p;
  }
  static IPattern CreateRadialGradient(float x, float y, float r, std::vector<IColorStop> stops)
  {
    IPattern p;
    p.mType = EPatternType::Radial;
    p.mStops = std::move(stops);
    p.mX1 = x, p.mY1 = y, p.mX2 = r;
    return p;
  }
  const IColor& GetStop(int i) const { return mStops.at(static_cast<size_t>(i)).mColor; }
};

enum class ELineCap
{
  Butt,
  Round,
  Square
};

enum class ELineJoin
{
  Miter,
  Round,
  Bevel
};

// How strokes end and join; the default is the platform's plain stroke.
struct IStrokeOptions
{
  ELineCap mCapOption = ELineCap::Butt;
  ELineJoin mJoinOption = ELineJoin::Miter;
  float mMiterLimit = 10.f;
  constexpr bool operator==(const IStrokeOptions&) const = default;
};

struct IShadow
{
  IPattern mPattern = COLOR_BLACK;
  float mBlurSize = 0.f;
  float mXOffset = 0.f, mYOffset = 0.f;
  float mOpacity = 1.f;
  bool mDrawForeground = true;
};

enum class EAlign
{
  Near,
  Center,
  Far
};

enum class EVAlign
{
  Top,
  Middle,
  Bottom
};

inline constexpr char kDefaultFontID[] = "Roboto-Regular";
inline constexpr float kDefaultTextSize = 14.f;

struct IText
{
  float mSize = kDefaultTextSize;
  IColor mFGColor = COLOR_BLACK;
  std::string mFont = kDefaultFontID;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f;
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;

  IText() = default;
  IText(float size, const IColor& color = COLOR_BLACK, const char* font = nullptr,
        EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f,
        const IColor& teBG = COLOR_WHITE, const IColor& teFG = COLOR_BLACK)
      : mSize(size), mFGColor(color), mFont(font ? font : kDefaultFontID), mAlign(align), mVAlign(valign),
        mAngle(angle), mTextEntryBGColor(teBG), mTextEntryFGColor(teFG)
  {
  }
  IText WithAlign(EAlign a) const
  {
    IText t = *this;
    t.mAlign = a;
    return t;
  }
  IText WithVAlign(EVAlign a) const
  {
    IText t = *this;
    t.mVAlign = a;
    return t;
  }
  IText WithSize(float s) const
  {
    IText t = *this;
    t.mSize = s;
    return t;
  }
  IText WithFGColor(const IColor& c) const
  {
    IText t = *this;
    t.mFGColor = c;
    return t;
  }
  IText WithFont(const char* f) const
  {
    IText t = *this;
    t.mFont = f;
    return t;
  }
};

// Roles of the nine colours of a vector style, in order.
enum EVColor
{
  kBG = 0, // background
  kFG,     // foreground
  kPR,     // pressed
  kFR,     // frame
  kHL,     // highlight (mouse over)
  kSH,     // shadow
  kX1,     // extra 1
  kX2,     // extra 2
  kX3,     // extra 3
  kNumVColors
};

struct IVColorSpec
{
  std::array<IColor, kNumVColors> mColors{
      COLOR_TRANSPARENT,          // background
      IColor(255, 200, 200, 200), // foreground
      IColor(255, 240, 240, 240), // pressed
      IColor(255, 70, 70, 70),    // frame
      IColor(10, 0, 0, 0),        // highlight
      IColor(60, 0, 0, 0),        // shadow
      COLOR_BLACK,                // extra 1
      IColor(255, 0, 255, 0),     // extra 2
      IColor(255, 0, 0, 255),     // extra 3
  };
  const IColor& GetColor(int i) const { return mColors.at(static_cast<size_t>(i)); }
};

enum class EVShape
{
  Rectangle,
  Ellipse,
  Triangle,
  EndsRounded,
  AllRounded
};

enum class EDirection
{
  Vertical,
  Horizontal
};

inline const IText DEFAULT_LABEL_TEXT{19.f, COLOR_BLACK, kDefaultFontID, EAlign::Center, EVAlign::Top};
inline const IText DEFAULT_VALUE_TEXT{14.f, COLOR_BLACK, kDefaultFontID, EAlign::Center, EVAlign::Bottom};

struct IVStyle
{
  bool showLabel = true;
  bool showValue = true;
  IVColorSpec colorSpec;
  IText labelText = DEFAULT_LABEL_TEXT;
  IText valueText = DEFAULT_VALUE_TEXT;
  bool hideCursor = true;
  bool drawFrame = true;
  bool drawShadows = true;
  bool emboss = false;
  float roundness = 0.f;      // 0 square corners .. 1 fully rounded
  float frameThickness = 1.f; // px
  float shadowOffset = 3.f;   // px, down and to the right
  float widgetFrac = 1.f;     // share of the widget area the shape takes
  float angle = 0.f;          // degrees
  float trackWidth = 2.f;     // px, a knob's full track; 0 draws none
  float valueArcWidth = 2.f;  // px, the arc that shows a knob's value; 0 draws none
  IStrokeOptions strokeOptions;

  const IColor& GetColor(int i) const { return colorSpec.GetColor(i); }
  IVStyle WithShowLabel(bool v = true) const
  {
    IVStyle s = *this;
    s.showLabel = v;
    return s;
  }
  IVStyle WithShowValue(bool v = true) const
  {
    IVStyle s = *this;
    s.showValue = v;
    return s;
  }
  IVStyle WithDrawFrame(bool v = true) const
  {
    IVStyle s = *this;
    s.drawFrame = v;
    return s;
  }
  IVStyle WithDrawShadows(bool v = true) const
  {
    IVStyle s = *this;
    s.drawShadows = v;
    return s;
  }
  IVStyle WithEmboss(bool v = true) const
  {
    IVStyle s = *this;
    s.emboss = v;
    return s;
  }
  IVStyle WithColor(EVColor i, const IColor& c) const
  {
    IVStyle s = *this;
    s.colorSpec.mColors.at(i) = c;
    return s;
  }
  IVStyle WithLabelText(const IText& t) const
  {
    IVStyle s = *this;
    s.labelText = t;
    return s;
  }
  IVStyle WithValueText(const IText& t) const
  {
    IVStyle s = *this;
    s.valueText = t;
    return s;
  }
  IVStyle WithRoundness(float v) const
  {
    IVStyle s = *this;
    s.roundness = v;
    return s;
  }
  IVStyle WithFrameThickness(float v) const
  {
    IVStyle s = *this;
    s.frameThickness = v;
    return s;
  }
  IVStyle WithShadowOffset(float v) const
  {
    IVStyle s = *this;
    s.shadowOffset = v;
    return s;
  }
  IVStyle WithWidgetFrac(float v) const
  {
    IVStyle s = *this;
    s.widgetFrac = v;
    return s;
  }
  IVStyle WithTrackWidth(float v) const
  {
    IVStyle s = *this;
    s.trackWidth = v;
    return s;
  }
  IVStyle WithValueArcWidth(float v) const
  {
    IVStyle s = *this;
    s.valueArcWidth = v;
    return s;
  }
  IVStyle WithStrokeOptions(const IStrokeOptions& o) const
  {
    IVStyle s = *this;
    s.strokeOptions = o;
    return s;
  }
};

// The platform's default vector style.
inline const IVStyle DEFAULT_STYLE{};

struct IMouseMod
{
  bool L = false, R = false, S = false, C = false, A = false;
  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
      : L(l), R(r), S(s), C(c), A(a)
  {
  }
};

// Keys the editor's own text fields and menus understand; printable input arrives as UTF-8.
enum EVirtualKey
{
  kVK_NONE = 0,
  kVK_BACK,
  kVK_TAB,
  kVK_RETURN,
  kVK_ESCAPE,
  kVK_LEFT,
  kVK_RIGHT,
  kVK_UP,
  kVK_DOWN,
  kVK_HOME,
  kVK_END,
  kVK_DELETE,
  kVK_INSERT
};

// A key as the editor gets it: a key of the list above, or the text it types (with Ctrl held, the letter
// it stands for). A paste arrives as a key that types the pasted text.
struct IKeyPress
{
  std::string utf8;
  int VK = kVK_NONE;
  bool S = false, C = false, A = false;
};

enum class ECursor
{
  ARROW,
  IBEAM,
  HAND,
  SIZENS,
  SIZEWE,
  SIZENWSE
};

enum class EUIResizerMode
{
  Scale,
  Size
};

enum class EMsgBoxType
{
  OK,
  OKCancel,
  YesNo,
  YesNoCancel
};

enum class EMsgBoxResult
{
  NoResult,
  OK,
  Cancel,
  Yes,
  No
};

enum class EFileAction
{
  Open,
  Save
};

using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult)>;
// Full path of the chosen file and its folder with a trailing '/'; both empty when cancelled.
using IFileDialogCompletionHandlerFunc =
    std::function<void(const std::string& fileName, const std::string& path)>;

inline constexpr double DegToRad(double deg)
{
  return deg * 3.14159265358979323846 / 180.0;
}

} // namespace iplug::igraphics
