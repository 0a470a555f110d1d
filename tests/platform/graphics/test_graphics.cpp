/*
 * Checks the headless graphics context end to end: the colour, rectangle and UTF-8 helpers,
 * pixel-level drawing, fonts, SVG and layers, dirty-driven redraws, mouse routing and parameter
 * gestures, popup menus, text entry, message boxes, file dialogs, resize limits and the value
 * bubble. Each fixture test builds a 200x100 IGraphics over a FakeDelegate and installs a
 * ScriptedUIProvider whose answers are queued before the call that asks for them. Probe controls
 * record every event they receive as letters in a log, so a single string comparison checks both
 * the order and the target of events. Some tests swap in the InEditorUIProvider so menus and
 * dialogs are drawn and answered inside the editor.
 */
#include "platform/graphics/IControl.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IOverlayControls.h"
#include "platform/graphics/IUIProvider.h"
#include "platform/graphics/Text.h"
#include "tests/platform/graphics/FakeDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <string>

using namespace iplug::igraphics;

namespace
{

// A control that fills its bounds and records what reaches it.
class Probe : public IControl
{
public:
  // Without a parameter index the control is unbound, which decides whether a right press reaches
  // it or opens the parameter menu.
  explicit Probe(const IRECT& r, int paramIdx = kNoParameter, IColor color = COLOR_RED)
      : IControl(r, paramIdx), fill(color)
  {
  }
  void Draw(IGraphics& g) override
  {
    // Counts how many times Draw runs, so a frame that redraws nothing leaves this unchanged.
    ++draws;
    g.FillRect(fill, mRECT);
  }
  // Log letters: R for a right press, D for any other press, U for release, G plus the integer dY
  // for a drag, 2 for a double click, O for entering and X for leaving. A press, an 80-pixel drag
  // and a release read "DG80U".
  void OnMouseDown(float, float, const IMouseMod& m) override { log += m.R ? "R" : "D"; }
  void OnMouseUp(float, float, const IMouseMod&) override { log += "U"; }
  void OnMouseDrag(float, float, float, float dY, const IMouseMod&) override
  {
    // dY is truncated to an int, so a drag of 80.0 logs "G80" and any fractional part is dropped.
    log += "G" + std::to_string(int(dY));
  }
  void OnMouseDblClick(float, float, const IMouseMod&) override { log += "2"; }
  void OnMouseOver(float x, float y, const IMouseMod& m) override
  {
    // mMouseIsOver is checked before the base call sets it, so only the first move into the
    // control logs "O"; later moves inside it log nothing.
    if (!mMouseIsOver) log += "O";
    IControl::OnMouseOver(x, y, m);
  }
  void OnMouseOut() override
  {
    log += "X";
    IControl::OnMouseOut();
  }
  void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override
  {
    // A null menu means the menu closed without a choice. It is logged as -100 so it cannot be
    // mistaken for any item index, including -1.
    menuResults.push_back(menu ? menu->GetChosenItemIdx() : -100);
    IControl::OnPopupMenuSelection(menu, valIdx);
  }
  // Records each completed string in order; a cancelled entry never reaches this method.
  void OnTextEntryCompletion(const char* str, int) override { entered.push_back(str); }

  IColor fill;
  int draws = 0;
  std::string log;
  std::vector<int> menuResults;
  std::vector<std::string> entered;
};

// dlg is declared before g, so it is constructed first; this matters because g is built from it.
struct GraphicsTest : ::testing::Test
{
  FakeDelegate dlg;
  IGraphics g{dlg, 200, 100};
  // Points at the provider that g owns after SetUp. It stays usable only until a test installs
  // another provider.
  ScriptedUIProvider* script = nullptr;

  void SetUp() override
  {
    // The raw pointer is taken before the move, because after the move p is empty.
    auto p = std::make_unique<ScriptedUIProvider>();
    script = p.get();
    g.SetUIProvider(std::move(p));
  }
  Probe* Add(const IRECT& r, int paramIdx = kNoParameter)
  {
    // AttachControl returns the base pointer it was given, so casting it back to Probe is exact
    // here.
    return static_cast<Probe*>(g.AttachControl(new Probe(r, paramIdx)));
  }
};

} // namespace

