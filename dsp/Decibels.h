#pragma once

// Decibels and linear factors, in the two constants every layer uses, so that a level converted in
// the DSP, the plug-in and the meters comes out the same to the last bit:
// exp(dB x kNeperPerDb) = 10^(dB/20) and kDbPerNeper x ln(x) = 20 log10(x).
inline constexpr double kNeperPerDb = 0.1151292546497;
inline constexpr double kDbPerNeper = 8.685889638065037;

// The chain's fixed gains as linear factors: -18 dB, +18 dB and +40 dB (exp(+-18 x kNeperPerDb) and
// exp(40 x kNeperPerDb)).
inline constexpr double kMinus18dB = 0.1258925411794219;
inline constexpr double kPlus18dB = 7.943282347242489;
inline constexpr double kPlus40dB = 99.99999999999089;
