#pragma once
// The command line of varo-render.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varo::host
{

class UsageError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

struct RenderOptions
{
  std::string input;                                     // empty: the built-in demo program
  std::string output;                                    // empty only with --list or --help
  std::vector<std::pair<std::string, std::string>> sets; // NAME=VALUE, in command-line order
  int block = 512;
  bool use64 = true;
  std::string stateIn, stateOut;
  std::string plugin;      // empty: the bundle built beside varo-render
  std::string editorPng;   // empty: no picture of the editor
  float editorScale = 1.f; // its scale, kMinEditorScale .. kMaxEditorScale
  bool list = false;
  bool quiet = false;
  bool help = false;
};

constexpr int kMaxBlock = 65536;
// The editor's sizes run from half to twice its design size.
constexpr float kMinEditorScale = 0.5f;
constexpr float kMaxEditorScale = 2.f;

// How varo-render reads every number given on its command line (--block, --scale, --set): blanks around the
// text are ignored, a sign (+ or -) may lead, then decimal digits with a '.' and an exponent, or "inf" or
// "nan", whatever the locale. value gets the number (not always finite: "inf", or a text too long for a
// double), rest what follows it without blanks. False when the text does not begin with a number.
bool readNumber(const std::string& text, double& value, std::string& rest);
// The text without the blanks (spaces, tabs, line ends) around it.
std::string trimBlanks(const std::string& text);

// args excludes the program name. Throws UsageError with a message for the user.
RenderOptions parseOptions(const std::vector<std::string>& args);
const char* usageText();

} // namespace varo::host
