/*
 * Describes each parameter by kind, default, range, step, unit label, flags and up to four choice
 * texts, and gives ten named factory presets whose values follow the same parameter order. The
 * parameter table has one entry per parameter, so it must be kept in step with kNumParams; each
 * preset row likewise holds exactly kNumParams values.
 */
#pragma once

#include "common/VaroIds.h"
#include "dsp/Decibels.h"

#include <array>

// The plug-in's compiled-in tables: the parameters' descriptions and the factory presets.

enum class ParamKind
{
  Bool,
  Int,
  Enum,
  Double,
  Gain,
  Percentage
};

struct ParamInfo
{
  const char* name;
  ParamKind kind;
  // In the parameter's own units, e.g. -6 for the gain reduction target within -20 to 0.
  double defaultValue;
  double min;
  double max;
  double step;
  const char* label; // Double only; the other kinds bring their own
  int flags;
  // Four is the most any choice parameter here uses ("Mode"); shorter lists, like "Comp. Limit."'s
  // two, leave the remaining entries null.
  const char* enumTexts[4]; // Enum only
};

// Counts eleven slots, one more than kFactoryPresets holds; that table fills slots 1 to 10.
inline constexpr int kNumPresets = 11;
// 16, the platform's meta flag: "Peak Reduction", "Input" and "Output" carry it, and nothing reads it.
inline constexpr int kFlagMeta = 16;

// Entry i describes parameter i; preset rows use the same order, e.g. each preset's first value,
// 21, is the "Gain" percentage, which is also its default.
inline constexpr std::array<ParamInfo, kNumParams> kParamTable{{
    {"Gain", ParamKind::Percentage, 21, 0, 100, 1, "%", 0, {}},
    {"Auto makeup gain", ParamKind::Bool, 1, 0, 1, 1, "", 0, {}},
    {"Gain compensation", ParamKind::Bool, 1, 0, 1, 1, "", 0, {}},
    {"Peak Reduction", ParamKind::Percentage, 0, 0, 100, 1, "%", kFlagMeta, {}},
    {"Gain Reduction target", ParamKind::Int, -6, -20, 0, 1, "", 0, {}},
    {"Auto Peak Reduction", ParamKind::Bool, 0, 0, 1, 1, "", 0, {}},
    {"Comp. Limit.", ParamKind::Enum, 0, 0, 1, 1, "", 0, {"Compress", "Limit"}},
    {"Bypass", ParamKind::Bool, 0, 0, 1, 1, "", 0, {}},
    {"Mode", ParamKind::Enum, 0, 0, 3, 1, "", 0, {"Stereo", "Dual mono", "Mid", "Side"}},
    {"Analog", ParamKind::Bool, 1, 0, 1, 1, "", 0, {}},
    {"Hiss", ParamKind::Bool, 0, 0, 1, 1, "", 0, {}},
    {"Input", ParamKind::Gain, 0, -60, 30, 0.1, "dB", kFlagMeta, {}},
    {"Output", ParamKind::Gain, 0, -60, 30, 0.1, "dB", kFlagMeta, {}},
    {"Link IO", ParamKind::Bool, 1, 0, 1, 1, "", 0, {}},
    {"Wet Out.", ParamKind::Percentage, 100, 0, 100, 1, "%", 0, {}},
    {"Dry Out.", ParamKind::Percentage, 0, 0, 100, 1, "%", 0, {}},
    {"Auto gain target", ParamKind::Double, 0, 0, 6, 0.1, "VU", 0, {}},
    {"Auto gain enable", ParamKind::Bool, 0, 0, 1, 1, "", 0, {}},
}};

struct FactoryPreset
{
  const char* name;
  // Plain values, not normalised, e.g. 100 for "Peak Reduction" means 100 % and -10 for the target
  // means -10.
  double values[kNumParams];
};

// Slots 1 to 10, in parameters' own units. -0.0 is kept with its sign: the stored bytes carry it.
inline constexpr std::array<FactoryPreset, 10> kFactoryPresets{{
    {"all auto normal compression", {21, 1, 1, 100, -6, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0, 1}},
    {"all auto normal compression warm", {21, 1, 1, 100, -6, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 6, 1}},
    {"all auto normal compression more grit", {21, 1, 1, 100, -6, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 3, 1}},
    {"all auto hard compression", {21, 1, 1, 100, -10, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0, 1}},
    {"all auto hard compression more grit", {21, 1, 1, 100, -10, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 3, 1}},
    {"all auto hard compression warm", {21, 1, 1, 100, -10, 1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 6, 1}},
    {"all auto drums fattener", {21, 1, 1, 73.75, -10, 1, 1, 0, 0, 1, 0, 0, -0.0, 1, 40.872526, 70, 3, 1}},
    {"all auto bass control", {21, 1, 1, 100, -6, 1, 1, 0, 0, 1, 0, -0.0, 0, 1, 100, 0, 3, 1}},
    {"all auto master bus", {21, 1, 1, 73.75, -3, 1, 0, 0, 1, 1, 0, -0.0, 0, 1, 100, 0, 2, 1}},
    {"all auto vocal slam", {21, 1, 1, 88.75, -10, 1, 0, 0, 0, 1, 0, -0.0, 0, 1, 100, 0, 2, 1}},
}};
