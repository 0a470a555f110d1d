// The editor as a user works it in a host: values typed into its captions in a host that runs in a German
// locale (where the C library writes "3,5"), and the messages its controls send the plug-in.
#include "EditorFixture.h"

#include <filesystem>

#include "tests/harness/GermanLocale.h"

using namespace editortest;

namespace
{
// The caption's text entry, answered with the typed text; returns the text the entry was opened with.
std::string TypeIntoCaption(EditorTest& t, int paramIdx, const std::string& typed)
{
  t.script->EnterText(typed);
  const IRECT r = t.Bound(paramIdx)->GetRECT();
  t.ui->OnMouseDblClick(r.MW(), r.MH(), IMouseMod(true));
  t.ui->OnMouseUp(r.MW(), r.MH(), IMouseMod(true));
  return t.script->Last().text;
}
} // namespace

using EditorContract = EditorTest;

TEST_F(EditorContract, CaptionsShowAndTakeNumbersWithAPointInAGermanLocale)
{
  const varo::test::GermanLocale german;
  ASSERT_EQ(german.Problem(), "");
  EXPECT_EQ(TypeIntoCaption(*this, kInput, "-10.5"), "0.0");
  EXPECT_NEAR(Plug().GetParam(kInput)->Value(), -10.5, 1e-9);
  EXPECT_EQ(TypeIntoCaption(*this, kInput, "-12.3 dB"), "-10.5");
  EXPECT_NEAR(Plug().GetParam(kInput)->Value(), -12.3, 1e-9);
  EXPECT_EQ(TypeIntoCaption(*this, kAutoGainTarget, "3.5"), "0.0");
  EXPECT_NEAR(Plug().GetParam(kAutoGainTarget)->Value(), 3.5, 1e-9);
}

TEST_F(EditorContract, APathGoesToThePlugInWithItsOwnSize)
{
  const std::string path =
      (std::filesystem::path(VARO_TEST_OUTPUT_DIR) / "a preset with a name longer than eight bytes.fxp").string();
  std::filesystem::remove(path);
  script->ChooseFile(path);
  Click(*ui->GetControl(3)); // SAVE
  const auto messages = host->Plug().GetEditorMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].MsgTag, MsgSavePresetFile);
  EXPECT_EQ(messages[0].DataSize, static_cast<int>(path.size() + 1));
  EXPECT_EQ(messages[0].Text, path);
  EXPECT_TRUE(std::filesystem::exists(path));
}
