// The library's shared knob and toggle, the group caption and the threshold knob, driven by synthetic
// mouse events with scripted menu and text answers.

#include "controls/ZKnobControl.h"
#include "controls/ZThresholdKnobControl.h"
#include "controls/ZVGroupControl.h"
#include "plugin/VaroTables.h"
#include "tests/controls/ControlsFixture.h"

#include <cmath>

using namespace iplug::igraphics;
using Kind = ScriptedUIProvider::EKind;

namespace
{
const IRECT kKnob(100, 100, 164, 164);
const IRECT kToggle(330.4f, 270.4f, 349.6f, 289.6f);

// The dot of radius 5 covers pixels cx - 4 .. cx + 3 of its row (and likewise of its column) wholly and
// leaves cx - 6 and cx + 5 untouched, which pins its centre to the pixel.
void ExpectDotAt(const ControlsTest& t, int cx, int cy, const IColor& c)
{
  for (int d = -4; d <= 3; ++d)
  {
    EXPECT_EQ(t.Pixel(cx + d, cy), c) << cx + d;
    EXPECT_EQ(t.Pixel(cx, cy + d), c) << cy + d;
  }
  EXPECT_NE(t.Pixel(cx - 6, cy), c);
  EXPECT_NE(t.Pixel(cx + 5, cy), c);
  EXPECT_NE(t.Pixel(cx, cy - 6), c);
  EXPECT_NE(t.Pixel(cx, cy + 5), c);
}

std::vector<std::string> Texts(const ScriptedUIProvider::Request& r)
{
  std::vector<std::string> texts;
  for (const auto& i : r.items) texts.push_back(i.text);
  return texts;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Shared knob and toggle

TEST_F(ControlsTest, KnobAndToggleDrawTheirMarkerDotsWhereTheLayoutPutsThem)
{
  auto* knob = Attach(new ZKnobControl(kKnob, kNoParameter));
  auto* toggle = Attach(new ZToggleControl(kToggle, kNoParameter, "", DEFAULT_STYLE, "", ""));
  knob->SendToGroup = true;
  toggle->SendToAll = true;
  g.DrawAll();
  ExpectDotAt(*this, 132, 157, AccentColour);
  ExpectDotAt(*this, 342, 282, AllMarkerColour);
  knob->SendToAll = true; // all wins over group
  g.DrawAll();
  ExpectDotAt(*this, 132, 157, AllMarkerColour);
}

TEST_F(ControlsTest, WithBothFlagsOffTheyDrawExactlyAsThePlatformsOwnControls)
{
  FakeDelegate d2;
  IGraphics plain(d2, 800, 300);
  plain.AttachControl(new IVKnobControl(kKnob, FakeDelegate::kWet, "Wet"));
  plain.AttachControl(new IVToggleControl(kToggle, FakeDelegate::kBypass));
  Attach(new ZKnobControl(kKnob, FakeDelegate::kWet, "Wet"));
  Attach(new ZToggleControl(kToggle, FakeDelegate::kBypass));
  g.DrawAll();
  plain.DrawAll();
  for (int y = 95; y < 295; ++y)
    for (int x = 95; x < 355; ++x) ASSERT_EQ(g.GetPixel(x, y), plain.GetPixel(x, y)) << x << "," << y;
}

TEST_F(ControlsTest, UnboundKnobAndToggleOfferTheShareMenuAndSendTheFlags)
{
  auto* knob = Attach(new ZKnobControl(kKnob, kNoParameter));
  auto* toggle = Attach(new ZToggleControl(kToggle));
  struct Step
  {
    IControl* control;
    ZSharedControl* shared;
    float x, y;
    int choice;
    int msgTag, byte;
  } steps[] = {
      {knob, knob, 120, 130, 0, MsgSendToGroup, 1},
      {knob, knob, 120, 130, 0, MsgSendToGroup, 0},
      {knob, knob, 120, 130, 1, MsgSendToAll, 1},
      {toggle, toggle, 340, 280, 0, MsgSendToGroup, 1},
  };
  for (const Step& s : steps)
  {
    script->ChooseMenuItem(s.choice);
    Press(s.x, s.y, IMouseMod(false, true));
    const auto& menu = script->Last();
    ASSERT_EQ(menu.kind, Kind::Menu);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Send to group", "Send to all"}));
    const IRECT& r = s.control->GetRECT();
    EXPECT_EQ(menu.bounds, IRECT(s.x, s.y - r.H(), s.x + r.W(), s.y)); // bottom-left corner at the pointer
    ASSERT_FALSE(dlg.messages.empty());
    EXPECT_EQ(dlg.messages.back().msgTag, s.msgTag);
    EXPECT_EQ(dlg.messages.back().ctrlTag, -1);
    EXPECT_EQ(dlg.messages.back().dataSize, 1);
    EXPECT_EQ(dlg.messages.back().byte, s.byte);
    EXPECT_FALSE(s.shared->ShareMenuOpen);
  }
  // The menu shows the flags as they stand; a dismissed menu changes nothing.
  script->DismissMenu();
  Press(120, 130, IMouseMod(true, true));
  EXPECT_FALSE(script->Last().items[0].checked);
  EXPECT_TRUE(script->Last().items[1].checked);
  EXPECT_EQ(dlg.messages.size(), 4u);
  EXPECT_FALSE(knob->SendToGroup);
  EXPECT_TRUE(knob->SendToAll);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.);
  EXPECT_DOUBLE_EQ(toggle->GetValue(), 0.);
}

TEST_F(ControlsTest, BoundKnobAndToggleLeaveRightPressesToTheParameterMenuAndBehaveAsThePlatformsOwn)
{
  auto* knob = Attach(new ZKnobControl(kKnob, FakeDelegate::kWet));
  auto* toggle = Attach(new ZToggleControl(kToggle, FakeDelegate::kBypass));
  Press(130, 130, IMouseMod(false, true));
  Press(340, 280, IMouseMod(false, true));
  ASSERT_EQ(script->Count(Kind::ParamContextMenu), 2u);
  EXPECT_EQ(script->Count(Kind::Menu), 0u);
  EXPECT_FALSE(knob->SendToGroup || knob->SendToAll || toggle->SendToGroup || toggle->SendToAll);

  dlg.GetParam(FakeDelegate::kWet)->Set(50.);
  knob->SetValue(0.5);
  g.OnMouseDown(130, 130, IMouseMod(true));
  g.OnMouseDrag(130, 66, 0, -64, IMouseMod(true)); // a full height up: a quarter of the range
  g.OnMouseUp(130, 66, IMouseMod(true));
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kWet)->Value(), 75.);
  g.OnMouseDblClick(130, 130, IMouseMod(true));
  g.OnMouseUp(130, 130, IMouseMod(true));
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kWet)->Value(), 100.);
  Press(340, 280, IMouseMod(true));
  EXPECT_TRUE(dlg.GetParam(FakeDelegate::kBypass)->Bool());
}

