// The graph display and the dB meters: values, grids, marks, ballistics frame by frame, peak hold.

#include "controls/ZVGraphDisplay.h"
#include "controls/ZVMeter.h"
#include "tests/controls/ControlsFixture.h"

#include <cmath>

using namespace iplug::igraphics;

namespace
{
const IColor kCurve = COLOR_GREEN, kGrid(255, 128, 128, 128), kMark = COLOR_RED;

// Plot area 200 high with labels of size 12: the graph of the examples.
const IRECT kGraph(100, 20, 400, 244);

IVStyle GraphStyle()
{
  return DEFAULT_STYLE.WithDrawFrame(false)
      .WithColor(kBG, COLOR_BLACK)
      .WithColor(kFG, kCurve)
      .WithColor(kFR, kGrid)
      .WithColor(kHL, kMark)
      .WithLabelText(IText(12.f, COLOR_WHITE, "Text"));
}

std::vector<std::string> Labels(const std::vector<ZScaleLine>& lines)
{
  std::vector<std::string> labels;
  for (const auto& l : lines) labels.push_back(l.label);
  return labels;
}

bool Lit(const IColor& c)
{
  return c.R + c.G + c.B > 90;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Graph display

TEST_F(ControlsTest, GraphPlotAreaLeavesRoomForLabelsAndTheLogAxisCountsWholeHertzPerPoint)
{
  auto* graph = Attach(
      new ZVGraphDisplay(kGraph, 1024, 0, 0.f, 20000.f, -60.f, 0.f, true, true, true, GraphStyle(), false));
  EXPECT_EQ(graph->PlotRect, IRECT(124, 20, 376, 220));
  graph->SetSampleRate(48000);
  g.DrawAll();
  // 48000 / 2048 = 23 Hz per point: the last point stands for 23529 Hz, not 24000.
  const double expected = (std::log(1023. * 23.) - std::log(10.)) / (std::log(20000.f) - std::log(10.));
  EXPECT_NEAR(graph->Positions[1023], expected, 1e-6);
  EXPECT_NEAR(graph->Positions[1], (std::log(23.) - std::log(10.)) / (std::log(20000.f) - std::log(10.)),
              1e-6);

  const auto lines = graph->LogXGridLines();
  std::vector<std::string> decades;
  for (const auto& l : lines)
    if (!l.label.empty()) decades.push_back(l.label);
  EXPECT_EQ(decades, (std::vector<std::string>{"10", "100", "1000", "10000"}));
  EXPECT_EQ(lines.front().pos, 124.f);
  // 20000 falls on the plot's right edge; 30000 and 40000 beyond it, within the label gutter.
  auto hasLineAt = [&](float x)
  { return std::any_of(lines.begin(), lines.end(), [&](const ZScaleLine& l) { return l.pos == x; }); };
  EXPECT_TRUE(hasLineAt(376.f));
  EXPECT_TRUE(hasLineAt(std::round(124.f + 252.f * std::log(3000.) / std::log(2000.))));
  EXPECT_EQ(lines.size(), 4u * 9u - 5u);
  // A decade line runs the whole height; the others stop short of the labels.
  EXPECT_TRUE(Lit(Pixel(124, 236)));
  const float x300 = lines[11].pos; // 300 Hz
  EXPECT_TRUE(Lit(Pixel(x300, 200)));
  EXPECT_FALSE(Lit(Pixel(x300, 240)));
}

TEST_F(ControlsTest, GraphHorizontalGridKeepsItsLabelsApartOrGivesADivisionPerDecibel)
{
  auto* graph = Attach(
      new ZVGraphDisplay(kGraph, 16, 0, 0.f, 10.f, -60.f, 0.f, false, true, false, GraphStyle(), false));
  auto lines = graph->YGridLines();
  ASSERT_EQ(lines.size(), 13u); // 200 / 60 is closer than 16: 12 divisions of 16.67
  EXPECT_EQ(Labels(lines), (std::vector<std::string>{"0", "5", "10", "15", "20", "25", "30", "35", "40", "45",
                                                     "50", "55", "60"}));
  EXPECT_EQ(lines[1].pos, 36.f);
  EXPECT_EQ(lines[12].pos, 220.f);
  g.DrawAll();
  EXPECT_TRUE(Lit(Pixel(110, 36)));  // across the whole control, labels included
  EXPECT_FALSE(Lit(Pixel(250, 44))); // between lines
  graph->SetYMin(-10.f);             // 20 pixels per decibel
  lines = graph->YGridLines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines.back().label, "10");
  EXPECT_EQ(lines[1].pos, 40.f);
}

TEST_F(ControlsTest, GraphValuesInDecibelsOrLinearAreClampedAtTheBottomOnly)
{
  auto* graph = Attach(
      new ZVGraphDisplay(kGraph, 5, 0, 0.f, 10.f, -60.f, 0.f, false, false, false, GraphStyle(), false));
  const double linear[] = {1.0, 0.1, 0.0, 2.0, -0.1};
  graph->SetValues(linear, false);
  const float expected[] = {1.f, 40.f / 60.f, 0.f, static_cast<float>((20. * std::log10(2.) + 60.) / 60.),
                            40.f / 60.f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(graph->Values[i], expected[i], 1e-6) << i;
  const double dB[] = {-70., -30., 0., 6., NAN};
  graph->SetValues(dB, true);
  const float expectedDb[] = {0.f, 0.5f, 1.f, 1.1f, 0.f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(graph->Values[i], expectedDb[i], 1e-6) << i;
  EXPECT_TRUE(graph->IsDirty());
  graph->SetPointCount(3);
  EXPECT_EQ(graph->Values, std::vector<float>(3, 0.f));
}

TEST_F(ControlsTest, GraphDrawsTheCurveOverTheLinearGridWithMarksAgainstTheWholeControl)
{
  auto* graph =
      Attach(new ZVGraphDisplay(kGraph, 3, 0, 0.f, 10.f, -60.f, 0.f, true, true, false, GraphStyle(), false));
  const double dB[] = {-60., -30., 0.};
  graph->SetValues(dB, true);
  graph->AddXMark(5.f);
  graph->AddYMark(-12.f);
  graph->AddYMark(-12.f);
  EXPECT_EQ(graph->YMarks.size(), 1u);
  graph->AddYMark(12.f);
  g.DrawAll();
  auto onCurve = [](const IColor& c) { return c.G > 150 && c.R < 60; };
  EXPECT_TRUE(onCurve(Pixel(200, 159))); // on the first segment, (124, 220) to (250, 120)
  EXPECT_TRUE(onCurve(Pixel(313, 69)));  // on the second, (250, 120) to (376, 20)
  // Vertical lines every trunc(252 / 10) = 25 pixels from the plot's left edge.
  EXPECT_TRUE(Lit(Pixel(149, 100)));
  EXPECT_FALSE(Lit(Pixel(161, 100)));
  // The X mark at a half of the control's width, the Y marks at a fifth of its height, one line.
  EXPECT_GT(Pixel(250, 150).R, 100);
  EXPECT_GT(Pixel(200, 64).R, 100);
  EXPECT_FALSE(Lit(Pixel(122, 64))); // marks span the plot only
  graph->RemoveYMark(-12.f);
  graph->RemoveYMark(12.f);
  EXPECT_TRUE(graph->YMarks.empty());

  auto* filled = Attach(new ZVGraphDisplay(IRECT(420, 20, 720, 244), 3, 0, 0.f, 10.f, -60.f, 0.f, false,
                                           false, false, GraphStyle().WithDrawFrame(true), true));
  filled->SetValues(dB, true);
  g.DrawAll();
  EXPECT_EQ(Pixel(600, 200), kCurve); // under the curve
  EXPECT_NE(Pixel(470, 100), kCurve);
  EXPECT_EQ(Pixel(420, 30), kGrid); // the frame round the control's own bounds
  EXPECT_EQ(Pixel(719, 30), kGrid);
}

// ---------------------------------------------------------------------------------------------
// Bar meter

namespace
{
const IRECT kBar(10, 20, 40, 220); // 200 high
const IColor kNormal = COLOR_GREEN, kWarn(255, 255, 255, 0), kDanger = COLOR_RED;

IVStyle MeterColours()
{
  return DEFAULT_STYLE.WithColor(kBG, COLOR_BLACK)
      .WithColor(kFG, kNormal)
      .WithColor(kX1, kWarn)
      .WithColor(kX2, kDanger)
      .WithColor(kFR, COLOR_WHITE)
      .WithLabelText(IText(12.f, COLOR_WHITE, "Text"));
}

bool Covered(const IColor& c)
{
  return c.R < 40 && c.G < 40 && c.B < 40;
}

struct DbMeterTest : ControlsTest
{
  ZVMeter* Bar(bool showScale = false, const IRECT& r = kBar)
  {
    return Attach(new ZVMeter(r, MeterColours(), -60.f, 0.f, showScale, false, false));
  }
  void Paints(int n)
  {
    for (int i = 0; i < n; ++i) g.DrawAll();
  }
};
} // namespace

TEST_F(DbMeterTest, ZonesFillTheBarAndTheCoverHidesWhatLiesBeyondTheLevel)
{
  auto* m = Bar();
  m->Value = m->Shown = 0.;
  g.DrawAll();
  EXPECT_EQ(Pixel(25, 25), kDanger); // top 10 %: from -6 dB up
  EXPECT_EQ(Pixel(25, 50), kWarn);   // top 20 %: from -12 dB up
  EXPECT_EQ(Pixel(25, 150), kNormal);

  struct Case
  {
    bool reversed;
    bool topCovered, bottomCovered;
  } cases[] = {{false, true, false}, {true, false, true}};
  for (const auto& c : cases)
  {
    m->SetReversed(c.reversed);
    m->Value = m->Shown = -30.; // settled at the middle
    g.DrawAll();
    EXPECT_EQ(Covered(Pixel(25, 100)), c.topCovered);
    EXPECT_EQ(Covered(Pixel(25, 140)), c.bottomCovered);
    EXPECT_EQ(Covered(Pixel(25, 119)), c.topCovered); // the edge at exactly half the height
    EXPECT_EQ(Covered(Pixel(25, 120)), c.bottomCovered);
  }
}

TEST_F(DbMeterTest, ValuesAreHeldWithinTheRangeAndBelowZeroAndSpanIsWholeDecibels)
{
  auto* m = Bar();
  struct Case
  {
    double in, stored;
  } cases[] = {{3., 0.}, {-100., -60.}, {-12.5, -12.5}, {NAN, -60.}};
  for (const auto& c : cases)
  {
    m->SetValue(c.in);
    EXPECT_DOUBLE_EQ(m->Value, c.stored) << c.in;
  }
  auto* wide = Attach(new ZVMeter(kBar, MeterColours(), -60.5f, 0.f, false, false, false));
  EXPECT_DOUBLE_EQ(wide->Span(), 60.);
  EXPECT_DOUBLE_EQ(wide->Value, -60.5);
  wide->SetMinDb(-40.);
  EXPECT_DOUBLE_EQ(wide->Value, -40.);
  g.DrawAll();
  EXPECT_FALSE(m->IsDirty());
  m->SetValue(-20.);
  EXPECT_TRUE(m->IsDirty());
}

TEST_F(DbMeterTest, BallisticsStepOncePerPaintFromTheFrameRate)
{
  auto* m = Bar();
  const double attack = std::exp(-1. / 0.09), release = std::exp(-1. / 18.);
  EXPECT_NEAR(attack, 1.5e-5, 1e-6);
  EXPECT_NEAR(release, 0.946, 5e-4);
  // A new meter shows a full bar falling away at the release rate.
  EXPECT_DOUBLE_EQ(m->Value, -60.);
  EXPECT_DOUBLE_EQ(m->Shown, 0.);
  double shown = 0.;
  for (int n = 1; n <= 10; ++n)
  {
    g.DrawAll();
    shown = (1. - release) * -60. + release * shown;
    ASSERT_NEAR(m->Shown, shown, 1e-9) << n;
  }
  m->SetValue(-10.); // rising: reached at once
  g.OnFrame();
  EXPECT_NEAR(m->Shown, (1. - attack) * -10. + attack * shown, 1e-9);
  shown = m->Shown;
  m->SetValue(-40.);
  g.OnFrame();
  EXPECT_NEAR(m->Shown, (1. - release) * -40. + release * shown, 1e-9);
  g.OnFrame(); // nothing pushed: no paint, no step
  EXPECT_NEAR(m->Shown, (1. - release) * -40. + release * shown, 1e-9);

  // Reversed, the rest end is the top: a fall toward the bottom is fast, a return to the top slow.
  auto* gr = Bar(false, kBar.GetTranslated(50, 0));
  gr->SetReversed(true);
  gr->SetValue(-20.);
  g.OnFrame();
  EXPECT_NEAR(gr->Shown, (1. - attack) * -20., 1e-9);
  shown = gr->Shown;
  gr->SetValue(-5.);
  g.OnFrame();
  EXPECT_NEAR(gr->Shown, (1. - release) * -5. + release * shown, 1e-9);
}

TEST_F(DbMeterTest, PeakHoldsTwoSecondsOfPaintsThenDropsToTheRestEnd)
{
  for (bool reversed : {false, true})
  {
    auto* m = Bar();
    m->SetReversed(reversed);
    g.DrawAll(); // the first paint lets the starting peak of 0 dB go
    m->SetValue(-10.);
    g.DrawAll(); // picks the new peak up
    EXPECT_EQ(m->PeakHoldFrames, 120);
    EXPECT_FALSE(m->PeakChanged);
    m->SetValue(reversed ? -5. : -30.); // toward the rest end: not a new peak
    for (int n = 0; n < 120; ++n) g.DrawAll();
    EXPECT_DOUBLE_EQ(m->Peak, -10.) << reversed;
    g.DrawAll();
    EXPECT_DOUBLE_EQ(m->Peak, reversed ? 0. : -60.) << reversed;
    m->SetValue(reversed ? -8. : -25.); // beyond the released peak: held again
    EXPECT_TRUE(m->PeakChanged);
    EXPECT_DOUBLE_EQ(m->Peak, reversed ? -8. : -25.);
    g.RemoveControl(m);
  }
}

TEST_F(DbMeterTest, PeakLineTakesTheZoneColourOfThePeakOverTheCover)
{
  struct Case
  {
    double peak;
    IColor colour;
  } cases[] = {{-3., kDanger}, {-9., kWarn}, {-20., kNormal}};
  for (const auto& c : cases)
  {
    auto* m = Bar();
    g.DrawAll();
    m->SetValue(c.peak);
    m->SetValue(-55.);
    m->Value = m->Shown = -55.; // the cover reaches nearly to the bottom
    g.DrawAll();
    const float y = std::trunc(20.f + static_cast<float>(-c.peak / 60. * 200.));
    EXPECT_EQ(Pixel(25, y), c.colour) << c.peak;
    EXPECT_TRUE(Covered(Pixel(25, y + 4))) << c.peak;
    g.RemoveControl(m);
  }
}

TEST_F(DbMeterTest, DisabledMeterStoresButDoesNotAskAndDrawsFullCoverAndBottomPeak)
{
  auto* normal = Bar();
  auto* reversed = Bar(false, kBar.GetTranslated(50, 0));
  reversed->SetReversed(true);
  for (ZVMeter* m : {normal, reversed})
  {
    m->SetDisabled(true);
    g.DrawAll();
    m->SetValue(-30.);
    EXPECT_DOUBLE_EQ(m->Value, -30.);
    EXPECT_FALSE(m->IsDirty());
  }
  normal->Shown = reversed->Shown = -30.;
  g.DrawAll();
  EXPECT_TRUE(Covered(Pixel(25, 150)));               // normal: covered all the way down
  EXPECT_EQ(Pixel(75, 150), IColor(255, 0, 102, 0));  // reversed: no cover, zones at 0.4
  EXPECT_GT(Pixel(75, 219).G, Pixel(75, 200).G + 40); // the peak line on the bottom edge
}

TEST_F(DbMeterTest, AutomaticScaleCountsUpFromTheBottomAndMarksDownFromTheTop)
{
  auto* m = Bar(true);
  const auto lines = m->AutoScaleLines();
  EXPECT_EQ(Labels(lines),
            (std::vector<std::string>{"-60", "-53", "-46", "-39", "-32", "-25", "-18", "-11", "-4"}));
  EXPECT_EQ(lines[0].pos, 220.f);
  EXPECT_EQ(lines[1].pos, 196.f); // 220 - 7 / 60 x 200, cut
  m->Value = m->Shown = 0.;
  g.DrawAll();
  EXPECT_GT(Pixel(25, 196).R, 100); // scale line over the green zone
  EXPECT_EQ(Pixel(25, 190), kNormal);

  m->SetMarks({-6., -30.});
  m->SetMarks(m->Marks); // its own list: nothing happens
  g.DrawAll();
  EXPECT_EQ(m->Marks, (std::vector<double>{-6., -30.}));
  EXPECT_GT(Pixel(25, 119).B, 100); // the marks' lines, down from the top
  EXPECT_GT(Pixel(25, 39).B, 100);
  EXPECT_EQ(Pixel(25, 196), kNormal); // no automatic scale beside marks
}

// ---------------------------------------------------------------------------------------------
// Radial meter

TEST_F(DbMeterTest, RadialFanLiesBetweenTheRaysToTheFarCornersOnEitherSide)
{
  const IRECT r(100, 20, 150, 120); // 50 wide, 100 high
  auto* fan = Attach(new ZVMeterRadial(r, MeterColours(), -60.f, 0.f, false, false, 0));
  EXPECT_NEAR(fan->Theta(), 45., 1e-9);
  EXPECT_FLOAT_EQ(fan->AngleAt(0.), -45.f);
  EXPECT_FLOAT_EQ(fan->AngleAt(1.), -135.f);
  EXPECT_FLOAT_EQ(fan->PivotX(), 150.f);
  fan->SetOrientation(true);
  EXPECT_FLOAT_EQ(fan->AngleAt(0.), 45.f);
  EXPECT_FLOAT_EQ(fan->AngleAt(1.), 135.f);
  EXPECT_FLOAT_EQ(fan->PivotX(), 100.f);

  // At fraction t and 20 pixels from the pivot; the fan settled at -30 dB.
  auto at = [&](double t)
  {
    const double a = fan->AngleAt(t) * 3.14159265358979 / 180.;
    return Pixel(fan->PivotX() + 20.f * static_cast<float>(std::sin(a)),
                 70.f - 20.f * static_cast<float>(std::cos(a)));
  };
  struct Case
  {
    bool left, reversed;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases)
  {
    fan->SetOrientation(c.left);
    fan->SetReversed(c.reversed);
    fan->Value = fan->Shown = -30.;
    g.DrawAll();
    EXPECT_EQ(Covered(at(0.25)), !c.reversed) << c.left << c.reversed;
    EXPECT_EQ(Covered(at(0.75)), c.reversed) << c.left << c.reversed;
    EXPECT_GT(at(c.reversed ? 0.25 : 0.75).G, 150) << c.left << c.reversed;
    // Beyond the top ray lies the background.
    EXPECT_EQ(Pixel(c.left ? 102 : 147, 25), COLOR_BLACK);
  }
}
