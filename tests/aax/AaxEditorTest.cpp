// The editor of the AAX build, opened through the GUI object as an AAX host does (headless here: no AAX host
// gives a window on Linux).
#include "tests/aax/AaxFixture.h"

#include "editor/EditorCallbacks.h"
#include "platform/core/Locks.h"
#include "platform/graphics/IControl.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IUIProvider.h"

using namespace aaxtest;
using namespace iplug::igraphics;

namespace
{
class AaxEditor : public AaxTest
{
protected:
  // Opens the instance's editor through its GUI object, answered by a script.
  IGraphics& Open(aaxhost::Instance& host)
  {
    host.OpenGUI();
    IGraphics* ui = PlugOf(host).GetUI();
    EXPECT_NE(ui, nullptr);
    auto provider = std::make_unique<ScriptedUIProvider>();
    script = provider.get();
    ui->SetUIProvider(std::move(provider));
    return *ui;
  }
  static IControl* Bound(IGraphics& ui, int paramIdx)
  {
    IControl* found = nullptr;
    ui.ForControlWithParam(paramIdx, [&](IControl& c) { found = found ? found : &c; });
    return found;
  }
  ScriptedUIProvider* script = nullptr;
};
} // namespace

TEST_F(AaxEditor, TheAboutBoxSaysVaro111)
{
  aaxhost::Instance& host = Make();
  IGraphics& ui = Open(host);
  iplug::UILockGuard lock(iplug::UILock());
  ASSERT_GT(ui.NControls(), 0);
  ShowAboutBox(PlugOf(host), ui.GetControl(0));
  ASSERT_EQ(script->Count(ScriptedUIProvider::EKind::MessageBox), 1u);
  EXPECT_EQ(script->Last().text, "Varo 1.1.1");
}

TEST_F(AaxEditor, OpensAtItsSizeAndClosesWithTheContainer)
{
  aaxhost::Instance& host = Make();
  float width = 0.f, height = 0.f;
  host.OpenGUI();
  ASSERT_EQ(host.GUI()->GetViewSize(&width, &height), AAX_SUCCESS);
  EXPECT_EQ(width, 800.f);
  EXPECT_EQ(height, 300.f);
  EXPECT_TRUE(PlugOf(host).IsEditorOpen());
  host.GUI()->SetViewContainer(nullptr);
  EXPECT_FALSE(PlugOf(host).IsEditorOpen());
  // A GUI for an object that is not an instance of this library is refused.
  AAX_IEffectGUI* gui = iplug::AAXCreateEffectGUI();
  EXPECT_EQ(gui->Initialize(nullptr), AAX_ERROR_NULL_OBJECT);
  gui->Release();
}

TEST_F(AaxEditor, PressesOnParameterControlsAreOfferedToTheHostFirst)
{
  aaxhost::Instance& host = Make();
  IGraphics& ui = Open(host);
  IControl* wet = Bound(ui, kWetOut);
  ASSERT_NE(wet, nullptr);
  const float x = wet->GetRECT().MW(), y = wet->GetRECT().MH();
  iplug::UILockGuard lock(iplug::UILock());

  // The host takes a press with shift and alt: the control never sees it, no gesture begins.
  host.mouseDownAnswer = AAX_SUCCESS;
  ui.OnMouseDown(x, y, IMouseMod(true, false, true, false, true));
  ui.OnMouseDrag(x, y - 30.f, 0.f, -30.f, IMouseMod(true));
  ui.OnMouseUp(x, y - 30.f, IMouseMod(true));
  EXPECT_EQ(host.mouseDownOffers, (std::vector<std::pair<std::string, uint32_t>>{
                                      {"15", AAX_MODIFIER_SHIFT | AAX_MODIFIER_OPTION}}));
  EXPECT_TRUE(host.Touches().empty());
  EXPECT_EQ(PlugOf(host).GetParam(kWetOut)->Value(), 100.);

  // A right press the host leaves goes on to the parameter's context menu.
  host.mouseDownAnswer = 1;
  host.mouseDownOffers.clear();
  ui.OnMouseDown(x, y, IMouseMod(false, true, false, true));
  ui.OnMouseUp(x, y, IMouseMod(false, true));
  EXPECT_EQ(host.mouseDownOffers, (std::vector<std::pair<std::string, uint32_t>>{
                                      {"15", AAX_MODIFIER_SECONDARY_BUTTON | AAX_MODIFIER_CONTROL}}));
  EXPECT_EQ(script->Count(ScriptedUIProvider::EKind::ParamContextMenu), 1u);

  // A control without a parameter is not offered.
  host.mouseDownOffers.clear();
  const IRECT list = ui.GetControlWithTag(TagInstanceList)->GetRECT();
  ui.OnMouseDown(list.MW(), list.MH(), IMouseMod(true));
  ui.OnMouseUp(list.MW(), list.MH(), IMouseMod(true));
  EXPECT_TRUE(host.mouseDownOffers.empty());
}

TEST_F(AaxEditor, HostChangesReachTheControls)
{
  aaxhost::Instance& host = Make();
  IGraphics& ui = Open(host);
  host.Automate(Id(kWetOut), 0.35);
  EXPECT_DOUBLE_EQ(Bound(ui, kWetOut)->GetValue(), 0.35);
}