TEST_F(ControlsTest, AMenuOpenedForTheKnobsValueIsNotAShareResult)
{
  // An editable value on an enumeration prompts with a menu of its values.
  auto* knob =
      Attach(new ZKnobControl(IRECT(100, 100, 164, 184), FakeDelegate::kMode, "", DEFAULT_STYLE, true));
  script->ChooseMenuItem(2);
  Press(132, 178, IMouseMod(true));
  ASSERT_EQ(script->Last().kind, Kind::Menu);
  EXPECT_EQ(dlg.GetParam(FakeDelegate::kMode)->Int(), 2);
  EXPECT_NEAR(knob->GetValue(), 2. / 3., 1e-12);
  EXPECT_TRUE(dlg.messages.empty());
  EXPECT_FALSE(knob->ShareMenuOpen);
}

// ---------------------------------------------------------------------------------------------
// Group caption

namespace
{
struct GroupTest : ControlsTest
{
  ZVGroupControl* Group(int paramIdx, const IRECT& r = IRECT(100, 100, 200, 124))
  {
    return Attach(new ZVGroupControl(r, paramIdx, CaptionText(), PlainStyle(CaptionText()), false));
  }
};
} // namespace

TEST_F(GroupTest, FirstDrawingNamesTheGroupAndTheValueMenuListsTheGroups)
{
  auto* group = Group(FakeDelegate::kGroup);
  g.DrawAll();
  EXPECT_STREQ(group->GetStr(), "t1 "); // the name, a blank and the (empty) unit label
  EXPECT_EQ(group->GroupNames[1], "t1");
  EXPECT_EQ(group->GroupNames[0], "");
  Press(150, 110, IMouseMod(true));
  const auto& menu = script->Last();
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"t0", "t1", "t2"}));
  EXPECT_FALSE(menu.items[0].checked);
  EXPECT_TRUE(menu.items[1].checked);
  EXPECT_EQ(menu.bounds, group->GetRECT());
}

