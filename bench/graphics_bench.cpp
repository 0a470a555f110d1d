// A full redraw of the editor canvas with the four kinds of controls, at scale 1 and 2.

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
