// Writes the editor's panel artwork, svg/background.svg: an 800 x 300 warm dark front panel whose words
// are outlines of the editor's own fonts (a picture must look the same on every machine, so it cannot
// leave its text to whatever fonts the system has), laid out against the rectangles of the editor's
// controls. Every label is a path with an id "label-<name>", which the editor's tests use to check that
// no label covers a control.
//
//   varo-panel-artwork <fonts folder> <output svg>     (make artwork)

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// An axis-aligned box in canvas units: l and r are the left and right x, t and b the top and
// bottom y, with y growing downward as in SVG.
struct Rect
{
  double l, t, r, b;
  // MW and MH are the centre's x and y, the points that labels, dials and sockets are placed
  // around.
  double MW() const { return 0.5 * (l + r); }
  double MH() const { return 0.5 * (t + b); }
};

// Formats a coordinate with at most two decimals and no trailing zeros, so the path data stays
// short: 12.50 gives "12.5", 100.00 gives "100", and -0.001 rounds to "-0.00", is trimmed to "-0"
// and is returned as "0".
std::string Num(double v)
{
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.2f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// ---- Text as outlines ----

class Font
{
public:
  // Opens the face, throwing if FreeType cannot read it; outlines are later loaded unscaled, so
  // all sizes here are in font units.
  Font(FT_Library lib, const std::string& path)
  {
    if (FT_New_Face(lib, path.c_str(), 0, &mFace) != 0) throw std::runtime_error("cannot read " + path);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2));
    // The cap height comes from the OS/2 table when the font gives a positive one, and otherwise
    // 0.7 em is assumed, so Path can still centre capitals.
    mCapHeight = os2 && os2->sCapHeight > 0 ? os2->sCapHeight : 0.7 * mFace->units_per_EM;
  }
  ~Font() { FT_Done_Face(mFace); }
  // Copying is deleted because the destructor frees the face, and two copies would free it twice.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  enum class Align
  {
    Left,
    Centre,
    Right
  };

  // The path of a line of text of the given size whose capitals are centred on y, placed at x by align;
  // tracking is added between letters. Returns the path data; width receives the advance.
  std::string Path(const std::string& text, double size, double x, double y, Align align, double tracking,
                   double* width = nullptr) const
  {
    // Font units to canvas units: with 1000 units per em and size 9.5, one unit is 0.0095.
    const double scale = size / mFace->units_per_EM;
    const double advance = Advance(text, scale, tracking);
    if (width) *width = advance;
    // The pen starts at the text's left edge: x itself, x less half the width, or x less the whole
    // width.
    double pen = align == Align::Left ? x : align == Align::Centre ? x - 0.5 * advance : x - advance;
    // SVG y grows downward, so the baseline sits half a cap height below y; with a cap height of
    // 700 units at that scale, it sits 3.325 below.
    const double baseline = y + 0.5 * mCapHeight * scale;
    std::string d;
    for (unsigned char c : text)
    {
      // Each byte is looked up as a character code on its own, so only single-byte text is laid
      // out as intended.
      const FT_UInt glyph = FT_Get_Char_Index(mFace, c);
      // A glyph that fails to load is skipped and moves the pen by nothing, matching Advance,
      // which skips it the same way.
      if (FT_Load_Glyph(mFace, glyph, FT_LOAD_NO_SCALE) == 0)
      {
        // A fresh Outline for each glyph holds its pen origin, and the callbacks below append that
        // glyph's contours to d.
        Outline o{&d, pen, baseline, scale};
        FT_Outline_Funcs funcs{};
        funcs.move_to = &Outline::MoveTo;
        funcs.line_to = &Outline::LineTo;
        funcs.conic_to = &Outline::ConicTo;
        funcs.cubic_to = &Outline::CubicTo;
        FT_Outline_Decompose(&mFace->glyph->outline, &funcs, &o);
        // MoveTo closes the previous contour only when a new one starts, so the glyph's last
        // contour is closed here.
        if (o.open) d += "Z";
        // Every glyph, the last included, moves the pen on; only Advance leaves out the final
        // tracking.
        pen += mFace->glyph->advance.x * scale + tracking;
      }
    }
    return d;
  }

