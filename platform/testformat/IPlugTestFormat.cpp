/*
 * Stands in for a host and records what the plug-in reports. Parameter gestures and edits go into
 * one list under mEventsMutex, and readers get copies. Editor messages are decoded, stored, and
 * then passed to the base class. Latency changes bump atomic counters.
 */
#include "platform/testformat/IPlugTestFormat.h"

#include <cstring>

namespace iplug
{

IPlugTestFormat::IPlugTestFormat(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config), IPlugProcessor(config), mInfo(info)
{
}

void IPlugTestFormat::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  std::lock_guard<std::mutex> guard(mEventsMutex);
  // Every edit is kept in call order, repeats included.
  mEvents.push_back({HostEvent::Kind::Edit, paramIdx, normalizedValue});
}

void IPlugTestFormat::BeginInformHostOfParamChange(int paramIdx)
{
  std::lock_guard<std::mutex> guard(mEventsMutex);
  mEvents.push_back({HostEvent::Kind::BeginEdit, paramIdx, 0.});
}

void IPlugTestFormat::EndInformHostOfParamChange(int paramIdx)
{
  std::lock_guard<std::mutex> guard(mEventsMutex);
  mEvents.push_back({HostEvent::Kind::EndEdit, paramIdx, 0.});
}

void IPlugTestFormat::SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* data)
{
  EditorMessageRecord m{msgTag, ctrlTag, dataSize, 0, {}};
  // Exactly four bytes are read as an integer. Any other positive size is read as text, ending at
  // the first NUL or after dataSize bytes: 8 bytes holding "abc" then NUL give "abc".
  if (data && dataSize == static_cast<int>(sizeof(int32_t))) std::memcpy(&m.Number, data, sizeof(int32_t));
  // Anything else is taken for a text, read no further than its size.
  if (data && dataSize > 0 && dataSize != static_cast<int>(sizeof(int32_t)))
  {
    const char* text = static_cast<const char*>(data);
    m.Text.assign(text, strnlen(text, static_cast<size_t>(dataSize)));
  }
  mMessages.push_back(m);
  // Recording comes first; the base class then handles the message as usual.
  IPlugAPIBase::SendArbitraryMsgFromUI(msgTag, ctrlTag, dataSize, data);
}

std::vector<HostEvent> IPlugTestFormat::GetHostEvents() const
{
  std::lock_guard<std::mutex> guard(mEventsMutex);
  // A copy is returned, so callers read it without holding the lock.
  return mEvents;
}

std::vector<double> IPlugTestFormat::GetHostEdits(int paramIdx) const
{
  std::lock_guard<std::mutex> guard(mEventsMutex);
  std::vector<double> edits;
  for (const HostEvent& e : mEvents)
    if (e.What == HostEvent::Kind::Edit && e.ParamIdx == paramIdx) edits.push_back(e.Value);
  return edits;
}

void IPlugTestFormat::ClearHostEvents()
{
  std::lock_guard<std::mutex> guard(mEventsMutex);
  mEvents.clear();
}

void IPlugTestFormat::OnLatencyChanged(int samples)
{
  // May run on the audio thread: atomics only.
  mLatencyReports.fetch_add(1);
  mLastLatency.store(samples);
  mRestarts.fetch_add(1);
}

} // namespace iplug
