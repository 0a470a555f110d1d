// The buttons and knobs in use, answered by a script: the about box, the LOAD menu with its messages and
// file dialog, SAVE, the value bubble, the mode tabs and the bypass lamp; and answers that arrive after
// the editor closed or after it turned to another instance.

#include "EditorFixture.h"

#include "controls/ZColours.h"
#include "editor/EditorCallbacks.h"
#include "platform/graphics/IOverlayControls.h"
#include "platform/graphics/IVControls.h"
#include "tests/harness/ScopedEnv.h"

#include <filesystem>
#include <fstream>
#include <regex>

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
