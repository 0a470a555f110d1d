#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/VaroTables.h"

// The JSON text of the plug-in's stored state: one compact object with the members "height",
// "params" (one {"name", "value"} object per parameter, value normalised), "scale", "version" and
// "width", in that (sorted) order.

struct EditorSize
{
  int32_t width = 0;
  int32_t height = 0;
  float scale = 0.f;
};

std::string WriteStateText(const std::array<double, kNumParams>& normalised, const EditorSize& size,
                           const char* version);

struct ParsedState
{
  // (parameter index, normalised value as stored) in the order the text gives them; a later entry
  // for the same parameter wins.
  std::vector<std::pair<int, double>> values;
  EditorSize size;
};

// Parses and checks the whole text before anything is applied: a text that is not one JSON object
// of the expected shape and types gives nothing. A leading UTF-8 byte-order mark is accepted;
// elements naming no parameter are skipped without looking at their value.
std::optional<ParsedState> ParseStateText(std::string_view text);
