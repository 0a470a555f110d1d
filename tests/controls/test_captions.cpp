/*
 * Tests the caption control in two forms: bound captions, tied to a FakeDelegate parameter, and
 * free ones that carry their own text and bump an action counter. Each test drives mouse events
 * through the fixture's context. It then checks the caption's value, the delegate's recorded
 * edits, gestures and messages, and the requests the scripted provider received. Answers for menus
 * and prompts are primed on the script before the event that opens them.
 */
#include "tests/controls/ControlsFixture.h"

using namespace iplug::igraphics;
using Kind = ScriptedUIProvider::EKind;

namespace
{
const IRECT kDryCaption(533, 48, 575, 72);

struct CaptionTest : ControlsTest
{
  int actions = 0;
  ZCaptionControl* Bound(int paramIdx, const IRECT& r = kDryCaption,
                         const IVStyle& style = PlainStyle(CaptionText()))
  {
    return Attach(new ZCaptionControl(r, paramIdx, CaptionText(), style, false, ""));
  }
  // The starting text "hello" is what the free caption's prompt is later expected to show.
  ZCaptionControl* Free(const IRECT& r = kDryCaption)
  {
    auto* c = Attach(new ZCaptionControl(
        r, [this](IControl*) { ++actions; }, CaptionText(), PlainStyle(CaptionText()), false, nullptr));
    c->SetStr("hello");
    return c;
  }
};
} // namespace

TEST_F(CaptionTest, DragIsGearedByTheCaptionHeightAndClamped)
{
  // The caption is 24 high, so a drag of 24 moves a quarter of the range: 0.5 + 0.25 = 0.75. With
  // Shift or Control the step is 0.025, giving 0.525. From 0.9, a drag of 96 up would add 1.0 to
  // reach 1.9, which clamps to 1.0.
  struct Case
  {
    double start;
    float dY;
    IMouseMod mod;
    double expected;
  } cases[] = {
      {0.5, -24.f, IMouseMod(true), 0.75},                      // a full height up: a quarter of the range
      {0.5, 24.f, IMouseMod(true), 0.25},                       // down lowers
      {0.5, -24.f, IMouseMod(true, false, true), 0.525},        // Shift: ten times finer
      {0.5, -24.f, IMouseMod(true, false, false, true), 0.525}, // Control too
      {0.5, -24.f, IMouseMod(true, false, true, true), 0.525},  // both: still 40
      {0.9, -96.f, IMouseMod(true), 1.0},                       // clamped at the top
      {0.1, 96.f, IMouseMod(true), 0.0},                        // and at the bottom
  };
  auto* c = Bound(FakeDelegate::kWet);
  for (const auto& k : cases)
  {
    c->SetValue(k.start);
    // Each press, drag and release records a begin and an end gesture, hence two per case in the
    // count below.
    g.OnMouseDown(550, 60, k.mod);
    g.OnMouseDrag(550, 60 + k.dY, 0, k.dY, k.mod);
    g.OnMouseUp(550, 60 + k.dY, k.mod);
    EXPECT_NEAR(c->GetValue(), k.expected, 1e-9) << k.start << " " << k.dY;
    EXPECT_NEAR(dlg.edits.back().value, k.expected, 1e-9);
    // The wet parameter reads 100 times its normalized value, so 0.75 shows as 75.
    EXPECT_NEAR(dlg.GetParam(FakeDelegate::kWet)->Value(), 100. * k.expected, 1e-6);
  }
  EXPECT_EQ(dlg.gestures.size(), 2 * std::size(cases));

  // A free caption has no value to drag: it stays at 0 and its action is not called.
  auto* free = Free(IRECT(100, 48, 142, 72));
  g.OnMouseDown(120, 60, IMouseMod(true));
  g.OnMouseDrag(120, 30, 0, -30, IMouseMod(true));
  EXPECT_DOUBLE_EQ(free->GetValue(), 0.);
  EXPECT_EQ(actions, 0);
}

