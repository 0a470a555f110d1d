// The platform's vector and picture controls, driven by synthetic mouse events; pixels are read where
// the drawing is the behaviour.

#include "platform/graphics/IGraphics.h"
#include "platform/graphics/ISVGControls.h"
#include "platform/graphics/IUIProvider.h"
#include "platform/graphics/IVControls.h"
#include "tests/platform/graphics/FakeDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace iplug::igraphics;

namespace
{

// Exercises the platform's vector and picture controls through one fixture that attaches them to a
// 300 by 200 context built over a fake delegate. Each test drives controls with synthetic mouse
// and wheel events. It then checks the control's value, the delegate's parameter values, recorded
// edits and gestures, and pixels read back from the context. SetUp installs a scripted UI provider
// before each test, so prompts and text entry are answered from the script. Press and Drag wrap
// whole down/drag/up sequences. Picture builds a 20 by 20 image whose top half takes the given
// fill and whose bottom half is white, so pixel checks can tell the halves apart.
struct VControlsTest : ::testing::Test
{
  FakeDelegate dlg;
  IGraphics g{dlg, 300, 200};
  // Raw pointer into the provider that the context owns after SetUp; it stays usable only while g
  // holds that provider.
  ScriptedUIProvider* script = nullptr;

  void SetUp() override
  {
    auto p = std::make_unique<ScriptedUIProvider>();
    // Taken before the move, because p is empty once std::move hands the provider to the context.
    script = p.get();
    g.SetUIProvider(std::move(p));
  }
  // AttachControl hands back a base pointer, so it is cast back to the attached type to reach
  // type-specific calls such as SplashFrames or GetTabRect.
  template <typename T> T* Attach(T* c, int tag = kNoTag) { return static_cast<T*>(g.AttachControl(c, tag)); }
  void Press(float x, float y, const IMouseMod& mod = IMouseMod(true))
  {
    g.OnMouseDown(x, y, mod);
    g.OnMouseUp(x, y, mod);
  }
  // One drag event carries the whole move and the release happens at the end point, so a control
  // sees a single delta of (dX, dY).
  void Drag(float x, float y, float dX, float dY, const IMouseMod& mod = IMouseMod(true))
  {
    g.OnMouseDown(x, y, mod);
    g.OnMouseDrag(x + dX, y + dY, dX, dY, mod);
    g.OnMouseUp(x + dX, y + dY, mod);
  }
  // The name registers the picture with the context, which lets AttachSVGBackground find it later
  // by that name.
  ISVG Picture(const char* name, const char* fill)
  {
    const std::string svg =
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">)") +
        R"(<rect x="0" y="0" width="20" height="10" fill=")" + fill +
        R"("/><rect x="0" y="10" width="20" height="10" fill="#ffffff"/></svg>)";
    return g.LoadSVGFromData(name, svg.data(), svg.size());
  }
};

// Colours that are easy to tell apart on the black canvas.
IVStyle Vivid()
{
  return DEFAULT_STYLE.WithShowLabel(false)
      .WithShowValue(false)
      .WithDrawShadows(false)
      .WithDrawFrame(false)
      .WithColor(kFG, IColor(255, 100, 100, 100))
      .WithColor(kPR, COLOR_WHITE)
      .WithColor(kHL, COLOR_RED)
      .WithColor(kX1, COLOR_GREEN)
      .WithColor(kX3, COLOR_BLUE)
      .WithTrackWidth(6.f)
      .WithValueArcWidth(6.f);
}