TEST(Colour, FromHSLAFollowsTheUsualRuleAndTruncates)
{
  // Expected colours are (A, R, G, B) and channels are truncated: alpha 0.5 gives 127, and hue 1/3
  // with lightness 0.25 gives green 0.5*255 = 127.5, which becomes 127. Zero saturation gives
  // grey, and lightness 1 gives white whatever the hue.
  struct Case
  {
    float h, s, l, a;
    IColor expected;
  } cases[] = {
      {0.8223404288291931f, 0.5838509202003479f, 0.6313725709915161f, 1.f, IColor(255, 208, 106, 215)},
      {0.f, 1.f, 0.5f, 1.f, IColor(255, 255, 0, 0)},
      {1.f / 3.f, 1.f, 0.25f, 0.5f, IColor(127, 0, 127, 0)},
      {0.6f, 0.f, 0.5f, 1.f, IColor(255, 127, 127, 127)},
      {0.2f, 0.7f, 1.f, 1.f, IColor(255, 255, 255, 255)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IColor::FromHSLA(c.h, c.s, c.l, c.a), c.expected) << c.h << " " << c.l;
}

TEST(Rect, PaddingMovesEverySideOutwardsAndNegativeInwards)
{
  const IRECT r(10, 20, 110, 60);
  // Negative padding moves the left edge in from 10 to 16 and the right edge in from 110 to 104.
  EXPECT_EQ(r.GetPadded(-6.f, 0.f, -6.f, 0.f), IRECT(16, 20, 104, 60));
  // Positive padding grows each side by its own amount: L 10-1, T 20-2, R 110+3, B 60+4.
  EXPECT_EQ(r.GetPadded(1.f, 2.f, 3.f, 4.f), IRECT(9, 18, 113, 64));
  // The one-argument form applies the same amount to all four sides.
  EXPECT_EQ(r.GetPadded(5.f), r.GetPadded(5.f, 5.f, 5.f, 5.f));
}

TEST(Text, InvalidUTF8BecomesReplacementCharacters)
{
  struct Case
  {
    // Each byte that cannot form a valid character becomes one U+FFFD mark (EF BF BD). An overlong
    // pair gives two marks, a surrogate sequence gives three, and a sequence cut short at the end
    // gives one mark per byte present. ASCII, including % and &, passes through unchanged.
    std::string in, out;
  } cases[] = {
      {"plain %s %n &File", "plain %s %n &File"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
      {"end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD"},           // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeUTF8(c.in), c.out);
}

// A path may hold bytes that are not UTF-8: each is a character of its own, between whole UTF-8 characters,
// whichever way the text is walked.
TEST(Text, EachByteThatIsNotUTF8IsACharacterOfItsOwn)
{
  // Layout: 'a'; a lone E9; a valid two-byte pair at 2; a stray continuation byte at 4; a
  // four-byte sequence at 5..9; then E2 and 82, each standing alone because the sequence they
  // start is incomplete.
  const std::string s = "a\xE9\xC3\xA9\x80\xF0\x9F\x8E\xB5\xE2\x82";
  const std::vector<size_t> bounds = {0, 1, 2, 4, 5, 9, 10, 11};
  std::vector<size_t> forward = {0}, backward = {s.size()};
  // Starts from 0 and appends every boundary NextCodePoint returns until the end is reached.
  for (size_t p = 0; p < s.size();) forward.push_back(p = NextCodePoint(s, p));
  // Inserting at the front keeps the list ascending, so both walks can be compared with the same
  // bounds.
  for (size_t p = s.size(); p > 0;) backward.insert(backward.begin(), p = PrevCodePoint(s, p));
  EXPECT_EQ(forward, bounds);
  EXPECT_EQ(backward, bounds);
  // Byte 3 is the continuation of the pair that starts at 2.
  EXPECT_EQ(CharacterStart(s, 3), 2u);
  // Byte 7 lies inside the four-byte sequence that starts at 5.
  EXPECT_EQ(CharacterStart(s, 7), 5u);
  // The lone E2 at 9 starts its own character, so its start is itself.
  EXPECT_EQ(CharacterStart(s, 9), 9u);
  // One mark per odd byte, so a piece cut at a boundary shows as it does within the whole.
  EXPECT_EQ(SanitizeUTF8(s.substr(0, 2)) + SanitizeUTF8(s.substr(2)), SanitizeUTF8(s));
}

TEST_F(GraphicsTest, PrimitivesLandOnTheirPixelsAtEveryScale)
{
  // Each check is repeated at scale 2. px multiplies layout coordinates by the scale, so (20.5,
  // 15) samples device pixel (41, 30).
  for (float scale : {1.f, 2.f})
  {
    IGraphics gs(dlg, 100, 60, 60, scale);
    gs.FillRect(COLOR_WHITE, gs.GetBounds());
    gs.FillRect(COLOR_BLUE, IRECT(10, 10, 20, 20));
    // Pie from 0 to 90 degrees: 0 is straight up, growing clockwise, so the top-right quadrant.
    gs.FillArc(COLOR_RED, 50, 30, 20, 0, 90);
    // The line runs from radius 0 to 15 at 90 degrees around (80, 30), so it reaches x = 95 on the
    // centre row. The point 8 pixels above the centre therefore stays white.
    gs.DrawRadialLine(COLOR_GREEN, 80, 30, 90, 0, 15, nullptr, 2);
    // The triangle (0,60), (10,50), (10,60) is the lower-right half of a 10x10 square. (8, 58)
    // lies inside it and (2, 52) lies above the diagonal.
    gs.FillTriangle(COLOR_BLACK, 0, 60, 10, 50, 10, 60);
    auto px = [&](float x, float y) { return gs.GetPixel(int(x * scale), int(y * scale)); };
    EXPECT_EQ(px(15, 15), COLOR_BLUE);
    EXPECT_EQ(px(9, 15), COLOR_WHITE);
    // The rectangle ends at x = 20, so half a pixel past that is outside.
    EXPECT_EQ(px(20.5f, 15), COLOR_WHITE);
    EXPECT_EQ(px(58, 22), COLOR_RED);   // up and right of the centre
    EXPECT_EQ(px(42, 22), COLOR_WHITE); // up and left
    EXPECT_EQ(px(58, 38), COLOR_WHITE); // down and right
    EXPECT_EQ(px(90, 30), COLOR_GREEN); // 90 degrees points right
    EXPECT_EQ(px(80, 22), COLOR_WHITE);
    EXPECT_EQ(px(8, 58), COLOR_BLACK);
    EXPECT_EQ(px(2, 52), COLOR_WHITE);
  }
}

TEST_F(GraphicsTest, GradientsAndBlendWeights)
{
  g.FillRect(COLOR_WHITE, g.GetBounds());
  g.PathClear();
  g.PathRect(IRECT(0, 0, 100, 10));
  // The gradient runs from black at x = 0 to white at x = 100 along the row, so red grows roughly
  // linearly with x.
  g.PathFill(IPattern::CreateLinearGradient(0, 0, 100, 0, {{COLOR_BLACK, 0.f}, {COLOR_WHITE, 1.f}}));
  EXPECT_LT(g.GetPixel(5, 5).R, 30);
  EXPECT_NEAR(g.GetPixel(50, 5).R, 127, 6);
  EXPECT_GT(g.GetPixel(95, 5).R, 225);
  const IBlend half(EBlend::Default, 0.5f);
  // At weight 0.5, black over white gives about half of 255, so the tolerance allows rounding
  // either way.
  g.FillRect(COLOR_BLACK, IRECT(0, 20, 10, 30), &half);
  EXPECT_NEAR(g.GetPixel(5, 25).R, 128, 2);
}

TEST_F(GraphicsTest, TextIsAlignedInItsRectangleAndOddBytesDoNotStopDrawing)
{
  // Repaints white, draws the text, then finds the first and last columns holding any dark pixel
  // (R below 128), or -1 if none. The break stops the scan of a column at its first dark pixel.
  auto inkColumns = [&](const IText& t, const char* s)
  {
    g.FillRect(COLOR_WHITE, g.GetBounds());
    g.DrawText(t, s, IRECT(0, 0, 200, 40));
    int first = -1, last = -1;
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 40; ++y)
        if (g.GetPixel(x, y).R < 128)
        {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return std::make_pair(first, last);
  };
  const IText left(20.f, COLOR_BLACK, kDefaultFontID, EAlign::Near);
  auto [l0, l1] = inkColumns(left, "Wide text");
  auto [c0, c1] = inkColumns(left.WithAlign(EAlign::Center), "Wide text");
  auto [r0, r1] = inkColumns(left.WithAlign(EAlign::Far), "Wide text");
  EXPECT_LE(l0, 3);
  EXPECT_GE(r1, 195);
  // Centred text has the midpoint of its ink within 3 pixels of the 200-wide rectangle's centre.
  EXPECT_NEAR((c0 + c1) / 2.0, 100.0, 3.0);
  // The ink width is the same for each alignment, so alignment only shifts the text.
  EXPECT_NEAR(l1 - l0, r1 - r0, 1);

  // Bytes that are not text are drawn as replacement marks; the context keeps working.
  auto [b0, b1] = inkColumns(left, "%s &&\xFF\xFE menu");
  EXPECT_GE(b1, b0);
  // A fresh cairo context on the surface reports success only if the surface has not entered an
  // error state after drawing the odd bytes.
  cairo_t* probe = cairo_create(g.GetSurface());
  EXPECT_EQ(cairo_status(probe), CAIRO_STATUS_SUCCESS);
  cairo_destroy(probe);
  g.FillRect(COLOR_BLUE, IRECT(0, 50, 10, 60));
  EXPECT_EQ(g.GetPixel(5, 55), COLOR_BLUE);
}

TEST_F(GraphicsTest, FontsComeFromEmbeddedBytesByFileName)
{
  EXPECT_TRUE(g.LoadFont("Text", "TitilliumWeb-Regular.ttf"));
  // The name is matched without its folder and without regard to letter case.
  EXPECT_TRUE(g.LoadFont("Title", "fonts/oxanium-medium.TTF")); // folder and case do not matter
  EXPECT_FALSE(g.LoadFont("Missing", "NoSuchFont.ttf"));
  const char garbage[] = "not a font";
  // A buffer that does not parse as a font is rejected.
  EXPECT_FALSE(g.LoadFont("Garbage", garbage, sizeof(garbage)));

  g.FillRect(COLOR_WHITE, g.GetBounds());
  // The unknown font is drawn across the whole canvas first. The known font is then confined to
  // the top 50 rows, so any ink in the bottom half could only come from the unknown font.
  g.DrawText(IText(30.f, COLOR_BLACK, "Missing"), "Hello", g.GetBounds());
  g.DrawText(IText(30.f, COLOR_BLACK, "Text"), "Hello", IRECT(0, 0, 200, 50));
  int inkTop = 0, inkBottom = 0;
  for (int x = 0; x < 200; ++x)
  {
    for (int y = 0; y < 50; ++y) inkTop += g.GetPixel(x, y).R < 128;
    for (int y = 50; y < 100; ++y) inkBottom += g.GetPixel(x, y).R < 128;
  }
  EXPECT_GT(inkTop, 50);   // the loaded font draws
  EXPECT_EQ(inkBottom, 0); // an unknown font draws nothing
}

TEST_F(GraphicsTest, SvgPicturesScaleRotateAndAreCachedByName)
{
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
    <rect x="0" y="0" width="10" height="5" fill="#ff0000"/><rect x="0" y="5" width="10" height="5" fill="#0000ff"/></svg>)";
  // The 10x10 picture is red in its top half and blue in its bottom half.
  ISVG pic = g.LoadSVGFromData("halves.svg", svg.data(), svg.size());
  ASSERT_TRUE(pic.IsValid());
  EXPECT_FLOAT_EQ(pic.W(), 10.f);
  EXPECT_FLOAT_EQ(pic.H(), 10.f);
  // Loading the same name again with no data returns the cached holder, so the cache is keyed by
  // name alone.
  EXPECT_EQ(g.LoadSVGFromData("halves.svg", nullptr, 0).mHolder, pic.mHolder);

  g.FillRect(COLOR_WHITE, g.GetBounds());
  // Drawn at 40x40, the picture is scaled four times; row 10 falls in the red half and row 30 in
  // the blue half.
  g.DrawSVG(pic, IRECT(0, 0, 40, 40));
  EXPECT_EQ(g.GetPixel(20, 10), COLOR_RED);
  EXPECT_EQ(g.GetPixel(20, 30), COLOR_BLUE);
  // A quarter turn clockwise puts the red top half on the right.
  g.DrawRotatedSVG(pic, 120, 20, 40, 40, 90);
  EXPECT_EQ(g.GetPixel(130, 20), COLOR_RED);
  EXPECT_EQ(g.GetPixel(110, 20), COLOR_BLUE);

  const char broken[] = "<svg><rect";
  // The length excludes the terminating zero, so only the truncated markup is parsed.
  EXPECT_FALSE(g.LoadSVGFromData("broken.svg", broken, sizeof(broken) - 1).IsValid());
  EXPECT_FALSE(g.LoadSVG("no-such-picture.svg").IsValid());
  g.DrawSVG(ISVG(), IRECT(0, 0, 10, 10)); // an empty handle draws nothing
}

TEST_F(GraphicsTest, LayersCarryDropShadowsAndGoStaleWithTheScale)
{
  g.FillRect(COLOR_WHITE, g.GetBounds());
  g.StartLayer(nullptr, IRECT(10, 10, 60, 60));
  g.FillRect(COLOR_BLUE, IRECT(10, 10, 40, 40));
  ILayerPtr layer = g.EndLayer();
  IShadow shadow;
  shadow.mPattern = IColor(255, 0, 0, 0);
  shadow.mBlurSize = 2.f;
  // An offset of 8 puts the shadow's top-left near (18, 18). So (45, 45) is covered by shadow but
  // not by the blue square, which ends at 40, while (12, 45) is left of the shadow.
  shadow.mXOffset = shadow.mYOffset = 8.f;
  g.ApplyLayerDropShadow(layer, shadow);
  g.DrawLayer(layer);
  EXPECT_EQ(g.GetPixel(25, 25), COLOR_BLUE);  // the shape over its shadow
  EXPECT_LT(g.GetPixel(45, 45).R, 80);        // shadow beyond the shape, down and right
  EXPECT_EQ(g.GetPixel(5, 5), COLOR_WHITE);   // nothing outside the layer
  EXPECT_EQ(g.GetPixel(12, 45), COLOR_WHITE); // nothing up-left of the offset shadow
  EXPECT_TRUE(g.CheckLayer(layer));
  // Changing the scale to 2 makes the layer stale, so a caller must draw it again before reusing
  // it.
  g.Resize(200, 100, 2.f);
  EXPECT_FALSE(g.CheckLayer(layer));
  layer->Invalidate();
  EXPECT_FALSE(g.CheckLayer(nullptr));
}

TEST_F(GraphicsTest, OnlyDirtyControlsAreDrawnAndHiddenOnesNever)
{
  Probe* a = Add(IRECT(0, 0, 50, 50));
  Probe* b = Add(IRECT(100, 0, 150, 50));
  // The first frame draws every control, because each starts dirty.
  g.OnFrame();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 1);
  g.OnFrame(); // nothing dirty: nothing drawn
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 1);
  // Marks b dirty without running its action.
  b->SetDirty(false);
  g.OnFrame();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 2);
  // Two distant dirty controls do not redraw the one between them.
  Probe* between = Add(IRECT(60, 0, 90, 50));
  g.OnFrame();
  a->SetDirty(false);
  b->SetDirty(false);
  g.OnFrame();
  EXPECT_EQ(between->draws, 1);
  EXPECT_EQ(a->draws, 2);
  EXPECT_EQ(b->draws, 3);
  b->Hide(true);
  g.OnFrame();
  EXPECT_EQ(b->draws, 3);
  // A hidden control is not drawn, and its area is cleared to black rather than keeping its last
  // image.
  EXPECT_EQ(g.GetPixel(120, 20), COLOR_BLACK); // its area is cleared
  EXPECT_EQ(g.GetPixel(20, 20), COLOR_RED);
}

