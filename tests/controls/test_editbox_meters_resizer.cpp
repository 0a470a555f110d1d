#include "tests/controls/ControlsFixture.h"

#include <cmath>

using namespace iplug::igraphics;
using Kind = ScriptedUIProvider::EKind;

// ---------------------------------------------------------------------------------------------
// Edit box and instance list

namespace
{
IText ListText()
{
  return CaptionText().WithAlign(EAlign::Near);
}
} // namespace

TEST_F(ControlsTest, EditBoxIgnoresPressesAndDragsAndAnnouncesTypedText)
{
  auto* box = Attach(new ZVEditBoxControl(IRECT(100, 100, 200, 120), FakeDelegate::kWet, CaptionText(),
                                          DEFAULT_STYLE, true, ""));
  g.OnMouseDown(150, 110, IMouseMod(true));
  g.OnMouseDrag(150, 50, 0, -60, IMouseMod(true));
  g.OnMouseUp(150, 50, IMouseMod(true));
  EXPECT_TRUE(script->Requests().empty());
  EXPECT_TRUE(dlg.edits.empty());

  // A text of any length goes whole, its size counting the terminator.
  const std::string longName = "A rather long name for one instance of the compressor";
  script->EnterText(longName);
  g.OnMouseDblClick(150, 110, IMouseMod(true));
  g.OnMouseUp(150, 110, IMouseMod(true));
  EXPECT_EQ(script->Last().kind, Kind::TextEntry); // even with a parameter
  EXPECT_STREQ(box->GetStr(), longName.c_str());
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].msgTag, 99);
  EXPECT_EQ(dlg.messages[0].ctrlTag, FakeDelegate::kWet);
  EXPECT_EQ(dlg.messages[0].dataSize, static_cast<int>(longName.size() + 1));
  EXPECT_EQ(dlg.messages[0].text, longName);
  EXPECT_TRUE(dlg.edits.empty()); // never turned into a parameter value
  EXPECT_DOUBLE_EQ(dlg.GetParam(FakeDelegate::kWet)->Value(), 100.);
}

TEST_F(ControlsTest, InstanceListOffersItsItemsAndTakesTheChoice)
{
  auto* list = Attach(new ZVDisplayControl(IRECT(648, 52, 780, 68), -1, ListText(), true), 102);
  EXPECT_STREQ(list->GetStr(), "self");
  for (const char* name : {"self", "Bus 2", "self"}) list->AddItem(name);
  EXPECT_EQ(list->ItemCount(), 3);

  script->ChooseMenuItem(1);
  list->SetClean();
  Press(700, 60, IMouseMod(false, true)); // no parameter, so the right button reaches it
  const auto& items = script->Last().items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].checked);
  EXPECT_FALSE(items[1].checked);
  EXPECT_TRUE(items[2].checked); // both copies of the current text
  EXPECT_EQ(script->Last().bounds, list->GetRECT());
  EXPECT_STREQ(list->GetStr(), "Bus 2");
  EXPECT_TRUE(list->IsDirty());

  script->DismissMenu();
  Press(700, 60, IMouseMod(true));
  EXPECT_STREQ(list->GetStr(), "Bus 2");
  list->ClearItems();
  Press(700, 60, IMouseMod(true));
  EXPECT_TRUE(script->Last().items.empty());

  script->EnterText("Vocal bus");
  g.OnMouseDblClick(700, 60, IMouseMod(true));
  EXPECT_STREQ(list->GetStr(), "Vocal bus");
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].ctrlTag, -1);
  EXPECT_EQ(dlg.messages[0].text, "Vocal bus");
  EXPECT_TRUE(dlg.edits.empty());
}

TEST_F(ControlsTest, InstanceListDoubleClickInTheEditorsOwnMenusTypesAName)
{
  g.SetUIProvider(std::make_unique<InEditorUIProvider>());
  auto* list = Attach(new ZVDisplayControl(IRECT(648, 52, 780, 68), -1, ListText(), true), 102);
  list->AddItem("Bus 2");
  // The first press opens the item menu; the second press of the double click closes it and opens
  // the text entry instead.
  Press(700, 60, IMouseMod(true));
  ASSERT_NE(g.GetActiveMenu(), nullptr);
  g.OnMouseDblClick(700, 60, IMouseMod(true));
  g.OnMouseUp(700, 60, IMouseMod(true));
  EXPECT_EQ(g.GetActiveMenu(), nullptr);
  ASSERT_TRUE(g.IsControlBeingEdited(list));
  for (char ch : std::string("Vocal bus"))
  {
    IKeyPress k;
    k.utf8 = std::string(1, ch);
    g.OnKeyDown(0, 0, k);
  }
  IKeyPress enter;
  enter.VK = kVK_RETURN;
  g.OnKeyDown(0, 0, enter);
  EXPECT_STREQ(list->GetStr(), "Vocal bus");
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].text, "Vocal bus");
}