TEST_F(GroupTest, RenameThroughEditSendsTheListAndTheValueMenuShowsTheNewName)
{
  auto* group = Group(FakeDelegate::kGroup);
  g.DrawAll();
  script->ChooseMenuItem(0);
  script->EnterText("Vocals");
  Press(150, 110, IMouseMod(false)); // neither button: the "Edit" menu
  ASSERT_GE(script->Requests().size(), 2u);
  const auto& edit = script->Requests()[script->Requests().size() - 2];
  EXPECT_EQ(Texts(edit), (std::vector<std::string>{"Edit"}));
  EXPECT_TRUE(edit.items[0].enabled);
  EXPECT_EQ(script->Last().kind, Kind::TextEntry);
  EXPECT_EQ(script->Last().text, "t1"); // seeded with the group's name
  EXPECT_EQ(group->GroupNames[1], "Vocals");
  EXPECT_STREQ(group->GetStr(), "Vocals");
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].msgTag, 0);
  EXPECT_EQ(dlg.messages[0].ctrlTag, FakeDelegate::kGroup);
  EXPECT_EQ(dlg.messages[0].dataSize, static_cast<int>(sizeof(group->GroupNames)));
  EXPECT_EQ(dlg.messages[0].data, &group->GroupNames);
  EXPECT_FALSE(group->ShareMenuOpen);

  script->ChooseMenuItem(2);
  Press(150, 110, IMouseMod(true));
  EXPECT_EQ(Texts(script->Last()), (std::vector<std::string>{"t0", "Vocals", "t2"}));
  EXPECT_EQ(dlg.GetParam(FakeDelegate::kGroup)->Int(), 2);
  EXPECT_STREQ(group->GetStr(), ""); // group 2 has no name until it is drawn
  g.DrawAll();
  EXPECT_STREQ(group->GetStr(), "t2 ");
}

TEST_F(GroupTest, EditIsDisabledAtValueZeroButADoubleClickRenamesWithTheShownTextAsSeed)
{
  // A percentage at 0 shows "0 %"; the double click seeds the entry with that, unit label included.
  auto* group = Group(FakeDelegate::kDry);
  g.DrawAll();
  EXPECT_STREQ(group->GetStr(), "0 %");
  script->DismissMenu();
  Press(150, 110, IMouseMod(false));
  EXPECT_FALSE(script->Last().items[0].enabled);
  g.DrawAll();
  script->EnterText("0 %");
  g.OnMouseDblClick(150, 110, IMouseMod(true));
  g.OnMouseUp(150, 110, IMouseMod(true));
  EXPECT_EQ(script->Last().text, "0 %");
  EXPECT_EQ(group->GroupNames[0], "0 %");
  g.DrawAll();
  EXPECT_STREQ(group->GetStr(), "0 % %"); // the unit label is appended again, as the caption always does
  EXPECT_EQ(dlg.messages.size(), 1u);
}

