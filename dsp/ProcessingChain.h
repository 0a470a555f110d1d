#pragma once

#include "dsp/AnalogModels.h"
#include "dsp/EmphasisClipper.h"
#include "dsp/VintageOptoCompressor.h"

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
};

struct ChainStages
{
  EmphasisClipper& Pre;
  VintageOptoCompressor& Compressor;
  AnalogModels& Analog;
  EmphasisClipper& Post;
};

// Processes n frames. work and dry hold 2n values each (interleaved stereo); inputs and outputs may
// be the same buffers.
void RunChain(const ChainSettings& settings, ChainStages& stages, const double* in0, const double* in1,
              double* out0, double* out1, double* work, double* dry, int n) noexcept;

// The same, one stage after the other over the whole block through the stages' own block operations:
// the plain statement of the chain, which RunChain falls back to when a stage is set up in a way the
// fast form does not cover (internal oversampling, a mix below 100 %, the compressor's own analog
// stage), and against which the tests hold the fast form.
void RunChainStaged(const ChainSettings& settings, ChainStages& stages, const double* in0, const double* in1,
                    double* out0, double* out1, double* work, double* dry, int n) noexcept;
