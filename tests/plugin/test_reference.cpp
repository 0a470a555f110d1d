// The sound of the whole chain, held against reference renders made before the chain was optimised
// (tests/data/reference): a fixed programme (an excerpt of the demo program, a sine sweep, tone bursts,
// silence) at three host rates and seven settings, processed in blocks of changing length. An
// optimisation may reorder arithmetic, so the outputs must agree within 1e-9 (about -180 dBFS), not bit
// for bit. With "Hiss" on the noise sequence is the generator's own, so its level and spectrum are
// compared instead, per octave band.
//
// To keep the fixtures small each render is stored as groups of frames: the first frame of every group
// and the group's mean, so that every sample still counts.
//
// VARO_WRITE_REFERENCE=1 in the environment writes the fixtures instead of comparing: only for a
// deliberate change of the sound, said so in the commit.

#include "VaroTestUtil.h"

#include "host/DemoProgram.h"
#include "tests/InstructionSets.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace varotest;

namespace
{
constexpr double kTolerance = 1e-9;
constexpr int kMaxBlock = 512;
// Host blocks cycle through these lengths: full, odd, single-frame and short blocks all occur.
constexpr int kBlockCycle[] = {512, 173, 1, 512, 64, 300};
// The analog stage draws its DC corner from rand(); a fixed seed makes it the same in every run.
constexpr unsigned kRandSeed = 20240613;
constexpr int kDemoExcerptFrames = 19200;

bool Writing()
{
  const char* write = std::getenv("VARO_WRITE_REFERENCE");
  return write != nullptr && std::string(write) == "1";
}

std::string ReferencePath(const std::string& name)
{
  return std::string(VARO_TEST_DATA_DIR) + "/reference/" + name;
}

// The demo program's first frames, stored as 32-bit floats so that a later change of the demo cannot
// change this test's input.
std::vector<double> DemoExcerpt()
{
  const std::string path = ReferencePath("demo_excerpt.f32");
  if (Writing())
  {
    const std::vector<double> demo = varo::host::makeDemoProgram();
    std::vector<float> excerpt(demo.begin(), demo.begin() + 2 * kDemoExcerptFrames);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(excerpt.data()), static_cast<std::streamsize>(excerpt.size() * 4));
  }
  const std::string bytes = ReadFile(path);
  std::vector<float> excerpt(bytes.size() / 4);
  std::memcpy(excerpt.data(), bytes.data(), excerpt.size() * 4);
  return {excerpt.begin(), excerpt.end()};
}

// Interleaved stereo at rate: the demo excerpt (its samples as they are, whatever the rate), a
// logarithmic sweep, tone bursts at three levels with hard edges, then silence for the release.
std::vector<double> Programme(double rate)
{
  std::vector<double> out = DemoExcerpt();
  const auto seconds = [rate](double s) { return static_cast<int>(s * rate); };

  const double f0 = 40.0, f1 = std::min(18000.0, 0.45 * rate), sweepSeconds = 0.25;
  const double k = std::log(f1 / f0);
  for (int i = 0; i < seconds(sweepSeconds); ++i)
  {
    const double t = i / rate;
    const double phase = 2.0 * M_PI * f0 * sweepSeconds / k * (std::exp(k * t / sweepSeconds) - 1.0);
    out.push_back(0.8 * std::sin(phase));
    out.push_back(0.5 * std::sin(phase + 0.7));
  }

  struct Burst
  {
    double hz, left, right;
  };
  const Burst bursts[] = {{100.0, 1.0, 1.0}, {3000.0, 0.3, 0.1}, {60.0, 0.05, 0.05}};
  for (int b = 0; b < 6; ++b)
  {
    const Burst& burst = bursts[b % 3];
    for (int i = 0; i < seconds(0.025); ++i)
    {
      const double s = std::sin(2.0 * M_PI * burst.hz * i / rate);
      out.push_back(burst.left * s);
      out.push_back(burst.right * s);
    }
    out.insert(out.end(), 2 * static_cast<size_t>(seconds(0.025)), 0.0);
  }
  out.insert(out.end(), 2 * static_cast<size_t>(seconds(0.15)), 0.0);
  return out;
}

struct Setting
{
  const char* name;
  std::vector<std::pair<int, double>> values; // parameter and plain value, on top of preset 0
};

const std::vector<Setting>& Settings()
{
  static const std::vector<Setting> settings{
      {"defaults", {}},
      {"peak-reduction-80", {{kPeakReduction, 80}}},
      {"limit", {{kPeakReduction, 60}, {kCompLimit, 1}}},
      {"mid", {{kPeakReduction, 60}, {kMode, kModeMid}}},
      {"analog-off", {{kPeakReduction, 60}, {kAnalog, 0}}},
      {"gain-100", {{kPeakReduction, 40}, {kGain, 100}}},
      {"wet-dry-50-dual-mono", {{kPeakReduction, 60}, {kMode, kModeDualMono}, {kWetOut, 50}, {kDryOut, 50}}},
  };
  return settings;
}