TEST_F(GroupTest, ValuesBeyondTheNineSlotsShowTheirDisplayTextsAndAreNeverStored)
{
  auto* group = Group(FakeDelegate::kSlots);
  dlg.GetParam(FakeDelegate::kSlots)->Set(10);
  g.DrawAll();
  EXPECT_STREQ(group->GetStr(), "g10 ");
  group->GroupNames[3] = "Drums";
  script->ChooseMenuItem(11);
  Press(150, 110, IMouseMod(true));
  auto texts = Texts(script->Last());
  ASSERT_EQ(texts.size(), 12u);
  EXPECT_EQ(texts[3], "Drums");
  EXPECT_EQ(texts[9], "g9");
  EXPECT_EQ(texts[11], "g11");
  EXPECT_TRUE(script->Last().items[10].checked);
  EXPECT_EQ(dlg.GetParam(FakeDelegate::kSlots)->Int(), 11);
  EXPECT_STREQ(group->GetStr(), "g11");
  // A rename there shows until the next drawing and is neither stored nor announced.
  script->EnterText("Spare");
  g.OnMouseDblClick(150, 110, IMouseMod(true));
  g.OnMouseUp(150, 110, IMouseMod(true));
  EXPECT_STREQ(group->GetStr(), "Spare");
  EXPECT_TRUE(dlg.messages.empty());
  g.DrawAll();
  EXPECT_STREQ(group->GetStr(), "g11 ");
}

TEST_F(GroupTest, RightPressIsTheParameterMenuAndAnUnboundCaptionOnlyShowsItsText)
{
  Group(FakeDelegate::kGroup);
  Press(150, 110, IMouseMod(false, true));
  EXPECT_EQ(script->Last().kind, Kind::ParamContextMenu);

  auto* free = Group(kNoParameter, IRECT(300, 100, 400, 124));
  free->SetStr("loose");
  for (IMouseMod m : {IMouseMod(true), IMouseMod(false), IMouseMod(false, true)}) Press(350, 110, m);
  script->EnterText("renamed");
  g.OnMouseDblClick(350, 110, IMouseMod(true));
  g.OnMouseUp(350, 110, IMouseMod(true));
  free->ShowValueMenu(0);
  g.DrawAll();
  EXPECT_EQ(script->Count(Kind::Menu), 0u);
  EXPECT_STREQ(free->GetStr(), "renamed");
  EXPECT_TRUE(dlg.messages.empty());
  for (const auto& name : free->GroupNames) EXPECT_EQ(name, "");
}

// ---------------------------------------------------------------------------------------------
// Threshold knob

namespace
{
IVStyle RingStyle()
{
  return DEFAULT_STYLE.WithShowLabel(false)
      .WithShowValue(false)
      .WithDrawShadows(false)
      .WithColor(kX1, COLOR_GREEN)
      .WithColor(kX3, COLOR_BLUE)
      .WithTrackWidth(6.f)
      .WithValueArcWidth(6.f);
}
} // namespace

TEST_F(ControlsTest, ThresholdRingRisesAtOnceAndFallsWithTheReleaseFramePerFrame)
{
  auto* knob = Attach(new ZThresholdKnobControl(IRECT(0, 0, 100, 100), FakeDelegate::kWet, "", RingStyle()));
  g.DrawAll();
  EXPECT_DOUBLE_EQ(knob->RingShown, 0.);
  dlg.edits.clear();
  knob->SetRingValue(100.);
  EXPECT_TRUE(knob->IsDirty());
  EXPECT_DOUBLE_EQ(knob->RingTarget, 1.);
  g.OnFrame();
  EXPECT_NEAR(knob->RingShown, 1. - std::exp(-1. / 0.09), 1e-12); // about 1.5e-5 short of the target
  EXPECT_TRUE(dlg.edits.empty());                                 // no action, no edit
  knob->SetRingValue(0.);
  const double rel = std::exp(-1. / 18.);
  double expected = knob->RingShown;
  for (int n = 1; n <= 30; ++n)
  {
    knob->SetDirty(false);
    g.OnFrame();
    expected = -1. + (expected + 1.) * rel;
    ASSERT_NEAR(knob->RingShown, expected, 1e-12) << n;
  }
  EXPECT_NEAR(rel, 0.946, 5e-4);
  g.OnFrame(); // not dirty: not drawn, no step
  EXPECT_NEAR(knob->RingShown, expected, 1e-12);
}

