// The editor's own file prompt, shown where no dialog program is installed: its layout, its editing keys,
// the answers it takes and those it does not; and the same rules for the answers of a dialog program.

#include "platform/graphics/IFileDialogAnswer.h"
#include "platform/graphics/IFilePromptControl.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IUIProvider.h"
#include "platform/graphics/VstKeyPress.h"
#include "tests/harness/ScopedEnv.h"
#include "tests/platform/graphics/FakeDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace iplug::igraphics;
using varo::test::ScopedEnv;
using varo::test::TempFolder;

namespace
{

IKeyPress Key(int vk, bool shift = false)
{
  IKeyPress k;
  k.VK = vk;
  k.S = shift;
  return k;
}

IKeyPress Typed(const std::string& text)
{
  IKeyPress k;
  k.utf8 = text;
  return k;
}

IKeyPress Ctrl(char letter)
{
  IKeyPress k = Typed(std::string(1, letter));
  k.C = true;
  return k;
}

void Touch(const std::string& path)
{
  std::ofstream(path) << "x";
}

// A back end whose clipboard holds a text: a paste types it at once.
class ClipboardBackend : public IGraphicsHeadless
{
public:
  std::string clipboard;
  IGraphics* graphics = nullptr;
  void Attached(IGraphics& g) override { graphics = &g; }
  void RequestPaste() override { graphics->OnKeyDown(0, 0, Typed(clipboard)); }
};

struct FilePromptTest : ::testing::Test
{
  FakeDelegate dlg;
  IGraphics g{dlg, 800, 300};
  // No dialog program to be found, a home folder of the test's own, files in a folder of their own.
  TempFolder home, dir;
  ScopedEnv noPrograms{"PATH", std::string("/nonexistent")};
  ScopedEnv homeEnv{"HOME", home.Path().string()};
  std::vector<std::string> answers;
  int completions = 0;

  void SetUp() override { g.SetUIProvider(std::make_unique<InEditorUIProvider>()); }

