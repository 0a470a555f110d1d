#pragma once

#include "dsp/AnalogModels.h"
#include "dsp/EmphasisClipper.h"
#include "dsp/VintageOptoCompressor.h"

#include <cstdint>
#include <vector>

// The plug-in's signal chain at the oversampled rate, from the two input channels to the two output
// channels: input gain, pre-emphasis clipper, dry copy, mid/side encoding, compressor, decoding, wet/dry
// mix, make-up gain, analog stage with the post-emphasis clipper, gain compensation, output gain.
// The caller reads the parameters into ChainSettings and sets the compressor's channel switches for
// the mode; everything else happens here.

struct ChainSettings
{
  double InputGain = 1.0;  // linear
  double OutputGain = 1.0; // linear
  bool Bypass = false;     // only the two gains apply
  bool AnalogPre = true;   // "Analog" as read for the pre-emphasis clipper
  bool AnalogPost = true;  // and as read for the analog stage and the post-emphasis clipper
  bool MidSide = false;    // "Mid" or "Side": encode before the compressor, decode after it
  double Wet = 1.0;
  double Dry = 0.0;
  double Makeup = 1.0;           // G, the make-up gain
  bool GainCompensation = false; // divide by G at the end (when G > 0)

  bool operator==(const ChainSettings&) const = default;
};

struct ChainStages
{
  EmphasisClipper& Pre;
  VintageOptoCompressor& Compressor;
  AnalogModels& Analog;
  EmphasisClipper& Post;
};

// Processes n frames. work and dry hold 2n values each (interleaved stereo); inputs and outputs may
// be the same buffers. The compressor reports the smallest gain of the n frames.
void RunChain(const ChainSettings& settings, ChainStages& stages, const double* in0, const double* in1,
              double* out0, double* out1, double* work, double* dry, int n) noexcept;

// The same, one stage after the other over the whole block through the stages' own block operations:
// the plain statement of the chain, which RunChain falls back to when a stage is set up in a way the
// fast form does not cover (internal oversampling, a mix below 100 %, the compressor's own analog
// stage), and against which the tests hold the fast form.
void RunChainStaged(const ChainSettings& settings, ChainStages& stages, const double* in0, const double* in1,
                    double* out0, double* out1, double* work, double* dry, int n) noexcept;

// The chain as the plug-in runs it: once for each multiple of the host rate in a host block, each time on
// the next n frames of the oversampler's buffers, and only then are the frames downsampled. A call with
// more calls of the block to come may keep its frames back, to be processed in one pass with those of the
// calls that follow: every call would otherwise pay the stages' set-up and the filling and emptying of
// the pipelines. Frames are joined only where that gives what call after call gives, bit for bit: calls of
// an even number of frames, when the next call continues them in the same buffers with the same settings
// (else the kept frames are processed first, with the settings they were read with). The compressor then
// reports the smallest gain of the last call's frames, as if the calls had run one by one.
class ProcessingChain
{
public:
  // The fused form works through a chunk of this many frames at a time.
  static constexpr int kChunkFrames = 512;

  ProcessingChain();

  // Sizes the work buffers for the staged form for calls of up to frames frames (allocates: not on the
  // audio thread). Longer calls are processed in pieces.
  void Reserve(int frames);

  // One call's n frames, read with settings s; more tells whether more calls of the host block follow.
  // When it returns false, every frame given so far has been processed.
  void Run(const ChainSettings& s, ChainStages& stages, const double* in0, const double* in1, double* out0,
           double* out1, int n, bool more) noexcept;

  // The same for a call that its caller knows to be read with the settings and stages of the frames kept
  // back: joins its frames to them when it continues them in the same buffers, and returns false (doing
  // nothing) when it does not, or when no frames are kept back.
  bool Continue(const double* in0, const double* in1, double* out0, double* out1, int n, bool more) noexcept;

  // Processes the frames kept back, if any.
  void Complete() noexcept;

  // Whether frames are kept back (not processed yet).
  bool Holding() const noexcept { return Held > 0; }

  // How many passes so far took the frames of more than one call (the tests see what was joined).
  uint64_t JoinedPasses() const noexcept { return Joined; }

private:
  std::vector<double> Work;
  std::vector<double> Dry;
  // The frames kept back: Held frames from In0, In1 to Out0, Out1, read with HeldSettings for these
  // stages; the last call's frames start at LastCall.
  ChainSettings HeldSettings;
  EmphasisClipper* Stages[2] = {nullptr, nullptr}; // the pre- and post-emphasis clippers
  VintageOptoCompressor* Compressor = nullptr;
  AnalogModels* Analog = nullptr;
  const double* In0 = nullptr;
  const double* In1 = nullptr;
  double* Out0 = nullptr;
  double* Out1 = nullptr;
  int Held = 0;
  int LastCall = 0;
  uint64_t Joined = 0;
};