TEST_F(CaptionTest, AltPressResetsToTheDefaultAndRightPressesAreShareMenus)
{
  auto* c = Bound(FakeDelegate::kWet);
  // Starting away from the default gives the reset somewhere to go: the Alt press moves 20 back to
  // 100, normalized 1.0.
  dlg.GetParam(FakeDelegate::kWet)->Set(20.);
  c->SetValue(0.2);
  Press(550, 60, IMouseMod(true, false, false, false, true));
  EXPECT_DOUBLE_EQ(c->GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kWet)->Value(), 100.);
  EXPECT_EQ(dlg.gestures, (std::vector<std::string>{"begin 0", "end 0"}));
  Press(550, 60, IMouseMod(true)); // a plain press on a number does nothing
  EXPECT_EQ(dlg.edits.size(), 1u);
  EXPECT_EQ(script->Requests().size(), 0u);

  auto* free = Free(IRECT(100, 48, 142, 72));
  (void)free;
  // Right button with Alt, and left and right together: both open the share menu, and neither adds
  // an edit.
  for (IMouseMod m : {IMouseMod(false, true, false, false, true), IMouseMod(true, true)})
  {
    Press(110, 60, m);
    ASSERT_EQ(script->Last().kind, Kind::Menu);
    // Bottom-left corner at the pointer, the caption's size.
    EXPECT_EQ(script->Last().bounds, IRECT(110, 36, 152, 60));
    EXPECT_EQ(script->Last().items.size(), 2u);
  }
  EXPECT_EQ(dlg.edits.size(), 1u);
}

TEST_F(CaptionTest, ShareMenuTogglesFlagsSendsMessagesAndColoursTheMarker)
{
  Attach(new Backdrop(g.GetBounds(), IColor(255, 40, 40, 40)));
  auto* c = Free();
  c->SetStr(""); // no text under the dot
  // Primes the menu's answer, right-presses the caption, redraws, and returns the marker's centre
  // pixel at (568, 65).
  auto choose = [&](int item)
  {
    script->ChooseMenuItem(item);
    Press(540, 60, IMouseMod(false, true));
    g.DrawAll();
    return Pixel(568, 65);
  };
  // Item 0 toggles the group flag and item 1 the all flag, each choice flipping one of them in
  // turn.
  EXPECT_EQ(choose(0), AccentColour);
  EXPECT_EQ(script->Last().items[0].text, "Send to group");
  EXPECT_FALSE(script->Last().items[0].checked);
  EXPECT_EQ(choose(1), AllMarkerColour); // all wins over group
  EXPECT_TRUE(script->Last().items[0].checked);
  EXPECT_FALSE(script->Last().items[1].checked);
  EXPECT_EQ(choose(1), AccentColour);
  EXPECT_EQ(choose(0), IColor(255, 40, 40, 40));  // both off: no visible dot
  EXPECT_EQ(choose(-1), IColor(255, 40, 40, 40)); // dismissed: nothing changes

  struct Expected
  {
    int msgTag, byte;
  } expected[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  ASSERT_EQ(dlg.messages.size(), std::size(expected));
  for (size_t i = 0; i < dlg.messages.size(); ++i)
  {
    EXPECT_EQ(dlg.messages[i].msgTag, expected[i].msgTag);
    EXPECT_EQ(dlg.messages[i].byte, expected[i].byte);
    EXPECT_EQ(dlg.messages[i].ctrlTag, -1);
    EXPECT_EQ(dlg.messages[i].dataSize, 1);
  }
  EXPECT_FALSE(c->ShareMenuOpen);
  EXPECT_EQ(actions, 1); // only the dismissed menu's result marks it dirty with action

  // The message carries the owner's parameter index when it has one.
  auto* bound = Bound(FakeDelegate::kRatio, IRECT(300, 100, 342, 124));
  script->ChooseMenuItem(0);
  bound->OnMouseDown(310, 110, IMouseMod(false, true));
  EXPECT_EQ(dlg.messages.back().ctrlTag, FakeDelegate::kRatio);
}

TEST_F(CaptionTest, MarkerSitsOnWholePixelsNearTheCorner)
{
  Attach(new Backdrop(g.GetBounds(), COLOR_WHITE));
  auto* a = Free();
  // Fractional edges on the second caption check that its marker centre still lands on a whole
  // pixel, at 342.
  auto* b = Free(IRECT(300.4f, 48, 349.6f, 72));
  a->SendToAll = b->SendToAll = true;
  a->SetStr("");
  b->SetStr("");
  g.DrawAll();
  struct Case
  {
    float cx, cy;
  } centres[] = {{568, 65}, {342, 65}};
  for (const auto& c : centres)
  {
    // From the centre, 4 left and 3 right are inside the dot; 6 right and 7 up are outside.
    EXPECT_EQ(Pixel(c.cx, c.cy), AllMarkerColour);
    EXPECT_EQ(Pixel(c.cx - 4, c.cy), AllMarkerColour);
    EXPECT_EQ(Pixel(c.cx + 3, c.cy), AllMarkerColour);
    EXPECT_EQ(Pixel(c.cx + 6, c.cy), COLOR_WHITE); // radius 5
    EXPECT_EQ(Pixel(c.cx, c.cy - 7), COLOR_WHITE);
  }
}

TEST_F(CaptionTest, DoubleClickPromptsForTheParameterOrEntersFreeText)
{
  auto* c = Bound(FakeDelegate::kWet);
  // The answer is primed before the double-click opens the prompt.
  script->EnterText("25");
  g.OnMouseDblClick(550, 60, IMouseMod(true));
  g.OnMouseUp(550, 60, IMouseMod(true));
  ASSERT_EQ(script->Requests().size(), 1u);
  EXPECT_EQ(script->Last().kind, Kind::TextEntry);
  // The prompt shows the parameter's display text, not the caption's own, and covers the caption's
  // rectangle.
  EXPECT_EQ(script->Last().text, "100.0");
  EXPECT_EQ(script->Last().bounds, kDryCaption);
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kWet)->Value(), 25.);
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.25);
  EXPECT_STREQ(c->GetStr(), ""); // the prompt never goes through the caption's own text

  auto* free = Free(IRECT(100, 48, 142, 72));
  script->EnterText("typed");
  g.OnMouseDblClick(110, 60, IMouseMod(true));
  EXPECT_EQ(script->Last().text, "hello");
  EXPECT_STREQ(free->GetStr(), "typed");
  EXPECT_EQ(actions, 1); // once, not twice
  // A cancelled prompt leaves the text as it was and does not call the action.
  script->CancelTextEntry();
  g.OnMouseDblClick(110, 60, IMouseMod(true));
  EXPECT_STREQ(free->GetStr(), "typed");
  EXPECT_EQ(actions, 1);
}

