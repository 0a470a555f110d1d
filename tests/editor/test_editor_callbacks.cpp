// The buttons and knobs in use, answered by a script: the about box, the LOAD menu with its messages and
// file dialog, SAVE, the value bubble, the mode tabs and the bypass lamp; and answers that arrive after
// the editor closed or after it turned to another instance.

#include "EditorFixture.h"

#include "controls/ZColours.h"
#include "editor/EditorCallbacks.h"
#include "platform/graphics/IFilePromptControl.h"
#include "platform/graphics/IOverlayControls.h"
#include "platform/graphics/IOverlayLook.h"
#include "platform/graphics/IVControls.h"
#include "tests/harness/OrdinaryUser.h"
#include "tests/harness/ScopedEnv.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace editortest;
using iplug::EditorMessageRecord;

namespace
{
// Controls by their place in the layout (1 to 27).
constexpr int kAbout = 1, kLoad = 2, kSave = 3, kGainKnob = 8, kModeTabs = 15;

std::string TempPath(const std::string& name)
{
  return varotest::OutputPath(name);
}

bool Near(const IColor& a, const IColor& b, int tolerance = 12)
{
  return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
         std::abs(a.B - b.B) <= tolerance;
}
} // namespace

struct EditorCallbacksTest : EditorTest
{
  IControl* Control(int number) { return ui->GetControl(number); }
  std::vector<EditorMessageRecord> Messages() { return host->Plug().GetEditorMessages(); }
  IColor Pixel(float x, float y) { return ui->GetPixel(static_cast<int>(x), static_cast<int>(y)); }
};

TEST_F(EditorCallbacksTest, TheAboutAreaTakesClicksAnywhereButDrawsNothing)
{
  // Drawn with and without the about button, its area is the panel's own.
  ui->DrawAll();
  std::vector<IColor> with;
  for (float x = 40; x < 250; x += 7) with.push_back(Pixel(x, 50));
  Control(kAbout)->Hide(true);
  ui->DrawAll();
  for (size_t i = 0; i < with.size(); ++i) EXPECT_EQ(Pixel(40 + 7.f * i, 50), with[i]) << i;
  Control(kAbout)->Hide(false);

  for (const auto& [x, y] : {std::pair{37.f, 27.f}, std::pair{252.5f, 70.5f}, std::pair{145.f, 49.f}})
  {
    script->ClearRequests();
    Click(x, y);
    ASSERT_EQ(script->Count(ScriptedUIProvider::EKind::MessageBox), 1u) << x << ", " << y;
    const auto& box = script->Last();
    EXPECT_EQ(box.text, "Varo 1.1.2");
    EXPECT_EQ(box.msgBoxType, EMsgBoxType::OK);
    const auto lines = box.caption.find('\n');
    ASSERT_NE(lines, std::string::npos);
    EXPECT_NE(box.caption.substr(0, lines).find("2022 Brisel"), std::string::npos) << box.caption;
    EXPECT_TRUE(std::regex_match(box.caption.substr(lines + 1),
                                 std::regex("Built [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}")))
        << box.caption;
  }
  // Answering changes nothing.
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Plug().GetParam(kGain)->Value(), 21.0);
}

