#include "host/AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/Vst3Plugin.h"

namespace varo::host
{

namespace
{

class WavSource : public AudioSource
{
public:
  explicit WavSource(const std::string& path) : mPath(path)
  {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw HostError("no such input file: " + path);
    if (std::filesystem::is_directory(path, ec))
      throw HostError("the input " + path + " is a folder, not a WAV file");
    mFile = sf_open(path.c_str(), SFM_READ, &mInfo);
    if (!mFile)
    {
      std::string why = sf_strerror(nullptr);
      FILE* probe = std::fopen(path.c_str(), "rb");
      if (!probe) throw HostError("cannot read " + path + ": " + std::strerror(errno));
      std::fclose(probe);
      throw HostError("the input " + path + " is not a readable WAV file (" + why + ")");
    }
    int major = mInfo.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64)
    {
      sf_close(mFile);
      throw HostError("the input " + path + " is not a WAV file");
    }
    if (mInfo.channels < 1 || mInfo.channels > 2)
    {
      sf_close(mFile);
      throw HostError("the input " + path + " has " + std::to_string(mInfo.channels) +
                      " channels; the plug-in takes mono or stereo");
    }
    if (mInfo.samplerate < 1000 || mInfo.samplerate > 768000)
    {
      sf_close(mFile);
      throw HostError("the input " + path + " has an unusable sample rate of " +
                      std::to_string(mInfo.samplerate) + " Hz");
    }
  }
  ~WavSource() override { sf_close(mFile); }
  int channels() const override { return mInfo.channels; }
  double sampleRate() const override { return mInfo.samplerate; }
  std::int64_t frames() const override { return mInfo.frames; }
  std::int64_t read(double* interleaved, std::int64_t count) override
  {
    sf_count_t n = sf_readf_double(mFile, interleaved, count);
    if (n < 0 || (n == 0 && sf_error(mFile) != SF_ERR_NO_ERROR))
      throw HostError("reading " + mPath + " failed: " + sf_strerror(mFile));
    return n;
  }
  std::string describe() const override { return mPath; }

private:
  std::string mPath;
  SF_INFO mInfo{};
  SNDFILE* mFile = nullptr;
};

class MemorySource : public AudioSource
{
public:
  MemorySource(std::vector<double> samples, int channels, double rate, std::string description)
      : mSamples(std::move(samples)), mChannels(channels), mRate(rate), mDescription(std::move(description))
  {
  }
  int channels() const override { return mChannels; }
  double sampleRate() const override { return mRate; }
  std::int64_t frames() const override { return static_cast<std::int64_t>(mSamples.size()) / mChannels; }
  std::int64_t read(double* interleaved, std::int64_t count) override
  {
    std::int64_t n = std::min(count, frames() - mPos);
    std::memcpy(interleaved, mSamples.data() + mPos * mChannels,
                static_cast<std::size_t>(n * mChannels) * sizeof(double));
    mPos += n;
    return n;
  }
  std::string describe() const override { return mDescription; }

private:
  std::vector<double> mSamples;
  int mChannels;
  double mRate;
  std::string mDescription;
  std::int64_t mPos = 0;
};

} // namespace

std::unique_ptr<AudioSource> openWav(const std::string& path)
{
  return std::make_unique<WavSource>(path);
}

std::unique_ptr<AudioSource> memorySource(std::vector<double> interleaved, int channels, double rate,
                                          std::string description)
{
  return std::make_unique<MemorySource>(std::move(interleaved), channels, rate, std::move(description));
}

WavWriter::WavWriter(const std::string& path, int channels, double rate) : mPath(path)
{
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = static_cast<int>(std::lround(rate));
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw HostError("the output " + path + " is a folder");
  mFile = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!mFile) throw HostError("cannot write " + path + ": " + sf_strerror(nullptr));
}

WavWriter::~WavWriter()
{
  if (mFile) sf_close(static_cast<SNDFILE*>(mFile));
}

void WavWriter::write(const double* interleaved, std::int64_t frames)
{
  if (frames > 0 && sf_writef_double(static_cast<SNDFILE*>(mFile), interleaved, frames) != frames)
    throw HostError("writing " + mPath + " failed: " + sf_strerror(static_cast<SNDFILE*>(mFile)));
}

void WavWriter::close()
{
  if (mFile && sf_close(static_cast<SNDFILE*>(mFile)) != 0)
  {
    mFile = nullptr;
    throw HostError("writing " + mPath + " failed");
  }
  mFile = nullptr;
}

} // namespace varo::host
