/*
 * Tests the WAV reader and writer of the host and its demo program. A float WAV written in two
 * pieces is read back as single-precision values, and a 24-bit PCM file made directly with
 * libsndfile is read as doubles. Missing files, folders, text, empty files, AIFF and four-channel
 * files each raise HostError with a message naming the fault. The demo program must be repeatable,
 * peak at -3 dBFS and carry differing signal in both channels throughout.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "host/AudioFiles.h"
#include "host/DemoProgram.h"
#include "host/Vst3Plugin.h"

using namespace varo::host;

namespace
{

std::string outPath(const std::string& name)
{
  return std::string(VARO_TEST_OUTPUT_DIR) + "/" + name;
}

// Fills frames × channels samples with 0.25. A failed ASSERT here returns only from this helper,
// so the calling test goes on.
void writeWithSndfile(const std::string& path, int format, int channels, int rate, std::int64_t frames)
{
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<double> samples(static_cast<std::size_t>(frames * channels), 0.25);
  sf_writef_double(f, samples.data(), frames);
  sf_close(f);
}

} // namespace

TEST(AudioFiles, FloatWavRoundTripsAndIntegerWavReads)
{
  std::string path = outPath("roundtrip.wav");
  std::vector<double> samples;
  for (int i = 0; i < 1000; ++i)
  {
    samples.push_back(std::sin(i * 0.01) * 1.5); // above full scale survives in float
    samples.push_back(-0.125 * i / 1000.0);
  }
  {
    WavWriter w(path, 2, 96000);
    // The samples are interleaved stereo, so frame 600 starts at sample 1200. The two writes
    // together store all 1000 frames in order.
    w.write(samples.data(), 600);
    w.write(samples.data() + 1200, 400);
    w.close();
  }
  auto src = openWav(path);
  EXPECT_EQ(src->channels(), 2);
  EXPECT_EQ(src->sampleRate(), 96000.0);
  ASSERT_EQ(src->frames(), 1000);
  std::vector<double> back(2000);
  // Asking for 1500 frames yields only the 1000 stored; a read at the end yields 0.
  EXPECT_EQ(src->read(back.data(), 1500), 1000);
  double past[20];
  EXPECT_EQ(src->read(past, 10), 0);
  for (std::size_t i = 0; i < samples.size(); ++i)
    ASSERT_EQ(back[i], static_cast<double>(static_cast<float>(samples[i]))) << i;

  std::string pcm = outPath("pcm24.wav");
  writeWithSndfile(pcm, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, 10);
  auto mono = openWav(pcm);
  EXPECT_EQ(mono->channels(), 1);
  double first = 0;
  EXPECT_EQ(mono->read(&first, 1), 1);
  // 0.25 passes through 24-bit quantisation, hence the small tolerance.
  EXPECT_NEAR(first, 0.25, 1e-6);
}

TEST(AudioFiles, RefusesWhatIsNoUsableWav)
{
  std::string text = outPath("text.wav");
  std::ofstream(text) << "this is not audio\n";
  std::string aiff = outPath("sound.aiff");
  writeWithSndfile(aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 10);
  std::string quad = outPath("quad.wav");
  writeWithSndfile(quad, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 44100, 10);
  std::string empty = outPath("empty.wav");
  std::ofstream(empty).close();

  const std::vector<std::pair<std::string, std::string>> cases = {
      {outPath("missing.wav"), "no such input file"},
      {VARO_TEST_OUTPUT_DIR, "is a folder"},
      {text, "is not a readable WAV file"},
      {empty, "is not a readable WAV file"},
      {aiff, "is not a WAV file"},
      {quad, "has 4 channels"},
  };
  for (const auto& [path, message] : cases)
  {
    try
    {
      openWav(path);
      ADD_FAILURE() << "accepted " << path;
    }
    catch (const HostError& e)
    {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << path << ": " << e.what();
    }
  }
  EXPECT_THROW(WavWriter(outPath("no/such/folder/out.wav"), 2, 48000), HostError);
}

TEST(DemoProgram, IsDeterministicStereoWithHeadroomAndPlaysThroughout)
{
  std::vector<double> a = makeDemoProgram();
  ASSERT_EQ(a.size(), static_cast<std::size_t>(2 * kDemoSeconds * kDemoRate));
  EXPECT_EQ(a, makeDemoProgram());
  double peak = 0;
  for (double s : a) peak = std::max(peak, std::abs(s));
  EXPECT_NEAR(20 * std::log10(peak), -3.0, 1e-9);
  // Every half second has signal in both channels, and the channels differ (a stereo picture).
  const auto half = static_cast<std::size_t>(kDemoRate / 2);
  bool differ = false;
  // a.size() / 2 is the frame count; only whole half-second blocks are checked, and a shorter tail
  // is skipped.
  for (std::size_t start = 0; start + half <= a.size() / 2; start += half)
  {
    double l = 0, r = 0;
    for (std::size_t f = start; f < start + half; ++f)
    {
      l += a[2 * f] * a[2 * f];
      r += a[2 * f + 1] * a[2 * f + 1];
      differ |= a[2 * f] != a[2 * f + 1];
    }
    // Mean power of the block above -30 dB, that is, a mean square above 0.001.
    EXPECT_GT(10 * std::log10(l / half), -30.0) << "left at " << start;
    EXPECT_GT(10 * std::log10(r / half), -30.0) << "right at " << start;
  }
  EXPECT_TRUE(differ);
}
