#pragma once

#include "dsp/AnalogModels.h"
#include "dsp/RelaxedAtomic.h"
#include "dsp/ZeroPagesBuffer.h"
#include "platform/dspfilters/Filters.h"

#include <cstdint>
#include <memory>

// Base of the compressor: generic parameters, wet/dry mix, internal oversampling with three anti-alias
// filters and an embedded analog stage that can run ahead of the compression. Audio is interleaved
// stereo, processed in place. The owner destroys it through its most derived type.
class AudioCompressor
{
public:
  // Capacity of the working buffers in stereo frames at the internal rate.
  static constexpr int kMaxFrames = 32768;

  AudioCompressor(const AudioCompressor&) = delete;
  AudioCompressor& operator=(const AudioCompressor&) = delete;

  // Smallest gain reached during the last processed block.
  virtual double GetGain();
  virtual void SetRate(int rate);
  // Generic parameter slots 0 to 2: the design keeps them, and nothing in this system sets them.
  virtual void SetParam0(double value);
  virtual void SetParam1(double value);
  virtual void SetParam2(double value);
  // Slot 3, the peak reduction 0..1.
  virtual void SetParam3(double value);
  virtual void SetMix(double mix);
  virtual void SetSaturation(bool on);
  virtual void SetPreAnalog(bool on);
  // Drive of the embedded stage, x in units of 18 dB; returns its linear drive.
  virtual double SetDrive(double x);
  virtual void SetHiss(bool on);
  // The compressor's own oversampling: the design keeps it, the plug-in runs it at factor 1 (its chain
  // oversamples), and only the compressor's tests run it above. factor <= 0 is taken as 1, and one above
  // kMaxFrames as kMaxFrames (a frame must fit the buffers).
  virtual void SetOversampling(int factor);
  virtual void SetOptionFlag(bool on);
  // Restarts the anti-alias filters and designs them again, also those of the embedded stage.
  virtual void ResetFilters();
  virtual void UpdateParam(int index) = 0;
  virtual void ProcessInterleaved(double* buffer, const double* second, int frames) = 0;
  virtual void Refresh() = 0;

  // Block entry point. second (same length as buffer) is needed only when Oversampling is 2 or more.
  // Blocks that would not fit the working buffers at the internal rate are processed in pieces.
  void RunOversampled(double* buffer, int frames, const double* second = nullptr) noexcept;

  RelaxedAtomic<int32_t> SampleRate{44100};
  RelaxedAtomic<double> Params[4] = {0.0, 0.0, 0.0, 0.0};
  RelaxedAtomic<double> Mix{1.0};
  RelaxedAtomic<double> MinGain{1.0};
  ZeroPagesBuffer WorkBuffer;
  ZeroPagesBuffer SideBuffer;
  ZeroPagesBuffer DryBuffer;
  RelaxedAtomic<int32_t> Oversampling{1};
  bool OptionFlag = false;
  bool Saturation = false;
  RelaxedAtomic<bool> PreAnalog{false};
  // Runs ahead of the compression only with PreAnalog, which the plug-in turns off: kept by the design.
  AnalogModels EmbeddedAnalog;
  // The anti-alias filters of the compressor's own oversampling, which only its tests run (see
  // SetOversampling).
  Dsp::ButterLowPass<9, 2> UpFilter;
  Dsp::ButterLowPass<9, 2> SideFilter;
  Dsp::ButterLowPass<9, 2> DownFilter;

protected:
  AudioCompressor();
  ~AudioCompressor() = default;

  void DesignAntiAliasFilters() noexcept;

private:
  void RunPiece(double* buffer, int frames, const double* second, int factor) noexcept;
};