TEST_F(GraphicsTest, PressesGoToTheTopmostVisibleEnabledControl)
{
  Probe* below = Add(IRECT(0, 0, 100, 100));
  // The control attached later is on top where the two overlap.
  Probe* above = Add(IRECT(0, 0, 50, 50));
  g.OnMouseDown(10, 10, IMouseMod(true));
  g.OnMouseUp(10, 10, IMouseMod(true));
  EXPECT_EQ(above->log, "DU");
  EXPECT_EQ(below->log, "");
  above->Hide(true);
  g.OnMouseDown(10, 10, IMouseMod(true));
  above->Hide(false);
  above->SetDisabled(true);
  g.OnMouseDown(10, 10, IMouseMod(true));
  // Hiding and disabling each let the press fall through to the control below, so below logs one D
  // for each case.
  EXPECT_EQ(below->log, "DD");
  EXPECT_EQ(above->log, "DU");
  // A point covered by no control returns null.
  EXPECT_EQ(g.GetControlAt(150, 10), nullptr);
}

TEST_F(GraphicsTest, DragsFollowTheCapturedControlAndEditsAreOneGesture)
{
  Probe* p = Add(IRECT(0, 0, 50, 50), FakeDelegate::kWet);
  g.OnMouseDown(10, 10, IMouseMod(true));
  EXPECT_TRUE(g.ControlIsCaptured());
  // The arguments are x, y, dX and dY, so the captured control receives dY = 80 even though the
  // pointer is outside its bounds.
  g.OnMouseDrag(150, 90, 140, 80, IMouseMod(true)); // far outside its bounds
  g.OnMouseUp(150, 90, IMouseMod(true));
  EXPECT_FALSE(g.ControlIsCaptured());
  EXPECT_EQ(p->log, "DG80U");
  // The press begins one gesture for the bound parameter and the release ends it.
  EXPECT_EQ(dlg.gestures, (std::vector<std::string>{"begin 0", "end 0"}));
}

