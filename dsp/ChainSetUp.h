#pragma once

#include "dsp/ProcessingChain.h"

#include <memory>

// The chain's stages as the plug-in builds and resets them. The plug-in, the chain's tests and the
// benchmarks all set their stages up through these, so that what the tests and benchmarks run is what the
// plug-in runs.

// The chain's compressor as the plug-in builds it: saturation and drive of its own analog stage set, no
// peak reduction yet, at 44.1 kHz until the first SetUpChainStages.
std::unique_ptr<VintageOptoCompressor> NewChainCompressor();

// The four stages as the plug-in's reset leaves them for a chain that runs at chainRate (the host rate
// times the oversampling ratio): each stage at that rate without oversampling of its own; the compressor
// without its own analog stage, its followers and channel gains cleared; the analog stage as the valve
// model at no colour with its filters cleared. Parameters and switches (peak reduction, hiss, linking,
// the mode's channel selector) are left as they are.
void SetUpChainStages(const ChainStages& stages, int chainRate);
