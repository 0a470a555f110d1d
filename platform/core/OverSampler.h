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

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace iplug
{

enum EFactor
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

// One chain of first-order all-pass sections (a + z^-1) / (1 + a z^-1). Neighbouring sections share
// a state: the previous output of section k is the previous input of section k + 1, so a chain of
// M sections keeps M + 1 values.
struct AllpassChain
{
  std::array<double, kMaxCoefs / 2> a{};
  std::array<double, kMaxCoefs / 2 + 1> s{};
  int n = 0;

  double Process(double x) noexcept
  {
    double in = x;
    for (int k = 0; k < n; ++k)
    {
      const double y = s[k] + a[k] * (in - s[k + 1]);
      s[k] = in;
      in = y;
    }
    s[n] = in;
    return in;
  }

  void Clear() noexcept { s.fill(0.0); }

  // Returns false when a state is no longer finite; flushes tiny states.
  bool Tidy() noexcept
  {
    bool finite = true;
    for (int k = 0; k <= n; ++k)
    {
      if (!std::isfinite(s[k]))
        finite = false;
      else if (std::fabs(s[k]) < kFlushBelow)
        s[k] = 0.0;
    }
    return finite;
  }
};

// One half-band stage for one channel: the interpolator and the decimator have separate states.
struct HalfBandStage
{
  AllpassChain up0, up1, down0, down1;
  double downOddDelay = 0.0; // odd input sample of the previous pair, for the decimator's z^-1

  void Design(const HalfBandDesign& d) noexcept
  {
    for (AllpassChain* c : {&up0, &up1, &down0, &down1}) c->n = 0;
    for (int i = 0; i < d.numCoefs; ++i)
    {
      AllpassChain& u = (i % 2 == 0) ? up0 : up1;
      AllpassChain& v = (i % 2 == 0) ? down0 : down1;
      u.a[u.n++] = d.coefs[i];
      v.a[v.n++] = d.coefs[i];
    }
    ClearUp();
    ClearDown();
  }

  void ClearUp() noexcept
  {
    up0.Clear();
    up1.Clear();
  }

  void ClearDown() noexcept
  {
    down0.Clear();
    down1.Clear();
    downOddDelay = 0.0;
  }

  // n input samples -> 2n output samples. out must not overlap in.
  template <typename T> void Upsample(const T* in, T* out, int n) noexcept
  {
    for (int i = 0; i < n; ++i)
    {
      const double x = static_cast<double>(in[i]);
      out[2 * i] = static_cast<T>(up0.Process(x));
      out[2 * i + 1] = static_cast<T>(up1.Process(x));
    }
  }

  // 2n input samples -> n output samples. out may equal in (output i is written after inputs 2i and
  // 2i + 1 have been read).
  template <typename T> void Downsample(const T* in, T* out, int n) noexcept
  {
    double odd = downOddDelay;
    for (int i = 0; i < n; ++i)
    {
      const double even = static_cast<double>(in[2 * i]);
      const double nextOdd = static_cast<double>(in[2 * i + 1]);
      out[i] = static_cast<T>(0.5 * (down0.Process(even) + down1.Process(odd)));
      odd = nextOdd;
    }
    downOddDelay = odd;
  }

  // Resets the direction whose state stopped being finite, so one NaN or infinity in the signal
  // cannot silence the path for good.
  void TidyUp() noexcept
  {
    const bool ok0 = up0.Tidy();
    const bool ok1 = up1.Tidy();
    if (!ok0 || !ok1) ClearUp();
  }

  void TidyDown() noexcept
  {
    const bool ok0 = down0.Tidy();
    const bool ok1 = down1.Tidy();
    if (!ok0 || !ok1 || !std::isfinite(downOddDelay)) ClearDown();
  }
};

} // namespace oversampling

/** Runs a block function at the host rate times 1, 2, 4 or 8. The function has the shape
 * void(T** inputs, T** outputs, int nFrames); with a multiple r above 1 it is called r times per
 * host block (or per piece of a host block longer than the sized block size), each time with the
 * next nFrames frames of the upsampled signal. Only block processing exists; the switch is kept
 * for callers that pass it. Not thread-safe: sizing and processing belong to one thread at a time. */
