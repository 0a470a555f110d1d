#pragma once
// Audio sources and the WAV writer of varo-render.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/OutputFile.h"

namespace varo::host
{

// Interleaved frames from a file or from memory.
class AudioSource
{
public:
  virtual ~AudioSource() = default;
  virtual int channels() const = 0;
  virtual double sampleRate() const = 0;
  virtual std::int64_t frames() const = 0;
  // The frames the file's header promises: more than can be read when the file was cut short.
  virtual std::int64_t declaredFrames() const { return frames(); }
  // Reads up to count frames into interleaved; returns the frames read (0 at the end).
  virtual std::int64_t read(double* interleaved, std::int64_t count) = 0;
  virtual std::string describe() const = 0;
};

// Opens a WAV file (WAV, WAVE_FORMAT_EXTENSIBLE or RF64); throws HostError with a clear message.
std::unique_ptr<AudioSource> openWav(const std::string& path);
// Interleaved samples held in memory.
std::unique_ptr<AudioSource> memorySource(std::vector<double> interleaved, int channels, double rate,
                                          std::string description);

// Writes 32-bit float WAV, whole or not at all (see OutputFile): the named file is replaced only by
// close() or commit(), and left as it was when the writer goes before. Throws HostError when the file
// cannot be made or written.
class WavWriter
{
public:
  WavWriter(const std::string& path, int channels, double rate);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  void write(const double* interleaved, std::int64_t frames);
  // Completes the file (its header) without putting it in place yet.
  void finish();
  // Puts the completed file in place of the named one.
  void commit();
  void close()
  {
    finish();
    commit();
  }

private:
  OutputFile mOutput;
  void* mFile = nullptr;
};

} // namespace varo::host
