#pragma once
// The preset file prompt as a user meets it where no dialog program is installed, played in an editor
// window that a host of the test's own has opened (VST3 or VST2): SAVE and LOAD through the editor's own
// prompt with the keyboard, the answers that write nothing, an existing file replaced only after a yes, an
// unwritable folder, a paste, and keys that the host passes on. One editor for the whole story; screenshots
// of the two prompts, the hint, the replace question and the failure message go next to the test program.
//
// The editor is open at scale 1 at the window's top left; the host sets and reads two parameters, says
// whether it was told of a loaded preset file, and passes keys on as its format does.

#include "tests/harness/PollLoop.h"
#include "tests/harness/ScopedEnv.h"
#include "tests/harness/X11Host.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace varo::test
{

struct FilePromptStory
{
  FilePromptStory(X11Host& window, PollLoop& loop) : window(window), loop(loop) {}

  X11Host& window;
  PollLoop& loop;
  // "Gain" and "Wet Out." as normalised values.
  std::function<void(double gain, double wet)> setValues;
  std::function<std::pair<double, double>()> values;
  std::function<void()> clearHostCalls;
  std::function<bool()> hostToldOfLoad;
  // A key the host passes on (a character, or a virtual key of the numbering VST hosts use, Return 4):
  // true when the editor took it.
  std::function<bool(char16_t character, int virtualKey, bool down)> passKey;

  static constexpr int kVstReturn = 4;

  void Run()
  {
    namespace fs = std::filesystem;
    TempFolder home, dir;
    const ScopedEnv noDialogPrograms("PATH", std::string("/nonexistent"));
    const ScopedEnv homeEnv("HOME", home.Path().string());
    setValues(0.8, 0.3);

    // SAVE, a path typed, Return: the file, with the preset extension.
    ASSERT_TRUE(OpenSave());
    Shoot("window_file_prompt.png");
    ReplacePath(dir / "lead");
    window.Type(XK_Return);
    ASSERT_TRUE(loop.RunUntil([&] { return fs::exists(dir / "lead.fxp"); }));
    EXPECT_TRUE(AllClosed());
    const std::string saved = BytesOf(dir / "lead.fxp");
    EXPECT_EQ(saved.substr(0, 4), "CcnK");

    // LOAD, "Load custom preset", the same path: the saved values come back, and the host is told.
    setValues(0.2, 0.9);
    clearHostCalls();
    window.Click(65, 93);
    ASSERT_TRUE(loop.RunUntil([&] { return EditorHasKeys(); }));
    // The pointer leaves the menu (no item highlighted), then down to its first item.
    window.MoveTo(700, 280);
    window.Type(XK_Down);
    window.Type(XK_Return);
    ASSERT_TRUE(loop.RunUntil([&] { return PromptOnTop(); }));
    Shoot("window_load_prompt.png");
    ReplacePath(dir / "lead.fxp");
    window.Type(XK_Return);
    ASSERT_TRUE(loop.RunUntil([&] { return std::abs(values().first - 0.8) < 1e-6; }));
    EXPECT_NEAR(values().second, 0.3, 1e-6);
    EXPECT_TRUE(loop.RunUntil(hostToldOfLoad));
    EXPECT_TRUE(AllClosed());

    // Escape, and a click beside the dialog, write nothing.
    ASSERT_TRUE(OpenSave());
    ReplacePath(dir / "escaped");
    window.Type(XK_Escape);
    EXPECT_TRUE(AllClosed());
    ASSERT_TRUE(OpenSave());
    ReplacePath(dir / "beside");
    window.Click(20, 280);
    EXPECT_TRUE(AllClosed());

    // An empty name, a folder, the home folder with its "/", a name ending in "/": the prompt stays with a
    // hint, and nothing is written (above all no file named ".fxp").
    ASSERT_TRUE(OpenSave());
    for (const std::string& none : {std::string(), dir.Path().string(), home.Slash(), dir / "name/"})
    {
      ReplacePath(none);
      window.Type(XK_Return);
    }
    EXPECT_TRUE(loop.RunUntil([&] { return HintShown(); }));
    loop.RunUntil([] { return false; }, 100); // the last answers' keys too
    EXPECT_TRUE(PromptOnTop() && EditorHasKeys());
    Shoot("window_file_prompt_hint.png");
    window.Type(XK_Escape);
    EXPECT_TRUE(AllClosed());
    std::vector<std::string> files;
    for (const fs::path& where : {dir.Path(), home.Path()})
      for (const auto& e : fs::directory_iterator(where)) files.push_back(e.path().string());
    EXPECT_EQ(files, std::vector<std::string>{dir / "lead.fxp"});

    // An existing file: replaced only after a yes.
    setValues(0.5, 0.3);
    ASSERT_TRUE(OpenSave());
    ReplacePath(dir / "lead");
    window.Type(XK_Return);
    auto questionShown = [&] { return !PromptOnTop() && EditorHasKeys(); };
    ASSERT_TRUE(loop.RunUntil(questionShown));
    Shoot("window_replace_question.png");
    window.Type(XK_Escape); // no: back to the prompt
    ASSERT_TRUE(loop.RunUntil([&] { return PromptOnTop(); }));
    EXPECT_EQ(BytesOf(dir / "lead.fxp"), saved);
    window.Type(XK_Return);
    ASSERT_TRUE(loop.RunUntil(questionShown));
    window.Type(XK_Return); // yes
    ASSERT_TRUE(loop.RunUntil([&] { return BytesOf(dir / "lead.fxp") != saved; }));
    EXPECT_TRUE(AllClosed());

    // A folder that cannot be written, whoever runs the test: a message, and nothing made.
    ASSERT_TRUE(OpenSave());
    ReplacePath("/sys/lead");
    window.Type(XK_Return);
    ASSERT_TRUE(loop.RunUntil(questionShown));
    Shoot("window_save_failed.png");
    window.Type(XK_Return); // OK
    EXPECT_TRUE(AllClosed());
    EXPECT_FALSE(fs::exists("/sys/lead.fxp"));

    // The clipboard's text is pasted with Ctrl+V.
    window.SetClipboard(dir / "pasted");
    ASSERT_TRUE(OpenSave());
    window.TypeWith(XK_Control_L, XK_a);
    window.TypeWith(XK_Control_L, XK_v);
    loop.RunUntil([] { return false; }, 100); // the host's loop hands over the text meanwhile
    window.Type(XK_Return);
    EXPECT_TRUE(loop.RunUntil([&] { return fs::exists(dir / "pasted.fxp"); }));
    EXPECT_TRUE(AllClosed());

    // Keys the host passes on while its own window has the focus reach the prompt; with nothing open they
    // stay the host's.
    EXPECT_FALSE(passKey(u'z', 0, true));
    ASSERT_TRUE(OpenSave());
    window.TakeFocus();
    ASSERT_TRUE(loop.RunUntil([&] { return window.FocusWindow() == window.Window(); }));
    EXPECT_TRUE(passKey(u'z', 0, true)); // in place of the selected "Untitled"
    EXPECT_TRUE(passKey(u'z', 0, false));
    EXPECT_TRUE(passKey(0, kVstReturn, true));
    EXPECT_TRUE(loop.RunUntil([&] { return fs::exists(home / "z.fxp"); }));
    EXPECT_FALSE(passKey(u'z', 0, true));
  }

  // The prompt's path field is white at its right end, where no path reaches.
  bool PromptOnTop() { return window.Screenshot(630, 124, 1, 1).At(0, 0) == 0xffffff; }
  // The editor holds the keyboard while a menu or dialog of its own is open.
  bool EditorHasKeys() { return window.FocusWindow() == window.FirstChild(); }
  // The hint under the path, in its warm colour.
  bool HintShown()
  {
    for (uint32_t px : window.Screenshot(156, 154, 300, 16).rgb)
      if ((px >> 16) > 200 && ((px >> 8) & 0xff) > 150 && (px & 0xff) < 150) return true;
    return false;
  }
  bool OpenSave()
  {
    window.Click(125, 93); // SAVE
    return loop.RunUntil([&] { return PromptOnTop() && EditorHasKeys(); });
  }
  void ReplacePath(const std::string& path)
  {
    window.TypeWith(XK_Control_L, XK_a);
    window.Type(XK_BackSpace);
    window.TypeText(path);
  }
  bool AllClosed()
  {
    return loop.RunUntil([&] { return !PromptOnTop() && !EditorHasKeys(); });
  }
  static std::string BytesOf(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Shoot(const char* name)
  {
    window.Screenshot(0, 0, 800, 300).WritePNG(std::string(VARO_TEST_OUTPUT_DIR) + "/" + name);
  }
};

} // namespace varo::test
