/*
 * Builds the chain's compressor with its fixed analog settings, and puts all four stages at the
 * chain's rate with their state cleared.
 */
#include "dsp/ChainSetUp.h"

std::unique_ptr<VintageOptoCompressor> NewChainCompressor()
{
  auto compressor = std::make_unique<VintageOptoCompressor>();
  compressor->SetRate(44100);
  compressor->SetParam3(0.0);
  compressor->SetSaturation(true);
  compressor->SetDrive(1.0);
  return compressor;
}

void SetUpChainStages(const ChainStages& stages, int chainRate)
{
  VintageOptoCompressor& compressor = stages.Compressor;
  compressor.SetRate(chainRate);
  // With no oversampling of its own, no analog stage inside the compressor and a mix of 100 %,
  // RunChain can use its fast pipeline instead of the staged form.
  compressor.SetOversampling(1);
  compressor.SetPreAnalog(false);
  for (int c = 0; c < 2; ++c)
  {
    compressor.FastEnvelope[c].Level = 0.0;
    compressor.SlowEnvelope[c].Level = 0.0;
    compressor.ChannelGain[c] = 1.0;
  }

  AnalogModels& analog = stages.Analog;
  analog.SetAmount(0.0);
  analog.SetModel(AnalogModels::ModelValve);
  analog.SetRate(chainRate);
  analog.SetOversampling(1);
  analog.ResetFilters();
  analog.Polynomial = false;

  stages.Pre.SetRate(chainRate);
  stages.Post.SetRate(chainRate);
}
