// The plug-in class's editor half: the callbacks its constructor hands the platform, the idle tick's
// feeding of the tagged controls, and the message box for a preset file that failed. Compiled with the
// plug-in class of each deliverable, like the layout.

#include "controls/ZVEditBoxControl.h"
#include "controls/ZVUMeter.h"
#include "editor/EditorCallbacks.h"
#include "editor/EditorLayout.h"
#include "plugin/Varo.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

using namespace iplug::igraphics;

void Varo::InstallEditorCallbacks()
{
  SetEditorCallbacks([this] { return MakeEditorGraphics(*this); },
                     [this](IGraphics* g) { LayoutEditor(*this, g); });
}

void Varo::FeedEditor(IGraphics& ui, const InstanceRecord* own)
{
  auto& registry = InstanceRegistry::Get();
  auto levelFactor = [](const std::atomic<double>& dB)
  { return std::exp(dB.load(std::memory_order_relaxed) * kNeperPerDb); };

  auto shown = SelectedRecord();
  if (!shown) return;
  if (IControl* led = ui.GetControlWithTag(TagBypassLed))
  {
    // The unlit LED covers the lit one; hiding it lights the LED.
    const double bypass = shown->Values[kBypass].load(std::memory_order_relaxed);
    led->Hide(bypass != 0.0);
  }

  if (auto* list = dynamic_cast<ZVDisplayControl*>(ui.GetControlWithTag(TagInstanceList)))
  {
    const std::vector<std::string> names = registry.Names();
    list->ClearItems();
    for (const std::string& name : names) list->AddItem(name.c_str());
    // A new list shows its first text until it learns the own record's name.
    if (own && std::string_view(list->GetStr()) == kInstanceListFirstText)
      list->SetStr(registry.NameAt(registry.PositionOf(own)).c_str());
    const std::string text = list->GetStr();
    for (size_t i = 0; i < names.size(); ++i)
    {
      if (names[i] != text) continue;
      const auto record = registry.At(static_cast<int>(i));
      if (!record) continue;
      ShownRecord = record;
      for (int p = 0; p < kNumParams; ++p)
        SendParameterValueFromDelegate(p, record->Values[p].load(std::memory_order_relaxed));
    }
    shown = SelectedRecord();
    if (!shown) return;
  }

  if (auto* meter = dynamic_cast<ZVUMeter*>(ui.GetControlWithTag(TagInputMeter)))
  {
    meter->SetLevel(0, levelFactor(shown->InputLevelL));
    meter->SetLevel(1, levelFactor(shown->InputLevelR));
  }
  if (auto* meter = dynamic_cast<ZVUMeter*>(ui.GetControlWithTag(TagOutputMeter)))
  {
    meter->SetLevel(0, levelFactor(shown->OutputLevelL));
    meter->SetLevel(1, levelFactor(shown->OutputLevelR));
  }
  if (auto* needle = dynamic_cast<ZVUMeterVintage*>(ui.GetControlWithTag(TagReductionMeter)))
    needle->SetNeedleInput(shown->GainReduction.load(std::memory_order_relaxed));
}

void Varo::ReportPresetFileFailure(bool save, const std::string& path, const std::string& reason)
{
  if (IGraphics* ui = GetUI()) ShowPresetFileFailure(*ui, save, path, reason);
}