private:
  // Sums the same advances Path uses and drops one trailing tracking, so the width runs from the
  // first glyph's origin to the last glyph's advance; empty text is 0 wide.
  double Advance(const std::string& text, double scale, double tracking) const
  {
    double w = 0.;
    for (unsigned char c : text)
      if (FT_Load_Glyph(mFace, FT_Get_Char_Index(mFace, c), FT_LOAD_NO_SCALE) == 0)
        w += mFace->glyph->advance.x * scale + tracking;
    return text.empty() ? 0. : w - tracking;
  }

  // Collects one glyph's outline as SVG path commands: FT_Outline_Decompose calls these static
  // functions with this object as user data, and each returns 0 so decomposition goes on.
  struct Outline
  {
    std::string* d;
    double x0, y0, scale;
    bool open = false;
    // Font y grows upward, so it is subtracted from the baseline while x is added to the pen.
    std::string P(const FT_Vector* v) const { return Num(x0 + v->x * scale) + " " + Num(y0 - v->y * scale); }
    static int MoveTo(const FT_Vector* to, void* user)
    {
      auto* o = static_cast<Outline*>(user);
      if (o->open) *o->d += "Z";
      *o->d += "M" + o->P(to);
      o->open = true;
      return 0;
    }
    static int LineTo(const FT_Vector* to, void* user)
    {
      auto* o = static_cast<Outline*>(user);
      *o->d += "L" + o->P(to);
      return 0;
    }
    // A conic is a quadratic Bézier, so it maps straight onto SVG's Q with its one control point.
    static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user)
    {
      auto* o = static_cast<Outline*>(user);
      *o->d += "Q" + o->P(c) + " " + o->P(to);
      return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
      auto* o = static_cast<Outline*>(user);
      *o->d += "C" + o->P(c1) + " " + o->P(c2) + " " + o->P(to);
      return 0;
    }
  };

  // The face belongs to this Font, is freed in the destructor, and needs the library it came from
  // to stay alive until then.
  FT_Face mFace = nullptr;
  double mCapHeight = 0.;
};

// ---- The panel ----

// The editor's control rectangles on its 800 x 300 canvas.
constexpr Rect kAbout{37, 27, 253, 71};
// Each rectangle is l, t, r, b on the 800 x 300 canvas, so width is r - l; a 64-wide knob has a
// radius of 32.
constexpr Rect kCompLimit{37, 145, 65, 186};
constexpr Rect kBypass{740, 145, 768, 186};
constexpr Rect kGainKnob{182, 108, 246, 172};
constexpr Rect kPeakKnob{557, 108, 621, 172};
constexpr Rect kGainComp{180, 80, 195, 95};
constexpr Rect kAutoMakeup{180, 210, 195, 225};
constexpr Rect kAnalog{344, 20, 359, 35};
constexpr Rect kHiss{415, 20, 430, 35};
constexpr Rect kAutoPeak{526, 211, 541, 226};
constexpr Rect kModeTabs{309, 189, 495, 213};
constexpr Rect kDry{533, 48, 575, 72};
constexpr Rect kWet{588, 48, 630, 72};
constexpr Rect kInstances{648, 52, 780, 68};
constexpr Rect kGrTarget{633, 209, 657, 225};
constexpr Rect kAutoGainTarget{277, 268, 325, 292};
constexpr Rect kInput{364, 268, 412, 292};
constexpr Rect kOutput{478, 268, 526, 292};
constexpr Rect kAutoGainOn{330.4, 270.4, 349.6, 289.6};
constexpr Rect kLinkIO{435.4, 270.4, 454.6, 289.6};
constexpr Rect kInputMeter{14, 253, 264, 289};
constexpr Rect kOutputMeter{540, 253, 790, 289};
constexpr Rect kNeedle{328, 68, 476, 138};

