/*
 * Derives values from the identity record: the version as dotted numbers, and the largest input or
 * output count in the layout text.
 */
#include "platform/core/Config.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace iplug
{

std::string Config::VersionText() const
{
  return std::to_string(VersionMajor()) + "." + std::to_string(VersionMinor()) + "." +
         std::to_string(VersionPatch());
}

namespace
{
// Largest input (side 0) or output (side 1) count among layouts like "1-1 2-2".
int MaxChannels(const std::string& io, int side)
{
  int best = 0;
  std::istringstream layouts(io);
  std::string layout;
  while (layouts >> layout)
  {
    const size_t dash = layout.find('-');
    // Side 0 takes the text before the dash, or the whole word when there is none; side 1 takes
    // the text after it, or nothing. A multi-bus part fails the digit test, so "1-1 2.2-2" gives 1
    // input.
    const std::string part =
        side == 0 ? layout.substr(0, dash) : (dash == std::string::npos ? "" : layout.substr(dash + 1));
    if (!part.empty() && part.size() <= 3 &&
        std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }))
      best = std::max(best, std::stoi(part));
  }
  return best;
}
} // namespace

int Config::MaxInputChannels() const
{
  return MaxChannels(ChannelIO, 0);
}
int Config::MaxOutputChannels() const
{
  return MaxChannels(ChannelIO, 1);
}

} // namespace iplug
