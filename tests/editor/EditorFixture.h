#pragma once

// One plug-in instance of the suites' test format with its real editor, answered by a script instead of a
// user, and driven by synthetic mouse events in layout coordinates.

#include "VaroTestUtil.h"
#include "platform/graphics/IControl.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IUIProvider.h"

namespace editortest
{
using namespace iplug::igraphics;
using varotest::V;

struct EditorTest : varotest::VaroTest
{
  varotest::HostPtr host;
  IGraphics* ui = nullptr;
  ScriptedUIProvider* script = nullptr;

  void SetUp() override
  {
    varotest::VaroTest::SetUp();
    host = varotest::MakeVaro();
    Open();
  }
  void TearDown() override
  {
    host.reset();
    varotest::VaroTest::TearDown();
  }

  Varo& Plug() { return V(*host); }

  // Opens the editor of the fixture's instance (or another one) with a scripted provider.
  IGraphics* Open(iplug::TestHost* h = nullptr)
  {
    iplug::TestHost& target = h ? *h : *host;
    target.OpenEditor();
    IGraphics* g = V(target).GetUI();
    if (!g) return nullptr;
    auto provider = std::make_unique<ScriptedUIProvider>();
    if (!h) script = provider.get();
    g->SetUIProvider(std::move(provider));
    if (!h) ui = g;
    return g;
  }
  void Close()
  {
    host->CloseEditor();
    ui = nullptr;
    script = nullptr;
  }

  IControl* Tagged(int tag) const { return ui->GetControlWithTag(tag); }
  // The first control bound to the parameter.
  IControl* Bound(int paramIdx) const
  {
    IControl* found = nullptr;
    ui->ForControlWithParam(paramIdx, [&](IControl& c) { found = found ? found : &c; });
    return found;
  }

  void Click(float x, float y, const IMouseMod& mod = IMouseMod(true))
  {
    ui->OnMouseDown(x, y, mod);
    ui->OnMouseUp(x, y, mod);
  }
  void Click(const IControl& c, const IMouseMod& mod = IMouseMod(true))
  {
    Click(c.GetRECT().MW(), c.GetRECT().MH(), mod);
  }
  // Presses in the middle of the control and drags upwards by dy in steps of one unit, without releasing.
  void PressAndDragUp(const IControl& c, float dy, const IMouseMod& mod = IMouseMod(true))
  {
    float x = c.GetRECT().MW(), y = c.GetRECT().MH();
    ui->OnMouseDown(x, y, mod);
    for (float moved = 0.f; moved < dy; moved += 1.f)
    {
      y -= 1.f;
      ui->OnMouseDrag(x, y, 0.f, -1.f, mod);
    }
  }

  static void Tick(int times = 1)
  {
    for (int i = 0; i < times; ++i) iplug::TestHost::TickIdle();
  }
};

} // namespace editortest