TEST_F(EditorCallbacksTest, TheAboutBoxDrawsItsNoticeAndItsBuildDateOnLinesOfTheirOwn)
{
  ui->SetUIProvider(std::make_unique<InEditorUIProvider>());
  Click(*Control(kAbout));
  ASSERT_TRUE(ui->ModalIsOpen());
  ui->DrawAll();
  ui->WritePNG((TempPath("about_box.png")).c_str());

  // The box as the editor lays it out: the caption's two lines as its title, the product below them.
  const IMessageBoxControl box(*ui, AboutBoxText(Plug()), AboutBoxCaption(), EMsgBoxType::OK);
  EXPECT_EQ(box.TitleLines(), AboutBoxCaption());
  EXPECT_EQ(box.BodyLines(), "Varo 1.1.2");
  const IRECT panel = box.GetTargetRECT();
  EXPECT_TRUE(panel.Contains(box.TitleRect()));
  EXPECT_TRUE(panel.Contains(box.BodyRect()));
  EXPECT_GE(box.BodyRect().T, box.TitleRect().B);
  EXPECT_LE(box.BodyRect().B, box.ButtonRect(0).T);
  // Each title line is drawn in a band of its own: light ink in the upper and the lower half of the title.
  auto inkIn = [&](float top, float bottom)
  {
    int n = 0;
    for (float y = top; y < bottom; y += 1.f)
      for (float x = panel.L + 4.f; x < panel.R - 4.f; x += 1.f) n += Pixel(x, y).R > 150;
    return n;
  };
  const IRECT& title = box.TitleRect();
  EXPECT_GT(inkIn(title.T, title.MH()), 50);
  EXPECT_GT(inkIn(title.MH(), title.B), 50);
  EXPECT_GT(inkIn(box.BodyRect().T, box.BodyRect().B), 30);

  // OK closes it and changes nothing.
  Click(box.ButtonRect(0).MW(), box.ButtonRect(0).MH());
  EXPECT_FALSE(ui->ModalIsOpen());
  EXPECT_TRUE(Messages().empty());
}

TEST(EditorAboutBox, NamesTheProductAndTheVersionOfItsDeliverable)
{
  for (const auto& [word, text] : {std::pair{0x00010102, "Varo 1.1.2"}, std::pair{0x00010101, "Varo 1.1.1"}})
  {
    iplug::Config config = PluginIdentity();
    config.VersionWord = word;
    iplug::IPlugTestFormat plug({}, config);
    EXPECT_EQ(AboutBoxText(plug), text);
  }
}

TEST_F(EditorCallbacksTest, LoadMenuListsThePresetsAndRestoresTheChosenOne)
{
  Plug().GetParam(kGain)->Set(80.0);
  script->ChooseMenuItem(12);
  Click(*Control(kLoad));
  ASSERT_EQ(script->Count(ScriptedUIProvider::EKind::Menu), 1u);
  const auto& menu = script->Last();
  EXPECT_EQ(menu.bounds, Control(kLoad)->GetRECT());
  ASSERT_EQ(menu.items.size(), 13u);
  EXPECT_EQ(menu.items[0].text, "Load custom preset");
  EXPECT_TRUE(menu.items[1].separator);
  EXPECT_EQ(menu.items[2].text, "Empty");
  EXPECT_EQ(menu.items[3].text, "all auto normal compression");
  EXPECT_EQ(menu.items[12].text, "all auto vocal slam");
  ASSERT_EQ(Messages(), (std::vector<EditorMessageRecord>{{MsgRestorePreset, 0, 4, 10, ""}}));
  EXPECT_EQ(Plug().GetCurrentPresetIdx(), 10);
  EXPECT_EQ(Plug().GetParam(kGain)->Value(), 21.0);

  // A dismissed menu sends nothing; the next press fills the same menu object again, with the names as
  // they are then, and its item of slot 0 sends 0.
  host->Plug().ClearEditorMessages();
  script->SetDeferred(true);
  Click(*Control(kLoad));
  IPopupMenu* first = ui->GetActiveMenu();
  ASSERT_NE(first, nullptr);
  script->DismissMenu();
  script->Deliver(*ui);
  EXPECT_TRUE(Messages().empty());
  Plug().ModifyCurrentPreset("my vocal");
  Click(*Control(kLoad));
  EXPECT_EQ(ui->GetActiveMenu(), first);
  ASSERT_EQ(script->Last().items.size(), 13u);
  EXPECT_EQ(script->Last().items[12].text, "my vocal");
  script->ChooseMenuItem(2);
  script->Deliver(*ui);
  EXPECT_EQ(Messages(), (std::vector<EditorMessageRecord>{{MsgRestorePreset, 0, 4, 0, ""}}));
}