// Compares each channel within a tolerance, so antialiased arc and body edges still match.
bool Near(const IColor& a, const IColor& b, int tolerance = 8)
{
  return std::abs(a.A - b.A) <= tolerance && std::abs(a.R - b.R) <= tolerance &&
         std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Knobs: one mouse behaviour for the vector knob and the picture knob

TEST_F(VControlsTest, BothKnobsDragWheelAndDoubleClickAlikeWithTheActionOnEveryChange)
{
  using Make = std::function<IKnobControlBase*(const IRECT&, int, EDirection)>;
  // Both makers take the same -135 to 135 sweep and direction, so every case must give the same
  // result on either knob.
  const Make makers[] = {
      [&](const IRECT& r, int p, EDirection d)
      { return Attach(new IVKnobControl(r, p, "", Vivid(), false, false, -135.f, 135.f, -135.f, d)); },
      [&](const IRECT& r, int p, EDirection d)
      { return Attach(new ISVGKnobControl(r, Picture("k.svg", "#00ff00"), p, -135.f, 135.f, d)); },
  };
  // Worked from the cases: a 100 pixel drag moves a quarter of the range (0.5 to 0.75), and 40
  // pixels down takes 0.1 off. Shift or control makes it ten times finer (0.525), and a horizontal
  // knob reads only dX, so the 30 down is ignored. The value clamps at 1.0. One wheel unit moves
  // 0.01, or 0.001 with shift, so -3 gives 0.497.
  struct Case
  {
    const char* what;
    EDirection direction;
    std::function<void(VControlsTest&)> gesture;
    double expected; // from 0.5
  } cases[] = {
      {"a full height up", EDirection::Vertical, [](auto& t) { t.Drag(50, 50, 0, -100); }, 0.75},
      {"down lowers", EDirection::Vertical, [](auto& t) { t.Drag(50, 50, 0, 40); }, 0.4},
      {"shift is finer", EDirection::Vertical,
       [](auto& t) { t.Drag(50, 50, 0, -100, IMouseMod(true, false, true)); }, 0.525},
      {"so is control", EDirection::Vertical,
       [](auto& t) { t.Drag(50, 50, 0, -100, IMouseMod(true, false, false, true)); }, 0.525},
      {"sideways does nothing upright", EDirection::Vertical, [](auto& t) { t.Drag(50, 50, 80, 0); }, 0.5},
      {"horizontal knobs go right", EDirection::Horizontal, [](auto& t) { t.Drag(50, 50, 100, 30); }, 0.75},
      {"far beyond the end", EDirection::Vertical, [](auto& t) { t.Drag(50, 50, 0, -1000); }, 1.0},
      {"wheel", EDirection::Vertical, [](auto& t) { t.g.OnMouseWheel(50, 50, IMouseMod(), 2.f); }, 0.52},
      {"fine wheel", EDirection::Vertical,
       [](auto& t) { t.g.OnMouseWheel(50, 50, IMouseMod(false, false, true), -3.f); }, 0.497},
      {"double click to the default", EDirection::Vertical,
       [](auto& t)
       {
         // The double click counts as its own press and the up ends the gesture. kWet's default
         // normalises to 1.0 here.
         t.g.OnMouseDblClick(50, 50, IMouseMod(true));
         t.g.OnMouseUp(50, 50, IMouseMod(true));
       },
       1.0},
  };
  for (const Make& make : makers)
    for (const auto& c : cases)
    {
      dlg.GetParam(FakeDelegate::kWet)->Set(50.);
      IKnobControlBase* knob = make(IRECT(0, 0, 100, 100), FakeDelegate::kWet, c.direction);
      int actions = 0;
      knob->SetActionFunction([&](IControl*) { ++actions; });
      // Cleared after the knob is attached, so only the gesture's own edits and gestures are
      // counted.
      dlg.edits.clear();
      dlg.gestures.clear();
      c.gesture(*this);
      EXPECT_NEAR(knob->GetValue(), c.expected, 1e-9) << c.what;
      EXPECT_NEAR(dlg.GetParam(FakeDelegate::kWet)->Value(), 100. * c.expected, 0.051) << c.what;
      // A drag runs the action once however many events it has, and not at all when the value
      // stays put, as in the sideways case.
      EXPECT_EQ(actions, c.expected == 0.5 ? 0 : 1) << c.what;
      EXPECT_EQ(dlg.edits.size(), static_cast<size_t>(actions)) << c.what;
      // Every gesture, including a wheel turn and one that changes nothing, is bracketed by
      // exactly one begin and one end.
      EXPECT_EQ(dlg.gestures, (std::vector<std::string>{"begin 0", "end 0"})) << c.what;
      // Removed so the next case's knob is the only control under (50, 50).
      g.RemoveControl(knob);
    }
}

TEST_F(VControlsTest, KnobWheelMovesAStepAtATimeAndTheContextKeepsItForTheControlUnderThePointer)
{
  // kMode has four values (the tabs test shows four texts), so one step is 1/3.
  auto* knob = Attach(new IVKnobControl(IRECT(0, 0, 100, 100), FakeDelegate::kMode, "", Vivid()));
  // One wheel unit moves exactly one step, from index 0 to 1.
  g.OnMouseWheel(50, 50, IMouseMod(), 1.f);
  EXPECT_NEAR(knob->GetValue(), 1. / 3., 1e-12);
  EXPECT_EQ(dlg.GetParam(FakeDelegate::kMode)->Int(), 1);
  g.OnMouseWheel(150, 50, IMouseMod(), 1.f); // not over the knob
  g.OnMouseWheel(50, 50, IMouseMod(), NAN);
  EXPECT_NEAR(knob->GetValue(), 1. / 3., 1e-12);
  // An open menu takes the wheel from the editor.
  script->SetDeferred(true);
  // With deferral the scripted provider leaves the prompt showing, so the next wheel turn arrives
  // while it is open.
  g.PromptUserInput(*knob, 0);
  g.OnMouseWheel(50, 50, IMouseMod(), 1.f);
  EXPECT_NEAR(knob->GetValue(), 1. / 3., 1e-12);
}

TEST_F(VControlsTest, VectorKnobDrawsTrackThenValueArcFromTheAnchorThenBodyAndPointer)
{
  // Records each call's angle, centre and radius, then draws as usual so the pixel checks still
  // see the track.
  struct Recording : IVKnobControl
  {
    using IVKnobControl::IVKnobControl;
    void DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius) override
    {
      calls.push_back({angle, cx, cy, radius});
      IVKnobControl::DrawIndicatorTrack(g, angle, cx, cy, radius);
    }
    std::vector<std::array<float, 4>> calls;
  };
  dlg.GetParam(FakeDelegate::kWet)->Set(50.);
  auto* knob = Attach(new Recording(IRECT(0, 0, 100, 100), FakeDelegate::kWet, "", Vivid()));
  g.DrawAll();
  // One track call per draw of one knob.
  ASSERT_EQ(knob->calls.size(), 1u);
  EXPECT_FLOAT_EQ(knob->calls[0][0], 0.f); // the middle points straight up
  EXPECT_FLOAT_EQ(knob->calls[0][1], 50.f);
  EXPECT_FLOAT_EQ(knob->calls[0][2], 50.f);
  EXPECT_FLOAT_EQ(knob->calls[0][3], 47.f);                          // inside the bounds by half the ring
  EXPECT_TRUE(Near(g.GetPixel(3, 50), COLOR_GREEN));                 // value arc on the left (-90)
  EXPECT_TRUE(Near(g.GetPixel(96, 50), COLOR_BLUE));                 // bare track on the right (+90)
  EXPECT_EQ(g.GetPixel(50, 97), COLOR_BLACK);                        // the gap at the bottom
  EXPECT_TRUE(Near(g.GetPixel(50, 70), IColor(255, 100, 100, 100))); // body in the foreground colour
  EXPECT_TRUE(Near(g.GetPixel(50, 20), IColor(255, 70, 70, 70)));    // pointer in the frame colour

  // An anchor in the middle draws the arc from there; a pressed knob takes the pressed colour.
  auto* bipolar = Attach(new IVKnobControl(IRECT(100, 0, 200, 100), FakeDelegate::kWet, "", Vivid(), false,
                                           false, -135.f, 135.f, 0.f));
  // 0.75 of the sweep is -135 + 0.75 × 270 = 67.5 degrees, and the arc runs from the anchor at 0.
  bipolar->SetValue(0.75);
  // The button is held down without an up, so the following draw shows the pressed state.
  g.OnMouseDown(150, 50, IMouseMod(true));
  g.DrawAll();
  // (183, 17) lies 47 from the centre (150, 50) at 45 degrees: 150 + 47·sin45 ≈ 183 and 50 −
  // 47·cos45 ≈ 17.
  EXPECT_TRUE(Near(g.GetPixel(183, 17), COLOR_GREEN)); // 0 .. +67.5 covers +45
  EXPECT_TRUE(Near(g.GetPixel(196, 50), COLOR_BLUE));  // but not +90
  EXPECT_TRUE(Near(g.GetPixel(103, 50), COLOR_BLUE));  // nor -90
  // While pressed, the body takes kPR, which Vivid sets to white.
  EXPECT_EQ(g.GetPixel(150, 70), COLOR_WHITE);
  g.OnMouseUp(150, 50, IMouseMod(true));
  g.DrawAll();
  EXPECT_TRUE(Near(g.GetPixel(150, 70), IColor(255, 100, 100, 100)));

  // Zero widths draw no track and no arc.
  auto* bare = Attach(new IVKnobControl(IRECT(200, 0, 300, 100), FakeDelegate::kWet, "",
                                        Vivid().WithTrackWidth(0.f).WithValueArcWidth(0.f)));
  (void)bare;
  g.DrawAll();
  // These points lie on the ring where the track would run at -90 and +90, and they stay black.
  EXPECT_EQ(g.GetPixel(202, 50), COLOR_BLACK);
  EXPECT_EQ(g.GetPixel(298, 50), COLOR_BLACK);
}