HostPtr Prepared(double rate, const std::vector<std::pair<int, double>>& values)
{
  std::srand(kRandSeed);
  HostPtr host = MakeVaro();
  host->SetUp(rate, kMaxBlock);
  for (const auto& [idx, value] : values) host->EditFromUI(idx, host->Plug().GetParam(idx)->ToNormalized(value));
  return host;
}

// Processes interleaved stereo in host blocks of the cycle's lengths; returns interleaved output.
std::vector<double> Render(iplug::TestHost& host, const std::vector<double>& in)
{
  const size_t frames = in.size() / 2;
  std::vector<double> l(frames), r(frames);
  for (size_t i = 0; i < frames; ++i)
  {
    l[i] = in[2 * i];
    r[i] = in[2 * i + 1];
  }
  size_t start = 0;
  for (int b = 0; start < frames; ++b)
  {
    const size_t n = std::min<size_t>(kBlockCycle[b % std::size(kBlockCycle)], frames - start);
    double* ch[2] = {l.data() + start, r.data() + start};
    host.ProcessBlock(ch, ch, static_cast<int>(n), false, 2);
    start += n;
  }
  std::vector<double> out(in.size());
  for (size_t i = 0; i < frames; ++i)
  {
    out[2 * i] = l[i];
    out[2 * i + 1] = r[i];
  }
  return out;
}

// Per group of frames: the first frame and the mean, left and right.
constexpr char kMagic[4] = {'V', 'R', 'F', '1'};

struct Summary
{
  int32_t rate = 0;
  int32_t frames = 0;
  int32_t group = 0;
  double variance = 0.0;
  std::vector<double> values;
};

Summary Summarise(const std::vector<double>& out, int rate, double variance)
{
  Summary s{rate, static_cast<int32_t>(out.size() / 2), rate > 50000 ? 64 : 32, variance, {}};
  for (int g = 0; g < s.frames; g += s.group)
  {
    const int n = std::min(s.group, s.frames - g);
    double meanL = 0.0, meanR = 0.0;
    for (int i = g; i < g + n; ++i)
    {
      meanL += out[2 * i];
      meanR += out[2 * i + 1];
    }
    s.values.insert(s.values.end(), {out[2 * g], out[2 * g + 1], meanL / n, meanR / n});
  }
  return s;
}

void WriteSummary(const std::string& path, const Summary& s)
{
  std::ofstream f(path, std::ios::binary);
  f.write(kMagic, 4);
  f.write(reinterpret_cast<const char*>(&s.rate), 4);
  f.write(reinterpret_cast<const char*>(&s.frames), 4);
  f.write(reinterpret_cast<const char*>(&s.group), 4);
  f.write(reinterpret_cast<const char*>(&s.variance), 8);
  f.write(reinterpret_cast<const char*>(s.values.data()), static_cast<std::streamsize>(s.values.size() * 8));
}

bool ReadSummary(const std::string& path, Summary& s)
{
  const std::string bytes = ReadFile(path);
  constexpr size_t kHeader = 4 + 3 * 4 + 8;
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
  std::memcpy(&s.rate, bytes.data() + 4, 4);
  std::memcpy(&s.frames, bytes.data() + 8, 4);
  std::memcpy(&s.group, bytes.data() + 12, 4);
  std::memcpy(&s.variance, bytes.data() + 16, 8);
  s.values.resize((bytes.size() - kHeader) / 8);
  std::memcpy(s.values.data(), bytes.data() + kHeader, s.values.size() * 8);
  return true;
}

// The renders on one compilation of the processing (the fixtures are written on the baseline one).
void CheckRate(int rate, iplug::EInstructionSet set)
{
  const std::vector<double> programme = Programme(rate);
  const testsets::Limit limit(Writing() ? iplug::EInstructionSet::kBaseline : set);
  for (const Setting& setting : Settings())
  {
    SCOPED_TRACE(setting.name);
    HostPtr host = Prepared(rate, setting.values);
    const Summary now = Summarise(Render(*host, programme), rate, V(*host).GetAnalog().Variance);
    const std::string path = ReferencePath("chain_" + std::to_string(rate) + "_" + setting.name + ".f64");
    if (Writing())
    {
      WriteSummary(path, now);
      continue;
    }
    Summary ref;
    ASSERT_TRUE(ReadSummary(path, ref)) << path;
    ASSERT_EQ(now.variance, ref.variance) << "the analog stage drew another DC corner: rand() is used elsewhere";
    ASSERT_EQ(now.frames, ref.frames);
    ASSERT_EQ(now.values.size(), ref.values.size());
    double worst = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < now.values.size(); ++i)
    {
      const double d = std::fabs(now.values[i] - ref.values[i]);
      if (!(d <= worst)) // NaN counts as the worst
      {
        worst = d;
        at = i;
      }
    }
    EXPECT_LE(worst, kTolerance) << "at frame " << (at / 4) * now.group << (at % 4 < 2 ? " (first frame" : " (mean")
                                 << (at % 2 == 0 ? ", left)" : ", right)");
  }
}