constexpr const char* kInk = "#eadfc4";   // silkscreen cream
constexpr const char* kAmber = "#ffcd43"; // the controls' accent
// The default label size in canvas units, passed to Font::Path as the em size.
constexpr double kLabelSize = 9.5;
// The extra space added between the letters of every label.
constexpr double kTracking = 1.3;

// Collects SVG elements in the order they are added and wraps them in a document with shared
// gradients; later elements paint over earlier ones, so callers add backgrounds first.
class Panel
{
public:
  // Only references are kept: both fonts must outlive the panel, as they do in main.
  Panel(const Font& text, const Font& title) : mText(text), mTitle(title) {}

  // Appends one indented element line to the body.
  void Add(const std::string& element) { mBody << "  " << element << "\n"; }

  // Every label gets the id "label-<id>", and it is placed by the same centred-capitals rule as
  // Font::Path.
  void Label(const std::string& id, const std::string& words, double x, double y,
             Font::Align align = Font::Align::Centre, double size = kLabelSize, const char* ink = kInk)
  {
    Add("<path id=\"label-" + id + "\" fill=\"" + ink + "\" d=\"" +
        mText.Path(words, size, x, y, align, kTracking) + "\"/>");
  }

  // A dark window sunk into the panel, for values drawn in light text.
  void Window(const Rect& r)
  {
    // A copy shifted down by one, drawn first, shows below the window as a lighter lip, so the
    // window looks sunk.
    Add("<rect x=\"" + Num(r.l) + "\" y=\"" + Num(r.t + 1) + "\" width=\"" + Num(r.r - r.l) + "\" height=\"" +
        Num(r.b - r.t) + "\" rx=\"3\" fill=\"#5a4d43\" fill-opacity=\"0.55\"/>");
    // This rectangle uses the "window" gradient that Document defines.
    Add("<rect x=\"" + Num(r.l) + "\" y=\"" + Num(r.t) + "\" width=\"" + Num(r.r - r.l) + "\" height=\"" +
        Num(r.b - r.t) + "\" rx=\"3\" fill=\"url(#window)\" stroke=\"#0b0908\" stroke-width=\"1\"/>");
  }

  // The dial of a knob: eleven ticks over its travel, the first, middle and last longer.
  void Dial(const Rect& knob)
  {
    // All eleven ticks form one path, so a single element strokes them.
    std::string d;
    for (int i = 0; i <= 10; ++i)
    {
      // The ticks run from -135 to +135 degrees in 27-degree steps, with 0 pointing straight up,
      // since x uses sin and y uses minus cos.
      const double a = (-135. + 27. * i) * M_PI / 180.;
      // Ticks 0, 5 and 10 begin 1 unit further in. For the gain knob's middle tick, a = 0, so it
      // runs from 214 110.5 up to 214 106.5.
      const double r0 = (i % 5 == 0) ? 29.5 : 30.5, r1 = 33.5;
      d += "M" + Num(knob.MW() + r0 * std::sin(a)) + " " + Num(knob.MH() - r0 * std::cos(a)) + "L" +
           Num(knob.MW() + r1 * std::sin(a)) + " " + Num(knob.MH() - r1 * std::cos(a));
    }
    Add("<path d=\"" + d + "\" stroke=\"" + std::string(kInk) +
        "\" stroke-width=\"1.4\" stroke-linecap=\"round\" fill=\"none\"/>");
  }