  IFilePromptControl* Prompt() { return dynamic_cast<IFilePromptControl*>(g.GetFilePromptControl()); }
  void Ask(EFileAction action, const std::string& folder = "", const std::string& title = "")
  {
    g.PromptForFile(
        action, "fxp",
        [this](const std::string& file, const std::string&)
        {
          ++completions;
          answers.push_back(file);
        },
        "", folder.c_str(), title.c_str());
  }
  void Press(const IKeyPress& key) { g.OnKeyDown(0, 0, key); }
  void Type(const std::string& text)
  {
    for (char c : text) Press(Typed(std::string(1, c)));
  }
  // Replaces the whole path with text and presses Return.
  void Answer(const std::string& text)
  {
    Press(Ctrl('a'));
    Press(Key(kVK_BACK));
    Type(text);
    Press(Key(kVK_RETURN));
  }
  void Click(const IRECT& r) { g.OnMouseDown(r.MW(), r.MH(), IMouseMod(true)); }
};

TEST_F(FilePromptTest, OpensWithItsTitleThePathAndItsButtonsAndTakesTheKeyboard)
{
  Ask(EFileAction::Save, dir.Slash(), "Save preset as");
  ASSERT_NE(Prompt(), nullptr);
  EXPECT_TRUE(g.ModalIsOpen()); // the window asks for the keys while it is open
  EXPECT_EQ(Prompt()->GetTitle(), "Save preset as");
  // The suggested name is selected, its extension not, and the caret is at the selection's end.
  const ITextField& field = Prompt()->GetField();
  EXPECT_EQ(field.GetText(), dir.Slash() + "Untitled.fxp");
  EXPECT_EQ(field.GetText().substr(field.SelectionBegin(), field.SelectionEnd() - field.SelectionBegin()),
            "Untitled");
  EXPECT_EQ(field.GetCaret(), field.SelectionEnd());
  // Everything on the panel, the panel on the editor, nothing overlapping.
  const IRECT panel = Prompt()->GetPanelRect();
  EXPECT_TRUE(g.GetBounds().Contains(panel));
  for (const IRECT& r : {Prompt()->GetFieldRect(), Prompt()->GetAnswerButtonRect(), Prompt()->GetCancelButtonRect()})
    EXPECT_TRUE(panel.Contains(r));
  EXPECT_FALSE(Prompt()->GetFieldRect().Intersects(Prompt()->GetAnswerButtonRect()));
  EXPECT_FALSE(Prompt()->GetAnswerButtonRect().Intersects(Prompt()->GetCancelButtonRect()));
  EXPECT_LT(Prompt()->GetAnswerButtonRect().R, Prompt()->GetCancelButtonRect().L);
  g.DrawAll();
  g.WritePNG(VARO_TEST_OUTPUT_DIR "/file_prompt_save.png");

  // A load starts in the home folder, with the caret at the end and nothing selected.
  Press(Key(kVK_ESCAPE));
  Ask(EFileAction::Open, "", "Load preset file");
  ASSERT_NE(Prompt(), nullptr);
  EXPECT_EQ(Prompt()->GetTitle(), "Load preset file");
  EXPECT_EQ(Prompt()->GetField().GetText(), home.Slash());
  EXPECT_FALSE(Prompt()->GetField().HasSelection());
  EXPECT_EQ(Prompt()->GetField().GetCaret(), home.Slash().size());
}

TEST_F(FilePromptTest, TheEditingKeysChangeThePathAsInAnyTextField)
{
  const struct
  {
    const char* what;
    std::vector<IKeyPress> keys;
    std::string text;
    size_t selBegin, selEnd; // of "/p/Untitled.fxp", the selection starting as "Untitled"
  } cases[] = {
      {"typing replaces the name", {Typed("B"), Typed("\xC3\xA4"), Typed("ss")}, "/p/B\xC3\xA4ss.fxp", 8, 8},
      {"BackSpace deletes the selection, then a character",
       {Key(kVK_BACK), Key(kVK_BACK)}, "/p.fxp", 2, 2},
      {"Delete after the selection", {Key(kVK_RIGHT), Key(kVK_DELETE)}, "/p/Untitledfxp", 11, 11},
      {"Home and End", {Key(kVK_HOME), Typed("~"), Key(kVK_END), Typed("!")}, "~/p/Untitled.fxp!", 17, 17},
      {"Left collapses the selection to its start", {Key(kVK_LEFT), Typed("x")}, "/p/xUntitled.fxp", 4, 4},
      {"Shift extends", {Key(kVK_END, true)}, "/p/Untitled.fxp", 3, 15},
      {"Ctrl+A selects everything", {Ctrl('a'), Typed("z")}, "z", 1, 1},
      {"other Ctrl keys and control characters type nothing", {Ctrl('q'), Typed("\t"), Typed("\n")},
       "/p/Untitled.fxp", 3, 11},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    Ask(EFileAction::Save, "/p/");
    for (const IKeyPress& k : c.keys) Press(k);
    ASSERT_NE(Prompt(), nullptr);
    const ITextField& field = Prompt()->GetField();
    EXPECT_EQ(field.GetText(), c.text);
    EXPECT_EQ(field.SelectionBegin(), c.selBegin);
    EXPECT_EQ(field.SelectionEnd(), c.selEnd);
    Press(Key(kVK_ESCAPE));
  }
  EXPECT_EQ(answers, std::vector<std::string>(std::size(cases), ""));
}

// A folder whose name holds a byte that is not UTF-8 (Latin-1 "café"): the byte stays what it is through
// editing, counts as one character, and the answer names the folder as it is.
TEST_F(FilePromptTest, AByteThatIsNotUTF8StaysThroughEditing)
{
  const std::string folder = "/caf\xE9/";
  const struct
  {
    const char* what;
    std::vector<IKeyPress> keys;
    std::string text;
    size_t caret;
  } cases[] = {
      {"typing replaces only the name", {Typed("B")}, "/caf\xE9/B.fxp", 7},
      {"BackSpace takes the byte alone", {Key(kVK_LEFT), Key(kVK_LEFT), Key(kVK_BACK)}, "/caf/Untitled.fxp", 4},
      {"Left and Right step over it", {Key(kVK_LEFT), Key(kVK_LEFT), Key(kVK_LEFT), Typed("|"), Key(kVK_RIGHT),
        Key(kVK_RIGHT), Typed("|")}, "/caf|\xE9/|Untitled.fxp", 8},
      {"Delete takes it alone", {Key(kVK_HOME), Key(kVK_RIGHT), Key(kVK_RIGHT), Key(kVK_RIGHT), Key(kVK_RIGHT),
        Key(kVK_DELETE)}, "/caf/Untitled.fxp", 4},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    Ask(EFileAction::Save, folder);
    ASSERT_NE(Prompt(), nullptr);
    EXPECT_EQ(Prompt()->GetField().GetText().substr(Prompt()->GetField().SelectionBegin()), "Untitled.fxp");
    for (const IKeyPress& k : c.keys) Press(k);
    EXPECT_EQ(Prompt()->GetField().GetText(), c.text);
    EXPECT_EQ(Prompt()->GetField().GetCaret(), c.caret);
    Press(Key(kVK_ESCAPE));
  }
  answers.clear();
  Ask(EFileAction::Save, folder);
  Press(Key(kVK_RETURN));
  EXPECT_EQ(answers, std::vector<std::string>{folder + "Untitled.fxp"});
}

TEST_F(FilePromptTest, AnAnswerThatNamesNoFileKeepsThePromptOpenWithAHint)
{
  std::filesystem::create_directory(dir / "sub");
  const struct
  {
    std::string typed;
    std::string fieldAfter; // empty: as typed
  } cases[] = {
      {"", ""},
      {dir.Slash(), ""},
      {dir / "sub", dir / "sub/"}, // a folder: on into it
      {home.Path().string() + "/", ""},
      {"~", ""},
      {dir / "new/", ""},
      {dir / ".fxp", ""},
      {dir / ".FXP", ""},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.typed);
    Ask(EFileAction::Save, dir.Slash());
    Answer(c.typed);
    ASSERT_NE(Prompt(), nullptr);
    EXPECT_FALSE(Prompt()->GetHint().empty());
    EXPECT_EQ(Prompt()->GetField().GetText(), c.fieldAfter.empty() ? c.typed : c.fieldAfter);
    // Typing on clears the hint.
    Type("a");
    EXPECT_TRUE(Prompt()->GetHint().empty());
    Press(Key(kVK_ESCAPE));
  }
  EXPECT_EQ(answers, std::vector<std::string>(std::size(cases), ""));
  EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
}

