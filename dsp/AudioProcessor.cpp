#include "dsp/AudioProcessor.h"

#include <algorithm>

AudioProcessor::AudioProcessor()
    : WorkBuffer(2 * kMaxFrames),
      DryBuffer(2 * kMaxFrames)
{
}

void AudioProcessor::DesignAntiAliasFilters() noexcept
{
  // The base rate's Nyquist frequency expressed at the oversampled rate. At factor 1 this is Nyquist
  // itself, which designs a pass-through; the filters do not run then.
  const double cutoff = 0.5 * SampleRate / (static_cast<double>(SampleRate) * Oversampling);
  UpFilter.Setup(1.0, cutoff);
  DownFilter.Setup(1.0, cutoff);
}

void AudioProcessor::SetOversampling(int factor)
{
  Oversampling = std::clamp(factor, 1, kMaxFrames);
  DesignAntiAliasFilters();
  UpdateCoefficients();
}

void AudioProcessor::SetMix(double mix)
{
  Mix = mix;
}

void AudioProcessor::ResetFilters()
{
  UpFilter.SetPassThrough();
  DownFilter.SetPassThrough();
  DesignAntiAliasFilters();
}

void AudioProcessor::SetRate(int rate)
{
  SampleRate = rate;
}

void AudioProcessor::RunOversampled(double* buffer, int frames) noexcept
{
  if (buffer == nullptr) return;
  const int factor = std::clamp<int>(Oversampling, 1, kMaxFrames);
  const int piece = kMaxFrames / factor;
  // Zero frames still make one call: the stage counts its calls (see AnalogModels' start-up silence).
  do
  {
    const int n = std::clamp(frames, 0, piece);
    RunPiece(buffer, n);
    buffer += 2 * n;
    frames -= n;
  } while (frames > 0);
}

void AudioProcessor::RunPiece(double* buffer, int frames) noexcept
{
  const int factor = std::clamp<int>(Oversampling, 1, kMaxFrames);
  const double mix = Mix;
  const double dryShare = 1.0 - mix;
  double* work = buffer;
  int n = frames;
  if (factor >= 2)
  {
    n = frames * factor;
    work = WorkBuffer.get();
    for (int i = 0; i < frames; ++i)
      for (int k = 0; k < factor; ++k)
      {
        work[2 * (i * factor + k)] = buffer[2 * i];
        work[2 * (i * factor + k) + 1] = buffer[2 * i + 1];
      }
    UpFilter.Process(n, work);
  }
  // A mix of exactly 1 passes the processed signal as it is: no dry copy, no blend.
  const bool blend = mix != 1.0;
  double* dry = DryBuffer.get();
  if (blend) std::copy(work, work + 2 * n, dry);
  ProcessInterleaved(work, n);
  if (blend)
    for (int i = 0; i < 2 * n; ++i) work[i] = work[i] * mix + dry[i] * dryShare;
  if (factor >= 2)
  {
    DownFilter.Process(n, work);
    for (int i = 0; i < frames; ++i)
    {
      buffer[2 * i] = work[2 * i * factor];
      buffer[2 * i + 1] = work[2 * i * factor + 1];
    }
    if (!UpFilter.HistoryIsFinite() || !DownFilter.HistoryIsFinite())
    {
      UpFilter.ClearHistory();
      DownFilter.ClearHistory();
    }
  }
}
