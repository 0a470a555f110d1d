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
// recursions overlap, and B values at a time go through each shelf in block form; the values that do
// not fill a block go through the scalar form with the same history. (One pass for everything is
// slower: the clipper's division stands between the recursions and stalls them.)
template <int B>
void RunPasses(Dsp::BiquadSection (&s)[4], const Dsp::BlockBiquad<B> (&c)[4], double* values, int count,
               double inputGain, double outputGain) noexcept
{
  using V = Dsp::simd::Vec<B>;
  using Dsp::simd::Load;
  using Dsp::simd::Store;
  const int blocked = count / B * B;
  {
    auto b0 = Dsp::BlockBiquadState<B>::From(s[0]);
    auto b1 = Dsp::BlockBiquadState<B>::From(s[1]);
    for (int i = 0; i < blocked; i += B) Store(values + i, b1.Step(c[1], b0.Step(c[0], Load<V>(values + i) * inputGain)));
    b0.To(s[0]);
    b1.To(s[1]);
    for (int i = blocked; i < count; ++i) values[i] = s[1].Tick(s[0].Tick(values[i] * inputGain));
  }
  for (int i = 0; i < blocked; i += B) Store(values + i, EmphasisClipper::Clip(Load<V>(values + i)));
  for (int i = blocked; i < count; ++i) values[i] = EmphasisClipper::Clip(values[i]);
  {
    auto b2 = Dsp::BlockBiquadState<B>::From(s[2]);
    auto b3 = Dsp::BlockBiquadState<B>::From(s[3]);
    for (int i = 0; i < blocked; i += B)
      Store(values + i, b3.Step(c[3], b2.Step(c[2], Load<V>(values + i))) * outputGain);
    b2.To(s[2]);
    b3.To(s[3]);
    for (int i = blocked; i < count; ++i) values[i] = s[3].Tick(s[2].Tick(values[i])) * outputGain;
  }
}

VARO_TARGET_AVX2_FMA void RunPassesAvx2(Dsp::BiquadSection (&s)[4], const Dsp::BlockBiquad<4> (&c)[4],
                                        double* values, int count, double inputGain, double outputGain) noexcept
{
  RunPasses<4>(s, c, values, count, inputGain, outputGain);
}

VARO_TARGET_BASELINE void RunPassesBaseline(Dsp::BiquadSection (&s)[4], const Dsp::BlockBiquad<2> (&c)[4],
                                            double* values, int count, double inputGain, double outputGain) noexcept
{
  RunPasses<2>(s, c, values, count, inputGain, outputGain);
}
} // namespace

void EmphasisClipper::SetRate(int rate) noexcept
{
  SampleRate = rate;
  for (int i = 0; i < 4; ++i)
    Shelf[i].Setup(kShelves[i].CornerHz / SampleRate, kShelves[i].GainDb, kShelves[i].Slope);
}

void EmphasisClipper::Process(double* values, int count, double inputGain, double outputGain) noexcept
{
  if (values == nullptr || count <= 0) return;
  Dsp::BiquadSection s[4] = {Shelf[0].Section(), Shelf[1].Section(), Shelf[2].Section(), Shelf[3].Section()};
  if (VARO_HAS_AVX2_PATH && iplug::ActiveInstructionSet() == iplug::EInstructionSet::kAvx2Fma)
  {
    for (int i = 0; i < 4; ++i) Shelf4[i].Design(s[i].k);
    RunPassesAvx2(s, Shelf4, values, count, inputGain, outputGain);
  }
  else
  {
    for (int i = 0; i < 4; ++i) Shelf2[i].Design(s[i].k);
    RunPassesBaseline(s, Shelf2, values, count, inputGain, outputGain);
  }

  // A non-finite input would otherwise stay in the shelves and silence the stage for good.
  if (s[0].HistoryIsFinite() && s[1].HistoryIsFinite() && s[2].HistoryIsFinite() && s[3].HistoryIsFinite())
    for (int i = 0; i < 4; ++i) Shelf[i].SetSection(s[i]);
  else
    for (auto& shelf : Shelf) shelf.ClearHistory();
}