TEST_F(VControlsTest, KnobWithEditableValueOpensThePromptFromItsValue)
{
  auto* knob = Attach(new IVKnobControl(IRECT(0, 0, 100, 140), FakeDelegate::kWet, "Wet",
                                        Vivid().WithShowLabel(true).WithShowValue(true), true));
  // Queues "25" as the answer to the next text entry, which is 0.25 on kWet's 0 to 100 scale.
  script->EnterText("25");
  Press(50, 130); // the value row at the bottom
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kWet)->Value(), 25.);
  EXPECT_NEAR(knob->GetValue(), 0.25, 1e-12);
  Press(50, 70); // the knob itself only presses
  // Only the press on the value row opened an entry, so the count stays at one across both
  // presses.
  EXPECT_EQ(script->Count(ScriptedUIProvider::EKind::TextEntry), 1u);
}

// ---------------------------------------------------------------------------------------------
// Button

TEST_F(VControlsTest, ButtonRunsItsActionOnPressAndSplashesForAboutATenthOfASecondOfFrames)
{
  // Each rate gets its own context. fps / 10 gives 6 splash frames at 60 and 3 at 30.
  for (int fps : {60, 30})
  {
    IGraphics gs(dlg, 300, 200, fps);
    int actions = 0;
    auto* b = static_cast<IVButtonControl*>(gs.AttachControl(new IVButtonControl(
        IRECT(10, 10, 110, 60), [&](IControl*) { ++actions; }, "LOAD", Vivid(), true, true)));
    const int frames = fps / 10;
    EXPECT_EQ(b->SplashFrames(), frames);
    gs.DrawAll();
    gs.OnMouseDown(20, 20, IMouseMod(true));
    gs.OnMouseUp(20, 20, IMouseMod(true));
    // The action has already run on the click itself, before any frame is drawn.
    EXPECT_EQ(actions, 1);
    // The first frame draws the splash at its starting size.
    gs.OnFrame();
    // The splash starts small at the pointer, over the pressed colour.
    EXPECT_EQ(gs.GetPixel(20, 20), COLOR_RED) << fps;
    EXPECT_EQ(gs.GetPixel(105, 55), COLOR_WHITE) << fps;
    // After the full count of frames the splash has grown over the whole button.
    for (int f = 1; f < frames; ++f) gs.OnFrame();
    EXPECT_EQ(gs.GetPixel(105, 55), COLOR_RED) << "the last splash frame covers the button";
    EXPECT_TRUE(b->IsSplashing());
    // One frame past the count ends the splash. The button then draws released, its value is back
    // at 0 and it is no longer dirty.
    gs.OnFrame();
    EXPECT_FALSE(b->IsSplashing());
    EXPECT_FALSE(b->IsDirty());
    EXPECT_EQ(gs.GetPixel(105, 55), IColor(255, 100, 100, 100)) << "released";
    EXPECT_DOUBLE_EQ(b->GetValue(), 0.);
    // An extra frame does not run the action again.
    gs.OnFrame();
    EXPECT_EQ(actions, 1);
    gs.OnMouseDown(20, 20, IMouseMod(false, true)); // the right button is no click
    EXPECT_EQ(actions, 1);
  }
}