TEST_F(GraphicsTest, DirtyWithActionClampsReportsUpdatesPeersAndRunsTheAction)
{
  Probe* p = Add(IRECT(0, 0, 50, 50), FakeDelegate::kWet);
  Probe* peer = Add(IRECT(60, 0, 110, 50), FakeDelegate::kWet);
  int actions = 0;
  p->SetActionFunction([&](IControl*) { ++actions; });
  struct Case
  {
    double value;
    int valIdx;
    size_t edits; // reports so far
    double reported;
  } cases[] = {
      {1.7, kNoValIdx, 1, 1.0}, // clamped into 0..1
      {-0.5, 0, 2, 0.0},
      {0.3, -7, 3, 0.3}, // any negative index: every value
      {0.4, 5, 3, 0.3},  // past the values: none reported, the action still runs
  };
  for (const auto& c : cases)
  {
    p->SetValue(c.value);
    p->SetDirty(true, c.valIdx);
    ASSERT_EQ(dlg.edits.size(), c.edits) << c.value;
    EXPECT_DOUBLE_EQ(dlg.edits.back().value, c.reported);
    EXPECT_DOUBLE_EQ(peer->GetValue(), c.reported);
  }
  EXPECT_EQ(actions, 4);
  p->SetDirty(false);
  // SetDirty(false) redraws without triggering the action.
  EXPECT_EQ(actions, 4);
}