TEST_F(EditorCallbacksTest, SaveAndLoadCustomPresetGoThroughTheFileDialog)
{
  const std::string path = TempPath("editor_saved.fxp");
  std::filesystem::remove(path);
  Plug().GetParam(kGain)->Set(64.0);

  // SAVE: a save dialog for fxp; cancelling sends nothing, a chosen file one message with its path.
  script->CancelFileDialog();
  Click(*Control(kSave));
  ASSERT_EQ(script->Count(ScriptedUIProvider::EKind::FileDialog), 1u);
  EXPECT_EQ(script->Last().fileAction, EFileAction::Save);
  EXPECT_EQ(script->Last().text, "fxp");
  EXPECT_EQ(script->Last().title, "Save preset as");
  EXPECT_EQ(script->Last().caption, ""); // no file name or folder given
  EXPECT_TRUE(Messages().empty());
  script->ChooseFile(path);
  Click(*Control(kSave));
  const int pathBytes = static_cast<int>(path.size() + 1);
  EXPECT_EQ(Messages(), (std::vector<EditorMessageRecord>{{MsgSavePresetFile, 0, pathBytes, 0, path}}));
  EXPECT_TRUE(std::filesystem::exists(path));

  // LOAD, "Load custom preset": an open dialog for fxp; cancelled, nothing; chosen, the file is loaded.
  host->Plug().ClearEditorMessages();
  Plug().GetParam(kGain)->Set(10.0);
  script->ChooseMenuItem(0);
  script->CancelFileDialog();
  Click(*Control(kLoad));
  EXPECT_EQ(script->Last().kind, ScriptedUIProvider::EKind::FileDialog);
  EXPECT_EQ(script->Last().fileAction, EFileAction::Open);
  EXPECT_EQ(script->Last().text, "fxp");
  EXPECT_EQ(script->Last().title, "Load preset file");
  EXPECT_TRUE(Messages().empty());
  script->ChooseMenuItem(0);
  script->ChooseFile(path);
  Click(*Control(kLoad));
  EXPECT_EQ(Messages(), (std::vector<EditorMessageRecord>{{MsgLoadPresetFile, 0, pathBytes, 0, path}}));
  EXPECT_EQ(Plug().GetParam(kGain)->Value(), 64.0);
}

