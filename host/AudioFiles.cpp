/*
 * Reads and writes the host program's audio through libsndfile. openWav gives a WavSource that
 * checks its file before use: it must exist, not be a folder, be WAV, WAVEX or RF64, have one or
 * two channels and a rate of 1000 to 768000 Hz. It keeps the frame count that headerFrames reads
 * from the header, so declaredFrames can reveal a file cut short. memorySource serves interleaved
 * samples from a vector. WavWriter writes float WAV through its output object's descriptor, and
 * finish closes the file so that a failed header write is reported.
 */
#include "host/AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/Vst3Plugin.h"

namespace varo::host
{

namespace
{

// The lowest byte comes first, so the loop starts at the highest: {0x10, 0x02} with count 2 gives
// 0x0210, which is 528.
std::uint64_t littleEndian(const unsigned char* bytes, int count)
{
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// The frames that a WAV file's header gives to its data chunk (RIFF, or RF64 with the sizes in its ds64
// chunk), -1 when it gives none to go by. libsndfile reports only the frames the file holds, so a file cut
// short is told apart by this.
std::int64_t headerFrames(const std::string& path)
{
  constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF; // a writer that could not go back to fill it in
  // Bounds the walk to a fixed number of chunks before giving up with -1.
  constexpr int kMaxChunks = 1000;
  std::ifstream f(path, std::ios::binary);
  unsigned char riff[12];
  if (!f.read(reinterpret_cast<char*>(riff), sizeof riff)) return -1;
  const bool rf64 = std::memcmp(riff, "RF64", 4) == 0;
  // The 12-byte header holds the tag at 0, the total size at 4 and the form type at 8.
  if ((!rf64 && std::memcmp(riff, "RIFF", 4) != 0) || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
  std::uint64_t rf64DataSize = 0;
  std::uint64_t blockAlign = 0;
  for (int chunk = 0; chunk < kMaxChunks; ++chunk)
  {
    unsigned char head[8], body[16];
    if (!f.read(reinterpret_cast<char*>(head), sizeof head)) return -1;
    std::uint64_t size = littleEndian(head + 4, 4);
    // The chunk's body starts here, and the skip at the end of the loop is measured from it.
    const std::streamoff start = f.tellg();
    if (std::memcmp(head, "data", 4) == 0)
    {
      // In RF64 a data size of all ones means the true size is the 64-bit value read earlier from
      // ds64; in plain RIFF it leaves nothing to go by.
      if (rf64 && size == kUnknownSize)
        size = rf64DataSize;
      else if (size == kUnknownSize)
        return -1;
      // Without an earlier fmt chunk there is no frame size. With a block align of 4 (16-bit
      // stereo), a data size of 4000 gives 1000 frames.
      if (blockAlign == 0) return -1;
      return static_cast<std::int64_t>(size / blockAlign);
    }
    if (std::memcmp(head, "ds64", 4) == 0 || std::memcmp(head, "fmt ", 4) == 0)
    {
      // The first 16 bytes are enough: the ds64 data size lies at 8 to 15, and the fmt block align
      // at 12 and 13.
      if (!f.read(reinterpret_cast<char*>(body), sizeof body)) return -1;
      if (head[0] == 'd')
        rf64DataSize = littleEndian(body + 8, 8);
      else
        blockAlign = littleEndian(body + 12, 2);
    }
    // Chunks are padded to an even size, so a chunk of size 5 skips 6 bytes.
    f.seekg(start + static_cast<std::streamoff>(size + (size & 1)));
  }
  return -1;
}

class WavSource : public AudioSource
{
public:
  explicit WavSource(const std::string& path) : mPath(path)
  {
    std::error_code ec;
    // These checks come before libsndfile so that the message names the actual cause.
    if (!std::filesystem::exists(path, ec)) throw HostError("no such input file: " + path);
    if (std::filesystem::is_directory(path, ec))
      throw HostError("the input " + path + " is a folder, not a WAV file");
    mFile = sf_open(path.c_str(), SFM_READ, &mInfo);
    if (!mFile)
    {
      // The reason is taken before the probe. The probe then tells a file the system will not
      // open, with the system's reason, from one libsndfile cannot parse.
      std::string why = sf_strerror(nullptr);
      FILE* probe = std::fopen(path.c_str(), "rb");
      if (!probe) throw HostError("cannot read " + path + ": " + std::strerror(errno));
      std::fclose(probe);
      throw HostError("the input " + path + " is not a readable WAV file (" + why + ")");
    }
    int major = mInfo.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64)
    {
      // A throwing constructor runs no destructor, so each rejection closes the handle itself.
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
    mHeaderFrames = headerFrames(path);
  }
  ~WavSource() override { sf_close(mFile); }
  int channels() const override { return mInfo.channels; }
  double sampleRate() const override { return mInfo.samplerate; }
  std::int64_t frames() const override { return mInfo.frames; }
  // A header that gives nothing (-1) yields the frames held. A header of 48000 with 30000 held
  // yields 48000, which differs from frames().
  std::int64_t declaredFrames() const override { return std::max<std::int64_t>(mHeaderFrames, mInfo.frames); }
  std::int64_t read(double* interleaved, std::int64_t count) override
  {
    sf_count_t n = sf_readf_double(mFile, interleaved, count);
    // Zero frames without an error is the end of the file; a negative count, or zero with an
    // error, throws.
    if (n < 0 || (n == 0 && sf_error(mFile) != SF_ERR_NO_ERROR))
      throw HostError("reading " + mPath + " failed: " + sf_strerror(mFile));
    return n;
  }
  std::string describe() const override { return mPath; }

private:
  std::string mPath;
  std::int64_t mHeaderFrames = -1;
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
  // Integer division drops a trailing partial frame; channels must not be zero.
  std::int64_t frames() const override { return static_cast<std::int64_t>(mSamples.size()) / mChannels; }
  std::int64_t read(double* interleaved, std::int64_t count) override
  {
    // Clamps the request to the frames left, so at the end it copies nothing and returns 0. mPos
    // counts frames, so the sample offset is mPos times the channels.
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

WavWriter::WavWriter(const std::string& path, int channels, double rate) : mOutput(path, "the output")
{
  SF_INFO info{};
  info.channels = channels;
  // libsndfile takes a whole rate, so 44100.4 becomes 44100.
  info.samplerate = static_cast<int>(std::lround(rate));
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  // SF_FALSE leaves the descriptor open when libsndfile closes, since the output object holds it.
  mFile = sf_open_fd(mOutput.descriptor(), SFM_WRITE, &info, SF_FALSE);
  if (!mFile) throw HostError("cannot write the output " + path + ": " + sf_strerror(nullptr));
}

WavWriter::~WavWriter()
{
  if (mFile) sf_close(static_cast<SNDFILE*>(mFile));
}

void WavWriter::write(const double* interleaved, std::int64_t frames)
{
  auto* file = static_cast<SNDFILE*>(mFile);
  // Cleared so that only an errno set by this write is taken as the system's reason.
  errno = 0;
  if (frames > 0 && sf_writef_double(file, interleaved, frames) != frames)
  {
    // The system's own reason where it gave one ("No space left on device"), libsndfile's otherwise.
    if (errno != 0) mOutput.fail("cannot write", errno);
    throw HostError("cannot write the output " + mOutput.path() + ": " + sf_strerror(file));
  }
}

void WavWriter::finish()
{
  auto* file = static_cast<SNDFILE*>(mFile);
  // Cleared before closing so that the destructor cannot close the file again, even when finish
  // throws.
  mFile = nullptr;
  errno = 0;
  // Closing writes the header's sizes, which can fail as any write can.
  if (file && sf_close(file) != 0)
  {
    if (errno != 0) mOutput.fail("cannot write", errno);
    throw HostError("cannot write the output " + mOutput.path());
  }
}

void WavWriter::commit()
{
  mOutput.commit();
}

} // namespace varo::host