TEST_F(FilePromptTest, AFileAnswerGetsTheExtensionAndAFullPath)
{
  const struct
  {
    EFileAction action;
    std::string typed, chosen;
  } cases[] = {
      {EFileAction::Save, dir / "Bass", dir / "Bass.fxp"},
      {EFileAction::Save, dir / "Bass.fxp", dir / "Bass.fxp"},
      {EFileAction::Save, dir / "Bass.FXP", dir / "Bass.FXP"},
      {EFileAction::Save, dir / "Bass.fxp.bak", dir / "Bass.fxp.bak.fxp"},
      {EFileAction::Save, "Lead vocal", dir / "Lead vocal.fxp"}, // in the prompt's folder
      {EFileAction::Save, "~/Keys", home / "Keys.fxp"},
      {EFileAction::Open, dir / "Bass", dir / "Bass"}, // a load takes the name as it is
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.typed);
    answers.clear();
    Ask(c.action, dir.Slash());
    Answer(c.typed);
    EXPECT_EQ(Prompt(), nullptr);
    EXPECT_EQ(answers, std::vector<std::string>{c.chosen});
  }
}

TEST_F(FilePromptTest, AnExistingFileIsReplacedOnlyAfterAYes)
{
  Touch(dir / "Kept.fxp");
  Ask(EFileAction::Save, dir.Slash());
  Answer("Kept");
  // The question over the prompt, which stays open under it.
  EXPECT_NE(Prompt(), nullptr);
  EXPECT_TRUE(g.ModalIsOpen());
  EXPECT_TRUE(answers.empty());
  g.DrawAll();
  g.WritePNG(VARO_TEST_OUTPUT_DIR "/file_prompt_replace.png");
  Press(Key(kVK_ESCAPE)); // No: back to the prompt for another name
  ASSERT_NE(Prompt(), nullptr);
  EXPECT_TRUE(answers.empty());
  Press(Key(kVK_RETURN)); // asked again; Return says yes
  Press(Key(kVK_RETURN));
  EXPECT_EQ(Prompt(), nullptr);
  EXPECT_EQ(answers, std::vector<std::string>{dir / "Kept.fxp"});
  EXPECT_FALSE(g.ModalIsOpen());
}