TEST_F(ControlsTest, ThresholdRingValuesAreSnappedAndClampedToTheParameter)
{
  auto* wet = Attach(new ZThresholdKnobControl(IRECT(0, 0, 100, 100), FakeDelegate::kWet, "", RingStyle()));
  auto* mode =
      Attach(new ZThresholdKnobControl(IRECT(100, 0, 200, 100), FakeDelegate::kMode, "", RingStyle()));
  struct Case
  {
    ZThresholdKnobControl* knob;
    double x, target;
  } cases[] = {
      {wet, 500., 1.},       {wet, -50., -1.},     {wet, 25., -0.5},  {wet, NAN, -1.},
      {mode, 1.4, -1. / 3.}, {mode, 1.5, 1. / 3.}, {mode, -0.5, -1.}, // halves away from zero: -0.5 is -1
  };
  for (const auto& c : cases)
  {
    c.knob->SetRingValue(c.x);
    EXPECT_NEAR(c.knob->RingTarget, c.target, 1e-12) << c.x;
  }
  // Without a parameter, or before attachment, there is nothing to measure against.
  ZThresholdKnobControl loose(IRECT(0, 0, 10, 10), FakeDelegate::kWet);
  loose.SetRingValue(100.);
  auto* unbound = Attach(new ZThresholdKnobControl(IRECT(200, 0, 300, 100), kNoParameter));
  unbound->SetRingValue(100.);
  EXPECT_DOUBLE_EQ(loose.RingTarget, 0.);
  EXPECT_DOUBLE_EQ(unbound->RingTarget, 0.);
}

TEST_F(ControlsTest, ThresholdRingEndsAtTheEndAngleTimesTheShownValue)
{
  auto* knob = Attach(new ZThresholdKnobControl(IRECT(0, 0, 100, 100), FakeDelegate::kWet, "", RingStyle()));
  auto settle = [&](double x)
  {
    knob->SetRingValue(x);
    for (int n = 0; n < 600; ++n)
    {
      knob->SetDirty(false);
      g.OnFrame();
    }
  };
  // Fresh: from the start angle up to straight up (left half green, right half the bare track).
  g.DrawAll();
  EXPECT_EQ(Pixel(3, 50), COLOR_GREEN);
  EXPECT_EQ(Pixel(96, 50), COLOR_BLUE);
  settle(100.); // the whole track
  EXPECT_EQ(Pixel(96, 50), COLOR_GREEN);
  EXPECT_EQ(Pixel(90, 73), COLOR_GREEN); // at 120 degrees, near the end angle
  settle(0.);                            // empty: the bare track all round
  EXPECT_NEAR(knob->RingShown, -1., 1e-9);
  EXPECT_EQ(Pixel(3, 50), COLOR_BLUE);
  EXPECT_EQ(Pixel(9, 73), COLOR_BLUE);

  // Angles that are not symmetric: at the minimum the ring would end before its start; it stays empty.
  auto* lopsided = Attach(new ZThresholdKnobControl(IRECT(100, 0, 200, 100), FakeDelegate::kWet, "",
                                                    RingStyle(), false, false, -100.f, 150.f));
  lopsided->SetRingValue(0.);
  for (int n = 0; n < 600; ++n)
  {
    lopsided->SetDirty(false);
    g.OnFrame();
  }
  EXPECT_EQ(Pixel(150, 3), COLOR_BLUE);   // straight up: track only
  EXPECT_EQ(Pixel(150, 97), COLOR_BLACK); // the gap between 150 and 260 stays empty
}