TEST_F(VControlsTest, ButtonShapesAndAnInvisibleStyleThatStillTakesClicks)
{
  // Ellipse shape, so the corner of the rectangle stays undrawn.
  auto* ellipse =
      Attach(new IVButtonControl(IRECT(0, 0, 100, 50), nullptr, "", Vivid(), true, true, EVShape::Ellipse));
  (void)ellipse;
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(50, 25), IColor(255, 100, 100, 100));
  EXPECT_EQ(g.GetPixel(3, 3), COLOR_BLACK); // outside the ellipse

  // Every colour is transparent and the label is empty, so the button draws nothing while still
  // occupying its rectangle.
  const IVStyle plain = DEFAULT_STYLE.WithDrawFrame(false)
                            .WithDrawShadows(false)
                            .WithColor(kBG, COLOR_TRANSPARENT)
                            .WithColor(kFG, COLOR_TRANSPARENT)
                            .WithColor(kPR, COLOR_TRANSPARENT)
                            .WithColor(kHL, COLOR_TRANSPARENT);
  int about = 0;
  Attach(new IVButtonControl(
      IRECT(100, 0, 300, 50), [&](IControl*) { ++about; }, "", plain, false, false));
  // The press comes on frame 1, so frames before, during and after the splash are all checked to
  // stay black.
  for (int f = 0; f < 8; ++f)
  {
    // (290, 45) is near the far corner of the 100..300 by 0..50 button.
    if (f == 1) Press(290, 45);
    g.OnFrame();
    EXPECT_EQ(g.GetPixel(290, 45), COLOR_BLACK);
    EXPECT_EQ(g.GetPixel(150, 25), COLOR_BLACK);
  }
  EXPECT_EQ(about, 1);
}