TEST_F(GraphicsTest, RightPressOverABoundControlOpensTheParameterMenuInstead)
{
  Probe* bound = Add(IRECT(0, 0, 50, 50), FakeDelegate::kMode);
  Probe* free = Add(IRECT(100, 0, 150, 50));
  for (IMouseMod m :
       {IMouseMod(false, true), IMouseMod(true, true), IMouseMod(false, true, false, false, true)})
  {
    g.OnMouseDown(10, 10, m);
    g.OnMouseUp(10, 10, m);
    g.OnMouseDblClick(10, 10, m);
  }
  EXPECT_EQ(bound->log, "");
  EXPECT_TRUE(dlg.gestures.empty());
  // Three modifier sets each yield two menu requests, giving six, while the bound control logs
  // nothing and no gesture begins.
  EXPECT_EQ(script->Count(ScriptedUIProvider::EKind::ParamContextMenu), 6u);
  EXPECT_EQ(script->Last().paramIdx, FakeDelegate::kMode);
  g.OnMouseDown(110, 10, IMouseMod(false, true));
  // A right press on an unbound control reaches the control itself as "R".
  EXPECT_EQ(free->log, "R");
}

TEST_F(GraphicsTest, DoubleClicksAndMouseOverWithCursor)
{
  Probe* p = Add(IRECT(0, 0, 50, 50));
  Probe* q = Add(IRECT(60, 0, 100, 50));
  g.OnMouseDblClick(10, 10, IMouseMod(true));
  EXPECT_EQ(p->log, "2");
  p->SetMouseDblAsSingleClick(true);
  g.OnMouseDblClick(10, 10, IMouseMod(true));
  // After SetMouseDblAsSingleClick, a double click arrives as an ordinary press.
  EXPECT_EQ(p->log, "2D");
  g.OnMouseUp(10, 10, IMouseMod(true));

  p->log.clear();
  g.OnMouseOver(10, 10, IMouseMod()); // tracking is off until asked for
  EXPECT_EQ(p->log, "");
  g.EnableTooltips(true);
  EXPECT_TRUE(g.MouseOverIsEnabled());
  g.OnMouseOver(10, 10, IMouseMod());
  g.OnMouseOver(20, 10, IMouseMod());
  g.OnMouseOver(70, 10, IMouseMod());
  g.OnMouseOut();
  // The first move enters p ("O"), the second stays inside p, the third leaves p ("X") and enters
  // q ("O"), and mouse-out closes q ("X").
  EXPECT_EQ(p->log, "OX");
  EXPECT_EQ(q->log, "OX");
  // SetMouseCursor returns the cursor it replaces, and the headless back end records the new one.
  EXPECT_EQ(g.SetMouseCursor(ECursor::HAND), ECursor::ARROW);
  EXPECT_EQ(static_cast<IGraphicsHeadless&>(g.GetBackend()).mCursor, ECursor::HAND);
}

