// Settings and data that leave nothing sensible to divide by or to loop over: each control draws what it
// can (or nothing), finishes its drawing, and leaves the context drawing normally afterwards.

#include "controls/ZKnobControl.h"
#include "controls/ZThresholdKnobControl.h"
#include "controls/ZVGraphDisplay.h"
#include "controls/ZVGroupControl.h"
#include "controls/ZVMeter.h"
#include "tests/controls/ControlsFixture.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace iplug::igraphics;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A 300 x 224 area; the click at (150, 100) in the loop lands inside it.
const IRECT kArea(100, 40, 400, 264);

// Only the label size varies between cases, so one style helper can give sizes of 0, negative or
// not a number.
IVStyle WithLabelSize(float s)
{
  return DEFAULT_STYLE.WithColor(kBG, COLOR_BLACK).WithLabelText(IText(s, COLOR_WHITE, "Text"));
}

// Builds a graph with the given point count and axis ends; the remaining flags are the same for
// every case, so only these and the label size differ.
ZVGraphDisplay* Graph(int points, float xMin, float xMax, float yMin, float yMax, bool logX, float s = 12.f,
                      const IRECT& r = kArea)
{
  return new ZVGraphDisplay(r, points, 0, xMin, xMax, yMin, yMax, true, true, logX, WithLabelSize(s), true);
}

// A bar meter over the given dB range, with the same flags in every case.
ZVMeter* Bar(float minDb, float maxDb, float s = 12.f, const IRECT& r = kArea)
{
  return new ZVMeter(r, WithLabelSize(s), minDb, maxDb, true, false, true);
}

ZVMeterRadial* Fan(float minDb, float maxDb, const IRECT& r = kArea)
{
  return new ZVMeterRadial(r, WithLabelSize(12.f), minDb, maxDb, true, false, 0);
}

// Pads the values to the graph's point count by repeating the last one, or 0 when the list is
// empty, so SetValues always has PointCount entries to read: with 8 points, {-10} becomes eight
// -10s. A negative count is taken as 0.
void Feed(ZVGraphDisplay* graph, std::initializer_list<double> values)
{
  std::vector<double> v(values);
  v.resize(static_cast<size_t>(std::max(0, graph->PointCount)), v.empty() ? 0. : v.back());
  graph->SetValues(v.data(), true);
}

// Hands each value to the meter in turn.
void Feed(ZVMeter* meter, std::initializer_list<double> values)
{
  for (double v : values) meter->SetValue(v);
}

// A labelled case: make builds the control, and feed runs before each of its frames.
struct Case
{
  const char* what;
  std::function<IControl*()> make;
  std::function<void(IControl*)> feed;
};

// Adapts a typed lambda to the IControl pointer the loop holds; the static cast relies on make
// having built a T.
template <typename T> std::function<void(IControl*)> As(std::function<void(T*)> f)
{
  return [f](IControl* c) { f(static_cast<T*>(c)); };
}
} // namespace