TEST_F(CaptionTest, ShownTextIsDisplayBlankAndUnit)
{
  struct Case
  {
    int paramIdx;
    double value;
    const char* expected;
  } cases[] = {
      {FakeDelegate::kWet, 42.5, "42.5 %"},
      {FakeDelegate::kRatio, 2., "2 "}, // an empty unit still leaves its blank
      {FakeDelegate::kMode, 3., "SIDE "},
  };
  for (const auto& k : cases)
  {
    const iplug::IParam* p = dlg.GetParam(k.paramIdx);
    auto* c = Bound(k.paramIdx);
    c->SetValue(p->ToNormalized(k.value));
    EXPECT_EQ(c->ValueText(), k.expected);
  }
}

TEST_F(CaptionTest, TextIsCentredInTheWidgetNarrowedOnBothSides)
{
  Attach(new Backdrop(g.GetBounds(), COLOR_WHITE));
  const IText dark = CaptionText().WithFGColor(COLOR_BLACK);
  const IRECT r(100, 100, 300, 130);
  auto* c = Attach(new ZCaptionControl(r, FakeDelegate::kWet, dark, PlainStyle(dark), false, ""));
  c->SetValue(0.5);
  g.DrawAll();
  // Finds the leftmost and rightmost columns holding a dark pixel, meaning red below 128 on the
  // white backdrop.
  int left = 1000, right = -1;
  for (int x = 100; x < 300; ++x)
    for (int y = 100; y < 130; ++y)
      if (Pixel(float(x), float(y)).R < 128) left = std::min(left, x), right = std::max(right, x);
  ASSERT_GE(right, left) << "no text drawn";
  // r.R - 1 is the last column inside the rectangle, so the two margins compare like for like,
  // within 2 pixels.
  EXPECT_NEAR(left - r.L, r.R - 1 - right, 2.f);
}

