/*
 * Implements the compressor base's block path and setters. Setters store values in relaxed
 * atomics, and some also forward them to the embedded analog stage. RunOversampled cuts a block
 * into pieces that fit the working buffers and keeps the smallest gain over all of them. RunPiece
 * does several steps in order: it takes a dry copy, optionally runs the analog stage, calls the
 * derived ProcessInterleaved, and blends wet with dry. Above factor 1 it first repeats each frame
 * factor times and low-passes the result. After processing, it low-passes again and keeps every
 * factor-th frame.
 */
#include "dsp/AudioCompressor.h"
#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>

namespace
{
// With x = 1 the drive is 18 dB; with x = 0.5 it is 9 dB.
constexpr double kDriveRangeDb = 18.0;
} // namespace

AudioCompressor::AudioCompressor()
    : WorkBuffer(2 * kMaxFrames),
      SideBuffer(2 * kMaxFrames),
      DryBuffer(2 * kMaxFrames)
{
  EmbeddedAnalog.SetAmount(0.0);
}

double AudioCompressor::GetGain()
{
  // Written by RunOversampled after each block, so it reads 1.0 before any block has run.
  return MinGain;
}

void AudioCompressor::SetRate(int rate)
{
  SampleRate = rate;
  // The analog stage runs at the internal rate, for example 48000 x 2 = 96000 Hz.
  EmbeddedAnalog.SetRate(InternalRate(rate, Oversampling));
}

void AudioCompressor::SetParam0(double value)
{
  Params[0] = value;
  UpdateParam(0);
}

void AudioCompressor::SetParam1(double value)
{
  Params[1] = value;
  UpdateParam(1);
}

void AudioCompressor::SetParam2(double value)
{
  Params[2] = value;
  UpdateParam(2);
}

void AudioCompressor::SetParam3(double value)
{
  Params[3] = value;
  UpdateParam(3);
}

void AudioCompressor::SetMix(double mix)
{
  Mix = mix;
}

void AudioCompressor::SetSaturation(bool on)
{
  Saturation = on;
  EmbeddedAnalog.Polynomial = on;
}

void AudioCompressor::SetPreAnalog(bool on)
{
  PreAnalog = on;
}

double AudioCompressor::SetDrive(double x)
{
  const double driveDb = kDriveRangeDb * x;
  EmbeddedAnalog.DriveDb = driveDb;
  // Half of Amount's share of the drive is taken back; with Amount 1, a 9 dB drive becomes exp(4.5
  // dB in nepers).
  EmbeddedAnalog.Drive = std::exp((driveDb - 0.5 * EmbeddedAnalog.Amount * driveDb) * kNeperPerDb);
  return EmbeddedAnalog.Drive;
}

void AudioCompressor::SetHiss(bool on)
{
  EmbeddedAnalog.HissOn = on;
}

void AudioCompressor::DesignAntiAliasFilters() noexcept
{
  // The base rate's Nyquist frequency at the oversampled rate; a pass-through at factor 1.
  const double cutoff = 0.5 * SampleRate / (static_cast<double>(SampleRate) * Oversampling);
  UpFilter.Setup(1.0, cutoff);
  SideFilter.Setup(1.0, cutoff);
  DownFilter.Setup(1.0, cutoff);
}

void AudioCompressor::SetOversampling(int factor)
{
  Oversampling = std::clamp(factor, 1, kMaxFrames);
  DesignAntiAliasFilters();
  Refresh();
  // The stage is given the already multiplied rate, so its own oversampling stays at 1.
  EmbeddedAnalog.SetRate(InternalRate(SampleRate, Oversampling));
  EmbeddedAnalog.SetOversampling(1);
}

void AudioCompressor::SetOptionFlag(bool on)
{
  OptionFlag = on;
}

void AudioCompressor::ResetFilters()
{
  UpFilter.SetPassThrough();
  DownFilter.SetPassThrough();
  DesignAntiAliasFilters();
  EmbeddedAnalog.ResetFilters();
}

void AudioCompressor::RunOversampled(double* buffer, int frames, const double* second) noexcept
{
  if (buffer == nullptr) return;
  const int factor = std::clamp<int>(Oversampling, 1, kMaxFrames);
  // With factor 4 a piece is 8192 frames, which become 32768 internal frames and exactly fill the
  // buffers.
  const int piece = kMaxFrames / factor;
  // The reduction of the whole block is the smallest gain of its pieces. Zero frames still make one
  // call, which reports no reduction.
  double minGain = 1.0;
  do
  {
    const int n = std::clamp(frames, 0, piece);
    RunPiece(buffer, n, second, factor);
    // MinGain holds what the piece's processing left, so it is read after each piece.
    minGain = std::min<double>(minGain, MinGain);
    buffer += 2 * n;
    if (second != nullptr) second += 2 * n;
    frames -= n;
  } while (frames > 0);
  MinGain = minGain;
}

void AudioCompressor::RunPiece(double* buffer, int frames, const double* second, int factor) noexcept
{
  const double mix = Mix;
  const double dryShare = 1.0 - mix;
  double* dry = DryBuffer.get();
  // A mix of exactly 1 passes the processed signal as it is: no dry copy, no blend.
  const bool blend = mix != 1.0;
  // Factor 1 processes the caller's buffer in place, with no filters.
  if (factor < 2)
  {
    if (blend) std::copy(buffer, buffer + 2 * frames, dry);
    if (PreAnalog) EmbeddedAnalog.RunOversampled(buffer, frames);
    ProcessInterleaved(buffer, second, frames);
    if (blend)
      for (int i = 0; i < 2 * frames; ++i) buffer[i] = buffer[i] * mix + dry[i] * dryShare;
    return;
  }

  const int n = frames * factor;
  double* work = WorkBuffer.get();
  double* side = SideBuffer.get();
  for (int i = 0; i < frames; ++i)
    for (int k = 0; k < factor; ++k)
    {
      // Each frame is held for factor samples; UpFilter then smooths the steps.
      work[2 * (i * factor + k)] = buffer[2 * i];
      work[2 * (i * factor + k) + 1] = buffer[2 * i + 1];
    }
  UpFilter.Process(n, work);
  // The dry copy is taken at the internal rate, so it lines up sample for sample with the
  // processed signal.
  if (blend) std::copy(work, work + 2 * n, dry);
  // The second input is only carried along; without one the side path stays silent.
  if (second != nullptr)
  {
    for (int i = 0; i < frames; ++i)
      for (int k = 0; k < factor; ++k)
      {
        side[2 * (i * factor + k)] = second[2 * i];
        side[2 * (i * factor + k) + 1] = second[2 * i + 1];
      }
    SideFilter.Process(n, side);
  }
  if (PreAnalog) EmbeddedAnalog.RunOversampled(work, n);
  ProcessInterleaved(work, side, n);
  if (blend)
    for (int i = 0; i < 2 * n; ++i) work[i] = work[i] * mix + dry[i] * dryShare;
  DownFilter.Process(n, work);
  for (int i = 0; i < frames; ++i)
  {
    // Only the first of every factor filtered samples is kept.
    buffer[2 * i] = work[2 * i * factor];
    buffer[2 * i + 1] = work[2 * i * factor + 1];
  }
  // One non-finite history clears all three filters, so a single bad sample cannot keep ringing in
  // any of them.
  if (!UpFilter.HistoryIsFinite() || !SideFilter.HistoryIsFinite() || !DownFilter.HistoryIsFinite())
  {
    UpFilter.ClearHistory();
    SideFilter.ClearHistory();
    DownFilter.ClearHistory();
  }
}