TEST(Degenerate, EveryControlDrawsWithoutHangingOrSpoilingTheContext)
{
  using G = ZVGraphDisplay;
  using M = ZVMeter;
  // Descriptions are printed with any failure, together with the scale.
  const Case cases[] = {
      // Graph display
      {"linear grid step of 0 (span wider than the plot)",
       [] { return Graph(8, 0.f, 1000.f, -60.f, 0.f, false); }, As<G>([](G* g) { Feed(g, {-10.}); })},
      {"linear span under one unit", [] { return Graph(8, 0.f, 0.5f, -60.f, 0.f, false); },
       As<G>([](G* g) { g->AddXMark(0.25f); })},
      {"reversed linear span", [] { return Graph(8, 10.f, 0.f, -60.f, 0.f, false); },
       As<G>([](G* g) { g->AddXMark(5.f); })},
      {"X span of zero with marks", [] { return Graph(8, 3.f, 3.f, -60.f, 0.f, false); },
       As<G>([](G* g) { g->AddXMark(1.f); })},
      {"Y span under one unit", [] { return Graph(8, 0.f, 10.f, -0.5f, 0.f, false); },
       As<G>(
           [](G* g)
           {
             // A mark and a value inside the half-unit span from -0.5 to 0.
             g->AddYMark(-0.25f);
             Feed(g, {-0.2});
           })},
      {"Y span of zero", [] { return Graph(8, 0.f, 10.f, -6.f, -6.f, false); },
       As<G>(
           [](G* g)
           {
             // The mark sits on the zero-height span at -6 and the value above it.
             g->AddYMark(-6.f);
             Feed(g, {-3.});
           })},
      {"division count of 0 (plot lower than a label)",
       [] { return Graph(8, 0.f, 10.f, -60.f, 0.f, false, 12.f, IRECT(100, 40, 400, 74)); },
       As<G>([](G* g) { Feed(g, {-30.}); })},
      {"label size 0", [] { return Graph(8, 0.f, 10.f, -60.f, 0.f, false, 0.f); },
       As<G>([](G* g) { Feed(g, {-30.}); })},
      {"label size not a number", [] { return Graph(8, 0.f, 10.f, -60.f, 0.f, true, NAN); },
       As<G>([](G* g) { g->SetSampleRate(48000); })},
      {"log axis without a sample rate", [] { return Graph(64, 0.f, 20000.f, -60.f, 0.f, true); },
       As<G>([](G* g) { Feed(g, {-20.}); })},
      {"log axis, sample rate under 2N", [] { return Graph(64, 0.f, 20000.f, -60.f, 0.f, true); },
       As<G>([](G* g) { g->SetSampleRate(100); })},
      {"log axis, XMax at 10", [] { return Graph(64, 0.f, 10.f, -60.f, 0.f, true); },
       As<G>([](G* g) { g->SetSampleRate(48000); })},
      {"log axis, XMax below 10", [] { return Graph(64, 0.f, 5.f, -60.f, 0.f, true); },
       As<G>([](G* g) { g->SetSampleRate(48000); })},
      {"log axis, XMax 0", [] { return Graph(64, 0.f, 0.f, -60.f, 0.f, true); },
       As<G>([](G* g) { g->SetSampleRate(48000); })},
      {"log axis, XMax infinite", [] { return Graph(64, 0.f, INFINITY, -60.f, 0.f, true); },
       As<G>([](G* g) { g->SetSampleRate(48000); })},
      {"log axis, XMax a hair above 10", [] { return Graph(64, 0.f, 10.0001f, -60.f, 0.f, true); },
       As<G>([](G* g) { g->SetSampleRate(48000); })},
      {"log axis, XMax the largest float", [] { return Graph(64, 0.f, 3.4e38f, -60.f, 0.f, true); },
       As<G>([](G* g) { g->SetSampleRate(48000); })},
      {"point count 0", [] { return Graph(0, 0.f, 10.f, -60.f, 0.f, false); },
       As<G>([](G* g) { g->SetValues(nullptr, true); })},
      {"point count 1", [] { return Graph(1, 0.f, 10.f, -60.f, 0.f, false); },
       As<G>([](G* g) { Feed(g, {-6.}); })},
      {"point count 1 on the log axis", [] { return Graph(1, 0.f, 20000.f, -60.f, 0.f, true); },
       As<G>(
           [](G* g)
           {
             // A single point on the log axis, with a sample rate set first.
             g->SetSampleRate(48000);
             Feed(g, {-6.});
           })},
      {"negative point count", [] { return Graph(-5, 0.f, 10.f, -60.f, 0.f, false); },
       As<G>([](G* g) { g->SetPointCount(-1); })},
      {"values and marks that are not finite", [] { return Graph(4, 0.f, 10.f, -60.f, 0.f, false); },
       As<G>(
           [](G* g)
           {
             // NaN, both infinities, and 1e300, which is far beyond the range of a float.
             const double v[] = {kNaN, kInf, -kInf, 1e300};
             g->SetValues(v, true);
             // The same data is passed with the second flag both on and off.
             g->SetValues(v, false);
             // Marks at NaN and at huge magnitudes on both axes.
             g->AddXMark(NAN);
             g->AddXMark(1e30f);
             g->AddYMark(NAN);
             g->AddYMark(-1e30f);
           })},
      {"axis ends that are not numbers", [] { return Graph(4, NAN, NAN, NAN, NAN, false); },
       As<G>([](G* g) { Feed(g, {-3.}); })},
      // Bar meter
      {"bar span under one unit", [] { return Bar(-0.5f, 0.f); },
       As<M>(
           [](M* m) {
             // Readings inside the half-unit span and at its top.
             Feed(m, {-0.2, 0.});
           })},
      {"bar span of zero", [] { return Bar(0.f, 0.f); },
       As<M>(
           [](M* m) {
             // One reading below the zero span and one on it.
             Feed(m, {-1., 0.});
           })},
      {"bar range upside down", [] { return Bar(0.f, -60.f); }, As<M>([](M* m) { Feed(m, {-30.}); })},
      {"bar label size 0 with the automatic scale", [] { return Bar(-60.f, 0.f, 0.f); },
       As<M>([](M* m) { Feed(m, {-30.}); })},
      {"bar label size negative", [] { return Bar(-60.f, 0.f, -8.f); }, As<M>([](M* m) { Feed(m, {-30.}); })},
      {"bar of no height", [] { return Bar(-60.f, 0.f, 12.f, IRECT(100, 40, 130, 40)); },
       As<M>([](M* m) { Feed(m, {-30.}); })},
      {"bar values and marks that are not finite", [] { return Bar(-60.f, 0.f); },
       As<M>(
           [](M* m)
           {
             Feed(m, {kNaN, kInf, -kInf});
             // Marks at NaN, far out on both sides, and one at -12 inside the -60 to 0 range.
             m->SetMarks({kNaN, 1e300, -1e300, -12.});
           })},
      {"bar range that is not a number", [] { return Bar(-60.f, 0.f); },
       As<M>(
           [](M* m)
           {
             // The range is spoiled after construction, so the setters meet it rather than the
             // constructor.
             m->SetMinDb(kNaN);
             m->SetMaxDb(kInf);
             Feed(m, {-10.});
           })},
      {"bar range of a whole huge number", [] { return Bar(-1e30f, 0.f); },
       As<M>([](M* m) { Feed(m, {-1e20}); })},
      // Radial meter
      {"fan span under one unit", [] { return Fan(-0.5f, 0.f); }, As<M>([](M* m) { Feed(m, {-0.2}); })},
      {"fan of no width", [] { return Fan(-60.f, 0.f, IRECT(100, 40, 100, 140)); },
       As<M>([](M* m) { Feed(m, {-10.}); })},
      {"fan of no height", [] { return Fan(-60.f, 0.f, IRECT(100, 40, 200, 40)); },
       As<M>([](M* m) { Feed(m, {-10.}); })},
      {"fan with marks beyond its end", [] { return Fan(-6.f, 0.f); },
       As<M>(
           [](M* m)
           {
             // Marks below the -6 to 0 range, not a number, and inside it at -3.
             m->SetMarks({-60., kNaN, -3.});
             Feed(m, {-3.});
           })},
      // Knobs and the group caption without what they lean on
      {"threshold knob without a parameter", [] { return new ZThresholdKnobControl(kArea, kNoParameter); },
       [](IControl* c) { static_cast<ZThresholdKnobControl*>(c)->SetRingValue(kNaN); }},
      {"group caption without a parameter",
       [] { return new ZVGroupControl(kArea, kNoParameter, IText(), DEFAULT_STYLE, false); },
       [](IControl* c) { static_cast<ZVGroupControl*>(c)->ShowValueMenu(0); }},
  };

  // Every case runs at draw scale 1 and 2, with a fresh delegate and context so one case cannot
  // spoil the next.
  for (float scale : {1.f, 2.f})
    for (const Case& c : cases)
    {
      FakeDelegate dlg;
      IGraphics g(dlg, 500, 300, 60, scale);
      g.LoadFont("Text", "TitilliumWeb-Regular.ttf");
      IControl* control = g.AttachControl(c.make());
      // Four frames, each feeding data, marking the control for redraw, running a frame and
      // clicking inside the area.
      for (int frame = 0; frame < 4; ++frame)
      {
        c.feed(control);
        // false marks the control dirty for redraw without firing its action.
        control->SetDirty(false);
        g.OnFrame();
        g.OnMouseDown(150, 100, IMouseMod(true));
        g.OnMouseUp(150, 100, IMouseMod(true));
      }
      // The context still draws what it is given.
      g.FillRect(COLOR_BLUE, IRECT(0, 0, 10, 10));
      EXPECT_EQ(g.GetPixel(5, 5), COLOR_BLUE) << c.what << " at scale " << scale;
      g.DrawAll();
      // The same check again after a full DrawAll, which runs every control's Draw.
      g.FillRect(COLOR_RED, IRECT(0, 0, 10, 10));
      EXPECT_EQ(g.GetPixel(5, 5), COLOR_RED) << c.what << " at scale " << scale;
    }
}