// ---- Hiss: octave-band levels of the noise alone ----

void Fft(std::vector<std::complex<double>>& x)
{
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i)
  {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1)
  {
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len)
    {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < len / 2; ++k, w *= step)
      {
        const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * w;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
}

constexpr double kBandCentres[] = {250, 500, 1000, 2000, 4000, 8000, 16000};

// Welch estimate (Hann, 50 % overlap) of the power of both channels in each octave band, and in
// 20 Hz..20 kHz as the last entry, in dB.
std::vector<double> BandLevels(const std::vector<std::vector<double>>& channels, double rate)
{
  constexpr size_t kSize = 8192;
  std::vector<double> window(kSize);
  for (size_t i = 0; i < kSize; ++i) window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kSize);
  std::vector<double> power(kSize / 2, 0.0);
  std::vector<std::complex<double>> x(kSize);
  int segments = 0;
  for (const std::vector<double>& samples : channels)
    for (size_t start = 0; start + kSize <= samples.size(); start += kSize / 2, ++segments)
    {
      for (size_t i = 0; i < kSize; ++i) x[i] = samples[start + i] * window[i];
      Fft(x);
      for (size_t k = 0; k < kSize / 2; ++k) power[k] += std::norm(x[k]);
    }
  for (double& p : power) p /= segments;
  const auto band = [&](double lo, double hi)
  {
    double sum = 0.0;
    for (size_t k = 0; k < kSize / 2; ++k)
    {
      const double f = k * rate / kSize;
      if (f >= lo && f < hi) sum += power[k];
    }
    return 10.0 * std::log10(sum);
  };
  std::vector<double> levels;
  for (double fc : kBandCentres) levels.push_back(band(fc / std::sqrt(2.0), fc * std::sqrt(2.0)));
  levels.push_back(band(20.0, 20000.0));
  return levels;
}
} // namespace

class ReferenceRenders : public VaroTest, public ::testing::WithParamInterface<iplug::EInstructionSet>
{
};

TEST_P(ReferenceRenders, ChainMatchesThemAt44100)
{
  VARO_SKIP_UNLESS_AVAILABLE(GetParam());
  CheckRate(44100, GetParam());
}

TEST_P(ReferenceRenders, ChainMatchesThemAt48000)
{
  VARO_SKIP_UNLESS_AVAILABLE(GetParam());
  CheckRate(48000, GetParam());
}

TEST_P(ReferenceRenders, ChainMatchesThemAt96000)
{
  VARO_SKIP_UNLESS_AVAILABLE(GetParam());
  CheckRate(96000, GetParam());
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, ReferenceRenders, ::testing::ValuesIn(testsets::kAll), testsets::ParamName);

// The hiss alone (silence in, defaults, "Hiss" on) at 48 kHz: level and spectrum within 0.1 dB per octave
// band of the reference. The reference was measured over ten minutes, this test over two, so the
// estimates' own scatter stays well inside the tolerance from 250 Hz up.
TEST_F(VaroTest, HissKeepsTheReferenceLevelAndSpectrum)
{
  constexpr double kRate = 48000;
  const int seconds = Writing() ? 600 : 120;
  HostPtr host = Prepared(kRate, {{kHiss, 1}});
  std::vector<std::vector<double>> out(2);
  std::vector<double> left(kMaxBlock), right(kMaxBlock);
  const int skip = static_cast<int>(kRate / 2); // start-up silence and the DC blocker settling
  for (int done = 0; done < seconds * kRate + skip; done += kMaxBlock)
  {
    std::fill(left.begin(), left.end(), 0.0);
    std::fill(right.begin(), right.end(), 0.0);
    double* ch[2] = {left.data(), right.data()};
    host->ProcessBlock(ch, ch, kMaxBlock, false, 2);
    if (done < skip) continue;
    out[0].insert(out[0].end(), left.begin(), left.end());
    out[1].insert(out[1].end(), right.begin(), right.end());
  }
  const std::vector<double> levels = BandLevels(out, kRate);
  const std::string path = ReferencePath("hiss_48000.txt");
  if (Writing())
  {
    std::ofstream f(path);
    f.precision(17);
    for (double l : levels) f << l << "\n";
    return;
  }
  std::istringstream in(ReadFile(path));
  for (size_t b = 0; b < levels.size(); ++b)
  {
    double ref = 0.0;
    ASSERT_TRUE(in >> ref) << path;
    SCOPED_TRACE(b < std::size(kBandCentres) ? "octave at " + std::to_string(kBandCentres[b]) + " Hz" : "20 Hz..20 kHz");
    EXPECT_NEAR(levels[b], ref, 0.1);
  }
}
