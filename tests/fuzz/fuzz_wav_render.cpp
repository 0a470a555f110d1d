// WAV input as varo-render takes it: the file through varo-render's reader, then its audio through the
// built bundle, loaded and driven over the VST3 interfaces as varo-render drives it, at the file's rate
// and channel count, in blocks of a size the input chooses, with 64- or 32-bit samples.
//
// Rules: the reader refuses a file with a message, or hands over mono or stereo audio at a rate it
// promises (1 kHz to 768 kHz) that the plug-in accepts; whatever the samples hold (not a number, infinite,
// huge), every output sample is finite, and so is the output of a sine played after them.
//
// Header: byte 0: the block size (one of eight, x % 8) and, with bit 3, 32-bit samples.

#include "FuzzSupport.h"

#include "host/AudioFiles.h"
#include "host/Vst3Plugin.h"

#include <array>
#include <cmath>
#include <memory>

using namespace varo::fuzz;
using varo::host::HostError;

namespace
{

constexpr size_t kHeaderBytes = 1;
constexpr std::array<int, 8> kBlockSizes{1, 2, 17, 64, 256, 512, 1000, 4096};
constexpr uint8_t kUse32 = 8;
// The audio a file brings in is cut here: the chain sees odd samples, rates and block sizes within it,
// and a longer file would only repeat them at a cost in inputs per second.
constexpr int64_t kMaxFrames = 256;
// The sine played after the file.
constexpr int kAfterFrames = 64;

struct World
{
  varo::host::Vst3Module Module{VARO_VST3_LIBRARY};
  varo::host::Vst3Plugin Plugin{Module};
  ScratchFile File{".wav"};
};

World* gWorld = nullptr;

// A short WAV file of 32-bit floats, written by varo-render's own writer.
std::string FloatWav(int channels, int rate, int frames)
{
  ScratchFile file(".wav");
  {
    varo::host::WavWriter writer(file.Path(), channels, rate);
    std::vector<double> samples(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames * channels; ++i) samples[static_cast<size_t>(i)] = 0.5 * std::sin(0.05 * i);
    writer.write(samples.data(), frames);
    writer.close();
  }
  return ReadFile(file.Path());
}

// A short WAV file of 16-bit integers, written byte by byte.
std::string Pcm16Wav(int channels, int rate, int frames)
{
  iplug::IByteChunk wav;
  const auto put32 = [&](uint32_t v) { wav.Put(&v); };
  const auto put16 = [&](uint16_t v) { wav.Put(&v); };
  const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
  wav.PutBytes("RIFF", 4);
  put32(36 + dataBytes);
  wav.PutBytes("WAVEfmt ", 8);
  put32(16);
  put16(1); // integer samples
  put16(static_cast<uint16_t>(channels));
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * channels * 2));
  put16(static_cast<uint16_t>(channels * 2));
  put16(16);
  wav.PutBytes("data", 4);
  put32(dataBytes);
  for (int i = 0; i < frames * channels; ++i)
    put16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(0.05 * i))));
  return Bytes(wav);
}

template <class Sample> void Check(const std::vector<std::vector<Sample>>& out, int frames, const char* what)
{
  for (const auto& channel : out)
    for (int i = 0; i < frames; ++i)
      FUZZ_REQUIRE(std::isfinite(static_cast<double>(channel[static_cast<size_t>(i)])),
                   std::string("a sample that is not finite came out of ") + what);
}

template <class Sample>
void Render(varo::host::Vst3Plugin& plugin, varo::host::AudioSource& source, int block)
{
  const int channels = source.channels();
  std::vector<double> interleaved(static_cast<size_t>(block * channels));
  std::vector<std::vector<Sample>> in(static_cast<size_t>(channels),
                                      std::vector<Sample>(static_cast<size_t>(block)));
  std::vector<std::vector<Sample>> out = in;
  std::vector<Sample*> inPtr, outPtr;
  for (int c = 0; c < channels; ++c)
  {
    inPtr.push_back(in[static_cast<size_t>(c)].data());
    outPtr.push_back(out[static_cast<size_t>(c)].data());
  }
  int64_t done = 0;
  while (done < kMaxFrames)
  {
    const int64_t n = source.read(interleaved.data(), std::min<int64_t>(block, kMaxFrames - done));
    if (n == 0) break;
    FUZZ_REQUIRE(n > 0 && n <= block, "the reader delivered more frames than asked for");
    for (int64_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
            static_cast<Sample>(interleaved[static_cast<size_t>(i * channels + c)]);
    plugin.process(inPtr.data(), outPtr.data(), static_cast<int>(n));
    Check(out, static_cast<int>(n), "the file's audio");
    done += n;
  }

  // What the file held does not poison what follows.
  const int after = std::min(block, kAfterFrames);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < after; ++i)
      in[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<Sample>(0.5 * std::sin(0.1 * i));
  plugin.process(inPtr.data(), outPtr.data(), after);
  Check(out, after, "a sine after the file");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  gWorld = new World();
  WriteSeedsIfAsked({
      {"stereo-48k-float", {3}, FloatWav(2, 48000, 300)},
      {"mono-44k-float-32bit", {4 | kUse32}, FloatWav(1, 44100, 200)},
      {"stereo-96k-float", {2}, FloatWav(2, 96000, 100)},
      {"mono-1k-float", {0}, FloatWav(1, 1000, 50)},
      {"stereo-44k-pcm16", {5}, Pcm16Wav(2, 44100, 120)},
  });
  RunFixedInputsIfAsked(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  World& w = *gWorld;
  const Input in(data, size, kHeaderBytes);
  const int block = kBlockSizes[in.Header(0) % kBlockSizes.size()];
  const bool use64 = (in.Header(0) & kUse32) == 0;
  w.File.Write(in.Payload(), in.PayloadSize());

  std::unique_ptr<varo::host::AudioSource> source;
  try
  {
    source = varo::host::openWav(w.File.Path());
  }
  catch (const HostError& e)
  {
    FUZZ_REQUIRE(e.what()[0] != '\0', "a refused file came without a message");
    return 0;
  }
  const int channels = source->channels();
  const double rate = source->sampleRate();
  FUZZ_REQUIRE(channels == 1 || channels == 2,
               "the reader let " + std::to_string(channels) + " channels through");
  FUZZ_REQUIRE(rate >= 1000 && rate <= 768000,
               "the reader let a rate of " + std::to_string(rate) + " Hz through");

  // Every file starts from the same processing state: a set-up of another block size first makes the
  // plug-in derive everything anew.
  try
  {
    w.Plugin.prepare(rate, channels, block + 1, use64);
    w.Plugin.prepare(rate, channels, block, use64);
  }
  catch (const HostError& e)
  {
    Fail(std::string("the plug-in refused audio the reader accepted: ") + e.what());
  }
  try
  {
    if (use64)
      Render<double>(w.Plugin, *source, block);
    else
      Render<float>(w.Plugin, *source, block);
  }
  catch (const HostError& e)
  {
    // A file that breaks off while it is read ends the render with a message, as varo-render does.
    FUZZ_REQUIRE(e.what()[0] != '\0', "a failed read came without a message");
  }
  w.Plugin.stop();
  return 0;
}
