#pragma once

// Small vectors of doubles for the hot loops, as compiler vector extensions: two lanes fill an SSE2
// register (the baseline), four an AVX register. Arithmetic on them is written like scalar arithmetic;
// the helpers below cover lane broadcasts, loads, stores and the bit operations.

#include <cstdint>
#include <cstring>

namespace Dsp::simd
{

typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
typedef int64_t I2 __attribute__((vector_size(16)));
typedef int64_t I4 __attribute__((vector_size(32)));

template <int Lanes> struct VectorOf;
template <> struct VectorOf<2>
{
  using Type = V2;
  using Bits = I2;
};
template <> struct VectorOf<4>
{
  using Type = V4;
  using Bits = I4;
};
template <int Lanes> using Vec = typename VectorOf<Lanes>::Type;
template <int Lanes> using Bits = typename VectorOf<Lanes>::Bits;

template <class V> inline constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(double));

template <class V> inline V Load(const double* p) noexcept
{
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V> inline void Store(double* p, V v) noexcept
{
  std::memcpy(p, &v, sizeof v);
}

template <class V> inline V Splat(double x) noexcept
{
  V v;
  for (int j = 0; j < kLanes<V>; ++j) v[j] = x;
  return v;
}

// Every lane set to lane L of v.
template <int L, class V> inline V Broadcast(V v) noexcept
{
#if defined(__clang__)
  if constexpr (kLanes<V> == 4)
    return __builtin_shufflevector(v, v, L, L, L, L);
  else
    return __builtin_shufflevector(v, v, L, L);
#else
  if constexpr (kLanes<V> == 4)
    return __builtin_shuffle(v, I4{L, L, L, L});
  else
    return __builtin_shuffle(v, I2{L, L});
#endif
}

// The lanes of a four-lane vector in the order given: lane j of the result is lane Ij of v.
template <int I0, int I1, int I2_, int I3> inline V4 Permute(V4 v) noexcept
{
#if defined(__clang__)
  return __builtin_shufflevector(v, v, I0, I1, I2_, I3);
#else
  return __builtin_shuffle(v, I4{I0, I1, I2_, I3});
#endif
}

// Lanes of two four-lane vectors in the order given: lane j of the result is lane Ij of a (0 to 3) or
// lane Ij - 4 of b (4 to 7).
template <int I0, int I1, int I2_, int I3> inline V4 Permute2(V4 a, V4 b) noexcept
{
#if defined(__clang__)
  return __builtin_shufflevector(a, b, I0, I1, I2_, I3);
#else
  return __builtin_shuffle(a, b, I4{I0, I1, I2_, I3});
#endif
}

template <class V> inline V Abs(V v) noexcept
{
  using B = Bits<kLanes<V>>;
  return reinterpret_cast<V>(reinterpret_cast<B>(v) & ~reinterpret_cast<B>(Splat<V>(-0.0)));
}

// The magnitude of m with the sign of s, lane by lane.
template <class V> inline V CopySign(V m, V s) noexcept
{
  using B = Bits<kLanes<V>>;
  const B sign = reinterpret_cast<B>(Splat<V>(-0.0));
  return reinterpret_cast<V>((reinterpret_cast<B>(m) & ~sign) | (reinterpret_cast<B>(s) & sign));
}

// a where the mask lane is all ones, b where it is zero (masks come from lane comparisons).
template <class V, class M> inline V Select(M mask, V a, V b) noexcept
{
  using B = Bits<kLanes<V>>;
  const B m = reinterpret_cast<B>(mask);
  return reinterpret_cast<V>((reinterpret_cast<B>(a) & m) | (reinterpret_cast<B>(b) & ~m));
}

} // namespace Dsp::simd