TEST_F(VControlsTest, ShadowedButtonSitsOverItsShadowAndSinksIntoItWhenPressed)
{
  // Shadow offset 4 in blue, so the shadow shows past the body's bottom right.
  const IVStyle shadowed = Vivid().WithDrawShadows(true).WithShadowOffset(4.f).WithColor(kSH, COLOR_BLUE);
  auto* b = Attach(
      new IVButtonControl(IRECT(0, 0, 100, 50), nullptr, "", shadowed.WithColor(kHL, COLOR_TRANSPARENT)));
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(2, 2), IColor(255, 100, 100, 100));
  // Checks only that the blue channel is strong at this point, rather than an exact colour.
  EXPECT_GT(g.GetPixel(98, 48).B, 60); // the shadow down and to the right
  Press(50, 25);
  g.OnFrame();
  // Pressing moves the body by the shadow offset, so (98, 48) shows the pressed colour and the
  // top-left corner is uncovered.
  EXPECT_EQ(g.GetPixel(98, 48), COLOR_WHITE); // pushed into the shadow's place
  EXPECT_EQ(g.GetPixel(2, 2), COLOR_BLACK);
  (void)b;
}

// ---------------------------------------------------------------------------------------------
// Toggle and tabs

TEST_F(VControlsTest, ToggleTurnsOverOnLeftPressesAndDrawsPressedWhileOnInItsShape)
{
  // Bound to kBypass, with empty on and off texts.
  auto* t = Attach(new IVToggleControl(IRECT(10, 10, 50, 50), FakeDelegate::kBypass, "", Vivid(), "", ""));
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(12, 12), IColor(255, 100, 100, 100));
  Press(30, 30);
  EXPECT_TRUE(t->IsOn());
  EXPECT_TRUE(dlg.GetParam(FakeDelegate::kBypass)->Bool());
  // The shape changes after the toggle is on, and the next frame draws it in that shape.
  t->SetShape(EVShape::Ellipse);
  t->SetDirty(false);
  g.OnFrame();
  EXPECT_EQ(g.GetPixel(30, 30), COLOR_WHITE);
  EXPECT_EQ(g.GetPixel(12, 12), COLOR_BLACK); // the corner lies outside the ellipse
  Press(30, 30);
  EXPECT_FALSE(t->IsOn());
  EXPECT_FALSE(dlg.GetParam(FakeDelegate::kBypass)->Bool());
  // Each of the two presses made one edit.
  EXPECT_EQ(dlg.edits.size(), 2u);
  // The second click of a quick pair is a press of its own, not a return to the default.
  g.OnMouseDblClick(30, 30, IMouseMod(true));
  g.OnMouseUp(30, 30, IMouseMod(true));
  EXPECT_TRUE(t->IsOn());

  // Without a parameter the action tells the owner.
  int actions = 0;
  auto* free = Attach(new IVToggleControl(IRECT(100, 10, 140, 50)));
  // The action adds 1 when the toggle is on and 10 when it is off, so 11 after two presses means
  // on and then off.
  free->SetActionFunction([&](IControl* c) { actions += c->GetValue() > 0.5 ? 1 : 10; });
  Press(120, 30);
  Press(120, 30);
  EXPECT_EQ(actions, 11);
}

