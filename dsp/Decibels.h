#pragma once

// Decibels and linear factors, in the two constants every layer uses, so that a level converted in
// the DSP, the plug-in and the meters comes out the same to the last bit:
// exp(dB x kNeperPerDb) = 10^(dB/20) and kDbPerNeper x ln(x) = 20 log10(x).
inline constexpr double kNeperPerDb = 0.1151292546497;
inline constexpr double kDbPerNeper = 8.685889638065037;
