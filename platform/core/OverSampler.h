#pragma once

// Block oversampler: runs a processing function at 2, 4 or 8 times the host rate.
//
// Each factor of two is one stage of a polyphase IIR half-band filter pair (an interpolator on the
// way up, a decimator on the way down). A half-band filter H(z) = 0.5 * (A0(z^2) + z^-1 * A1(z^2))
// is built from two chains of first-order all-pass sections; run in polyphase form each chain works
// at the lower of the two rates, so a stage costs one multiply per coefficient per low-rate sample.
// The coefficients are elliptic (equiripple stopband, power complementary, so the passband ripple
// is far below 0.001 dB). They were designed for a 44.1 kHz host with a 20 kHz passband:
//
//   stage  rate  coefficients  stopband from        rejection  delay at DC (own-rate samples)
//   1      2x    8             24.1 kHz (0.2732)    104.1 dB   3.683
//   2      4x    3             68.2 kHz (0.3866)     96.1 dB   2.139
//   3      8x    2             156.4 kHz (0.4433)    98.6 dB   1.600
//
// (stopband edges as a fraction of the stage's own rate). A tone at or below 20 kHz therefore has
// its images and aliases at least 96 dB down at every factor. Up and down together, stage k adds
// 2 * delay / 2^k host samples; a whole sample of padding at the top rate brings the total to the
// latency the plug-in reports: 4.18 host samples at 2x (4), 5.00 at 4x (5) and 5.15 at 8x (5).
// The phase is not linear near 20 kHz; the delay is constant only at low and middle frequencies.

