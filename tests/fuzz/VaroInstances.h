#pragma once
// The instances of the targets that drive the plug-in class directly, built once per process: one for each
// way its editor can stand when bytes arrive (closed, open on its own record, open on another instance's
// record, where plain values go into that record), and that other instance.

#include "FuzzSupport.h"

#include "platform/core/Locks.h"
#include "platform/testformat/TestHost.h"
#include "plugin/InstanceRegistry.h"
#include "plugin/Varo.h"

#include <array>
#include <memory>

namespace varo::fuzz
{

enum Subject : int
{
  kEditorClosed,
  kEditorOnOwnRecord,
  kEditorOnOtherRecord,
  kNumSubjects
};

// What another instance's editor can write into a record.
struct RecordValues
{
  std::array<double, kNumParams> Values{};
  uint32_t RemoteEdits = 0;
  bool operator==(const RecordValues&) const = default;
};

class VaroInstances
{
public:
  VaroInstances()
  {
    mOther = iplug::TestHost::Create<Varo>();
    for (auto& s : mSubjects)
    {
      s = iplug::TestHost::Create<Varo>();
      // A remembered size, so that an open editor can be sized back to it.
      s->Plug().SetEditorSize(800, 300, 1.f);
    }
    mSubjects[kEditorOnOwnRecord]->OpenEditor();
    mSubjects[kEditorOnOtherRecord]->OpenEditor();
    Varo& viewer = mSubjects[kEditorOnOtherRecord]->As<Varo>();
    viewer.SelectIndex(InstanceRegistry::Get().PositionOf(OtherRecord()));
    FUZZ_REQUIRE(!viewer.PlainValuesReachThisInstance(), "the viewer does not show the other record");
    for (int s = 0; s < kNumSubjects; ++s) mFixed[s] = TakeState(mSubjects[s]->Plug());
    mFixedRecord = RecordNow();
  }

  iplug::TestHost& Host(int subject) { return *mSubjects[subject]; }
  iplug::IPluginBase& Plug(int subject) { return mSubjects[subject]->Plug(); }
  iplug::TestHost& Other() { return *mOther; }
  // The state every input starts from.
  const PluginState& Fixed(int subject) const { return mFixed[subject]; }

  InstanceRecord* OtherRecord() const { return mOther->As<Varo>().OwnRecord(); }
  RecordValues RecordNow() const
  {
    RecordValues r;
    for (int i = 0; i < kNumParams; ++i) r.Values[i] = OtherRecord()->Values[i].load();
    r.RemoteEdits = OtherRecord()->RemoteEdits.load();
    return r;
  }
  bool RecordChanged() const { return !(RecordNow() == mFixedRecord); }

  void ReturnToFixedState(int subject)
  {
    iplug::UILockGuard lock(iplug::UILock());
    ReturnTo(Plug(subject), mFixed[subject]);
    for (int i = 0; i < kNumParams; ++i) OtherRecord()->Values[i].store(mFixedRecord.Values[i]);
    OtherRecord()->RemoteEdits.store(mFixedRecord.RemoteEdits);
  }

private:
  std::unique_ptr<iplug::TestHost> mOther;
  std::array<std::unique_ptr<iplug::TestHost>, kNumSubjects> mSubjects;
  std::array<PluginState, kNumSubjects> mFixed;
  RecordValues mFixedRecord;
};

} // namespace varo::fuzz