template <typename T = double> class OverSampler
{
public:
  static constexpr int kDefaultBlockSize = 512;

  explicit OverSampler(EFactor factor = kNone, bool blockProcessing = true, int nInChannels = 1,
                       int nOutChannels = 1)
      : mBlockProcessing(blockProcessing), mNumIn(std::max(0, nInChannels)),
        mNumOut(std::max(0, nOutChannels)), mInStages(static_cast<size_t>(mNumIn)),
        mOutStages(static_cast<size_t>(mNumOut)), mUpBuffers(static_cast<size_t>(mNumIn)),
        mDownBuffers(static_cast<size_t>(mNumOut)), mPadState(static_cast<size_t>(mNumOut)),
        mInPtrs(static_cast<size_t>(mNumIn), nullptr), mOutPtrs(static_cast<size_t>(mNumOut), nullptr)
  {
    for (auto& ch : mInStages)
      for (int k = 0; k < oversampling::kMaxStages; ++k) ch[k].Design(oversampling::kStageDesigns[k]);
    for (auto& ch : mOutStages)
      for (int k = 0; k < oversampling::kMaxStages; ++k) ch[k].Design(oversampling::kStageDesigns[k]);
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

  /** Sizes the buffers for blocks of blockSize frames (a size of 0 or less means the default, sizes
   * above kMaxBlockSize are capped) and clears every filter state. Allocates only when the buffers
   * must grow, so a repeated call with the same size is safe on the audio thread. */
  void Reset(int blockSize = kDefaultBlockSize)
  {
    if (blockSize <= 0) blockSize = kDefaultBlockSize;
    mBlockSize = std::min(blockSize, oversampling::kMaxBlockSize);
    const size_t needed = static_cast<size_t>(mBlockSize) * static_cast<size_t>(GetRate());
    for (auto& b : mUpBuffers)
      if (b.size() < needed) b.resize(needed);
    for (auto& b : mDownBuffers)
      if (b.size() < needed) b.resize(needed);
    if (mScratch.size() < needed) mScratch.resize(needed);
    for (auto& ch : mInStages)
      for (auto& st : ch) st.ClearUp();
    for (auto& ch : mOutStages)
      for (auto& st : ch) st.ClearDown();
    for (auto& p : mPadState) p = 0.0;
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
      func(inputs, outputs, nFrames);
      return;
    }

    const int nIn = std::clamp(nInChans, 0, mNumIn);
    const int nOut = std::clamp(nOutChans, 0, mNumOut);

    // Capacity may trail mBlockSize only if sizing could not grow; never write past it.
    const int piece = std::max(1, std::min(mBlockSize, Capacity() / GetRate()));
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
  using Stages = std::array<oversampling::HalfBandStage, oversampling::kMaxStages>;

  void SetFactorOnly(EFactor factor) noexcept
  {
    mFactor = (factor >= kNone && factor < kNumFactors) ? factor : kNone;
  }

  int Capacity() const noexcept { return static_cast<int>(mScratch.size()); }

  template <typename Func>
  void ProcessPiece(T** inputs, T** outputs, int offset, int n, int nIn, int nOut, Func& func)
  {
    const int stages = static_cast<int>(mFactor);
    const int r = GetRate();

    // Up: the last stage writes the channel's buffer, earlier ones alternate with the scratch.
    for (int c = 0; c < nIn; ++c)
    {
      T* dest = mUpBuffers[c].data();
      const T* src = inputs[c] + offset;
      int len = n;
      for (int k = 0; k < stages; ++k)
      {
        T* out = ((stages - 1 - k) % 2 == 0) ? dest : mScratch.data();
        mInStages[c][k].Upsample(src, out, len);
        mInStages[c][k].TidyUp();
        src = out;
        len *= 2;
      }
    }

    for (int i = 0; i < r; ++i)
    {
      for (int c = 0; c < nIn; ++c) mInPtrs[c] = mUpBuffers[c].data() + static_cast<ptrdiff_t>(i) * n;
      for (int c = 0; c < nOut; ++c) mOutPtrs[c] = mDownBuffers[c].data() + static_cast<ptrdiff_t>(i) * n;
      func(mInPtrs.data(), mOutPtrs.data(), n);
    }

    // Down: pad at the top rate, then decimate in place stage by stage, the first into the host.
    const int pad = oversampling::kPaddingAtTopRate[mFactor];
    for (int c = 0; c < nOut; ++c)
    {
      T* buf = mDownBuffers[c].data();
      const int total = n * r;
      if (pad == 1 && total > 0)
      {
        double held = mPadState[c];
        for (int i = 0; i < total; ++i)
        {
          const double x = static_cast<double>(buf[i]);
          buf[i] = static_cast<T>(held);
          held = x;
        }
        mPadState[c] = std::isfinite(held) ? held : 0.0;
      }
      int len = total;
      for (int k = stages - 1; k >= 0; --k)
      {
        len /= 2;
        T* out = (k == 0) ? outputs[c] + offset : buf;
        mOutStages[c][k].Downsample(buf, out, len);
        mOutStages[c][k].TidyDown();
      }
    }
  }

  bool mBlockProcessing;
  int mNumIn;
  int mNumOut;
  EFactor mFactor = kNone;
  int mBlockSize = kDefaultBlockSize;
  std::vector<Stages> mInStages;
  std::vector<Stages> mOutStages;
  std::vector<std::vector<T>> mUpBuffers;   // per input channel, r x block size
  std::vector<std::vector<T>> mDownBuffers; // per output channel, r x block size
  std::vector<T> mScratch;                  // intermediate rates on the way up
  std::vector<double> mPadState;
  std::vector<T*> mInPtrs;
  std::vector<T*> mOutPtrs;
};

} // namespace iplug