TEST_F(VControlsTest, TabsShareTheWidthSelectByPressAndDrawTheSelectedOnePressed)
{
  // An empty list makes the tabs take the parameter's own texts.
  auto* tabs = Attach(new IVTabSwitchControl(IRECT(0, 0, 200, 30), FakeDelegate::kMode, {}, "", Vivid()));
  ASSERT_EQ(tabs->NTabs(), 4); // the parameter's own texts
  // 200 wide over 4 tabs gives 50 each.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->GetTabRect(i), IRECT(50.f * i, 0, 50.f * (i + 1), 30));
  // x = 120 falls in 100..150, which is tab 2.
  Press(120, 15);
  EXPECT_EQ(dlg.GetParam(FakeDelegate::kMode)->Int(), 2);
  EXPECT_EQ(tabs->GetSelectedIdx(), 2);
  Press(125, 15); // the same tab again changes nothing
  EXPECT_EQ(dlg.edits.size(), 1u);
  g.DrawAll();
  // The selected tab draws in kPR (white) and the next one in kFG (grey).
  EXPECT_EQ(g.GetPixel(102, 3), COLOR_WHITE);
  EXPECT_EQ(g.GetPixel(152, 3), IColor(255, 100, 100, 100));
  // Normalised 1.0 selects the last index, 3.
  g.SetControlValueFromDelegate(FakeDelegate::kMode, 1.0);
  EXPECT_EQ(tabs->GetSelectedIdx(), 3);

  // 90 tall over 3 vertical tabs gives 30 each, so tab 2 spans 160..190.
  auto* own = Attach(new IVTabSwitchControl(IRECT(0, 100, 30, 190), kNoParameter, {"A", "B", "C"}, "",
                                            Vivid(), EVShape::Rectangle, EDirection::Vertical));
  EXPECT_EQ(own->GetTabRect(2), IRECT(0, 160, 30, 190));
  Press(15, 170);
  // Index 2 of 3 normalises to 2 / 2 = 1.0.
  EXPECT_DOUBLE_EQ(own->GetValue(), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST_F(VControlsTest, PictureThroughACachedLayerIsRenderedOncePerScale)
{
  // The 20 by 20 picture is scaled into 40 by 40 at (10, 10), so y = 20 is in the red top half and
  // y = 40 in the white bottom half.
  auto* pic = Attach(new ISVGControl(IRECT(10, 10, 50, 50), Picture("red.svg", "#ff0000"), true));
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(30, 20), COLOR_RED);
  EXPECT_EQ(g.GetPixel(30, 40), COLOR_WHITE);
  const ILayer* first = pic->GetLayer().get();
  ASSERT_NE(first, nullptr);
  g.DrawAll();
  // The second draw reuses the layer rather than making a new one.
  EXPECT_EQ(pic->GetLayer().get(), first);
  // Rescaling to 2 invalidates the layer, and the next draw renders it again.
  g.Resize(300, 200, 2.f);
  EXPECT_FALSE(g.CheckLayer(pic->GetLayer()));
  g.DrawAll();
  EXPECT_TRUE(g.CheckLayer(pic->GetLayer()));
  // At scale 2 the surface pixel (60, 40) is the logical point (30, 20).
  EXPECT_EQ(g.GetPixel(60, 40), COLOR_RED);
  EXPECT_TRUE(pic->GetIgnoreMouse());
}

TEST_F(VControlsTest, PictureSwitchStepsThroughItsStatesAndShowsEach)
{
  auto* sw = Attach(new ISVGSwitchControl(IRECT(0, 0, 20, 20),
                                          {Picture("off.svg", "#ff0000"), Picture("on.svg", "#00ff00")},
                                          FakeDelegate::kBypass));
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(10, 5), COLOR_RED);
  Press(10, 10);
  EXPECT_TRUE(dlg.GetParam(FakeDelegate::kBypass)->Bool());
  g.OnFrame();
  EXPECT_EQ(g.GetPixel(10, 5), COLOR_GREEN);
  Press(10, 10);
  // The second press wraps back to state 0.
  EXPECT_EQ(sw->GetSelectedIdx(), 0);

  auto* three = Attach(
      new ISVGSwitchControl(IRECT(50, 0, 70, 20), {Picture("a.svg", "#ff0000"), Picture("b.svg", "#00ff00"),
                                                   Picture("c.svg", "#0000ff")}));
  std::vector<int> seen;
  // Each press steps one state and wraps after the last, giving 1, 2, 0, 1.
  for (int i = 0; i < 4; ++i)
  {
    Press(60, 10);
    seen.push_back(three->GetSelectedIdx());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  // A double click steps once more, from 1 to 2.
  g.OnMouseDblClick(60, 10, IMouseMod(true));
  g.OnMouseUp(60, 10, IMouseMod(true));
  EXPECT_EQ(three->GetSelectedIdx(), 2);
}

TEST_F(VControlsTest, BackgroundPictureGoesToTheFrontOfTheListAndCoversTheContext)
{
  auto* first = Attach(new IVToggleControl(IRECT(0, 0, 20, 20)));
  // The return value is discarded; the call only registers "panel.svg" for the lookup by name
  // below.
  Picture("panel.svg", "#ff0000");
  IControl* bg = g.AttachSVGBackground("panel.svg");
  ASSERT_NE(bg, nullptr);
  // The background goes to the front of the list even though it is attached later, so it draws
  // beneath the toggle.
  EXPECT_EQ(g.GetControl(0), bg);
  EXPECT_EQ(g.GetControl(1), first);
  EXPECT_EQ(bg->GetRECT(), g.GetBounds());
  // Nothing else sits at (100, 100), and the background takes no clicks.
  EXPECT_EQ(g.GetControlAt(100, 100), nullptr); // the artwork takes no clicks
  g.DrawAll();
  // The picture is stretched over the 200 tall context, so y = 50 is in its top half and y = 150
  // in its bottom half.
  EXPECT_EQ(g.GetPixel(150, 50), COLOR_RED); // stretched over the whole context
  EXPECT_EQ(g.GetPixel(150, 150), COLOR_WHITE);
  // A missing picture still gives a control, which draws nothing.
  g.RemoveControl(bg);
  // A name that was never loaded still yields a control, placed at the front.
  IControl* missing = g.AttachSVGBackground("no-such.svg");
  EXPECT_EQ(g.GetControl(0), missing);
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(150, 150), COLOR_BLACK);
}

