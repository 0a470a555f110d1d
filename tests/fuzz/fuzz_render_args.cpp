// varo-render's command line: the argument parser, then every "--set NAME=VALUE" as varo-render applies
// it, through the parameter descriptions and the value parsing of the built bundle.
//
// Rules: a command line is refused with a message or gives options varo-render can use (a block size from
// 1 to 65536, an editor scale from 0.5 to 2, something to write unless it only lists or helps); a value is
// refused with a message or gives a normalised value in [0, 1]; a value that reads as a number (with or
// without the unit) is accepted only when that number is finite and inside the parameter's range, and then
// gives exactly its normalised value; blanks around a value and a plus sign in front of a number never
// change the outcome.
//
// Input: the arguments, separated by NUL bytes.

#include "FuzzSupport.h"

#include "host/RenderOptions.h"
#include "host/Vst3Plugin.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace varo::fuzz;
using varo::host::HostError;
using varo::host::UsageError;

namespace
{

constexpr size_t kMaxArgs = 32;

struct World
{
  varo::host::Vst3Module Module{VARO_VST3_LIBRARY};
  varo::host::Vst3Plugin Plugin{Module};
};

World* gWorld = nullptr;

bool SameLetter(char a, char b)
{
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

std::string Joined(const std::vector<std::string>& args)
{
  std::string text;
  for (const auto& a : args) text += (text.empty() ? "" : std::string(1, '\0')) + a;
  return text;
}

std::optional<double> Parse(const varo::host::ParameterDesc& p, const std::string& text)
{
  try
  {
    return gWorld->Plugin.parseValue(p, text);
  }
  catch (const HostError& e)
  {
    FUZZ_REQUIRE(e.what()[0] != '\0', "a refused value came without a message");
    return std::nullopt;
  }
}

void CheckValue(const varo::host::ParameterDesc& p, const std::string& text)
{
  const std::optional<double> n = Parse(p, text);
  if (n) FUZZ_REQUIRE(std::isfinite(*n) && *n >= 0.0 && *n <= 1.0, "a value gave " + std::to_string(*n));

  double number = 0;
  std::string rest;
  const bool numeric = varo::host::readNumber(text, number, rest);
  const bool withUnit = numeric && !rest.empty() && rest.size() == p.units.size() &&
                        std::equal(rest.begin(), rest.end(), p.units.begin(), SameLetter);
  if (numeric && (rest.empty() || withUnit))
  {
    // Named values ("0" of an enumerated parameter) come first; every other number is judged as one.
    bool named = false;
    const std::string trimmed = varo::host::trimBlanks(text);
    for (const auto& name : p.valueNames)
      named = named || (name.size() == trimmed.size() &&
                        std::equal(name.begin(), name.end(), trimmed.begin(), SameLetter));
    if (!named)
    {
      const double lo = std::min(p.minPlain, p.maxPlain), hi = std::max(p.minPlain, p.maxPlain);
      const double slack = (hi - lo) * 1e-9;
      const bool inside = std::isfinite(number) && number >= lo - slack && number <= hi + slack;
      FUZZ_REQUIRE(n.has_value() == inside, "the number in \"" + text.substr(0, 60) + "\" was " +
                                                (n ? "accepted" : "refused") + " against its range");
      if (n)
        FUZZ_REQUIRE(*n == std::clamp(gWorld->Plugin.controller()->plainParamToNormalized(
                                          p.id, std::clamp(number, lo, hi)),
                                      0.0, 1.0),
                     "a number gave another normalised value than its own");
    }
  }

  // Blanks around the value and a plus sign in front of a number are read alike.
  const std::optional<double> padded = Parse(p, " \t" + text + " \n");
  FUZZ_REQUIRE(padded == n, "blanks around \"" + text.substr(0, 60) + "\" changed the outcome");
  const std::string trimmed = varo::host::trimBlanks(text);
  if (!trimmed.empty() && (std::isdigit(static_cast<unsigned char>(trimmed[0])) || trimmed[0] == '.'))
    FUZZ_REQUIRE(Parse(p, "+" + trimmed) == n,
                 "a plus sign in front of \"" + text.substr(0, 60) + "\" changed it");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  gWorld = new World();
  WriteSeedsIfAsked({
      {"render",
       {},
       Joined({"--set", "Peak Reduction=60", "--set=Mode=Mid", "--block", "64", "in.wav", "out.wav"})},
      {"state", {}, Joined({"--32", "--state-in", "a.state", "--state-out=b.state", "-q", "out.wav"})},
      {"units", {}, Joined({"--set", "Input=-6 dB", "--set", "Gain= +55 %", "--set", "Bypass=on", "o.wav"})},
      {"list", {}, Joined({"--list", "--plugin", "x.vst3"})},
      {"files", {}, Joined({"--", "-odd.wav", "--help"})},
  });
  RunFixedInputsIfAsked(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= kMaxArgs; ++i)
  {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  if (args.size() > kMaxArgs) return 0;

  varo::host::RenderOptions o;
  try
  {
    o = varo::host::parseOptions(args);
  }
  catch (const UsageError& e)
  {
    FUZZ_REQUIRE(e.what()[0] != '\0', "a refused command line came without a message");
    return 0;
  }
  FUZZ_REQUIRE(o.block >= 1 && o.block <= varo::host::kMaxBlock,
               "a block size of " + std::to_string(o.block));
  if (!o.help)
    FUZZ_REQUIRE(!o.output.empty() || o.list || !o.editorPng.empty(),
                 "a command line with nothing to write was accepted");
  if (!o.editorPng.empty())
    FUZZ_REQUIRE(o.editorScale >= varo::host::kMinEditorScale && o.editorScale <= varo::host::kMaxEditorScale,
                 "an editor scale of " + std::to_string(o.editorScale));

  for (const auto& [name, value] : o.sets)
  {
    FUZZ_REQUIRE(!name.empty(), "a --set without a name was accepted");
    const varo::host::ParameterDesc* p = gWorld->Plugin.findParameter(name);
    if (p && !p->isReadOnly()) CheckValue(*p, value);
  }
  return 0;
}