TEST_F(CaptionTest, EnumerationOpensItsValueMenuAndTheChoiceBecomesTheValue)
{
  auto* c = Bound(FakeDelegate::kMode);
  dlg.GetParam(FakeDelegate::kMode)->Set(1.);
  c->SetValueFromDelegate(dlg.GetParam(FakeDelegate::kMode)->GetNormalized());
  // Item 2 is primed before the press that opens the menu; the parameter reads 2 only after the
  // release.
  script->ChooseMenuItem(2);
  g.OnMouseDown(550, 60, IMouseMod(true));
  const auto& items = script->Last().items;
  ASSERT_EQ(items.size(), 4u);
  const char* texts[] = {"ST.", "D. M.", "MID", "SIDE"};
  for (size_t i = 0; i < 4; ++i)
  {
    EXPECT_EQ(items[i].text, texts[i]);
    EXPECT_EQ(items[i].checked, i == 1);
  }
  EXPECT_EQ(script->Last().bounds, kDryCaption);
  g.OnMouseUp(550, 60, IMouseMod(true));
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kMode)->Value(), 2.);
  EXPECT_EQ(dlg.gestures, (std::vector<std::string>{"begin 1", "end 1"}));

  script->DismissMenu();
  Press(550, 60, IMouseMod(true));
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kMode)->Value(), 2.);
}

TEST_F(CaptionTest, HoverShowsTheResizeCursorAndHighlightOnlyForNumbers)
{
  // Without this the context sends no hover events, and the caption's over state never changes.
  g.EnableMouseOver(true);
  const IVStyle visible = PlainStyle(CaptionText()).WithColor(kHL, IColor(255, 90, 90, 90));
  auto* number = Bound(FakeDelegate::kWet, kDryCaption, visible);
  auto* choice = Bound(FakeDelegate::kMode, IRECT(100, 48, 142, 72), visible);
  g.DrawAll();
  const IColor plain = Pixel(536, 50);
  g.OnMouseOver(550, 60, IMouseMod());
  EXPECT_EQ(g.GetMouseCursor(), ECursor::SIZENS);
  EXPECT_TRUE(number->GetMouseIsOver());
  g.DrawAll();
  EXPECT_EQ(Pixel(536, 50), IColor(255, 90, 90, 90));
  // Over the enumeration caption the cursor stays an arrow and neither caption shows hover.
  g.OnMouseOver(110, 60, IMouseMod());
  EXPECT_EQ(g.GetMouseCursor(), ECursor::ARROW);
  EXPECT_FALSE(number->GetMouseIsOver());
  EXPECT_FALSE(choice->GetMouseIsOver());
  g.DrawAll();
  EXPECT_EQ(Pixel(536, 50), plain);
}

TEST_F(CaptionTest, ShadowedShapeDrawsItsShadowBelowAndRight)
{
  Attach(new Backdrop(g.GetBounds(), COLOR_WHITE));
  IVStyle shaded = DEFAULT_STYLE.WithValueText(CaptionText()).WithShowValue(false);
  // 100 x 40 times 0.8 is 80 x 32, centred with 10 and 4 to spare on each side.
  shaded.widgetFrac = 0.8f; // shape (110, 104, 190, 136) inside the bounds, room for its shadow
  Bound(FakeDelegate::kWet, IRECT(100, 100, 200, 140), shaded);
  g.DrawAll();
  EXPECT_EQ(Pixel(150, 106), IColor(255, 200, 200, 200)); // foreground inside the frame
  EXPECT_EQ(Pixel(110.5f, 120), IColor(255, 70, 70, 70)); // the frame
  // (192, 138) lies past the shape's right and bottom edges, where only the shadow can darken the
  // white.
  EXPECT_LT(Pixel(192, 138).R, 250);                      // shadow down and right
  EXPECT_EQ(Pixel(108, 102), COLOR_WHITE);                // none up and left
}
