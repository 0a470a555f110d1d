/*
 * Turns varo-render's argument list into RenderOptions and supplies its usage text. parseOptions
 * walks the arguments once: words that do not start with '-' (a lone "-" included, and every word
 * after "--") are collected as file names, while options take a value either inline after '=' or
 * from the next argument. Numeric values go through readNumber, which trims blanks before
 * iplug::ReadNumber reads the number. After the loop, the number of files decides input and
 * output, and the checks that involve several options run; --help skips those checks.
 */
#include "host/RenderOptions.h"
#include "platform/core/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

namespace varo::host
{

const char* usageText()
{
  return "usage: varo-render [options] [IN.wav] OUT.wav\n"
         "       varo-render [options] --editor-png FILE [[IN.wav] OUT.wav]\n"
         "Renders IN.wav (or, without it, a built-in demo program) through the VST3 plug-in.\n"
         "With one file named, the demo is rendered into it: that file must not exist yet.\n"
         "  --set NAME=VALUE   set a parameter as the host shows it, e.g. \"Peak Reduction=60\", "
         "\"Mode=Mid\"\n"
         "                     (repeatable; applied after --state-in)\n"
         "  --block N          block size in frames, 1 to 65536 (default 512)\n"
         "  --64, --32         sample size handed to the plug-in (default 64-bit)\n"
         "  --state-in FILE    restore the plug-in's component state from FILE first\n"
         "  --state-out FILE   store the component state after rendering\n"
         "  --plugin PATH      the VST3 bundle (default: the one built with varo-render)\n"
         "  --editor-png FILE  draw the plug-in's editor into a PNG file, as it shows after the render;\n"
         "                     OUT.wav may then be left out (the audio still plays through, unwritten)\n"
         "  --scale S          the editor picture's scale, 0.5 to 2 (default 1: 800 x 300 pixels)\n"
         "  --list             list the parameters with ranges, defaults and units, then stop\n"
         "  --quiet            print no report and no progress\n"
         "  --help             show this text\n"
         "The output is 32-bit float WAV at the input's rate, aligned with the input (latency removed).\n"
         "Each file is written whole or not at all: a failed render leaves existing files as they were.\n"
         "An IN.wav that ends before its header says is rendered as far as it goes, with a warning.\n";
}

std::string trimBlanks(const std::string& text)
{
  // The cast to unsigned char keeps isspace defined for bytes above 127 where char is signed.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), blank);
  // The reverse search stops at begin, so an all-blank text gives begin == end and an empty
  // string. For example, "  12 \t" gives begin at '1', end just past '2', and the result "12".
  auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(begin), blank).base();
  return std::string(begin, end);
}

bool readNumber(const std::string& text, double& value, std::string& rest)
{
  const std::string trimmed = trimBlanks(text);
  // read is the count of characters consumed, and 0 means no number at the start. For "60 dB",
  // value is 60 and rest is "dB".
  const size_t read = iplug::ReadNumber(trimmed, value);
  if (read == 0) return false;
  rest = trimBlanks(trimmed.substr(read));
  return true;
}

namespace
{

int parseBlock(const std::string& text)
{
  double v = 0;
  std::string rest;
  // The range test is negated as a whole so that "nan" fails it too, and "inf" fails the upper
  // bound. The floor test refuses "512.5", a non-empty rest refuses "512 frames", and "1e3" passes
  // as 1000.
  if (!readNumber(text, v, rest) || !rest.empty() || !(v >= 1 && v <= kMaxBlock) || v != std::floor(v))
    throw UsageError("--block needs a whole number from 1 to " + std::to_string(kMaxBlock) + ", not \"" +
                     text + "\"");
  return static_cast<int>(v);
}

float parseScale(const std::string& text)
{
  double v = 0;
  std::string rest;
  // Negated the same way, so "nan" is refused; "0.4" fails and "2" passes.
  if (!readNumber(text, v, rest) || !rest.empty() || !(v >= kMinEditorScale && v <= kMaxEditorScale))
    throw UsageError("--scale needs a number from 0.5 to 2, not \"" + text + "\"");
  return static_cast<float>(v);
}

} // namespace

RenderOptions parseOptions(const std::vector<std::string>& args)
{
  RenderOptions o;
  std::vector<std::string> files;
  bool onlyFiles = false;
  bool scaleGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i)
  {
    // Copied because it may be cut down to the option name below.
    std::string a = args[i];
    // Single-dash options such as "-q" go on to the option checks; a lone "-" counts as a file.
    if (onlyFiles || a.size() < 2 || a[0] != '-')
    {
      files.push_back(a);
      continue;
    }
    if (a == "--")
    {
      onlyFiles = true;
      continue;
    }
    std::string value;
    bool inlineValue = false;
    // Only "--" options are split at the first '=': "--set=Mode=Mid" gives the name "--set" and
    // the value "Mode=Mid". "-q=1" is not split and ends as an unknown option.
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos)
    {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inlineValue = true;
    }
    auto needValue = [&]() -> std::string
    {
      // "--block=" is refused. A value from the next argument is refused only when that argument
      // is missing or empty, so "--state-in -x" takes "-x" and skips over it.
      if (inlineValue && value.empty()) throw UsageError(a + " needs a value");
      if (inlineValue) return value;
      if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    auto noValue = [&]
    {
      // Flags refuse an inline value, as in "--quiet=1".
      if (inlineValue) throw UsageError(a + " takes no value");
    };
    if (a == "--set")
    {
      std::string s = needValue();
      auto eq = s.find('=');
      // eq == 0 refuses "=5", which has no name. "Mode=" passes with an empty value, and the value
      // may hold more '=' signs.
      if (eq == std::string::npos || eq == 0) throw UsageError("--set needs NAME=VALUE, not \"" + s + "\"");
      // Repeated names are all kept, in order.
      o.sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    }
    else if (a == "--block")
    {
      o.block = parseBlock(needValue());
    }
    else if (a == "--64")
    {
      noValue();
      o.use64 = true;
    }
    else if (a == "--32")
    {
      noValue();
      o.use64 = false;
    }
    else if (a == "--state-in")
    {
      o.stateIn = needValue();
    }
    else if (a == "--state-out")
    {
      o.stateOut = needValue();
    }
    else if (a == "--plugin")
    {
      o.plugin = needValue();
    }
    else if (a == "--editor-png")
    {
      o.editorPng = needValue();
    }
    else if (a == "--scale")
    {
      o.editorScale = parseScale(needValue());
      scaleGiven = true;
    }
    else if (a == "--list")
    {
      noValue();
      o.list = true;
    }
    else if (a == "--quiet" || a == "-q")
    {
      noValue();
      o.quiet = true;
    }
    else if (a == "--help" || a == "-h")
    {
      noValue();
      o.help = true;
    }
    else
    {
      throw UsageError("unknown option " + a);
    }
  }
  // Help returns before the file and cross-option checks, but unknown options have already thrown
  // in the loop.
  if (o.help) return o;
  // One file is the output, rendered from the demo; two are input, then output.
  if (files.size() > 2) throw UsageError("too many files: " + files[2]);
  if (files.size() == 2)
  {
    o.input = files[0];
    o.output = files[1];
  }
  else if (files.size() == 1)
  {
    o.output = files[0];
  }
  // Checked after the loop, so the order of --scale and --editor-png does not matter.
  if (scaleGiven && o.editorPng.empty())
    throw UsageError("--scale is the scale of --editor-png, which is missing");
  // The output may be left out only with --list or --editor-png.
  if (o.output.empty() && !o.list && o.editorPng.empty()) throw UsageError("no output file given");
  return o;
}

} // namespace varo::host
