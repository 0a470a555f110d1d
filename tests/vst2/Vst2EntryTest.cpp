// What a host sees of the VST2 plug-in before it processes: the entry, the effect record, the identity
// answers and the can-do table; instances made from many threads; unloading after the last close.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Timer.h"
#include "tests/vst2/Vst2Fixture.h"

using namespace varo::test;

namespace
{

// The module's idle timer threads in this process, found by their name: a sanitizer's runtime may start
// threads of its own at any time, so the process's whole thread count proves nothing.
int IdleTimerThreads()
{
  int n = 0;
  if (DIR* d = opendir("/proc/self/task"))
  {
    while (const dirent* e = readdir(d))
    {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == iplug::Timer::kThreadName) ++n;
    }
    closedir(d);
  }
  return n;
}

} // namespace

TEST(Vst2Entry, TheEffectRecordAsTheHostReadsIt)
{
  Vst2Plugin p(vst2Module());
  const vst2::EffectRecord* e = p.effect();
  EXPECT_EQ(e->signature, 0x56737450); // "VstP"
  EXPECT_EQ(e->programCount, kVst2Programs);
  EXPECT_EQ(e->parameterCount, kVst2Params);
  EXPECT_EQ(e->inputCount, 2);
  EXPECT_EQ(e->outputCount, 2);
  // Editor (1), mono (8), replacing (16), program chunks (32) and double replacing (4096).
  EXPECT_EQ(e->capabilities, 4153);
  EXPECT_EQ(e->latencySamples, 0);
  EXPECT_EQ(e->pluginId, 0x39785367); // "9xSg"
  EXPECT_EQ(e->pluginVersion, 10102);
  EXPECT_EQ(e->outputToInputRatio, 1.f); // input/output ratio
  EXPECT_NE(e->plugin, nullptr);
  for (const void* callback :
       {reinterpret_cast<const void*>(e->handleRequest), reinterpret_cast<const void*>(e->processAdding),
        reinterpret_cast<const void*>(e->processFloat), reinterpret_cast<const void*>(e->processDouble),
        reinterpret_cast<const void*>(e->writeParameter), reinterpret_cast<const void*>(e->readParameter)})
    EXPECT_NE(callback, nullptr);
}

TEST(Vst2Entry, MainIsTheSameEntryForOlderHosts)
{
  Vst2Plugin a(vst2Module()), b(vst2Module(), true);
  EXPECT_NE(a.effect(), b.effect());
  EXPECT_EQ(b.effect()->signature, a.effect()->signature);
  EXPECT_EQ(b.effect()->capabilities, a.effect()->capabilities);
  EXPECT_EQ(b.effect()->pluginId, a.effect()->pluginId);
  EXPECT_EQ(b.effect()->parameterCount, a.effect()->parameterCount);
  EXPECT_EQ(b.effect()->programCount, a.effect()->programCount);
  EXPECT_EQ(b.text(vst2::kPluginName, 0, 32), "Varo");
}