  // The socket the round toggles sit in: they fill it with grey when on.
  void Socket(const Rect& toggle)
  {
    // The toggle is taken to be round, so its radius is half its width: 9.6 for kAutoGainOn, which
    // gives a ring of 11.4 and a dark hole of 10.
    const double r = 0.5 * (toggle.r - toggle.l);
    Add("<circle cx=\"" + Num(toggle.MW()) + "\" cy=\"" + Num(toggle.MH()) + "\" r=\"" + Num(r + 1.8) +
        "\" fill=\"url(#ring)\"/>");
    Add("<circle cx=\"" + Num(toggle.MW()) + "\" cy=\"" + Num(toggle.MH()) + "\" r=\"" + Num(r + 0.4) +
        "\" fill=\"#120e0c\" stroke=\"#000\" stroke-width=\"0.8\"/>");
  }

  // A slotted screw head, its slot turned a little differently each time.
  void Screw(double x, double y)
  {
    // The slot angle depends only on the screw's position, so the artwork comes out the same on
    // every run. For (12, 12), 4.44 + 1.32 = 5.76 leaves 0.76, which is 0.76π, about 137 degrees.
    const double a = std::fmod(x * 0.37 + y * 0.11, 1.) * M_PI;
    // The slot reaches 3.2 either side of the centre, inside the 4.3-unit head.
    const double dx = 3.2 * std::cos(a), dy = 3.2 * std::sin(a);
    // A translucent black disc, 0.8 lower and a little wider, is drawn first as the screw's
    // shadow.
    Add("<circle cx=\"" + Num(x) + "\" cy=\"" + Num(y + 0.8) +
        "\" r=\"4.6\" fill=\"#000\" fill-opacity=\"0.4\"/>");
    Add("<circle cx=\"" + Num(x) + "\" cy=\"" + Num(y) +
        "\" r=\"4.3\" fill=\"url(#ring)\" stroke=\"#1a1613\" stroke-width=\"0.5\"/>");
    Add("<path d=\"M" + Num(x - dx) + " " + Num(y - dy) + "L" + Num(x + dx) + " " + Num(y + dy) +
        "\" stroke=\"#2a241f\" stroke-width=\"1.2\" stroke-linecap=\"round\"/>");
  }

  // Gives the finished SVG. Its defs hold the gradients that the body's elements use by id: plate,
  // bridge, window, face, bezel, ring and glass.
  std::string Document() const
  {
    std::ostringstream out;
    out << R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="800" height="300" viewBox="0 0 800 300">
  <!-- Generated by resources/artwork/PanelArtwork.cpp (make artwork); edit that file, not this one. -->
  <defs>
    <linearGradient id="plate" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#45392f"/>
      <stop offset="0.55" stop-color="#372d26"/>
      <stop offset="1" stop-color="#2c241f"/>
    </linearGradient>
    <linearGradient id="bridge" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#1f1915"/>
      <stop offset="1" stop-color="#161210"/>
    </linearGradient>
    <linearGradient id="window" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#070605"/>
      <stop offset="0.25" stop-color="#14100d"/>
      <stop offset="1" stop-color="#1b1613"/>
    </linearGradient>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#f6ecd3"/>
      <stop offset="1" stop-color="#e2d2ab"/>
    </linearGradient>
    <linearGradient id="bezel" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#cfc7b8"/>
      <stop offset="0.5" stop-color="#7d7468"/>
      <stop offset="1" stop-color="#3a342d"/>
    </linearGradient>
    <linearGradient id="ring" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#d6cebf"/>
      <stop offset="0.5" stop-color="#8a8175"/>
      <stop offset="1" stop-color="#463f37"/>
    </linearGradient>
    <radialGradient id="glass" cx="0.5" cy="0" r="1">
      <stop offset="0" stop-color="#ffffff" stop-opacity="0.35"/>
      <stop offset="1" stop-color="#ffffff" stop-opacity="0"/>
    </radialGradient>
  </defs>
)svg" << mBody.str()
        << "</svg>\n";
    return out.str();
  }

  // These fonts are public so Compose can lay out brand text directly and read its width.
  const Font& mText;
  const Font& mTitle;

private:
  std::ostringstream mBody;
};