TEST_F(ControlsTest, EmptyEditBoxDrawsOnlyItsBackground)
{
  Attach(new Backdrop(g.GetBounds(), COLOR_WHITE));
  auto* list =
      Attach(new ZVDisplayControl(IRECT(100, 100, 300, 130), -1, ListText().WithFGColor(COLOR_BLACK), true));
  auto ink = [&]
  {
    g.DrawAll();
    int n = 0;
    for (int x = 100; x < 300; ++x)
      for (int y = 100; y < 130; ++y) n += Pixel(x, y).R < 200;
    return n;
  };
  EXPECT_GT(ink(), 20);
  list->SetStr("");
  EXPECT_EQ(ink(), 0);
}

// ---------------------------------------------------------------------------------------------
// Bar meter

namespace
{
const IRECT kInputMeter(14, 253, 264, 289);
const float kUpper = 258.f, kLower = 284.f; // rows inside the two bars
const int kTicks[] = {18, 54, 76, 95, 119, 133, 149, 167, 187, 209, 234};

IVStyle MeterStyle()
{
  return DEFAULT_STYLE.WithLabelText(CaptionText()).WithValueText(CaptionText());
}

struct MeterTest : ControlsTest
{
  ZVUMeter* meter = nullptr;
  void SetUp() override
  {
    ControlsTest::SetUp();
    meter = Attach(new ZVUMeter(kInputMeter, MeterStyle()), 100);
    meter->NormalColour = AccentColour;
    meter->OverColour = MeterOverColour;
  }
  // Colour at a pixel offset from the meter's left edge, avoiding the tick columns.
  IColor At(int offset, float row) const { return Pixel(kInputMeter.L + offset + 0.5f, row); }
};
} // namespace

TEST_F(MeterTest, GeometryOfTheLayoutsMeter)
{
  EXPECT_EQ(meter->TickHeight, 10);
  g.DrawAll();
  for (int t : kTicks)
  {
    EXPECT_EQ(At(t, 254), IColor(255, 120, 120, 120)) << t;     // over the upper bar
    EXPECT_EQ(At(t, 288), IColor(255, 120, 120, 120)) << t;     // over the lower bar
    EXPECT_NE(At(t + 1, 254), IColor(255, 120, 120, 120)) << t; // one pixel wide
  }
  // Bars run from T to mid - 8 and from mid + 8 to B.
  meter->SetLevel(0, 1.6);
  meter->SetLevel(1, 1.6);
  g.DrawAll();
  EXPECT_EQ(At(100, 253), AccentColour);
  EXPECT_EQ(At(100, 262), AccentColour);
  EXPECT_NE(At(100, 263), AccentColour);
  EXPECT_NE(At(100, 278), AccentColour);
  EXPECT_EQ(At(100, 279), AccentColour);
  EXPECT_EQ(At(100, 288), AccentColour);
}

TEST_F(MeterTest, BarLengthsAndColoursFollowTheLevel)
{
  struct Case
  {
    double level;
    int length;    // pixels of bar
    int zeroSplit; // where the over colour starts, or -1
    bool marker;   // a 3-pixel marker right after the bar
  } cases[] = {
      {1.0, 167, -1, true},                      // 0 dB: all normal
      {std::pow(10., 1. / 20.), 187, 167, true}, // +1 dB
      {-0.1, 18, -1, true},                      // -20 dB, sign ignored
      {1.6, 250, 167, false},                    // past +3.606 dB: the whole width, no marker
  };
  for (const auto& c : cases)
  {
    // A fresh meter so that no held peak lies beyond this bar.
    auto* m = Attach(new ZVUMeter(kInputMeter.GetTranslated(0, -100), MeterStyle()));
    m->NormalColour = AccentColour;
    m->OverColour = MeterOverColour;
    m->SetLevel(5, c.level); // any channel but 0 is the lower bar
    g.DrawAll();
    const float row = kLower - 100;
    const IColor tail = c.zeroSplit >= 0 ? MeterOverColour : AccentColour;
    EXPECT_EQ(At(2, row), AccentColour) << c.level;
    EXPECT_EQ(At(c.length - 2, row), tail) << c.level;
    if (c.zeroSplit >= 0)
    {
      EXPECT_EQ(At(c.zeroSplit - 2, row), AccentColour) << c.level;
      EXPECT_EQ(At(c.zeroSplit + 1, row), MeterOverColour) << c.level;
    }
    if (c.length < 250)
    {
      // The marker takes the current level's colour; after it, background.
      EXPECT_EQ(At(c.length + 1, row), c.level > 1.0 ? MeterOverColour : AccentColour) << c.level;
      EXPECT_EQ(At(c.length + 4, row), COLOR_BLACK) << c.level;
    }
    EXPECT_EQ(At(1, kUpper - 100), AccentColour) << "the silent upper bar has its marker at 0";
    EXPECT_EQ(At(40, kUpper - 100), COLOR_BLACK);
    g.RemoveControl(m);
  }
}

