#pragma once
// Feeds a whole signal through a plug-in in host-sized blocks, in single or double precision, whatever the
// plug-in format: the format's own process call is handed in.

#include <algorithm>
#include <vector>

namespace varo::test
{

// One vector per channel.
using Channels = std::vector<std::vector<double>>;

// process32(float** in, float** out, int frames) or process64(double** in, double** out, int frames) gets
// each block of at most `block` frames in buffers of its own, as a host's would be.
template <class Process32, class Process64>
Channels RenderInBlocks(const Channels& in, int block, bool use64, Process32&& process32,
                        Process64&& process64)
{
  const size_t channels = in.size();
  const int frames = in.empty() ? 0 : static_cast<int>(in[0].size());
  const auto blockSize = static_cast<size_t>(block);
  Channels out(channels, std::vector<double>(static_cast<size_t>(frames)));
  std::vector<std::vector<float>> in32(channels, std::vector<float>(blockSize)), out32 = in32;
  std::vector<std::vector<double>> in64(channels, std::vector<double>(blockSize)), out64 = in64;
  std::vector<float*> i32, o32;
  std::vector<double*> i64, o64;
  for (size_t c = 0; c < channels; ++c)
  {
    i32.push_back(in32[c].data());
    o32.push_back(out32[c].data());
    i64.push_back(in64[c].data());
    o64.push_back(out64[c].data());
  }
  for (int pos = 0; pos < frames; pos += block)
  {
    const int n = std::min(block, frames - pos);
    for (size_t c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
      {
        const double x = in[c][static_cast<size_t>(pos + i)];
        in64[c][static_cast<size_t>(i)] = x;
        in32[c][static_cast<size_t>(i)] = static_cast<float>(x);
      }
    if (use64)
      process64(i64.data(), o64.data(), n);
    else
      process32(i32.data(), o32.data(), n);
    for (size_t c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
        out[c][static_cast<size_t>(pos + i)] =
            use64 ? out64[c][static_cast<size_t>(i)] : out32[c][static_cast<size_t>(i)];
  }
  return out;
}

} // namespace varo::test
