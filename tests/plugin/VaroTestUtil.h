#pragma once

#include "controls/ZVEditBoxControl.h"
#include "platform/graphics/IGraphics.h"
#include "platform/testformat/TestHost.h"
#include "plugin/InstanceRegistry.h"
#include "plugin/Varo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace varotest
{

using HostPtr = std::unique_ptr<iplug::TestHost>;

inline HostPtr MakeVaro()
{
  return iplug::TestHost::Create<Varo>();
}
inline Varo& V(iplug::TestHost& host)
{
  return host.As<Varo>();
}

// Picks the record at a position in the open editor's instance list, as the user does; the list's next
// idle tick selects it. Tick once before, so that every record has its settled name.
inline void PickInstance(iplug::TestHost& host, int position)
{
  iplug::UILockGuard lock(iplug::UILock());
  auto* ui = V(host).GetUI();
  ASSERT_NE(ui, nullptr);
  auto* list = dynamic_cast<ZVDisplayControl*>(ui->GetControlWithTag(TagInstanceList));
  ASSERT_NE(list, nullptr);
  list->SetStr(InstanceRegistry::Get().NameAt(position).c_str());
}

// Every test starts and ends with an empty module registry (the suites also run in one process).
class VaroTest : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_EQ(InstanceRegistry::Get().Size(), 0); }
  void TearDown() override { EXPECT_EQ(InstanceRegistry::Get().Size(), 0); }
};

inline std::vector<double> Sine(double frequency, double amplitude, double rate, int frames, int offset = 0)
{
  std::vector<double> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    out[i] = amplitude * std::sin(2.0 * M_PI * frequency * (i + offset) / rate);
  return out;
}

inline double Rms(const std::vector<double>& x, size_t from = 0)
{
  double sum = 0.0;
  for (size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
  return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

inline double Db(double linear)
{
  return 20.0 * std::log10(linear);
}

inline std::string ReadFile(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::string DataPath(const std::string& name)
{
  return std::string(VARO_TEST_DATA_DIR) + "/plugin/" + name;
}
// Compares bytes with a golden file in tests/data/plugin; with VARO_WRITE_GOLDEN=1 in the environment the
// file is written instead (for a deliberate format change, reviewed in the diff).
inline void ExpectGolden(const std::string& name, const std::string& bytes)
{
  if (const char* write = std::getenv("VARO_WRITE_GOLDEN"); write && std::string(write) == "1")
  {
    std::ofstream(DataPath(name), std::ios::binary) << bytes;
    return;
  }
  EXPECT_EQ(bytes, ReadFile(DataPath(name))) << "golden file " << name;
}

inline std::string OutputPath(const std::string& name)
{
  return std::string(VARO_TEST_OUTPUT_DIR) + "/" + name;
}

// A state chunk holding one block with the given text.
inline iplug::IByteChunk BlockOf(const std::string& text, int32_t length = -1)
{
  iplug::IByteChunk chunk;
  const int32_t n = length < 0 ? static_cast<int32_t>(text.size()) : length;
  chunk.Put(&n);
  chunk.PutBytes(text.data(), static_cast<int>(text.size()));
  return chunk;
}

inline std::string TextOf(const iplug::IByteChunk& chunk, int startPos = 0)
{
  int32_t n = 0;
  chunk.Get(&n, startPos);
  return std::string(reinterpret_cast<const char*>(chunk.GetData()) + startPos + 4, static_cast<size_t>(n));
}

inline std::vector<double> ParamValues(iplug::TestHost& host)
{
  std::vector<double> v;
  for (int i = 0; i < kNumParams; ++i) v.push_back(host.Plug().GetParam(i)->Value());
  return v;
}

} // namespace varotest