TEST_F(MeterTest, PeakHoldCountsDrawingsAndNeverFedMeterShowsMarkersAtZero)
{
  g.DrawAll();
  EXPECT_EQ(At(1, kUpper), AccentColour); // markers at offset 0
  EXPECT_EQ(At(1, kLower), AccentColour);
  EXPECT_EQ(At(4, kUpper), COLOR_BLACK);

  // Drawing 1 above loaded the countdown with 120; drawing 2 holds +1 dB.
  meter->SetLevel(0, std::pow(10., 1. / 20.));
  g.DrawAll();
  meter->SetLevel(0, 0.1);
  for (int n = 3; n <= 120; ++n) g.DrawAll();
  EXPECT_EQ(At(188, kUpper), AccentColour); // still held, in the current (normal) colour
  EXPECT_EQ(At(100, kUpper), COLOR_BLACK);
  EXPECT_DOUBLE_EQ(meter->PeakHold[0], 187.);
  g.DrawAll(); // drawing 121: two seconds of frames, cleared
  EXPECT_NE(At(188, kUpper), AccentColour);
  EXPECT_EQ(At(19, kUpper), AccentColour); // now at the end of the bar
  EXPECT_DOUBLE_EQ(meter->PeakHold[0], 18.);
  EXPECT_EQ(meter->PeakHoldCountdown, 120);
}

TEST_F(MeterTest, SettersOnlyStoreAndAskForARedraw)
{
  g.DrawAll();
  const int countdown = meter->PeakHoldCountdown;
  meter->SetLevel(0, 0.5);
  meter->SetLevel(1, 0.25);
  EXPECT_TRUE(meter->IsDirty());
  EXPECT_EQ(meter->PeakHoldCountdown, countdown);
  EXPECT_DOUBLE_EQ(meter->Levels[0], 0.5);
  EXPECT_DOUBLE_EQ(meter->Levels[1], 0.25);
  g.OnFrame();
  EXPECT_EQ(meter->PeakHoldCountdown, countdown - 1);
  g.OnFrame(); // not dirty: no drawing, no step
  EXPECT_EQ(meter->PeakHoldCountdown, countdown - 1);
}

// ---------------------------------------------------------------------------------------------
// Needle meter

namespace
{
const IRECT kNeedleMeter(328, 68, 476, 138);
}

TEST_F(ControlsTest, NeedleSmoothsOnePerDrawingAndClamps)
{
  auto* m = Attach(
      new ZVUMeterVintage(kNeedleMeter, MeterStyle().WithLabelText(IText(14.f, COLOR_BLACK, "Text"))), 103);
  m->SetNeedleInput(1.0);
  for (int n = 1; n <= 12; ++n) g.DrawAll();
  EXPECT_NEAR(m->Needle, 1.0 - std::pow(0.9200444, 12), 1e-6);
  EXPECT_NEAR(m->Needle, 0.632, 1e-3);
  m->SetNeedleInput(5.0);
  for (int n = 0; n < 60; ++n) g.DrawAll();
  EXPECT_DOUBLE_EQ(m->Needle, 2.0);
  m->SetNeedleInput(-3.0);
  for (int n = 0; n < 100; ++n) g.DrawAll();
  EXPECT_DOUBLE_EQ(m->Needle, 0.0);
}