TEST_F(GraphicsTest, MenuResultsReachTheControlAndTheMenuFunctionOnlyOnAChoice)
{
  Probe* p = Add(IRECT(0, 0, 50, 50));
  IPopupMenu menu;
  int functionCalls = 0;
  menu.SetFunction([&](IPopupMenu* m) { functionCalls += 1 + m->GetChosenItemIdx(); });
  menu.AddItem("First");
  menu.AddSeparator();
  menu.AddItem("Off", IPopupMenu::Item::kDisabled);
  menu.AddItem("Last");

  struct Case
  {
    int answer;
    int delivered;
    int functionCalls;
  } cases[] = {{3, 3, 4}, {-1, -100, 0}, {1, -100, 0}, {2, -100, 0}, {99, -100, 0}, {0, 0, 1}};
  for (const auto& c : cases)
  {
    functionCalls = 0;
    p->menuResults.clear();
    script->ChooseMenuItem(c.answer);
    g.CreatePopupMenu(*p, menu, p->GetRECT());
    ASSERT_EQ(p->menuResults.size(), 1u) << c.answer;
    EXPECT_EQ(p->menuResults[0], c.delivered) << c.answer;
    EXPECT_EQ(functionCalls, c.functionCalls) << c.answer;
    // The menu is no longer active once it has answered.
    EXPECT_EQ(g.GetActiveMenu(), nullptr);
  }
  EXPECT_EQ(script->Last().items.size(), 4u);
  EXPECT_TRUE(script->Last().items[1].separator);
  EXPECT_FALSE(script->Last().items[2].enabled);
}

TEST_F(GraphicsTest, InEditorMenuIsDrawnLiterallyAndAnsweredByMouseAndKeys)
{
  g.SetUIProvider(std::make_unique<InEditorUIProvider>());
  g.Resize(200, 200, 1.f); // room for the menu below its control
  Probe* p = Add(IRECT(10, 10, 60, 30));
  IPopupMenu menu;
  // %, & and the invalid bytes are drawn as shown, with no formatting or mnemonic handling.
  menu.AddItem("100% &Wet %s %n", IPopupMenu::Item::kChecked);
  menu.AddSeparator();
  menu.AddItem("Instance \xFF\xFE 2");
  menu.AddItem("Disabled", IPopupMenu::Item::kDisabled);

  g.CreatePopupMenu(*p, menu, p->GetRECT());
  ASSERT_EQ(g.GetActiveMenu(), &menu);
  g.DrawAll();
  g.WritePNG(VARO_TEST_OUTPUT_DIR "/in_editor_menu.png");
  // Presses on the separator or a disabled item keep the menu open.
  g.OnMouseDown(20, 30 + 2 + 22 + 4, IMouseMod(true));
  g.OnMouseDown(20, 30 + 2 + 22 + 9 + 22 + 11, IMouseMod(true));
  EXPECT_EQ(g.GetActiveMenu(), &menu);
  // The middle of the row after the separator, which is item 2.
  g.OnMouseDown(20, 30 + 2 + 22 + 9 + 11, IMouseMod(true));
  EXPECT_EQ(p->menuResults, std::vector<int>{2});
  EXPECT_EQ(p->log, ""); // the press went to the menu, not to the control below

  g.CreatePopupMenu(*p, menu, p->GetRECT());
  // A press outside the menu closes it without a choice, so the control gets a null menu.
  g.OnMouseDown(190, 95, IMouseMod(true)); // outside: dismissed
  EXPECT_EQ(p->menuResults.back(), -100);

  g.CreatePopupMenu(*p, menu, p->GetRECT());
  IKeyPress down;
  down.VK = kVK_DOWN;
  IKeyPress enter;
  enter.VK = kVK_RETURN;
  g.OnKeyDown(0, 0, down);
  g.OnKeyDown(0, 0, down); // skips the separator
  // Two downs and Return choose item 2; the separator is never a selectable stop.
  g.OnKeyDown(0, 0, enter);
  EXPECT_EQ(p->menuResults.back(), 2);
}

TEST_F(GraphicsTest, InEditorMenuTallerThanTheEditorContinuesInColumns)
{
  g.SetUIProvider(std::make_unique<InEditorUIProvider>());
  g.Resize(800, 300, 1.f);
  Probe* p = Add(IRECT(648, 52, 780, 68));
  IPopupMenu menu;
  for (int i = 0; i < 30; ++i) menu.AddItem(("Instance " + std::to_string(i)).c_str());
  // A separate control of the same kind gives the layout the opened menu will use, so its
  // rectangles can be hit-tested directly.
  const IPopupMenuControl layout(g, menu, p->GetRECT());
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const IRECT& r = layout.ItemRect(i);
    EXPECT_TRUE(g.GetBounds().Contains(r)) << i;
    // Hitting the centre of each item's rectangle returns that item, so columns do not overlap.
    EXPECT_EQ(layout.ItemAt(r.MW(), r.MH()), i);
  }
  EXPECT_GT(layout.ItemRect(29).L, layout.ItemRect(0).L); // a further column

  g.CreatePopupMenu(*p, menu, p->GetRECT());
  g.DrawAll();
  g.WritePNG(VARO_TEST_OUTPUT_DIR "/in_editor_long_menu.png");
  const IRECT& last = layout.ItemRect(29);
  // A press at the centre of the last item, which sits in a later column, chooses it.
  g.OnMouseDown(last.MW(), last.MH(), IMouseMod(true));
  EXPECT_EQ(p->menuResults, std::vector<int>{29});
}

