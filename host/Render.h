#pragma once
// varo-render's whole run: options in, exit code out. Errors get one line on err.

#include <iosfwd>
#include <string>
#include <vector>

namespace varo::host
{

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// args excludes the program name; defaultBundle is used when no --plugin is given.
int runRender(const std::vector<std::string>& args, const std::string& defaultBundle, std::ostream& out,
              std::ostream& err);

// Levels of a signal, over all its channels.
struct LevelStats
{
  double peak = 0;
  double sumSquares = 0;
  long long samples = 0;
  void add(double s);
  double peakDb() const;
  double rmsDb() const;
};

} // namespace varo::host