TEST(Vst2Entry, IdentityAnswersFitTheBuffersOfTheConvention)
{
  Vst2Plugin p(vst2Module());
  p.open();
  EXPECT_EQ(p.dispatch(vst2::kIdentity), 0x4E764566); // "NvEf"
  EXPECT_EQ(p.dispatch(vst2::kCategory), 1);
  EXPECT_EQ(p.dispatch(vst2::kVersionQuery), 2400);
  EXPECT_EQ(p.dispatch(vst2::kMakerVersion), 10102);
  EXPECT_EQ(p.text(vst2::kPluginName, 0, 32), "Varo");
  EXPECT_EQ(p.text(vst2::kMakerName, 0, 64), "Brisel");
  EXPECT_EQ(p.text(vst2::kProductName, 0, 64), "Varo");
  EXPECT_EQ(p.dispatch(vst2::kPluginName, 0, 0, nullptr), 0);
  // The editor's rectangle before it opens is its design size; without a parent window nothing opens, and
  // requests for an editor that is not open do nothing. The host's keys stay the host's.
  vst2::EditorBounds* rect = nullptr;
  EXPECT_EQ(p.dispatch(vst2::kEditorBounds, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->rightX - rect->leftX, 800);
  EXPECT_EQ(rect->bottomY - rect->topY, 300);
  EXPECT_EQ(p.dispatch(vst2::kEditorBounds, 0, 0, nullptr), 0);
  EXPECT_EQ(p.dispatch(vst2::kEditorOpen), 0);
  EXPECT_EQ(p.dispatch(vst2::kEditorTick), 0);
  EXPECT_EQ(p.dispatch(vst2::kEditorClose), 0);
  EXPECT_EQ(p.dispatch(iplug::vst2::kKeyPressed, 'a'), 0);
  EXPECT_EQ(p.dispatch(iplug::vst2::kKeyReleased, 'a'), 0);
  // The host was asked who it is when the instance was opened.
  EXPECT_EQ(p.calls(vst2::kHostProductName).size(), 1u);
}

TEST(Vst2Entry, TheCanDoTable)
{
  const std::pair<const char*, intptr_t> rows[] = {
      {"receiveVstTimeInfo", 1},
      {"receiveVstEvents", 0},
      {"receiveVstMidiEvent", 0},
      {"sendVstEvents", 0},
      {"sendVstMidiEvent", 0},
      {"hasCockosExtensions", 0xBEEF0000},
      {"hasCockosViewAsConfig", 0xBEEF0000},
      {"wantsChannelCountNotifications", 1},
      {"MPE", 0},
      {"bypass", 0},
      {"", 0},
      {"something else", 0},
  };
  Vst2Plugin p(vst2Module());
  for (const auto& [text, answer] : rows) EXPECT_EQ(p.canDo(text), answer) << text;
  EXPECT_EQ(p.dispatch(vst2::kSupports, 0, 0, nullptr), 0);
}

TEST(Vst2Entry, InstancesMadeFromManyThreadsAtOnceAllWork)
{
  constexpr int kThreads = 8, kEach = 3;
  std::atomic<int> working{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&]
        {
          std::vector<std::unique_ptr<Vst2Plugin>> mine;
          for (int i = 0; i < kEach; ++i)
          {
            mine.push_back(std::make_unique<Vst2Plugin>(vst2Module()));
            mine.back()->open();
          }
          for (auto& p : mine)
            if (p->param(0) == 0.21f && p->dispatch(vst2::kCurrentProgram) == 0 &&
                p->effect()->programCount == 11)
              ++working;
        });
  for (auto& t : threads) t.join();
  EXPECT_EQ(working.load(), kThreads * kEach);
}

TEST(Vst2Entry, TheLibraryUnloadsAfterTheLastCloseWithNoThreadLeft)
{
  // A copy of its own, so that no other test's instance of the library keeps it loaded.
  const std::string copy = std::string(VARO_TEST_OUTPUT_DIR) + "/unload-test.so";
  std::filesystem::copy_file(VARO_VST2_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);
  const int threadsBefore = IdleTimerThreads();
  {
    Vst2Module module(copy);
    {
      Vst2Plugin a(module), b(module);
      a.open();
      b.open();
      a.start(48000, 256);
      EXPECT_EQ(IdleTimerThreads(), threadsBefore + 1) << "one idle timer thread for the module";
      a.close();
      EXPECT_EQ(IdleTimerThreads(), threadsBefore + 1) << "the timer goes on for the other instance";
    }
    EXPECT_EQ(IdleTimerThreads(), threadsBefore) << "the last close ends the timer thread";
    // A new instance after the last close gets a timer again.
    {
      Vst2Plugin c(module);
      EXPECT_EQ(IdleTimerThreads(), threadsBefore + 1);
    }
    EXPECT_EQ(IdleTimerThreads(), threadsBefore);
  }
  EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
  EXPECT_EQ(IdleTimerThreads(), threadsBefore);
}