TEST_F(GraphicsTest, RemovingAControlClosesItsOpenMenu)
{
  g.SetUIProvider(std::make_unique<InEditorUIProvider>());
  Probe* p = Add(IRECT(10, 10, 60, 30), FakeDelegate::kMode);
  auto* menu = new IPopupMenu; // owned by the control, as a control's own menu is
  menu->AddItem("One");
  g.OnMouseDown(20, 20, IMouseMod(true));
  // The menu is opened while the press that began the gesture is still held.
  g.CreatePopupMenu(*p, *menu, p->GetRECT(), 0);
  g.OnMouseUp(20, 20, IMouseMod(true));
  EXPECT_EQ(dlg.gestures, std::vector<std::string>{"begin 1"}); // the edit waits for the menu
  g.RemoveControl(p);
  delete menu;
  EXPECT_EQ(g.GetActiveMenu(), nullptr);
  // Removing the control closes its menu and ends the pending gesture.
  EXPECT_EQ(dlg.gestures, (std::vector<std::string>{"begin 1", "end 1"}));
  g.DrawAll();
  g.OnMouseDown(20, 40, IMouseMod(true)); // where the menu was: nothing answers
  // No menu is active at this point, so this result has nowhere to go.
  g.SetPopupMenuResult(0);
}

TEST_F(GraphicsTest, FreeTextEntryAndTheParameterPrompt)
{
  g.SetUIProvider(std::make_unique<InEditorUIProvider>());
  Probe* free = Add(IRECT(0, 0, 80, 20));
  Probe* bound = Add(IRECT(100, 0, 180, 20), FakeDelegate::kWet);
  // type sends text as UTF-8 and key sends a virtual key code.
  auto type = [&](const char* s)
  {
    IKeyPress k;
    k.utf8 = s;
    g.OnKeyDown(0, 0, k);
  };
  auto key = [&](int vk)
  {
    IKeyPress k;
    k.VK = vk;
    g.OnKeyDown(0, 0, k);
  };

  g.CreateTextEntry(*free, IText(), free->GetRECT(), "seed", 3);
  EXPECT_TRUE(g.IsControlBeingEdited(free));
  // "ab" replaces the selected seed; Backspace removes the b, and the two-byte character follows
  // the a.
  type("ab"); // the seed is selected and replaced
  key(kVK_BACK);
  type("\xC3\xA9");
  key(kVK_RETURN);
  EXPECT_EQ(free->entered, std::vector<std::string>{"a\xC3\xA9"});
  EXPECT_FALSE(g.IsControlBeingEdited(free));

  g.CreateTextEntry(*free, IText(), free->GetRECT(), "kept");
  // Escape closes the field without calling the completion.
  key(kVK_ESCAPE);
  EXPECT_EQ(free->entered.size(), 1u);

  // The prompt converts and sets the parameter itself, as one gesture; the control is not told.
  bound->PromptUserInput(0);
  type("42.5");
  key(kVK_RETURN);
  EXPECT_TRUE(bound->entered.empty());
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kWet)->Value(), 42.5);
  EXPECT_EQ(dlg.gestures, (std::vector<std::string>{"begin 0", "end 0"}));
  // Text that names no value changes nothing.
  bound->PromptUserInput(0);
  type("loud");
  key(kVK_RETURN);
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kWet)->Value(), 42.5);
  // The rejected text adds no edit, so the count stays at the single edit from 42.5.
  EXPECT_EQ(dlg.edits.size(), 1u);
}

TEST_F(GraphicsTest, MessageBoxesAndFileDialogsAnswerThroughTheirCompletions)
{
  std::vector<EMsgBoxResult> answers;
  script->AnswerMessageBox(EMsgBoxResult::Cancel);
  g.ShowMessageBox("Varo 1.1.2", "About", EMsgBoxType::OKCancel,
                   [&](EMsgBoxResult r) { answers.push_back(r); });
  EXPECT_EQ(answers, std::vector<EMsgBoxResult>{EMsgBoxResult::Cancel});
  EXPECT_EQ(script->Last().caption, "About");

  std::vector<std::pair<std::string, std::string>> files;
  auto done = [&](const std::string& f, const std::string& d) { files.emplace_back(f, d); };
  // The second answer is the folder, which keeps its trailing slash.
  script->ChooseFile("/home/user/presets/Warm.fxp");
  g.PromptForFile(EFileAction::Save, "fxp", done);
  // A cancelled dialog still calls the completion, with both strings empty.
  script->CancelFileDialog();
  g.PromptForFile(EFileAction::Open, "fxp", done);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0],
            std::make_pair(std::string("/home/user/presets/Warm.fxp"), std::string("/home/user/presets/")));
  EXPECT_EQ(files[1], std::make_pair(std::string(), std::string()));
  EXPECT_EQ(script->Last().fileAction, EFileAction::Open);
  EXPECT_EQ(script->Last().text, "fxp");

  // In the editor: the OK button answers.
  g.SetUIProvider(std::make_unique<InEditorUIProvider>());
  g.ShowMessageBox("Line one\nLine two", "Title", EMsgBoxType::OK,
                   [&](EMsgBoxResult r) { answers.push_back(r); });
  g.DrawAll();
  g.OnMouseDown(100, 50, IMouseMod(true)); // on the panel, not a button
  EXPECT_EQ(answers.size(), 1u);
  // An equal control built separately gives the button's rectangle without reaching into the open
  // dialog.
  const IMessageBoxControl layout(g, "Line one\nLine two", "Title", EMsgBoxType::OK);
  g.OnMouseDown(layout.ButtonRect(0).MW(), layout.ButtonRect(0).MH(), IMouseMod(true));
  EXPECT_EQ(answers.back(), EMsgBoxResult::OK);
}

