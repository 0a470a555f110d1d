/*
 * Writes and reads the plug-in's JSON state text. WriteStateText builds one object from the
 * normalised values, a version and the editor size. ParseStateText rejects any text not shaped
 * that way and converts width, height and scale through two range-checked readers. Nothing is
 * applied here: the caller gets a ParsedState.
 */
#include "plugin/StateText.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

using nlohmann::json;

std::string WriteStateText(const std::array<double, kNumParams>& normalised, const EditorSize& size,
                           const char* version)
{
  // Entries are keyed by name, so reading matches parameters by name, not by position.
  json params = json::array();
  for (int i = 0; i < kNumParams; ++i)
    params.push_back({{"name", kParamTable[i].name}, {"value", normalised[i]}});

  json state;
  state["params"] = std::move(params);
  state["version"] = version;
  state["width"] = size.width;
  state["height"] = size.height;
  state["scale"] = static_cast<double>(size.scale);
  return state.dump();
}

namespace
{
// Width and height read as 32-bit integers: booleans give 0 or 1, floats are truncated; values that
// do not fit are damage, not something to wrap.
std::optional<int32_t> ReadInt32(const json& j)
{
  constexpr auto lo = std::numeric_limits<int32_t>::min();
  constexpr auto hi = std::numeric_limits<int32_t>::max();
  // Booleans are tested first because the library does not count true or false as numbers, so true
  // gives 1.
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  if (j.is_number_unsigned())
  {
    const auto v = j.get<uint64_t>();
    // An unsigned value above 2147483647 is rejected.
    if (v > static_cast<uint64_t>(hi)) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  if (j.is_number_integer())
  {
    const auto v = j.get<int64_t>();
    if (v < lo || v > hi) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  if (j.is_number_float())
  {
    // Truncation comes before the range check: -2147483648.9 becomes -2147483648 and is accepted.
    // NaN and infinities fail the isfinite test.
    const double v = std::trunc(j.get<double>());
    if (!std::isfinite(v) || v < lo || v > hi) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  return std::nullopt;
}

std::optional<float> ReadFloat(const json& j)
{
  if (j.is_boolean()) return j.get<bool>() ? 1.f : 0.f;
  if (j.is_number())
  {
    const double v = j.get<double>();
    // A value whose magnitude exceeds the float maximum, such as 1e39, is rejected instead of
    // being cast.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
  }
  return std::nullopt;
}
} // namespace

std::optional<ParsedState> ParseStateText(std::string_view text)
{
  json state;
  try
  {
    // Malformed text throws a json::exception, which becomes an empty result.
    state = json::parse(text.begin(), text.end());
  }
  catch (const json::exception&)
  {
    return std::nullopt;
  }
  if (!state.is_object()) return std::nullopt;

  ParsedState parsed;
  // "params" may be absent, which leaves values empty; if present, it must be an array.
  if (const auto it = state.find("params"); it != state.end())
  {
    if (!it->is_array()) return std::nullopt;
    for (const json& element : *it)
    {
      if (!element.is_object()) return std::nullopt;
      const auto name = element.find("name");
      if (name == element.end() || !name->is_string()) return std::nullopt;
      const auto& nameText = name->get_ref<const std::string&>();
      // An element's value is checked only when its name matches a table entry, so unknown names
      // pass whatever their value.
      for (int i = 0; i < kNumParams; ++i)
      {
        if (nameText != kParamTable[i].name) continue;
        const auto value = element.find("value");
        // A boolean value fails here, unlike for the size members, and the number is kept without
        // clamping.
        if (value == element.end() || !value->is_number()) return std::nullopt;
        parsed.values.emplace_back(i, value->get<double>());
      }
    }
  }

  const auto width = state.find("width");
  const auto height = state.find("height");
  const auto scale = state.find("scale");
  // All three size members are required even when the parameters are fine.
  if (width == state.end() || height == state.end() || scale == state.end()) return std::nullopt;
  const auto w = ReadInt32(*width);
  const auto h = ReadInt32(*height);
  const auto s = ReadFloat(*scale);
  if (!w || !h || !s) return std::nullopt;
  parsed.size = {*w, *h, *s};
  return parsed;
}
