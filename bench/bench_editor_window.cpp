// The bundle's editor in a real window under an Xvfb server of its own, driven as a host drives it: what the
// open editor costs while the meters move, and how long a mouse event takes to show in the window.

#include "host/Vst3Plugin.h"
#include "tests/harness/PollLoop.h"
#include "tests/harness/X11Host.h"
#include "tests/harness/XvfbServer.h"
#include "tests/vst3/WindowHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

using namespace Steinberg;
using namespace varo::test;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr double kRate = 48000.;
constexpr int kBlock = 800; // a frame's worth at 60 frames a second

// User and system time of another process, in seconds.
double ProcessCpuSeconds(pid_t pid)
{
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip; // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Session
{
  XvfbServer& server = XvfbServer::Shared();
  varo::host::Vst3Module module{VARO_VST3_LIBRARY};
  X11Host window{1700, 700};
  PollLoop loop;
  HostFrame frame{loop};
  EditRecorder edits;
  varo::host::Vst3Plugin plugin{module, "Editor benchmark"};
  IPlugView* view = nullptr;
  std::vector<std::vector<float>> in{2, std::vector<float>(kBlock)}, out = in;
  long frames = 0;

  Session()
  {
    loop.AddFd(window.FD(), [this] { window.ProcessEvents(); });
    plugin.controller()->setComponentHandler(&edits);
    plugin.prepare(kRate, 2, kBlock, false);
    view = plugin.controller()->createView(Vst::ViewType::kEditor);
    view->setFrame(&frame);
    view->attached(reinterpret_cast<void*>(window.Window()), kPlatformTypeX11EmbedWindowID);
  }
  ~Session()
  {
    view->removed();
    view->release();
  }

  // One block of a 1 kHz tone whose level swells and falls over two seconds, so the meters never rest.
  void ProcessBlock()
  {
    for (int i = 0; i < kBlock; ++i)
    {
      const double t = static_cast<double>(frames * kBlock + i) / kRate;
      const double level = 0.05 + 0.6 * (0.5 - 0.5 * std::cos(2 * M_PI * t / 2.0));
      in[0][i] = in[1][i] = static_cast<float>(level * std::sin(2 * M_PI * 1000. * t));
    }
    float* i[2] = {in[0].data(), in[1].data()};
    float* o[2] = {out[0].data(), out[1].data()};
    plugin.process(i, o, kBlock);
    ++frames;
  }
};

// The open editor at 60 frames a second with the meters moving, at scale 1 and 2: the share of one core its
// run-loop work takes (events, frames, idle ticks), and what the X server spends showing the frames.
void BM_OpenEditorCpu(benchmark::State& state)
{
  if (XvfbServer::FindBinary().empty()) return state.SkipWithError("no Xvfb installed");
  Session s;
  const int scale = static_cast<int>(state.range(0));
  ViewRect size(0, 0, 800 * scale, 300 * scale);
  s.view->onSize(&size); // the host sizes the window, the editor takes the scale
  const auto period = std::chrono::microseconds(static_cast<long>(1e6 * kBlock / kRate));
  for (auto _ : state)
  {
    const double xvfb0 = ProcessCpuSeconds(s.server.Pid());
    const double editor0 = s.frame.handlerCpuSeconds;
    auto inputMeter = [&] { return s.window.Screenshot(14 * scale, 253 * scale, 250 * scale, 36 * scale); };
    const Image metersAtStart = inputMeter();
    const auto start = Clock::now();
    auto nextBlock = start;
    while (Clock::now() - start < std::chrono::seconds(3))
    {
      if (Clock::now() >= nextBlock)
      {
        s.ProcessBlock();
        nextBlock += period;
      }
      const auto wait =
          std::chrono::duration_cast<std::chrono::microseconds>(nextBlock - Clock::now()).count();
      s.loop.RunOnce(static_cast<int>(std::max<long long>(0, (wait + 999) / 1000)));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (Compare(inputMeter(), metersAtStart, 0).pixelsOver == 0)
      state.SkipWithError("the input meter did not move");
    state.counters["editor_cpu_%"] = 100. * (s.frame.handlerCpuSeconds - editor0) / wall;
    state.counters["xvfb_cpu_%"] = 100. * (ProcessCpuSeconds(s.server.Pid()) - xvfb0) / wall;
  }
}
BENCHMARK(BM_OpenEditorCpu)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From a pointer motion that drags the "Input" caption by a pixel (up and down in turn, a large step of its
// value each time) to the moment the window shows the caption's new text; the motions come as a common
// mouse reports them, 125 a second.
void BM_MouseToFrame(benchmark::State& state)
{
  if (XvfbServer::FindBinary().empty()) return state.SkipWithError("no Xvfb installed");
  Session s;
  const int x = 388, y0 = 280;
  const int rx = 364, ry = 268, rw = 48, rh = 24; // the caption
  s.loop.RunUntil([] { return false; }, 200);
  s.window.MoveTo(x, y0);
  s.window.Press(1);
  int y = y0, step = 1;
  auto lastMotion = Clock::now();
  std::vector<double> samples;
  for (auto _ : state)
  {
    step = -step;
    const Image before = s.window.Screenshot(rx, ry, rw, rh);
    y += step;
    // On the mouse's own clock (every 8 ms from the start, the next tick not yet past), never in step with
    // the editor's frames.
    auto due = lastMotion;
    while (due <= Clock::now()) due += std::chrono::milliseconds(8);
    while (Clock::now() < due)
      s.loop.RunOnce(static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count()));
    const auto t0 = Clock::now();
    lastMotion = due;
    s.window.MoveTo(x, y);
    const bool shown = s.loop.RunUntil(
        [&] { return Compare(s.window.Screenshot(rx, ry, rw, rh), before, 0).pixelsOver > 0; }, 1000);
    const auto t1 = Clock::now();
    if (!shown)
    {
      state.SkipWithError("the caption did not change");
      break;
    }
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    samples.push_back(seconds * 1e3);
    state.SetIterationTime(seconds);
  }
  if (!samples.empty())
  {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
  }
  s.window.Release(1);
}
BENCHMARK(BM_MouseToFrame)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace
