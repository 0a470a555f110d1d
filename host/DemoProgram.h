#pragma once
// The demo program varo-render plays when it is given no input: a few seconds of drums, a bass
// line and a voice-like tone, synthesized the same way on every run.

#include <vector>

namespace varo::host
{

constexpr double kDemoRate = 48000.0;
constexpr double kDemoSeconds = 6.0;

// Interleaved stereo at kDemoRate.
std::vector<double> makeDemoProgram();

} // namespace varo::host