TEST_F(GraphicsTest, MessageBoxBreaksItsTextIntoLinesThatFitThePanel)
{
  g.Resize(800, 300, 1.f);
  const std::string path = "/home/someone/with/a/rather/deep/folder/of/presets/for/the/mixing/session/"
                           "of/next/week/and/the/week/after/that/Lead vocal.fxp";
  const struct
  {
    std::string str, caption;
    int bodyLines, titleLines;
  } cases[] = {
      {"Short", "Title", 1, 1},
      {"One\nTwo\r\nThree", "First\nSecond", 3, 2},
      // Too long for the canvas: broken after a folder's slash, never inside a name.
      {"Could not write\n" + path, "Preset not saved", 3, 1},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.str);
    const IMessageBoxControl box(g, c.str, c.caption, EMsgBoxType::YesNo);
    // Counts lines as newlines plus one. "\r\n" therefore counts once, which gives three body
    // lines for "One\nTwo\r\nThree".
    auto lines = [](const std::string& s) { return 1 + static_cast<int>(std::count(s.begin(), s.end(), '\n')); };
    EXPECT_EQ(lines(box.BodyLines()), c.bodyLines) << box.BodyLines();
    EXPECT_EQ(lines(box.TitleLines()), c.titleLines);
    const IRECT panel = box.GetTargetRECT();
    EXPECT_TRUE(g.GetBounds().Contains(panel));
    IRECT measured = box.BodyRect();
    // The broken text, measured in the body font, must fit the body's width, with a small float
    // tolerance.
    EXPECT_LE(g.MeasureText(IText(14.f), box.BodyLines().c_str(), measured), box.BodyRect().W() + 0.01f);
    EXPECT_NEAR(measured.H(), box.BodyRect().H(), 0.01f);
    EXPECT_GE(box.BodyRect().T, box.TitleRect().B);
    EXPECT_LE(box.BodyRect().B, box.ButtonRect(0).T);
    EXPECT_TRUE(panel.Contains(box.ButtonRect(1)));
  }
  const IMessageBoxControl broken(g, "Could not write\n" + path, "", EMsgBoxType::OK);
  std::string rest = broken.BodyLines().substr(broken.BodyLines().find('\n') + 1);
  // The first break inside the path follows a slash.
  EXPECT_EQ(rest[rest.find('\n') - 1], '/');
  rest.erase(std::remove(rest.begin(), rest.end(), '\n'), rest.end());
  // With the inserted breaks removed the path is unchanged, so breaking only adds newlines.
  EXPECT_EQ(rest, path);
}

TEST_F(GraphicsTest, PendingAnswersAreDroppedWhenTheEditorCloses)
{
  int calls = 0;
  {
    FakeDelegate d;
    auto provider = std::make_unique<ScriptedUIProvider>();
    // Deferred answers are held back, so the file prompt is still pending when the context goes
    // out of scope.
    provider->SetDeferred(true);
    IGraphics closing(d, 100, 100);
    closing.SetUIProvider(std::move(provider));
    closing.PromptForFile(EFileAction::Open, "fxp", [&](const std::string&, const std::string&) { ++calls; });
  }
  // Destroying the context drops the pending completion without calling it.
  EXPECT_EQ(calls, 0);
}

TEST_F(GraphicsTest, ResizeKeepsToTheLimitsAndTellsTheDelegate)
{
  // Width is limited to 100..400 and height to 50..200.
  g.SetSizeLimits(100, 400, 50, 200);
  struct Case
  {
    int w, h;
    float scale;
    int expW, expH;
    float expScale;
  } cases[] = {
      {300, 150, 1.5f, 300, 150, 1.5f},
      {1000, 10, 9.f, 400, 50, 2.f},
      {50, 500, 0.1f, 100, 200, 0.5f},
  };
  for (const auto& c : cases)
  {
    g.Resize(c.w, c.h, c.scale);
    EXPECT_EQ(g.Width(), c.expW);
    EXPECT_EQ(g.Height(), c.expH);
    EXPECT_FLOAT_EQ(g.GetDrawScale(), c.expScale);
    EXPECT_EQ(cairo_image_surface_get_width(g.GetSurface()), int(c.expW * c.expScale));
    EXPECT_EQ(dlg.GetEditorWidth(), c.expW);
    EXPECT_FLOAT_EQ(dlg.GetEditorScale(), c.expScale);
  }
}

TEST_F(GraphicsTest, BubbleShowsBesideItsControlAndHidesOnRelease)
{
  g.AttachBubbleControl(IText(14.f));
  Probe* p = Add(IRECT(10, 10, 40, 40), FakeDelegate::kWet);
  g.OnMouseDown(20, 20, IMouseMod(true));
  // The bubble is placed right of the point (40, 25), centred on its y and at least as wide as the
  // given 50x30 box.
  g.ShowBubbleControl(p, 40, 25, "42.0%", EDirection::Horizontal, IRECT(0, 0, 50, 30));
  const IRECT r = g.GetBubbleControl()->GetRECT();
  EXPECT_GT(r.L, 40.f);
  EXPECT_NEAR(r.MH(), 25.f, 0.01f);
  EXPECT_GE(r.W(), 50.f);
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(int(r.L + 3), int(r.MH() - 10)), COLOR_WHITE);
  // Near the right edge it flips to the other side and stays on the canvas.
  g.ShowBubbleControl(p, 195, 95, "42.0%", EDirection::Horizontal, IRECT(0, 0, 50, 30));
  const IRECT flipped = g.GetBubbleControl()->GetRECT();
  EXPECT_LE(flipped.R, 195.f);
  EXPECT_LE(flipped.B, 100.f);
  g.OnMouseUp(20, 20, IMouseMod(true));
  // Releasing the press that showed the bubble hides it.
  EXPECT_TRUE(g.GetBubbleControl()->IsHidden());
}
