// Drawing costs: the editor canvas with the four kinds of the control library's controls, the panel
// picture with and without its cached layer, and Varo's real editor, each in full and in a frame where
// only the meters move, at scale 1 and 2.

#include "platform/graphics/ISVGControls.h"
#include "platform/testformat/TestHost.h"
#include "plugin/Varo.h"
#include "tests/controls/DemoScene.h"

#include <benchmark/benchmark.h>

static void BM_FullRedraw(benchmark::State& state)
{
  demo::Scene scene(static_cast<float>(state.range(0)));
  scene.g->DrawAll(); // fonts and caches warm
  double level = 0.;
  for (auto _ : state)
  {
    // Moving readings, as at every idle tick.
    level = level > 1.2 ? 0.05 : level + 0.01;
    scene.input->SetLevel(0, level);
    scene.output->SetLevel(1, level);
    scene.needle->SetNeedleInput(level);
    scene.g->DrawAll();
    benchmark::DoNotOptimize(scene.g->GetSurface());
  }
  state.SetLabel("800 x 300 at scale " + std::to_string(state.range(0)));
}
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// What a frame costs when only the three meters changed, as in normal running.
static void BM_MeterFrame(benchmark::State& state)
{
  demo::Scene scene(static_cast<float>(state.range(0)));
  scene.g->DrawAll();
  double level = 0.;
  for (auto _ : state)
  {
    level = level > 1.2 ? 0.05 : level + 0.01;
    scene.input->SetLevel(0, level);
    scene.output->SetLevel(1, level);
    scene.needle->SetNeedleInput(level);
    scene.g->OnFrame();
  }
}
BENCHMARK(BM_MeterFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The panel artwork as a picture over the whole canvas, drawn through its cached layer (range 1 = 1)
// or rendered from the picture at every frame (0).
static void BM_PanelPicture(benchmark::State& state)
{
  std::string svg =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="800" height="300" viewBox="0 0 800 300">
<defs><linearGradient id="p" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#3a3d44"/>
<stop offset="1" stop-color="#1f2024"/></linearGradient></defs><rect width="800" height="300" fill="url(#p)"/>)svg";
  for (int i = 0; i < 40; ++i)
    svg += "<rect x=\"" + std::to_string(10 + 19 * i) + "\" y=\"" + std::to_string(20 + (i % 7) * 35) +
           "\" width=\"60\" height=\"28\" rx=\"6\" fill=\"#2b2d31\" stroke=\"#111\" stroke-width=\"1.5\"/>" +
           "<circle cx=\"" + std::to_string(40 + 19 * i) +
           "\" cy=\"150\" r=\"9\" fill=\"#ffcd43\" opacity=\"0.5\"/>";
  svg += "</svg>";
  FakeDelegate dlg;
  iplug::igraphics::IGraphics g(dlg, 800, 300, 60, static_cast<float>(state.range(0)));
  g.LoadSVGFromData("panel.svg", svg.data(), svg.size());
  if (state.range(1))
    g.AttachSVGBackground("panel.svg");
  else
    g.AttachControl(new iplug::igraphics::ISVGControl(g.GetBounds(), g.LoadSVG("panel.svg"), false));
  g.DrawAll();
  for (auto _ : state)
  {
    g.DrawAll();
    benchmark::DoNotOptimize(g.GetSurface());
  }
  state.SetLabel(std::string(state.range(1) ? "cached layer" : "rendered") + " at scale " +
                 std::to_string(state.range(0)));
}
BENCHMARK(BM_PanelPicture)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMicrosecond);

// ---- The real editor: Varo's whole layout on its panel picture ----

namespace
{
struct RealEditor
{
  std::unique_ptr<iplug::TestHost> host = iplug::TestHost::Create<Varo>();
  iplug::igraphics::IGraphics* g = nullptr;
  ZVUMeter* input = nullptr;
  ZVUMeter* output = nullptr;
  ZVUMeterVintage* needle = nullptr;

  explicit RealEditor(float scale)
  {
    host->Plug().SetEditorSize(800, 300, scale);
    host->OpenEditor();
    g = host->As<Varo>().GetUI();
    iplug::TestHost::TickIdle();
    input = dynamic_cast<ZVUMeter*>(g->GetControlWithTag(TagInputMeter));
    output = dynamic_cast<ZVUMeter*>(g->GetControlWithTag(TagOutputMeter));
    needle = dynamic_cast<ZVUMeterVintage*>(g->GetControlWithTag(TagReductionMeter));
    g->DrawAll(); // pictures parsed, layers cached, fonts warm
  }

  // What an idle tick hands over while audio plays: all three meters move.
  void MoveMeters(double& level)
  {
    level = level > 1.2 ? 0.05 : level + 0.01;
    input->SetLevel(0, level);
    input->SetLevel(1, 0.9 * level);
    output->SetLevel(0, level);
    output->SetLevel(1, 0.9 * level);
    needle->SetNeedleInput(level);
  }
};
} // namespace

// Everything drawn again, as after a resize or when the host exposes the whole window.
static void BM_EditorFullRedraw(benchmark::State& state)
{
  RealEditor editor(static_cast<float>(state.range(0)));
  double level = 0.;
  for (auto _ : state)
  {
    editor.MoveMeters(level);
    editor.g->DrawAll();
    benchmark::DoNotOptimize(editor.g->GetSurface());
  }
  state.SetLabel("Varo's editor at scale " + std::to_string(state.range(0)));
}
BENCHMARK(BM_EditorFullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A frame of normal running: only the two bar meters and the needle changed.
static void BM_EditorMeterFrame(benchmark::State& state)
{
  RealEditor editor(static_cast<float>(state.range(0)));
  double level = 0.;
  for (auto _ : state)
  {
    editor.MoveMeters(level);
    editor.g->OnFrame();
  }
  state.SetLabel("Varo's editor at scale " + std::to_string(state.range(0)));
}
BENCHMARK(BM_EditorMeterFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