TEST_F(EditorCallbacksTest, AFileThatCannotBeWrittenOrReadIsReportedAndChangesNothing)
{
  varo::test::TempFolder dir;
  std::ofstream(dir / "notes.fxp") << "not a preset";
  Plug().GetParam(kGain)->Set(64.0);
  const struct
  {
    bool save;
    std::string path, caption;
  } cases[] = {
      {true, dir / "missing/Lead.fxp", "Preset not saved"},
      {true, "/sys/Lead.fxp", "Preset not saved"}, // unwritable, whoever runs the test
      {false, dir / "missing.fxp", "Preset not loaded"},
      {false, dir / "notes.fxp", "Preset not loaded"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    script->ClearRequests();
    if (!c.save) script->ChooseMenuItem(0);
    script->ChooseFile(c.path);
    Click(*Control(c.save ? kSave : kLoad));
    ASSERT_EQ(script->Count(ScriptedUIProvider::EKind::MessageBox), 1u);
    const auto& box = script->Last();
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.msgBoxType, EMsgBoxType::OK);
    EXPECT_NE(box.text.find(c.path + "\n"), std::string::npos) << box.text;
    EXPECT_EQ(Plug().GetParam(kGain)->Value(), 64.0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  // A good save and load say nothing.
  script->ClearRequests();
  script->ChooseFile(dir / "Lead.fxp");
  Click(*Control(kSave));
  script->ChooseMenuItem(0);
  script->ChooseFile(dir / "Lead.fxp");
  Click(*Control(kLoad));
  EXPECT_EQ(script->Count(ScriptedUIProvider::EKind::MessageBox), 0u);
}

// Saving over what is there as a user would, whoever runs the suite: each case in a folder of its own, saved
// through SAVE and the dialog's answer. Afterwards the file holds the new bytes or, refused, the old ones
// (a message names the path and the system's reason), a link is still the same link, the mode is as
// expected, and the folder holds what it held plus only the file the save made.
TEST_F(EditorCallbacksTest, SavingOverWhatIsThereKeepsLinksModesAndTheFolderAsAUserExpects)
{
  namespace fs = std::filesystem;
  const varo::test::ScopedEnv tmp("TMPDIR", "/tmp"); // a place every user can reach
  varo::test::TempFolder dir;
  ASSERT_TRUE(varo::test::GiveToOrdinaryUser(dir.Path().string()));
  iplug::IByteChunk made;
  ASSERT_TRUE(Plug().MakePresetFileBytes(made));
  const std::string fresh(reinterpret_cast<const char*>(made.GetData()), static_cast<size_t>(made.Size()));
  const std::string old = "the user's old preset";
  const std::string longName = std::string(251, 'n') + ".fxp"; // 255 bytes, the most a name may have

  struct Case
  {
    const char* what;
    std::function<void(const std::string& folder)> setUp;
    std::string chosen;  // the dialog's answer, in the case's folder
    std::string holder;  // the file that holds the bytes afterwards
    bool saved;
    mode_t mode;         // of the holder afterwards
    int error;           // the reason a refused save names
    std::string made;    // the name the save adds to the folder, if any
    std::string link;    // chosen is a link to this, and stays one
  };
  const auto file = [&](const std::string& path, const std::string& bytes, mode_t mode)
  {
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
  };
  // A file system with no room left, where one can be mounted; else a limit on the size of the files the
  // child may write, which fails the write the same way.
  bool fullDisk = false;
  const std::vector<Case> cases = {
      {"new file", nullptr, "New.fxp", "New.fxp", true, 0644, 0, "New.fxp", ""},
      {"replace", [&](const std::string& f) { file(f + "/Old.fxp", old, 0644); }, "Old.fxp", "Old.fxp", true, 0644,
       0, "", ""},
      {"255-byte name", nullptr, longName, longName, true, 0644, 0, longName, ""},
      {"link to a file",
       [&](const std::string& f)
       {
         file(f + "/Target.fxp", old, 0600);
         fs::create_symlink("Target.fxp", f + "/Link.fxp");
       },
       "Link.fxp", "Target.fxp", true, 0600, 0, "", "Target.fxp"},
      {"dangling link", [&](const std::string& f) { fs::create_symlink("Made.fxp", f + "/Dangling.fxp"); },
       "Dangling.fxp", "Made.fxp", true, 0644, 0, "Made.fxp", "Made.fxp"},
      {"read-only file", [&](const std::string& f) { file(f + "/Locked.fxp", old, 0444); }, "Locked.fxp",
       "Locked.fxp", false, 0444, EACCES, "", ""},
      {"writable file in a read-only folder",
       [&](const std::string& f)
       {
         file(f + "/Shared.fxp", old, 0644);
         chmod(f.c_str(), 0555);
       },
       "Shared.fxp", "Shared.fxp", true, 0644, 0, "", ""},
      {"file with a second name",
       [&](const std::string& f)
       {
         file(f + "/Linked.fxp", old, 0644);
         fs::create_hard_link(f + "/Linked.fxp", f + "/Second name.fxp");
       },
       "Linked.fxp", "Second name.fxp", true, 0644, 0, "", ""},
      {"mode 0640", [&](const std::string& f) { file(f + "/Private.fxp", old, 0640); }, "Private.fxp",
       "Private.fxp", true, 0640, 0, "", ""},
      {"folder that does not exist", nullptr, "missing/New.fxp", "missing/New.fxp", false, 0, ENOENT, "", ""},
      {"full disk",
       [&](const std::string& f)
       {
         file(f + "/Full.fxp", old, 0644);
         if (!fullDisk) return;
         std::ofstream filler(f + "/filler", std::ios::binary);
         const std::string block(4096, 'x');
         for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
       },
       "Full.fxp", "Full.fxp", false, 0644, ENOSPC, "", ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) fs::create_directory(dir / std::to_string(i));
  const std::string fullFolder = dir / std::to_string(cases.size() - 1);

  const std::string failures = varo::test::RunAsOrdinaryUser(
      [&](varo::test::ChildChecks&)
      {
        // A small file system of the child's own, gone with it.
        fullDisk = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tmpfs", fullFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                         "size=32k,nr_inodes=64,mode=0755,uid=65534,gid=65534") == 0;
        for (size_t i = 0; i < cases.size(); ++i) varo::test::GiveToOrdinaryUser(dir / std::to_string(i));
      },
      [&](varo::test::ChildChecks& check)
      {
        umask(022);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        for (size_t i = 0; i < cases.size(); ++i)
        {
          const Case& c = cases[i];
          const std::string folder = dir / std::to_string(i);
          const std::string trace = std::string(c.what) + ": ";
          const int error = c.error == ENOSPC && !fullDisk ? EFBIG : c.error;
          if (c.setUp) c.setUp(folder);
          auto listing = [&]
          {
            std::set<std::string> names;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
            return names;
          };
          std::set<std::string> expected = listing();
          if (!c.made.empty()) expected.insert(c.made);
          struct stat before{};
          const std::string holder = folder + "/" + c.holder;
          const bool held = stat(holder.c_str(), &before) == 0;
          // A folder that takes no new file, and a file with a second name, are written where they are.
          const bool inPlace = access(folder.c_str(), W_OK) != 0 || (held && before.st_nlink > 1);

          if (error == EFBIG)
          {
            rlimit small = limit;
            small.rlim_cur = 8;
            setrlimit(RLIMIT_FSIZE, &small);
          }
          script->ClearRequests();
          script->ChooseFile(folder + "/" + c.chosen);
          Click(*Control(kSave));
          setrlimit(RLIMIT_FSIZE, &limit);

          std::ifstream in(holder, std::ios::binary);
          const std::string bytes(std::istreambuf_iterator<char>(in), {});
          check.Check(bytes == (c.saved ? fresh : held ? old : std::string()), trace + "the file's bytes");
          struct stat after{};
          if (c.mode)
            check.Check(stat(holder.c_str(), &after) == 0 && (after.st_mode & 07777) == c.mode,
                        trace + "mode " + std::to_string(after.st_mode & 07777));
          if (!c.link.empty())
          {
            std::error_code ec;
            check.Check(fs::is_symlink(folder + "/" + c.chosen) &&
                            fs::read_symlink(folder + "/" + c.chosen, ec) == c.link,
                        trace + "the link");
          }
          if (inPlace) check.Check(after.st_ino == before.st_ino, trace + "rewritten where it was");
          check.Check(listing() == expected, trace + "the folder holds something else (a temporary file?)");
          chmod(folder.c_str(), 0755); // so that it can go
          const size_t boxes = script->Count(ScriptedUIProvider::EKind::MessageBox);
          if (c.saved)
            check.Check(boxes == 0, trace + "a message after a good save");
          else if (check.Check(boxes == 1, trace + "no message"))
          {
            const std::string& text = script->Last().text;
            const std::string reason = std::error_code(error, std::generic_category()).message();
            check.Check(text.find(folder + "/" + c.chosen + "\n") != std::string::npos &&
                            text.find(reason) != std::string::npos,
                        trace + "the message \"" + text + "\" lacks the path or \"" + reason + "\"");
          }
        }
      });
  EXPECT_EQ(failures, "");
}

// The editor's own prompt, with the LOAD menu's first item ("Load custom preset") chosen at once.
struct PromptWithLoadCustom : InEditorUIProvider
{
  void ShowPopupMenu(IGraphics& g, IPopupMenu&, const IRECT&) override { g.SetPopupMenuResult(0); }
};

// A home folder whose name is not UTF-8 (a Latin-1 "café"): the prompt keeps its bytes, shows a mark for
// the odd byte, selects just the name, and SAVE and LOAD reach that very folder.
TEST_F(EditorCallbacksTest, ThePromptKeepsTheBytesOfAPathThatIsNotUTF8)
{
  namespace fs = std::filesystem;
  varo::test::TempFolder base;
  const std::string home = base / "caf\xE9";
  fs::create_directory(home);
  const varo::test::ScopedEnv noDialogPrograms("PATH", "/nonexistent");
  const varo::test::ScopedEnv homeEnv("HOME", home);
  ui->SetUIProvider(std::make_unique<PromptWithLoadCustom>());
  script = nullptr;
  auto prompt = [&] { return dynamic_cast<IFilePromptControl*>(ui->GetFilePromptControl()); };
  auto type = [&](const std::string& text)
  {
    for (char c : text)
    {
      IKeyPress k;
      k.utf8 = std::string(1, c);
      ui->OnKeyDown(0, 0, k);
    }
  };
  auto press = [&](int vk)
  {
    IKeyPress k;
    k.VK = vk;
    ui->OnKeyDown(0, 0, k);
  };

  Plug().GetParam(kGain)->Set(64.0);
  Click(*Control(kSave));
  ASSERT_NE(prompt(), nullptr);
  const ITextField& field = prompt()->GetField();
  ASSERT_EQ(field.GetText(), home + "/Untitled.fxp");
  EXPECT_EQ(field.GetText().substr(field.SelectionBegin(), field.SelectionEnd() - field.SelectionBegin()),
            "Untitled");

  // As drawn, the highlight lies over the name: it begins where the folder, its mark included, ends.
  for (int frame = 0; frame < 10; ++frame) ui->OnFrame(); // the button's click splash gone
  ui->DrawAll();
  ui->WritePNG(varotest::OutputPath("file_prompt_latin1_home.png").c_str());
  const IRECT area = prompt()->GetFieldRect().GetPadded(-6.f, 0.f, -6.f, 0.f);
  const IText style(14.f, COLOR_BLACK, kDefaultFontID, EAlign::Near, EVAlign::Middle);
  IRECT box;
  const float nameL = area.L + ui->MeasureText(style, (home + "/").c_str(), box);
  const float nameR = area.L + ui->MeasureText(style, (home + "/Untitled").c_str(), box);
  int first = -1, last = -1;
  for (int x = static_cast<int>(area.L); x < area.R; ++x)
    for (int y = static_cast<int>(area.T); y < area.B; ++y)
      if (Near(Pixel(static_cast<float>(x), static_cast<float>(y)), overlay::kSelection, 4))
      {
        if (first < 0) first = x;
        last = x;
        break;
      }
  EXPECT_NEAR(first, nameL, 1.5);
  EXPECT_NEAR(last + 1, nameR, 1.5);

  // Typing replaces the name; the folder's byte is untouched and the file goes into that folder.
  type("Lead");
  press(kVK_RETURN);
  EXPECT_EQ(prompt(), nullptr);
  ASSERT_TRUE(fs::exists(home + "/Lead.fxp"));

  // LOAD starts in the same folder and reads from it.
  Plug().GetParam(kGain)->Set(10.0);
  Click(*Control(kLoad));
  ASSERT_NE(prompt(), nullptr);
  EXPECT_EQ(prompt()->GetField().GetText(), home + "/");
  type("Lead.fxp");
  press(kVK_RETURN);
  EXPECT_EQ(prompt(), nullptr);
  EXPECT_EQ(Plug().GetParam(kGain)->Value(), 64.0);
  EXPECT_FALSE(ui->ModalIsOpen()); // no failure to report
}

TEST_F(EditorCallbacksTest, TurningAKnobShowsItsValueInTheBubbleBesideIt)
{
  IControl* knob = Control(kGainKnob);
  PressAndDragUp(*knob, 8.f);
  IBubbleControl* bubble = ui->GetBubbleControl();
  ASSERT_FALSE(bubble->IsHidden());
  EXPECT_EQ(bubble->GetCaller(), knob);
  const int shown = static_cast<int>(std::lround(Plug().GetParam(kGain)->Value()));
  EXPECT_GT(shown, 21);
  EXPECT_EQ(bubble->GetStr(), std::to_string(shown) + "%");
  // Right of the knob, centred on its middle, at least 50 x 30.
  const IRECT r = bubble->GetRECT();
  EXPECT_GE(r.L, knob->GetRECT().R);
  EXPECT_LT(r.L, knob->GetRECT().R + 8.f);
  EXPECT_FLOAT_EQ(r.MH(), knob->GetRECT().MH());
  EXPECT_GE(r.W(), 50.f);
  EXPECT_GE(r.H(), 30.f);
  // It follows each change, and it is drawn: white inside, over the panel.
  ui->OnMouseDrag(knob->GetRECT().MW(), 100.f, 0.f, -10.f, IMouseMod(true));
  EXPECT_EQ(bubble->GetStr(), std::to_string(std::lround(Plug().GetParam(kGain)->Value())) + "%");
  ui->DrawAll();
  EXPECT_EQ(Pixel(r.L + 3.f, r.MH()), COLOR_WHITE);
  ui->OnMouseUp(0, 0, IMouseMod(true));
  EXPECT_TRUE(bubble->IsHidden());

  // A turn of the wheel shows it too, until the pointer leaves the knob.
  const float x = knob->GetRECT().MW(), y = knob->GetRECT().MH();
  ui->OnMouseOver(x, y, IMouseMod());
  ui->OnMouseWheel(x, y, IMouseMod(), 1.f);
  EXPECT_FALSE(bubble->IsHidden());
  EXPECT_EQ(bubble->GetStr(), std::to_string(std::lround(Plug().GetParam(kGain)->Value())) + "%");
  ui->OnMouseOver(x + 60.f, y, IMouseMod());
  EXPECT_TRUE(bubble->IsHidden());
}

TEST_F(EditorCallbacksTest, TheSelectedModeTabIsDrawnInTheAccentColour)
{
  auto* tabs = dynamic_cast<IVTabSwitchControl*>(Control(kModeTabs));
  for (int mode : {2, 0, 3, 1})
  {
    const IRECT tab = tabs->GetTabRect(mode);
    Click(tab.L + 4.f, tab.T + 4.f);
    EXPECT_EQ(Plug().GetParam(kMode)->Int(), mode);
    ui->DrawAll();
    for (int i = 0; i < 4; ++i)
    {
      const IRECT t = tabs->GetTabRect(i);
      EXPECT_EQ(Near(Pixel(t.L + 4.f, t.T + 4.f), AccentColour), i == mode)
          << "mode " << mode << ", tab " << i;
    }
  }
}

TEST_F(EditorCallbacksTest, TheBypassLampLightsExactlyWhileTheShownInstanceIsBypassed)
{
  const IRECT lamp = ui->GetControlWithTag(TagBypassLed)->GetRECT();
  auto lampRed = [&]
  {
    ui->OnFrame();
    return Pixel(lamp.MW(), lamp.MH()).R;
  };
  ui->DrawAll();
  const int unlit = lampRed();
  host->EditFromUI(kBypass, 1.0);
  Tick();
  EXPECT_TRUE(ui->GetControlWithTag(TagBypassLed)->IsHidden());
  EXPECT_FALSE(Control(5)->IsHidden()); // the lit lamp underneath is never hidden
  const int lit = lampRed();
  EXPECT_GT(lit, unlit + 100);
  host->EditFromUI(kBypass, 0.0);
  Tick();
  EXPECT_FALSE(ui->GetControlWithTag(TagBypassLed)->IsHidden());
  EXPECT_EQ(lampRed(), unlit);
}

// ---- Answers that come late ----

namespace
{
// A provider whose answers the test hands over later, possibly after the editor that asked has gone; what
// it holds lives with the test, not with the editor.
struct LateAnswers
{
  IGraphics* graphics = nullptr; // cleared when the editor detaches its provider
  bool menuAsked = false;
};

class LateProvider : public ScriptedUIProvider
{
public:
  explicit LateProvider(std::shared_ptr<LateAnswers> answers) : mAnswers(std::move(answers)) {}
  void ShowPopupMenu(IGraphics& g, IPopupMenu&, const IRECT&) override
  {
    mAnswers->graphics = &g;
    mAnswers->menuAsked = true;
  }
  void PromptForFile(IGraphics& g, EFileAction, const std::string&, const std::string&, const std::string&,
                     const std::string&) override
  {
    mAnswers->graphics = &g;
  }
  void ShowTextEntry(IGraphics& g, const IText&, const IRECT&, const std::string&) override
  {
    mAnswers->graphics = &g;
  }
  void Detach(IGraphics&) override { mAnswers->graphics = nullptr; }

private:
  std::shared_ptr<LateAnswers> mAnswers;
};
} // namespace

TEST_F(EditorCallbacksTest, AnswersThatComeAfterTheEditorClosedReachNothing)
{
  // A save dialog, the LOAD menu and a caption's value entry, each left open when the editor closes.
  const struct
  {
    const char* what;
    std::function<void(EditorCallbacksTest&)> ask;
  } cases[] = {
      {"save dialog", [](EditorCallbacksTest& t) { t.Click(*t.Control(kSave)); }},
      {"LOAD menu", [](EditorCallbacksTest& t) { t.Click(*t.Control(kLoad)); }},
      {"value entry",
       [](EditorCallbacksTest& t)
       {
         t.ui->OnMouseDblClick(t.Bound(kInput)->GetRECT().MW(), t.Bound(kInput)->GetRECT().MH(),
                               IMouseMod(true));
       }},
  };
  for (const auto& c : cases)
  {
    auto answers = std::make_shared<LateAnswers>();
    ui->SetUIProvider(std::make_unique<LateProvider>(answers));
    c.ask(*this);
    ASSERT_NE(answers->graphics, nullptr) << c.what;
    Close();
    // The answer has no editor to go to.
    EXPECT_EQ(answers->graphics, nullptr) << c.what;
    Open();
    // The new editor knows nothing of what the old one asked.
    ui->SetFileDialogResult(TempPath("late.fxp"));
    ui->SetPopupMenuResult(2);
    ui->SetTextEntryResult("12");
    EXPECT_TRUE(Messages().empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(TempPath("late.fxp"))) << c.what;
    EXPECT_EQ(Plug().GetParam(kInput)->Value(), 0.0) << c.what;
  }
}

TEST_F(EditorCallbacksTest, APresetChosenAfterTheEditorTurnedToAnotherInstanceIsDropped)
{
  auto b = varotest::MakeVaro();
  Tick(2);
  varotest::PickInstance(*host, 1);
  Tick();
  ASSERT_EQ(Plug().SelectedIndex(), 1);

  // Chosen while the editor still shows B: the factory preset's plain values go into B's record.
  auto answers = std::make_shared<LateAnswers>();
  ui->SetUIProvider(std::make_unique<LateProvider>(answers));
  Click(*Control(kLoad));
  ASSERT_TRUE(answers->menuAsked);
  ui->SetPopupMenuResult(2 + 9); // "all auto master bus": dual mono
  Tick();
  EXPECT_EQ(b->Plug().GetParam(kMode)->Value(), kModeDualMono);

  // Chosen after the editor turned back to its own instance: nothing happens to either.
  b->EditFromUI(kMode, 0.0);
  Click(*Control(kLoad));
  varotest::PickInstance(*host, 0);
  Tick();
  ASSERT_EQ(Plug().SelectedIndex(), 0);
  host->Plug().ClearEditorMessages();
  ui->SetPopupMenuResult(2 + 9);
  EXPECT_TRUE(Messages().empty());
  Tick();
  EXPECT_EQ(b->Plug().GetParam(kMode)->Value(), kModeStereo);
  EXPECT_EQ(Plug().GetParam(kMode)->Value(), kModeStereo);

  // Chosen after the shown instance went away: dropped, never written into a freed record.
  varotest::PickInstance(*host, 1);
  Tick();
  Click(*Control(kLoad));
  b.reset();
  ui->SetPopupMenuResult(2 + 9);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Plug().GetParam(kMode)->Value(), kModeStereo);
}
