// The idle tick: the levels into the instance's own record, the edits other instances made to it, the
// automatic input gain and peak reduction, and the open editor's feed.

#include "plugin/Varo.h"

#include "platform/graphics/IControl.h"
#include "plugin/ParamSteps.h"

#include <algorithm>
#include <cmath>
#include <string>

using iplug::IParam;

namespace
{
// A control whose parameter changed is drawn again; its value goes nowhere (no action, nothing sent back).
void RedrawBoundControl(iplug::igraphics::IControl& control)
{
  control.SetDirty(false);
}
} // namespace

// The editor feed comes last, so the editor shows what this tick's follow-up and automatic steps
// have already changed.
void Varo::OnIdle()
{
  if (!Ready) return;
  auto& registry = InstanceRegistry::Get();
  const int own = registry.FindInstanceIndex(OwnId);
  // The own record is used only while the registry still lists this instance; otherwise it stays
  // null and levels, name, remote edits and peak reduction are skipped.
  InstanceRecord* record = own >= 0 ? RegistryEntry.get() : nullptr;

  if (record)
  {
    // Input levels add the Input setting in dB, e.g. a meter at -20 dB with Input at +6 stores
    // -14.
    const double input = GetParam(kInput)->Value();
    record->InputLevelL.store(InputMeterL.LevelDb() + input, std::memory_order_relaxed);
    record->InputLevelR.store(InputMeterR.LevelDb() + input, std::memory_order_relaxed);
    record->OutputLevelL.store(OutputMeterL.LevelDb(), std::memory_order_relaxed);
    record->OutputLevelR.store(OutputMeterR.LevelDb(), std::memory_order_relaxed);
    registry.SetName(OwnId, std::to_string(own) + ". " + GetChannelName());
  }

  const bool editorOpen = IsEditorOpen();
  // While a control is captured, remote edits and automatic input gain wait; automatic peak
  // reduction still steps.
  const bool held = editorOpen && NControlsCaptured() > 0;
  if (record && !held) FollowOwnRecord(*record, editorOpen);
  if (Mirror(kAutoGainEnable) != 0.0 && !held) StepAutoInputGain();
  if (Mirror(kAutoPeakReduction) != 0.0) StepAutoPeakReduction(record);
  if (iplug::igraphics::IGraphics* ui = GetUI()) FeedEditor(*ui, record);
}

void Varo::FollowOwnRecord(InstanceRecord& own, bool editorOpen)
{
  const uint32_t edits = own.TakeRemoteEdits();
  for (int i = 0; i < kNumParams; ++i)
  {
    // Bit i marks parameter i as edited elsewhere; e.g. a mask of 0x801 selects parameters 0 and
    // 11.
    if ((edits & (1u << i)) == 0) continue;
    const double value = own.Values[i].load(std::memory_order_relaxed);
    if (value == GetParam(i)->GetNormalized()) continue; // a NaN always differs
    SetParameterValue(i, value);
    if (editorOpen) ForControlWithParam(i, RedrawBoundControl);
  }
}

void Varo::SetParameterIfChanged(int paramIdx, double value)
{
  IParam* param = GetParam(paramIdx);
  const double target = Quantise(*param, value);
  if (SameStep(*param, target, param->Value())) return;
  param->Set(target);
  SetParameterValue(paramIdx, param->GetNormalized());
}

void Varo::StepAutoInputGain()
{
  // The smaller suggested gain of the two channels wins; e.g. 0.5 becomes about -6.02 dB.
  const double g = std::min(InputMeterR.SuggestedGain.load(), InputMeterL.SuggestedGain.load());
  const double d = kDbPerNeper * std::log(std::fabs(g));
  // A gain of zero gives minus infinity and is dropped here.
  if (!std::isfinite(d)) return;
  const double input = GetParam(kInput)->Value();
  // Both sides are floored to hundredths, e.g. 3.017 and 3.019 both read 3.01, so nothing is set.
  if (std::floor(input * 100.0) / 100.0 == std::floor(d * 100.0) / 100.0) return;
  SetParameterIfChanged(kInput, d);
}

void Varo::StepAutoPeakReduction(const InstanceRecord* own)
{
  if (!own) return;
  const double reduction = std::fabs(kDbPerNeper * std::log(std::fabs(own->GainReduction.load())));
  if (std::isfinite(reduction)) GrNowDb = std::round(reduction);

  if (GrNowDb > GrPeakDb) GrPeakDb = GrNowDb.load();
  // At most one branch runs per tick, since the first lowers GrPeakDb further below the target;
  // e.g. target 6, peak 4: PeakReductionDb -10 becomes -10.5 and the peak 3.
  if (GrTargetDb > GrPeakDb)
  {
    PeakReductionDb = std::max(-60.0, PeakReductionDb - 0.5);
    GrPeakDb = GrPeakDb - 1.0;
  }
  if (GrPeakDb > GrTargetDb)
  {
    PeakReductionDb = std::min(0.0, PeakReductionDb + 0.5);
    GrPeakDb = GrPeakDb - 1.0;
  }
  // abs(PeakReductionDb) / 40 normalised, i.e. 2.5 % per dB, 100 % from 40 dB on.
  SetParameterIfChanged(kPeakReduction, 2.5 * std::fabs(PeakReductionDb.load()));
}
