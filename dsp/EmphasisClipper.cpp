#include "dsp/EmphasisClipper.h"

#include "platform/core/InstructionSet.h"

namespace
{
struct ShelfDesign
{
  double CornerHz;
  double GainDb;
  double Slope;
};

// Boosts first, then the cuts that undo them exactly.
constexpr ShelfDesign kShelves[4] = {
    {120.0, 10.0, 1.4}, {850.0, 6.0, 0.4}, {120.0, -10.0, 1.4}, {850.0, -6.0, 0.4}};

// Three passes over the values: the two boosts, the clipper, the two cuts. In each shelf pass the two
// recursions overlap, B values at a time; the values that do not fill a block go one by one.
template <int B>
void RunPasses(EmphasisClipper& e, double* values, int count, double inputGain, double outputGain) noexcept
{
  using V = Dsp::simd::Vec<B>;
  using Dsp::simd::Load;
  using Dsp::simd::Store;
  EmphasisClipper::Blocks<B> stage(e);
  const int blocked = count / B * B;
  for (int i = 0; i < blocked; i += B) Store(values + i, stage.Boost(Load<V>(values + i) * inputGain));
  for (int i = blocked; i < count; ++i) values[i] = stage.Boost(values[i] * inputGain);
  for (int i = 0; i < blocked; i += B) Store(values + i, EmphasisClipper::Clip(Load<V>(values + i)));
  for (int i = blocked; i < count; ++i) values[i] = EmphasisClipper::Clip(values[i]);
  for (int i = 0; i < blocked; i += B) Store(values + i, stage.Cut(Load<V>(values + i)) * outputGain);
  for (int i = blocked; i < count; ++i) values[i] = stage.Cut(values[i]) * outputGain;
  stage.Finish();
}

} // namespace

void EmphasisClipper::SetRate(int rate) noexcept
{
  SampleRate = rate;
  for (int i = 0; i < 4; ++i)
    Shelf[i].Setup(kShelves[i].CornerHz / SampleRate, kShelves[i].GainDb, kShelves[i].Slope);
  DeriveBlockForms();
}

void EmphasisClipper::DeriveBlockForms() noexcept
{
  for (int i = 0; i < 4; ++i)
  {
    const Dsp::BiquadCoefficients k = Shelf[i].Section().k;
    Shelf2[i].Design(k);
    Shelf4[i].Design(k);
  }
}

void EmphasisClipper::Process(double* values, int count, double inputGain, double outputGain) noexcept
{
  if (values == nullptr || count <= 0) return;
  iplug::RunWithInstructionSet([&] { RunPasses<4>(*this, values, count, inputGain, outputGain); },
                               [&] { RunPasses<2>(*this, values, count, inputGain, outputGain); });
}