// Draws the whole panel in painting order: plate and bridge, screws, section dividers, brand, then
// each section's dials, windows and labels.
void Compose(Panel& p)
{
  using A = Font::Align;

  // The plate, its bevel, and the darker bridge along the bottom that carries meters and gain values.
  p.Add(R"svg(<rect width="800" height="300" fill="url(#plate)"/>)svg");
  // The 0.5 offset and a width of 799 centre the 1-unit stroke on the edge pixels, so the border
  // stays crisp.
  p.Add(
      R"svg(<rect x="0.5" y="0.5" width="799" height="299" fill="none" stroke="#0c0a08" stroke-width="1"/>)svg");
  // A lighter line under the top edge, drawn after the dark border, gives the bevel's lit edge.
  p.Add(R"svg(<path d="M1 1.5H799" stroke="#6a5b4e" stroke-width="1"/>)svg");
  // The bridge covers y 236 to 300. The lines at 235.5 and 236.5 that follow, one dark and one
  // light, make the groove at its top.
  p.Add(R"svg(<rect x="0" y="236" width="800" height="64" fill="url(#bridge)"/>)svg");
  p.Add(R"svg(<path d="M0 235.5H800" stroke="#0a0807" stroke-width="1"/>)svg");
  p.Add(R"svg(<path d="M0 236.5H800" stroke="#4d4036" stroke-width="1"/>)svg");

  // Four screws hold the plate.
  for (const auto& [x, y] :
       {std::pair{12., 12.}, std::pair{788., 12.}, std::pair{12., 224.}, std::pair{788., 224.}})
    p.Screw(x, y);

  // Hairlines between the gain section, the meter and the peak section.
  p.Add(R"svg(<path d="M290.5 16V226M514.5 16V226" stroke="#1c1714" stroke-width="1"/>)svg");
  // A lighter line one unit right of each dark hairline makes the dividers read as grooves.
  p.Add(
      R"svg(<path d="M291.5 16V226M515.5 16V226" stroke="#54473c" stroke-width="1" stroke-opacity="0.6"/>)svg");

  // Product and maker, in the about button's area.
  double varoWidth = 0.;
  // The title starts 2 right of the about area's left edge, and its capitals are centred 1 below
  // that area's middle; its drawn width comes back in varoWidth.
  const std::string varo =
      p.mTitle.Path("VARO", 40., kAbout.l + 2., kAbout.MH() + 1., A::Left, 3., &varoWidth);
  p.Add("<path id=\"brand-product\" fill=\"" + std::string(kInk) + "\" d=\"" + varo + "\"/>");
  // The tag column starts 14 past the title's end, and the amber rule goes at 7.5 before it, near
  // the middle of that gap and on a half unit so its 1-unit stroke stays crisp.
  const double tagX = kAbout.l + 2. + varoWidth + 14.;
  p.Add("<path d=\"M" + Num(tagX - 7.5) + " 36V63\" stroke=\"" + std::string(kAmber) +
        "\" stroke-width=\"1\"/>");
  p.Add("<path id=\"brand-maker\" fill=\"" + std::string(kAmber) + "\" d=\"" +
        p.mText.Path("BRISEL", 12., tagX, 42., A::Left, 3.2) + "\"/>");
  p.Add("<path id=\"brand-kind\" fill=\"" + std::string(kInk) + "\" fill-opacity=\"0.8\" d=\"" +
        p.mText.Path("OPTICAL LEVELLER", 8.5, tagX, 57., A::Left, 1.6) + "\"/>");

  // Gain section.
  p.Dial(kGainKnob);
  // GAIN is centred under the knob at y 182, 10 below its bottom edge of 172.
  p.Label("gain", "GAIN", kGainKnob.MW(), 182.);
  // Switch labels start 5 right of their switch and share its vertical centre.
  p.Label("gain-compensation", "GAIN COMP.", kGainComp.r + 5., kGainComp.MH(), A::Left);
  p.Label("auto-makeup", "AUTO MAKEUP", kAutoMakeup.r + 5., kAutoMakeup.MH(), A::Left);

  // Compressor or limiter: the lever's up position limits.
  p.Label("comp-limit", "COMP / LIMIT", kCompLimit.MW() + 12., kCompLimit.t - 10., A::Centre);
  // LIMIT and COMP sit 4 right of the lever, 9 inside its top and bottom edges, which marks the up
  // position as limit.
  p.Label("comp-limit-up", "LIMIT", kCompLimit.r + 4., kCompLimit.t + 9., A::Left);
  p.Label("comp-limit-down", "COMP", kCompLimit.r + 4., kCompLimit.b - 9., A::Left);

  // The gain-reduction meter: a cream face behind a bezel.
  const Rect bezel{kNeedle.l - 10, kNeedle.t - 10, kNeedle.r + 10, kNeedle.b + 10};
  // The bezel's shadow is the same rectangle 1.5 lower, drawn first.
  p.Add("<rect x=\"" + Num(bezel.l) + "\" y=\"" + Num(bezel.t + 1.5) + "\" width=\"" +
        Num(bezel.r - bezel.l) + "\" height=\"" + Num(bezel.b - bezel.t) +
        "\" rx=\"7\" fill=\"#000\" fill-opacity=\"0.45\"/>");
  p.Add("<rect x=\"" + Num(bezel.l) + "\" y=\"" + Num(bezel.t) + "\" width=\"" + Num(bezel.r - bezel.l) +
        "\" height=\"" + Num(bezel.b - bezel.t) + "\" rx=\"7\" fill=\"url(#bezel)\"/>");
  // The cream face grows the needle area by 5, leaving a 5-unit strip of bezel showing.
  p.Add("<rect x=\"" + Num(kNeedle.l - 5) + "\" y=\"" + Num(kNeedle.t - 5) + "\" width=\"" +
        Num(kNeedle.r - kNeedle.l + 10) + "\" height=\"" + Num(kNeedle.b - kNeedle.t + 10) +
        "\" rx=\"4\" fill=\"url(#face)\" stroke=\"#221c17\" stroke-width=\"1.2\"/>");
  // A 30-high strip of the "glass" gradient over the face's top gives the highlight.
  p.Add("<rect x=\"" + Num(kNeedle.l - 4) + "\" y=\"" + Num(kNeedle.t - 4) + "\" width=\"" +
        Num(kNeedle.r - kNeedle.l + 8) + "\" height=\"30\" rx=\"3\" fill=\"url(#glass)\"/>");
  // The meter label goes 9 below the bezel, at y 157.
  p.Label("gain-reduction-meter", "GAIN REDUCTION", kNeedle.MW(), bezel.b + 9.);
  p.Label("analog", "ANALOG", kAnalog.r + 5., kAnalog.MH(), A::Left);
  p.Label("hiss", "HISS", kHiss.r + 5., kHiss.MH(), A::Left);
  p.Label("mode", "MODE", kModeTabs.MW(), kModeTabs.t - 8.);

  // Peak section.
  p.Dial(kPeakKnob);
  p.Label("peak-reduction", "PEAK REDUCTION", kPeakKnob.MW(), 182.);
  p.Label("auto-peak-reduction", "AUTO", kAutoPeak.MW(), 198.);
  // The GR TARGET value gets a cream plate, 7 wider each side and 4 taller each side (626, 205,
  // 664, 229), drawn before its label.
  const Rect grPlate{kGrTarget.l - 7, kGrTarget.t - 4, kGrTarget.r + 7, kGrTarget.b + 4};
  p.Add("<rect x=\"" + Num(grPlate.l) + "\" y=\"" + Num(grPlate.t) + "\" width=\"" +
        Num(grPlate.r - grPlate.l) + "\" height=\"" + Num(grPlate.b - grPlate.t) +
        "\" rx=\"3\" fill=\"url(#face)\" stroke=\"#0b0908\"/>");
  p.Label("gain-reduction-target", "GR TARGET", kGrTarget.MW(), 197.);
  p.Label("dry", "DRY", kDry.MW(), 37.);
  p.Label("wet", "WET", kWet.MW(), 37.);
  // Each value window grows its control by 4 on every side, so dry gives 529, 44, 579, 76.
  p.Window({kDry.l - 4, kDry.t - 4, kDry.r + 4, kDry.b + 4});
  p.Window({kWet.l - 4, kWet.t - 4, kWet.r + 4, kWet.b + 4});
  p.Label("instance", "INSTANCE", kInstances.l, 37., A::Left);
  // The instance window takes its top and bottom from kDry, not from kInstances, so all three
  // windows line up at 44 to 76.
  p.Window({kInstances.l - 5, kDry.t - 4, kInstances.r + 5, kDry.b + 4});
  p.Label("bypass", "BYPASS", kBypass.MW(), kBypass.t - 9.);

  // The bridge: level meters at both ends, the gain values between them.
  p.Label("input-meter", "INPUT LEVEL", kInputMeter.l, 244., A::Left);
  p.Label("output-meter", "OUTPUT LEVEL", kOutputMeter.l, 244., A::Left);
  p.Window({kInputMeter.l - 5, kInputMeter.t - 4, kInputMeter.r + 5, kInputMeter.b + 5});
  p.Window({kOutputMeter.l - 5, kOutputMeter.t - 4, kOutputMeter.r + 5, kOutputMeter.b + 5});
  // The automatic input gain: its switch and its target, under one heading.
  p.Label("auto-gain-heading", "AUTO GAIN", 0.5 * (kAutoGainTarget.l + kAutoGainOn.r), 246.);
  p.Label("auto-gain-target", "TARGET", kAutoGainTarget.MW(), 258.);
  p.Label("auto-gain", "ON", kAutoGainOn.MW(), 258.);
  p.Label("input", "INPUT", kInput.MW(), 258.);
  p.Label("link-io", "LINK I/O", kLinkIO.MW(), 258.);
  p.Label("output", "OUTPUT", kOutput.MW(), 258.);
  // The three gain values get tighter windows: 2 wider and 3 taller on each side.
  for (const Rect& r : {kAutoGainTarget, kInput, kOutput}) p.Window({r.l - 2, r.t - 3, r.r + 2, r.b + 3});
  // Sockets come last so nothing is painted over them.
  p.Socket(kAutoGainOn);
  p.Socket(kLinkIO);
}

} // namespace

int main(int argc, char** argv)
{
  // A wrong argument count exits with 2 and usage text, apart from the 1 used for run failures.
  if (argc != 3)
  {
    std::cerr << "usage: varo-panel-artwork <fonts folder> <output svg>\n";
    return 2;
  }
  FT_Library lib = nullptr;
  // If FreeType cannot start, the program exits with 1 and no message.
  if (FT_Init_FreeType(&lib) != 0) return 1;
  // The status is kept, not returned from inside try, so FT_Done_FreeType always runs after the
  // fonts are gone.
  int status = 0;
  try
  {
    const std::string fonts = argv[1];
    // The fonts are created inside the try so a missing file is reported. They are declared before
    // panel, so they outlive it, and they are destroyed at the end of this block, before the
    // library is freed.
    Font text(lib, fonts + "/TitilliumWeb-Regular.ttf");
    Font title(lib, fonts + "/Oxanium-Medium.ttf");
    Panel panel(text, title);
    Compose(panel);
    // Binary mode keeps the "\n" line endings the same on every platform.
    std::ofstream out(argv[2], std::ios::binary);
    out << panel.Document();
    // Checking after writing catches both a file that would not open and a failed write, since
    // either leaves the stream failed.
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  }
  catch (const std::exception& e)
  {
    std::cerr << "varo-panel-artwork: " << e.what() << "\n";
    status = 1;
  }
  FT_Done_FreeType(lib);
  return status;
}