TEST_F(FilePromptTest, EscapeCancelAndAClickOutsideAnswerNothingWhileTheButtonsAnswer)
{
  const struct
  {
    const char* what;
    std::function<void(FilePromptTest&)> act;
    std::string answer;
  } cases[] = {
      {"Escape", [](FilePromptTest& t) { t.Press(Key(kVK_ESCAPE)); }, ""},
      {"Cancel", [](FilePromptTest& t) { t.Click(t.Prompt()->GetCancelButtonRect()); }, ""},
      {"a click outside", [](FilePromptTest& t) { t.g.OnMouseDown(5, 5, IMouseMod(true)); }, ""},
      {"Save", [](FilePromptTest& t) { t.Click(t.Prompt()->GetAnswerButtonRect()); }, "Untitled.fxp"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    answers.clear();
    Ask(EFileAction::Save, dir.Slash());
    // Presses on the panel and in the field answer nothing.
    g.OnMouseDown(Prompt()->GetPanelRect().L + 4, Prompt()->GetPanelRect().T + 4, IMouseMod(true));
    Click(Prompt()->GetFieldRect());
    ASSERT_NE(Prompt(), nullptr);
    EXPECT_FALSE(Prompt()->GetField().HasSelection()); // the click put the caret down
    c.act(*this);
    EXPECT_EQ(Prompt(), nullptr);
    EXPECT_EQ(answers, std::vector<std::string>{c.answer.empty() ? "" : dir / c.answer});
  }
  // A new dialog while one is open: the first goes unanswered.
  completions = 0;
  Ask(EFileAction::Open);
  Ask(EFileAction::Save);
  EXPECT_EQ(completions, 1);
  EXPECT_NE(Prompt(), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(FilePromptTest, APasteTypesTheClipboardsTextWithoutItsLineBreaks)
{
  auto backend = std::make_unique<ClipboardBackend>();
  ClipboardBackend* clipboard = backend.get();
  g.SetBackend(std::move(backend));
  clipboard->clipboard = dir / "Pasted\n";
  Ask(EFileAction::Save, dir.Slash());
  Press(Ctrl('a'));
  Press(Ctrl('v'));
  EXPECT_EQ(Prompt()->GetField().GetText(), dir / "Pasted");
  IKeyPress shiftInsert = Key(kVK_INSERT, true);
  clipboard->clipboard = "2";
  Press(shiftInsert);
  Press(Key(kVK_RETURN));
  EXPECT_EQ(answers, std::vector<std::string>{dir / "Pasted2.fxp"});
}

TEST(FileDialogAnswer, NamesWhatTheAnswerMeans)
{
  TempFolder dir;
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_directory(dir / "folder.fxp");
  using K = IFileDialogAnswer::EKind;
  const struct
  {
    EFileAction action;
    std::string answer;
    K kind;
    std::string path;
  } cases[] = {
      {EFileAction::Save, "", K::NoName, ""},
      {EFileAction::Save, dir / "sub", K::Folder, dir / "sub"},
      {EFileAction::Save, dir / "folder", K::Folder, dir / "folder.fxp"}, // the name with its extension
      {EFileAction::Save, dir / "sub/..", K::Folder, dir / "sub/.."},
      {EFileAction::Save, dir / "x/", K::NoName, dir / "x/"},
      {EFileAction::Open, dir / "x/", K::NoName, dir / "x/"},
      {EFileAction::Open, dir / "sub", K::Folder, dir / "sub"},
      {EFileAction::Open, "rel.fxp", K::File, dir / "rel.fxp"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.answer);
    const IFileDialogAnswer a = CheckFileDialogAnswer(c.action, "fxp", c.answer, dir.Slash());
    EXPECT_EQ(a.kind, c.kind);
    if (!c.path.empty())
    {
      EXPECT_EQ(a.path, c.path);
    }
  }
}

TEST(VstKeyPress, TheHostsKeysBecomeTheEditorsKeys)
{
  const struct
  {
    unsigned character;
    int virtualKey, modifiers;
    int vk;
    std::string utf8;
    bool ctrl;
  } cases[] = {
      {'a', 0, 0, kVK_NONE, "a", false},
      {0xe9, 0, 0, kVK_NONE, "\xC3\xA9", false},
      {0x20ac, 0, 0, kVK_NONE, "\xE2\x82\xAC", false},
      {0xd83d, 0, 0, kVK_NONE, "", false}, // half of a surrogate pair: no text
      {0, kVstKeySpace, 0, kVK_NONE, " ", false},
      {0, kVstKeyReturn, 0, kVK_RETURN, "", false},
      {13, kVstKeyEnter, 0, kVK_RETURN, "", false},
      {0, kVstKeyBack, 0, kVK_BACK, "", false},
      {0, kVstKeyEscape, 0, kVK_ESCAPE, "", false},
      {0, kVstKeyInsert, kVstModShift, kVK_INSERT, "", false},
      {'a', 0, kVstModCommand, kVK_NONE, "a", true},
      {1, 0, kVstModControl, kVK_NONE, "a", true}, // Ctrl+A as its control character
      {9, 0, 0, kVK_NONE, "", false},              // a control character is no text
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.character + 1000 * c.virtualKey);
    const IKeyPress k = VstKeyPress(c.character, c.virtualKey, c.modifiers);
    EXPECT_EQ(k.VK, c.vk);
    EXPECT_EQ(k.utf8, c.utf8);
    EXPECT_EQ(k.C, c.ctrl);
    EXPECT_EQ(k.S, (c.modifiers & kVstModShift) != 0);
  }
}

// A dialog program of the test's own, found on PATH as zenity: it notes its arguments and answers what the
// test put in a file.
struct DialogProgramTest : ::testing::Test
{
  FakeDelegate dlg;
  IGraphics g{dlg, 800, 300};
  TempFolder bin, dir;
  ScopedEnv path{"PATH", bin.Path().string()};
  std::vector<std::string> answers;

  void SetUp() override
  {
    const std::string script = bin / "zenity";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << (bin / "args")
                          << "\"\n/bin/cat \"" << (bin / "answer") << "\"\n";
    chmod(script.c_str(), 0755);
    g.SetUIProvider(std::make_unique<InEditorUIProvider>());
  }

  // Asks for a file to save, has the program answer, and runs frames until the answer came or a
  // question was asked.
  void SaveAnswered(const std::string& answer)
  {
    std::ofstream(bin / "answer") << answer << "\n";
    g.PromptForFile(
        EFileAction::Save, "fxp", [this](const std::string& f, const std::string&) { answers.push_back(f); }, "",
        dir.Slash().c_str(), "Save preset as");
    const size_t before = answers.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answers.size() == before && !g.ModalIsOpen() && std::chrono::steady_clock::now() < deadline)
    {
      g.OnFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

TEST_F(DialogProgramTest, ItsAnswersKeepToTheRulesOfThePrompt)
{
  SaveAnswered(dir / "Bass");
  EXPECT_EQ(answers, std::vector<std::string>{dir / "Bass.fxp"});
  // Asked with an argument vector: the title, the folder, the filter; the overwrite question is ours.
  std::ifstream argsFile(bin / "args");
  std::string args((std::istreambuf_iterator<char>(argsFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(args.find("--title=Save preset as\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--filename=" + dir.Slash() + "\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--save\n"), std::string::npos) << args;
  EXPECT_EQ(args.find("--confirm-overwrite"), std::string::npos) << args;

  // A folder, a name ending in a separator, an extension alone: nothing.
  for (const std::string& none : {dir.Slash(), dir / "sub/", dir / ".fxp", dir.Path().string()})
  {
    answers.clear();
    SaveAnswered(none);
    EXPECT_EQ(answers, std::vector<std::string>{""}) << none;
  }
  // An existing file: only after a yes.
  Touch(dir / "Kept.fxp");
  answers.clear();
  SaveAnswered(dir / "Kept");
  ASSERT_TRUE(g.ModalIsOpen());
  EXPECT_TRUE(answers.empty());
  g.OnKeyDown(0, 0, Key(kVK_ESCAPE));
  EXPECT_EQ(answers, std::vector<std::string>{""});
  SaveAnswered(dir / "Kept.fxp");
  g.OnKeyDown(0, 0, Key(kVK_RETURN));
  EXPECT_EQ(answers.back(), dir / "Kept.fxp");
}

} // namespace