TEST_F(ControlsTest, NeedleAndScaleLieWhereTheGeometrySays)
{
  Attach(new Backdrop(g.GetBounds(), COLOR_WHITE));
  auto* m =
      Attach(new ZVUMeterVintage(kNeedleMeter, MeterStyle().WithLabelText(IText(14.f, COLOR_BLACK, "Text"))));
  struct Case
  {
    double needle;
    float tipX, tipY;
  } cases[] = {{1.0, 426.67f, 78.70f}, {0.0, 328.f, 119.25f}, {2.0, 476.f, 119.25f}};
  for (const auto& c : cases)
  {
    m->Needle = m->NeedleTarget = c.needle;
    g.DrawAll();
    // A point nine tenths of the way from the pivot (402, 159) to the tip.
    const float x = 402.f + 0.9f * (c.tipX - 402.f), y = 159.f + 0.9f * (c.tipY - 159.f);
    if (kNeedleMeter.Contains(x, y))
    {
      EXPECT_LT(Pixel(x, y).R, 90) << c.needle;
    }
  }
  // Marks: black up to 0, red above; the tick rows lie at yb + 18 .. yb + 22 with yb = 78.5.
  struct Mark
  {
    float x;
    IColor colour;
  } marks[] = {{347.95f, COLOR_BLACK}, {422.97f, COLOR_BLACK}, {432.95f, COLOR_RED}, {456.61f, COLOR_RED}};
  for (const auto& k : marks)
  {
    const IColor p = Pixel(k.x, 97.5f);
    EXPECT_LT(std::abs(p.R - k.colour.R) + std::abs(p.G - k.colour.G) + std::abs(p.B - k.colour.B), 90)
        << k.x;
  }
  EXPECT_EQ(Pixel(340, 97.5f), COLOR_WHITE); // nothing left of the first mark
}

// ---------------------------------------------------------------------------------------------
// Corner resizer

namespace
{
struct Counted : ZRICornerResizerControl
{
  Counted(int& deleted) : ZRICornerResizerControl(IRECT(0, 0, 800, 300), 20.f), mDeleted(deleted) {}
  ~Counted() override { ++mDeleted; }
  int& mDeleted;
};
} // namespace

TEST_F(ControlsTest, ResizerSitsInTheCornerAndScalesTheWholeEditor)
{
  g.SetSizeLimits(400, 1600, 150, 600);
  int deleted = 0;
  g.AttachCornerResizer(new Counted(deleted), EUIResizerMode::Scale, false);
  g.AttachCornerResizer(new Counted(deleted), EUIResizerMode::Scale, false);
  EXPECT_EQ(deleted, 1); // a second one is not taken
  auto* r = g.GetCornerResizer();
  EXPECT_EQ(r->GetRECT(), IRECT(780, 280, 800, 300));

  g.OnMouseDown(790, 290, IMouseMod(true));
  g.OnMouseDrag(1185, 435, 0, 0, IMouseMod(true)); // 1.5 times the press point
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
  g.OnMouseDrag(5000, 5000, 0, 0, IMouseMod(true));
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 2.f);
  g.OnMouseUp(5000, 5000, IMouseMod(true));
  EXPECT_EQ(r->GetRECT(), IRECT(790, 290, 800, 300)); // still 20 screen pixels
  EXPECT_EQ(g.WindowWidth(), 1600);
  EXPECT_EQ(g.Width(), 800);

  g.OnMouseDown(795, 295, IMouseMod(true));
  g.OnMouseDrag(1, 1, 0, 0, IMouseMod(true));
  g.OnMouseUp(1, 1, IMouseMod(true));
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.5f);

  g.OnMouseDblClick(790, 290, IMouseMod(true));
  g.OnMouseUp(790, 290, IMouseMod(true));
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.f);
  EXPECT_EQ(g.Width(), 800);
  EXPECT_EQ(g.Height(), 300);
  EXPECT_EQ(dlg.GetEditorWidth(), 800);
  EXPECT_FLOAT_EQ(dlg.GetEditorScale(), 1.f);
}

TEST_F(ControlsTest, ResizerTriangleKeepsItsColourWhateverTheState)
{
  g.EnableMouseOver(true);
  g.AttachCornerResizer(new ZRICornerResizerControl(IRECT(0, 0, 800, 300), 20.f), EUIResizerMode::Scale,
                        false);
  // The translucent accent over the cleared (black) canvas.
  const IColor expected(255, 128, 103, 34);
  auto corner = [&]
  {
    g.DrawAll();
    return std::make_pair(Pixel(798, 298), Pixel(782, 282));
  };
  const auto idle = corner();
  EXPECT_NEAR(idle.first.R, expected.R, 1);
  EXPECT_NEAR(idle.first.G, expected.G, 1);
  EXPECT_NEAR(idle.first.B, expected.B, 1);
  EXPECT_EQ(idle.second, COLOR_BLACK); // upper-left half stays empty
  g.OnMouseOver(795, 295, IMouseMod());
  EXPECT_EQ(g.GetMouseCursor(), ECursor::SIZENWSE);
  EXPECT_EQ(corner(), idle);
  g.OnMouseDown(795, 295, IMouseMod(true));
  EXPECT_EQ(corner(), idle);
  g.OnMouseUp(795, 295, IMouseMod(true));
  g.OnMouseOver(100, 100, IMouseMod());
  EXPECT_EQ(g.GetMouseCursor(), ECursor::ARROW);
}