#include "platform/core/InstructionSet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace iplug
{

// A fixed underlying type, so that any int converts to a code: an unknown one means none.
enum EFactor : int
{
  kNone = 0,
  k2x = 1,
  k4x = 2,
  k8x = 3,
  kNumFactors
};

namespace oversampling
{

inline constexpr int kMaxStages = 3;
inline constexpr int kMaxCoefs = 8;

// Largest block the buffers are ever sized for; longer host blocks are processed in pieces.
inline constexpr int kMaxBlockSize = 32768;

struct HalfBandDesign
{
  int numCoefs;
  std::array<double, kMaxCoefs> coefs; // ascending; even indices feed branch 0, odd ones branch 1
};

inline constexpr std::array<HalfBandDesign, kMaxStages> kStageDesigns{{
    {8,
     {0.037365116712056175, 0.1393618247993496, 0.2813460114038552, 0.4362618268483417, 0.5844611708405284,
      0.7170654296993825, 0.8345820435003801, 0.9443040688885815}},
    {3, {0.06637482650008955, 0.2742086047937559, 0.6751236108971478}},
    {2, {0.11120975985690686, 0.5384564498142806}},
}};

// Samples of delay at the top rate added after the processing function, per factor code, so that
// the whole path matches the reported latency (see the table above).
inline constexpr std::array<int, kNumFactors> kPaddingAtTopRate{0, 1, 1, 0};
static_assert(std::all_of(kPaddingAtTopRate.begin(), kPaddingAtTopRate.end(),
                          [](int p) { return p == 0 || p == 1; }),
              "the padding delay line holds one sample");

// State magnitudes below this are flushed to zero between blocks: a decaying all-pass state would
// otherwise end up in denormals, which are slow on x86. 1e-20 is 400 dB below full scale.
inline constexpr double kFlushBelow = 1e-20;

// Two channels travel together, one per lane, so each multiply serves both.
using Lanes = double __attribute__((vector_size(16)));

// Where a stage reads and writes: two channel buffers of the caller's sample type, one channel buffer
// (a missing second channel reads as silence and is not written), or one buffer of lane pairs.
template <typename T> struct ChannelPair
{
  T* a;
  T* b;
  Lanes Load(int i) const noexcept { return Lanes{static_cast<double>(a[i]), static_cast<double>(b[i])}; }
  void Store(int i, Lanes v) const noexcept
  {
    a[i] = static_cast<T>(v[0]);
    b[i] = static_cast<T>(v[1]);
  }
};

template <typename T> struct SingleChannel
{
  T* a;
  Lanes Load(int i) const noexcept { return Lanes{static_cast<double>(a[i]), 0.0}; }
  void Store(int i, Lanes v) const noexcept { a[i] = static_cast<T>(v[0]); }
};

// Calls f with the pair of a and b, or with a alone when b is missing.
template <typename T, typename F> void WithChannels(T* a, T* b, F&& f)
{
  if (b)
    f(ChannelPair<T>{a, b});
  else
    f(SingleChannel<T>{a});
}

// Both branches of a stage side by side: branch 0 in lanes 0 and 1, branch 1 in lanes 2 and 3.
// Never passed by value: outside the AVX2 compilation that would change the calling convention.
using Quad = double __attribute__((vector_size(32)));

// The lane masks that comparisons of Lanes and Quads give.
using LaneMask = std::int64_t __attribute__((vector_size(16)));
using QuadMask = std::int64_t __attribute__((vector_size(32)));
template <typename V> using MaskOf = std::conditional_t<sizeof(V) == sizeof(Lanes), LaneMask, QuadMask>;

// A chain of N first-order all-pass sections (a + z^-1) / (1 + a z^-1) on vectors V whose lane j belongs
// to channel j % 2. Neighbouring sections share a state: the previous output of section k is the
// previous input of section k + 1, so the chain keeps N + 1 values.
template <int N, typename V> struct AllpassChain
{
  static constexpr int kLanes = sizeof(V) / sizeof(double);

  // Aligned to the vector's size: the baseline compilation aligns a Quad to 16 bytes only, while the
  // AVX2 one loads it with instructions that need 32.
  alignas(sizeof(V)) std::array<V, N> a{};
  alignas(sizeof(V)) std::array<V, N + 1> s{};

  // x through the sections, in place. They are written out one after the other (a loop over them would
  // keep the states in memory).
  void Process(V& x) noexcept { Run(x, std::make_index_sequence<N>{}); }

  void Clear() noexcept
  {
    for (auto& v : s) v = V{};
  }

  void ClearChannel(int channel) noexcept
  {
    for (auto& v : s)
      for (int l = channel; l < kLanes; l += 2) v[l] = 0.0;
  }

  // Flushes tiny states; returns per channel (lane) a mask that is not 0 where a state stopped being
  // finite. Whole vectors at a time, without a branch per lane: this runs after every block, however short.
  LaneMask Tidy() noexcept
  {
    MaskOf<V> bad{};
    for (auto& v : s)
    {
      const V magnitude = v < 0.0 ? -v : v; // NaN stays NaN
      v = magnitude < kFlushBelow ? V{} : v;
      bad |= ~(magnitude <= std::numeric_limits<double>::max());
    }
    if constexpr (kLanes == 4)
      return LaneMask{bad[0] | bad[2], bad[1] | bad[3]};
    else
      return bad;
  }

private:
  template <std::size_t... K> void Run(V& x, std::index_sequence<K...>) noexcept
  {
    (Section<K>(x), ...);
    s[N] = x;
  }

  // (a + z^-1) / (1 + a z^-1): y = x[n-1] + a (x[n] - y[n-1]), one multiplication.
  template <std::size_t K> void Section(V& x) noexcept
  {
    const V in = x;
    x = s[K] + a[K] * (in - s[K + 1]);
    s[K] = in;
  }
};

// The two branches of a stage: x0 through branch 0 and x1 through branch 1. Branches of equal length
// share one chain of four-lane vectors, so each operation serves both.
template <int N0, int N1> struct Branches
{
  AllpassChain<N0, Lanes> c0;
  AllpassChain<N1, Lanes> c1;

  void SetCoef(int branch, int k, double v) noexcept { (branch == 0 ? c0.a[k] : c1.a[k]) = Lanes{v, v}; }
  std::pair<Lanes, Lanes> Run(Lanes x0, Lanes x1) noexcept
  {
    c0.Process(x0);
    c1.Process(x1);
    return {x0, x1};
  }

  void Clear() noexcept
  {
    c0.Clear();
    c1.Clear();
  }

  // Tidies both chains; a channel that stopped being finite in either starts again from silence in both.
  LaneMask Tidy() noexcept { return c0.Tidy() | c1.Tidy(); }

  void ClearChannel(int channel) noexcept
  {
    c0.ClearChannel(channel);
    c1.ClearChannel(channel);
  }
};

template <int N> struct Branches<N, N>
{
  AllpassChain<N, Quad> c;

  void SetCoef(int branch, int k, double v) noexcept { c.a[k][2 * branch] = c.a[k][2 * branch + 1] = v; }

  std::pair<Lanes, Lanes> Run(Lanes x0, Lanes x1) noexcept
  {
    Quad y{x0[0], x0[1], x1[0], x1[1]};
    c.Process(y);
    return {Lanes{y[0], y[1]}, Lanes{y[2], y[3]}};
  }

  void Clear() noexcept { c.Clear(); }
  LaneMask Tidy() noexcept { return c.Tidy(); }
  void ClearChannel(int channel) noexcept { c.ClearChannel(channel); }
};

// One half-band stage for a pair of channels, with separate interpolator and decimator states.
// Coefficients alternate between the branches: even indices feed branch 0, odd ones branch 1.
template <int Stage> struct HalfBandStage
{
  static constexpr int kCoefs = kStageDesigns[Stage].numCoefs;
  using Pair = Branches<(kCoefs + 1) / 2, kCoefs / 2>;

  // One input sample -> the even and the odd output sample.
  struct Interpolator
  {
    Pair branches;

    std::pair<Lanes, Lanes> Step(Lanes x) noexcept { return branches.Run(x, x); }
  };

  // An even and an odd input sample -> one output sample.
  struct Decimator
  {
    Pair branches;
    Lanes odd{}; // odd input of the previous pair, for the z^-1

    Lanes Step(Lanes even, Lanes nextOdd) noexcept
    {
      const auto [y0, y1] = branches.Run(even, odd);
      odd = nextOdd;
      return 0.5 * (y0 + y1);
    }
  };

  Interpolator up;
  Decimator down;

  HalfBandStage() noexcept
  {
    for (int i = 0; i < kCoefs; ++i)
    {
      const double c = kStageDesigns[Stage].coefs[i];
      up.branches.SetCoef(i % 2, i / 2, c);
      down.branches.SetCoef(i % 2, i / 2, c);
    }
  }

  void ClearUp() noexcept { up.branches.Clear(); }

  void ClearDown() noexcept
  {
    down.branches.Clear();
    down.odd = Lanes{0.0, 0.0};
  }

  // A channel whose state stopped being finite starts again from silence, so one NaN or infinity in the
  // signal cannot silence the path for good; the other channel of the pair goes on undisturbed.
  void TidyUp() noexcept
  {
    const LaneMask bad = up.branches.Tidy();
    if ((bad[0] | bad[1]) != 0) [[unlikely]]
      for (int l = 0; l < 2; ++l)
        if (bad[l] != 0) up.branches.ClearChannel(l);
  }

  void TidyDown() noexcept
  {
    const Lanes odd = down.odd < 0.0 ? -down.odd : down.odd;
    const LaneMask bad = down.branches.Tidy() | ~(odd <= std::numeric_limits<double>::max());
    if ((bad[0] | bad[1]) != 0) [[unlikely]]
      for (int l = 0; l < 2; ++l)
        if (bad[l] != 0)
        {
          down.branches.ClearChannel(l);
          down.odd[l] = 0.0;
        }
  }
};

// Sample i at stage K's input rate through stages K to Last, written at Last's output rate. Each stage
// is a serial recursion; running all of them in one loop lets the processor overlap them, where a pass
// per stage would wait on one recursion at a time.
template <int K, int Last, typename Chains, typename Dst>
void UpFrom(Chains& chains, Lanes x, const Dst& out, int i) noexcept
{
  const auto [even, odd] = std::get<K>(chains).Step(x);
  if constexpr (K == Last)
  {
    out.Store(2 * i, even);
    out.Store(2 * i + 1, odd);
  }
  else
  {
    UpFrom<K + 1, Last>(chains, even, out, 2 * i);
    UpFrom<K + 1, Last>(chains, odd, out, 2 * i + 1);
  }
}

// Sample i at stage K's output rate, from Last's input read at 2^(Last - K + 1) times that rate.
template <int K, int Last, typename Chains, typename Src> Lanes DownTo(Chains& chains, const Src& in, int i) noexcept
{
  if constexpr (K == Last)
  {
    const Lanes even = in.Load(2 * i);
    const Lanes odd = in.Load(2 * i + 1);
    return std::get<K>(chains).Step(even, odd);
  }
  else
  {
    const Lanes even = DownTo<K + 1, Last>(chains, in, 2 * i);
    const Lanes odd = DownTo<K + 1, Last>(chains, in, 2 * i + 1);
    return std::get<K>(chains).Step(even, odd);
  }
}

// The three stages of one channel pair; stage k runs between 2^k and 2^(k+1) times the host rate.
struct PairStages
{
  HalfBandStage<0> s0;
  HalfBandStage<1> s1;
  HalfBandStage<2> s2;

  void ClearUp() noexcept
  {
    s0.ClearUp();
    s1.ClearUp();
    s2.ClearUp();
  }

  void ClearDown() noexcept
  {
    s0.ClearDown();
    s1.ClearDown();
    s2.ClearDown();
  }

  // n frames -> n * 2^stages frames through the first `stages` stages. out must not overlap in.
  template <typename Src, typename Dst> void Upsample(int stages, const Src& in, const Dst& out, int n) noexcept
  {
    WithStages(stages, [&](auto k) { Up<decltype(k)::value>(in, out, n); });
  }

  // n * 2^stages frames -> n frames. out must not overlap in.
  template <typename Src, typename Dst> void Downsample(int stages, const Src& in, const Dst& out, int n) noexcept
  {
    WithStages(stages, [&](auto k) { Down<decltype(k)::value>(in, out, n); });
  }

private:
  // Calls f with the number of stages (1 to 3) as a type, for the loops written for each.
  template <typename F> static void WithStages(int stages, F&& f)
  {
    if (stages == 1)
      f(std::integral_constant<int, 1>{});
    else if (stages == 2)
      f(std::integral_constant<int, 2>{});
    else
      f(std::integral_constant<int, 3>{});
  }

  // The states are locals for the block, so that they stay in registers.
  template <int Stages, typename Src, typename Dst> void Up(const Src& in, const Dst& out, int n) noexcept
  {
    std::tuple chains{s0.up, s1.up, s2.up};
    for (int i = 0; i < n; ++i) UpFrom<0, Stages - 1>(chains, in.Load(i), out, i);
    std::tie(s0.up, s1.up, s2.up) = chains;
    s0.TidyUp();
    if constexpr (Stages > 1) s1.TidyUp();
    if constexpr (Stages > 2) s2.TidyUp();
  }

  template <int Stages, typename Src, typename Dst> void Down(const Src& in, const Dst& out, int n) noexcept
  {
    std::tuple chains{s0.down, s1.down, s2.down};
    for (int i = 0; i < n; ++i) out.Store(i, DownTo<0, Stages - 1>(chains, in, i));
    std::tie(s0.down, s1.down, s2.down) = chains;
    s0.TidyDown();
    if constexpr (Stages > 1) s1.TidyDown();
    if constexpr (Stages > 2) s2.TidyDown();
  }
};

} // namespace oversampling

/** Runs a block function at the host rate times 1, 2, 4 or 8. The function has the shape
 * void(T** inputs, T** outputs, int nFrames); with a multiple r above 1 it is called r times per
 * host block (or per piece of a host block longer than the sized block size), each time with the
 * next nFrames frames of the upsampled signal: the pointers of each call continue those of the call
 * before, and the outputs are read only after the last of the r calls (CallsToCome tells the function
 * how many follow). Only block processing exists; the switch is kept for callers that pass it. Not
 * thread-safe: sizing and processing belong to one thread at a time. */
template <typename T = double> class OverSampler
{
public:
  static constexpr int kDefaultBlockSize = 512;

  explicit OverSampler(EFactor factor = kNone, bool blockProcessing = true, int nInChannels = 1,
                       int nOutChannels = 1)
      : mBlockProcessing(blockProcessing), mNumIn(std::max(0, nInChannels)),
        mNumOut(std::max(0, nOutChannels)), mInStages(static_cast<size_t>((mNumIn + 1) / 2)),
        mOutStages(static_cast<size_t>((mNumOut + 1) / 2)), mUpBuffers(static_cast<size_t>(mNumIn)),
        mDownBuffers(static_cast<size_t>(mNumOut)), mPadState(static_cast<size_t>(mNumOut)),
        mInPtrs(static_cast<size_t>(mNumIn), nullptr), mOutPtrs(static_cast<size_t>(mNumOut), nullptr)
  {
    SetFactorOnly(factor);
    Reset(kDefaultBlockSize);
  }

  /** Takes a new factor code (an unknown code means none) and sizes the buffers for it at the
   * current block size; this clears the filter states. */
  void SetOverSampling(EFactor factor)
  {
    SetFactorOnly(factor);
    Reset(mBlockSize);
  }

  EFactor GetFactor() const noexcept { return mFactor; }

  /** The multiple of the host rate: 1, 2, 4 or 8. */
  int GetRate() const noexcept { return 1 << mFactor; }

  /** Frames per call of the block function; longer blocks are processed in pieces of this size. */
  int GetBlockSize() const noexcept { return mBlockSize; }

  bool GetBlockProcessing() const noexcept { return mBlockProcessing; }

  /** While the block function runs: how many more calls of the same piece follow before the outputs
   * are downsampled (0 on the last). */
  int CallsToCome() const noexcept { return mCallsToCome; }

  /** Sizes the buffers for blocks of blockSize frames (a size of 0 or less means the default, sizes
   * above kMaxBlockSize are capped) and clears every filter state. Allocates only when the buffers
   * must grow, so a repeated call with a size already held is safe on the audio thread. */
  void Reset(int blockSize = kDefaultBlockSize)
  {
    mBlockSize = Frames(blockSize);
    Grow(static_cast<size_t>(mBlockSize) * static_cast<size_t>(GetRate()));
    for (auto& pair : mInStages) pair.ClearUp();
    for (auto& pair : mOutStages) pair.ClearDown();
    for (auto& p : mPadState) p = 0.0;
  }

  /** Grows the buffers for blocks of blockSize frames at the multiple of a factor code and changes nothing
   * else: SetOverSampling and Reset with at most these values then allocate nothing. So a set-up can make
   * its allocations, which may fail, before it changes anything. */
  void Reserve(EFactor factor, int blockSize)
  {
    const int code = (factor >= kNone && factor < kNumFactors) ? factor : kNone;
    Grow(static_cast<size_t>(Frames(blockSize)) << code);
  }

  /** Processes nFrames frames of the host's buffers through func at the current multiple. Channel
   * counts above those given at construction are not processed (their outputs are silenced); host
   * inputs and outputs may be the same buffers. */
  template <typename Func>
  void ProcessBlock(T** inputs, T** outputs, int nFrames, int nInChans, int nOutChans, Func&& func)
  {
    nFrames = std::max(0, nFrames);
    if (mFactor == kNone)
    {
      mCallsToCome = 0;
      func(inputs, outputs, nFrames);
      return;
    }

    const int nIn = std::clamp(nInChans, 0, mNumIn);
    const int nOut = std::clamp(nOutChans, 0, mNumOut);
    const int piece = std::max(1, std::min(mBlockSize, static_cast<int>(mCapacity) / GetRate()));
    int done = 0;
    do
    {
      const int n = std::min(piece, nFrames - done);
      ProcessPiece(inputs, outputs, done, n, nIn, nOut, func);
      done += n;
    } while (done < nFrames);
    for (int c = nOut; c < nOutChans; ++c) std::fill_n(outputs[c], nFrames, T(0));
  }

private:
  // The block size that blockSize asks for: a size of 0 or less means the default, sizes above
  // kMaxBlockSize are capped.
  static int Frames(int blockSize) noexcept
  {
    return blockSize <= 0 ? kDefaultBlockSize : std::min(blockSize, oversampling::kMaxBlockSize);
  }

  // Buffers for `needed` frames at the top rate. The capacity counts only once every buffer holds it.
  void Grow(size_t needed)
  {
    for (auto& b : mUpBuffers)
      if (b.size() < needed) b.resize(needed);
    for (auto& b : mDownBuffers) // and the padding delay's sample
      if (b.size() < needed + 1) b.resize(needed + 1);
    mCapacity = std::max(mCapacity, needed);
  }

  void SetFactorOnly(EFactor factor) noexcept
  {
    mFactor = (factor >= kNone && factor < kNumFactors) ? factor : kNone;
  }

  template <typename Func>
  void ProcessPiece(T** inputs, T** outputs, int offset, int n, int nIn, int nOut, Func& func)
  {
    const int stages = static_cast<int>(mFactor);
    const int r = GetRate();

    // Up, a pair of channels at a time: all the stages in one pass from the host's channels to the
    // channels' buffers.
    for (int c = 0; c < nIn; c += 2)
    {
      const bool two = c + 1 < nIn;
      auto& pair = mInStages[c / 2];
      const auto up = [&]
      {
        oversampling::WithChannels(inputs[c] + offset, two ? inputs[c + 1] + offset : nullptr,
                                   [&](const auto& host)
                                   {
                                     oversampling::WithChannels(mUpBuffers[c].data(),
                                                                two ? mUpBuffers[c + 1].data() : nullptr,
                                                                [&](const auto& dest)
                                                                { pair.Upsample(stages, host, dest, n); });
                                   });
      };
      RunWithInstructionSet(up, up);
    }

    // The function gets a pointer for every channel the oversampler was built for: a channel the caller
    // did not pass reads silence, and what the function writes to it is dropped.
    const int total = n * r;
    for (int c = nIn; c < mNumIn; ++c) std::fill_n(mUpBuffers[c].data(), total, T(0));
    // The padding delay: the function writes one sample further on, behind the last sample of the
    // previous call, so the down pass reads the signal delayed without it being moved.
    const int pad = oversampling::kPaddingAtTopRate[mFactor];
    if (pad == 1)
      for (int c = 0; c < nOut; ++c) mDownBuffers[c][0] = static_cast<T>(mPadState[c]);
    for (int c = 0; c < mNumIn; ++c) mInPtrs[c] = mUpBuffers[c].data();
    for (int c = 0; c < mNumOut; ++c) mOutPtrs[c] = mDownBuffers[c].data() + pad;
    for (int i = 0; i < r; ++i)
    {
      mCallsToCome = r - 1 - i;
      func(mInPtrs.data(), mOutPtrs.data(), n);
      for (T*& p : mInPtrs) p += n;
      for (T*& p : mOutPtrs) p += n;
    }
    if (pad == 1)
      for (int c = 0; c < nOut; ++c)
      {
        const double last = static_cast<double>(mDownBuffers[c][static_cast<size_t>(total)]);
        mPadState[c] = std::isfinite(last) ? last : 0.0;
      }

    // Down, a pair at a time: all the stages in one pass from the channels' buffers to the host's.
    for (int c = 0; c < nOut; c += 2)
    {
      const bool two = c + 1 < nOut;
      auto& pair = mOutStages[c / 2];
      const auto down = [&]
      {
        oversampling::WithChannels(mDownBuffers[c].data(), two ? mDownBuffers[c + 1].data() : nullptr,
                                   [&](const auto& src)
                                   {
                                     oversampling::WithChannels(outputs[c] + offset,
                                                                two ? outputs[c + 1] + offset : nullptr,
                                                                [&](const auto& host)
                                                                { pair.Downsample(stages, src, host, n); });
                                   });
      };
      RunWithInstructionSet(down, down);
    }
  }

  bool mBlockProcessing;
  int mNumIn;
  int mNumOut;
  EFactor mFactor = kNone;
  int mBlockSize = kDefaultBlockSize;
  int mCallsToCome = 0;
  size_t mCapacity = 0; // frames each buffer holds at the top rate
  std::vector<oversampling::PairStages> mInStages;
  std::vector<oversampling::PairStages> mOutStages;
  std::vector<std::vector<T>> mUpBuffers;     // per input channel, r x block size
  std::vector<std::vector<T>> mDownBuffers;   // per output channel, r x block size + 1
  std::vector<double> mPadState;
  std::vector<T*> mInPtrs;
  std::vector<T*> mOutPtrs;
};

} // namespace iplug
