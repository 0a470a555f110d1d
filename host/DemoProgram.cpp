#include "host/DemoProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace varo::host
{

namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBeat = 0.5; // 120 beats per minute

// A fixed-seed generator: the demo must be the same on every machine and run.
struct Noise
{
  std::uint32_t state = 0x2545F491u;
  double next()
  {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// A two-pole resonator (band-pass, constant peak gain) for the voice's formants.
struct Resonator
{
  double a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
  Resonator(double freq, double bandwidth)
  {
    double r = std::exp(-std::numbers::pi * bandwidth / kDemoRate);
    a1 = 2.0 * r * std::cos(kTwoPi * freq / kDemoRate);
    a2 = -r * r;
    g = 1.0 - r;
  }
  double run(double x)
  {
    double y = g * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

double midiToHz(int note)
{
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

void addKick(std::vector<double>& out, double start, double level)
{
  auto first = static_cast<std::size_t>(start * kDemoRate);
  double phase = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(0.35 * kDemoRate); ++i)
  {
    double t = static_cast<double>(i) / kDemoRate;
    double freq = 45.0 + 110.0 * std::exp(-t * 30.0); // the pitch drop of a kick drum
    phase += kTwoPi * freq / kDemoRate;
    double v = level * std::sin(phase) * std::exp(-t * 9.0);
    std::size_t f = first + i;
    if (2 * f + 1 < out.size())
    {
      out[2 * f] += v;
      out[2 * f + 1] += v;
    }
  }
}

void addNoiseHit(std::vector<double>& out, Noise& noise, double start, double length, double decay,
                 double level, double tone, double pan)
{
  auto first = static_cast<std::size_t>(start * kDemoRate);
  double lp = 0, prev = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(length * kDemoRate); ++i)
  {
    double t = static_cast<double>(i) / kDemoRate;
    double n = noise.next();
    lp += 0.35 * (n - lp);
    double bright = n - prev; // a first difference tilts the noise towards the top for hats
    prev = n;
    double body = tone > 0 ? 0.6 * std::sin(kTwoPi * tone * t) : 0.0;
    double v = level * std::exp(-t * decay) * (tone > 0 ? lp + body : 0.5 * bright);
    std::size_t f = first + i;
    if (2 * f + 1 < out.size())
    {
      out[2 * f] += v * (1.0 - pan);
      out[2 * f + 1] += v * (1.0 + pan);
    }
  }
}

} // namespace

std::vector<double> makeDemoProgram()
{
  const auto frames = static_cast<std::size_t>(kDemoSeconds * kDemoRate);
  std::vector<double> out(2 * frames, 0.0);
  Noise noise;
  const int beats = static_cast<int>(kDemoSeconds / kBeat);

  // Drums: kick on 1 and 3 (with a push before 3 in every second bar), snare on 2 and 4, hats in eighths.
  for (int b = 0; b < beats; ++b)
  {
    double t = b * kBeat;
    if (b % 2 == 0) addKick(out, t, 0.9);
    if (b % 8 == 5) addKick(out, t - 0.25 * kBeat, 0.6);
    if (b % 2 == 1) addNoiseHit(out, noise, t, 0.25, 14.0, 0.55, 190.0, 0.0);
    for (int h = 0; h < 2; ++h)
      addNoiseHit(out, noise, t + h * 0.5 * kBeat, 0.08, 60.0, h ? 0.12 : 0.2, 0.0, 0.3);
  }

  // Bass: a saw through a one-pole low-pass, one note per beat.
  const int bassNotes[] = {36, 36, 43, 41, 36, 36, 39, 43};
  double bassPhase = 0, bassLp = 0;
  for (std::size_t f = 0; f < frames; ++f)
  {
    double t = static_cast<double>(f) / kDemoRate;
    int beat = static_cast<int>(t / kBeat);
    double inNote = t - beat * kBeat;
    double freq = midiToHz(bassNotes[beat % 8]);
    bassPhase += freq / kDemoRate;
    bassPhase -= std::floor(bassPhase);
    double saw = 2.0 * bassPhase - 1.0;
    bassLp += 0.06 * (saw - bassLp);
    double env = std::min(1.0, inNote * 200.0) * std::exp(-inNote * 3.0);
    double v = 0.45 * bassLp * env;
    out[2 * f] += v;
    out[2 * f + 1] += v;
  }

  // Voice: a pulse with vibrato through three formants of an open vowel, phrased with swells
  // so that the compressor has something to level.
  const int melody[] = {60, 62, 63, 67, 65, 63, 62, 60, 58, 60, 62, 63};
  Resonator f1(730, 90), f2(1090, 110), f3(2440, 170);
  double voicePhase = 0;
  for (std::size_t f = 0; f < frames; ++f)
  {
    double t = static_cast<double>(f) / kDemoRate;
    int beat = static_cast<int>(t / kBeat);
    double vibrato = 1.0 + 0.006 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t);
    voicePhase += midiToHz(melody[beat % 12]) * vibrato / kDemoRate;
    voicePhase -= std::floor(voicePhase);
    double source = voicePhase < 0.12 ? 1.0 : -0.136; // a narrow pulse, zero mean
    double v = f1.run(source) + 0.7 * f2.run(source) + 0.3 * f3.run(source);
    double swell = 0.35 + 0.65 * std::pow(std::sin(std::numbers::pi * std::fmod(t, 2.0) / 2.0), 2.0);
    double fade = std::min(1.0, t * 8.0) * std::min(1.0, (kDemoSeconds - t) * 8.0);
    v *= 1.6 * swell * fade;
    out[2 * f] += 1.2 * v;
    out[2 * f + 1] += 0.8 * v;
  }

  // Leave headroom: the peak sits at -3 dBFS.
  double peak = 0;
  for (double s : out) peak = std::max(peak, std::abs(s));
  if (peak > 0)
  {
    double scale = std::pow(10.0, -3.0 / 20.0) / peak;
    for (double& s : out) s *= scale;
  }
  return out;
}

} // namespace varo::host
