/*
 * Gives each caption test a fake delegate, an 800 x 300 graphics context and a scripted UI
 * provider that the tests prime with answers and then inspect for the menus and prompts requested.
 * Backdrop paints one flat colour under everything, so a pixel can be compared with a known
 * background.
 */
#pragma once

#include "controls/ZCaptionControl.h"
#include "controls/ZColours.h"
#include "controls/ZRICornerResizerControl.h"
#include "controls/ZVEditBoxControl.h"
#include "controls/ZVUMeter.h"
#include "platform/graphics/IUIProvider.h"
#include "tests/controls/DemoScene.h"
#include "tests/platform/graphics/FakeDelegate.h"

#include <gtest/gtest.h>

// A flat fill behind the controls, standing in for the editor's artwork.
class Backdrop : public iplug::igraphics::IControl
{
public:
  Backdrop(const iplug::igraphics::IRECT& r, const iplug::igraphics::IColor& c) : IControl(r), mColor(c)
  {
    SetIgnoreMouse(true);
  }
  void Draw(iplug::igraphics::IGraphics& g) override { g.FillRect(mColor, mRECT); }
  iplug::igraphics::IColor mColor;
};

struct ControlsTest : ::testing::Test
{
  FakeDelegate dlg;
  iplug::igraphics::IGraphics g{dlg, 800, 300};
  iplug::igraphics::ScriptedUIProvider* script = nullptr;

  void SetUp() override
  {
    auto p = std::make_unique<iplug::igraphics::ScriptedUIProvider>();
    // The raw pointer is taken before the move because the context owns the provider afterwards
    // and p is left empty.
    script = p.get();
    g.SetUIProvider(std::move(p));
    g.LoadFont("Text", "TitilliumWeb-Regular.ttf");
  }

  template <typename T> T* Attach(T* control, int tag = iplug::igraphics::kNoTag)
  {
    return static_cast<T*>(g.AttachControl(control, tag));
  }

  void Press(float x, float y, const iplug::igraphics::IMouseMod& mod)
  {
    g.OnMouseDown(x, y, mod);
    g.OnMouseUp(x, y, mod);
  }

  iplug::igraphics::IColor Pixel(float x, float y) const
  {
    // Takes UI coordinates and scales them to backing pixels: at draw scale 2, (4.5, 3) reads
    // pixel (9, 6).
    return g.GetPixel(static_cast<int>(x * g.GetDrawScale()), static_cast<int>(y * g.GetDrawScale()));
  }
};

// The styles the editor gives its captions and meters.
using demo::CaptionText;
using demo::PlainStyle;