// ---------------------------------------------------------------------------------------------
// Primitives the controls stand on

TEST_F(VControlsTest, DataCurvePlacesItsPointsInTheRectangleAndFillsDownToTheBottom)
{
  const IRECT r(0, 0, 100, 100);
  // Positions map to x across the rectangle: -INFINITY to the left edge, 0.25 to 25, 0.5 to 50 and
  // 1 to 100. Values map to y with 1 at the top, so 0.5 sits at 50.
  const float values[] = {0.5f, 0.5f, 1.0f, 0.0f};
  const float positions[] = {-INFINITY, 0.25f, 0.5f, 1.0f}; // the first point goes to the left edge
  g.FillRect(COLOR_BLACK, g.GetBounds());
  g.DrawData(COLOR_WHITE, r, values, 4, positions, nullptr, 2.f, false);
  // Between the first two points the line runs level at height 50, and without fill nothing is
  // drawn below it.
  EXPECT_EQ(g.GetPixel(10, 50), COLOR_WHITE);
  EXPECT_EQ(g.GetPixel(10, 70), COLOR_BLACK);
  EXPECT_GT(g.GetPixel(48, 4).R, 200); // up to the top at a half
  g.DrawData(COLOR_RED, IRECT(100, 0, 200, 100), values, 4, positions, nullptr, 1.f, true);
  EXPECT_EQ(g.GetPixel(110, 80), COLOR_RED); // filled below the curve
  EXPECT_EQ(g.GetPixel(110, 30), COLOR_BLACK);
  // Evenly spaced without positions; what is not a number is left out, infinities stay drawable.
  const float odd[] = {0.f, NAN, INFINITY, 0.f, -INFINITY};
  // Without positions the five points are evenly spaced across the rectangle.
  g.DrawData(COLOR_GREEN, IRECT(200, 0, 300, 100), odd, 5, nullptr, nullptr, 1.f, true);
  // A single point and a null value array are both accepted, and the blue fill afterwards shows
  // the context still draws.
  g.DrawData(COLOR_GREEN, r, odd, 1);
  g.DrawData(COLOR_GREEN, r, nullptr, 5);
  g.FillRect(COLOR_BLUE, IRECT(0, 150, 10, 160));
  EXPECT_EQ(g.GetPixel(5, 155), COLOR_BLUE);
}

TEST_F(VControlsTest, DegenerateArcsAndTextSizesDrawNothingAndLeaveTheContextWorking)
{
  // Each entry uses an infinite, huge, not-a-number or negative radius or angle.
  struct Arc
  {
    float r, a1, a2;
  } arcs[] = {{INFINITY, 0, 90}, {1e30f, 0, 90}, {10, 0, 1e30f}, {10, -1e30f, 0},
              {NAN, 0, 90},      {10, 0, NAN},   {-5, 0, 90}};
  for (const Arc& a : arcs)
  {
    g.DrawArc(COLOR_RED, 50, 50, a.r, a.a1, a.a2, nullptr, 2.f);
    g.FillArc(COLOR_RED, 50, 50, a.r, a.a1, a.a2);
    // The path is cleared after each PathArc, so no degenerate path carries over.
    g.PathClear();
    g.PathArc(50, 50, a.r, a.a1, a.a2);
    g.PathClear();
  }
  for (float size : {0.f, -3.f, NAN, INFINITY})
  {
    IRECT box(0, 0, 50, 20);
    g.DrawText(IText(size), "abc", box);
    // Each of these sizes measures as zero width.
    EXPECT_EQ(g.MeasureText(IText(size), "abc", box), 0.f);
  }
  g.DrawRotatedSVG(Picture("p.svg", "#ff0000"), 50, 50, 20, 20, NAN);
  // A normal fill after all the degenerate calls must still appear.
  g.FillRect(COLOR_BLUE, IRECT(0, 150, 10, 160));
  EXPECT_EQ(g.GetPixel(5, 155), COLOR_BLUE);
  // A backwards arc runs clockwise the long way round, as the platform's arcs do.
  g.DrawArc(COLOR_GREEN, 250, 100, 40, 90, 0, nullptr, 4.f);
  // 270 degrees is the left point, 250 − 40 = 210.
  EXPECT_TRUE(Near(g.GetPixel(210, 100), COLOR_GREEN)); // at 270
  EXPECT_EQ(g.GetPixel(290, 100).G, 255);               // the 90 end
  // (278, 72) is 45 degrees on the ring: 250 + 40·sin45 ≈ 278 and 100 − 40·cos45 ≈ 72.
  EXPECT_NE(g.GetPixel(278, 72), COLOR_GREEN);          // 45 lies outside the sweep
}
