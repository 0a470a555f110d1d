// The instance's state: the state block it writes and reads, and the older format of plain values, which
// it also reads.

#include "plugin/Varo.h"

#include "plugin/StateText.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

using iplug::ChangeSource;
using iplug::IByteChunk;
using iplug::IParam;

namespace
{
// The older format: one plain double per parameter.
constexpr int kPlainStateBytes = 8 * kNumParams;

// The text of a state block at startPos: empty unless a length N >= 1 lies there and N bytes follow,
// cut before the first NUL.
std::string_view BlockText(const IByteChunk& chunk, int startPos, int32_t& length)
{
  length = 0;
  if (chunk.Get(&length, startPos) < 0 || length < 1 || !chunk.HasBytes(startPos + 4, length)) return {};
  const char* text = reinterpret_cast<const char*>(chunk.GetData() + startPos + 4);
  return {text, strnlen(text, static_cast<size_t>(length))};
}
} // namespace

bool Varo::SerializeState(IByteChunk& chunk)
{
  std::array<double, kNumParams> normalised{};
  for (int i = 0; i < kNumParams; ++i) normalised[i] = GetParam(i)->GetNormalized();
  const EditorSize size{GetEditorWidth(), GetEditorHeight(), GetEditorScale()};
  const std::string text = WriteStateText(normalised, size, GetVersionText().c_str());
  const int32_t length = static_cast<int32_t>(text.size());
  chunk.Put(&length);
  chunk.PutBytes(text.data(), length);
  return !chunk.Empty();
}

bool Varo::LooksLikeDamagedBlock(const IByteChunk& chunk, int startPos) const
{
  // A length that claims more than the chunk holds is read as plain values, as those have no length of
  // their own. Plain values never begin their second word with '{' or a byte-order mark ("Gain" is a
  // whole percentage), so text that does is a state block cut short.
  int32_t length = 0;
  if (chunk.Get(&length, startPos) < 0 || length < 1 || chunk.HasBytes(startPos + 4, length)) return false;
  uint8_t first = 0;
  if (chunk.Get(&first, startPos + 4) < 0) return false;
  return first == '{' || first == 0xEF;
}

int Varo::MeasureSerializedState(const IByteChunk& chunk, int startPos) const
{
  if (LooksLikeDamagedBlock(chunk, startPos)) return -1;
  return VaroFormatBase::MeasureSerializedState(chunk, startPos);
}

bool Varo::PeekSerializedState(const IByteChunk& chunk, int startPos,
                               std::vector<std::optional<double>>& values) const
{
  values.assign(kNumParams, std::nullopt);
  if (startPos < 0) return false;
  int32_t length = 0;
  const std::string_view text = BlockText(chunk, startPos, length);
  if (text.empty())
  {
    if (LooksLikeDamagedBlock(chunk, startPos)) return false;
    return VaroFormatBase::PeekSerializedState(chunk, startPos, values);
  }
  const auto parsed = ParseStateText(text);
  if (!parsed) return false;
  // What the reader would store: from normalised by the shape, rounded to the step, clamped.
  for (const auto& [index, normalised] : parsed->values)
  {
    const IParam* param = GetParam(index);
    values[static_cast<size_t>(index)] = param->Constrain(param->FromNormalized(normalised));
  }
  return true;
}

int Varo::RestoreSerializedState(const IByteChunk& chunk, int startPos)
{
  if (startPos < 0) return -1;
  int32_t length = 0;
  const std::string_view text = BlockText(chunk, startPos, length);

  if (!text.empty())
  {
    // Everything is checked before anything is applied: a damaged block changes nothing.
    const auto parsed = ParseStateText(text);
    if (!parsed) return -1;
    for (const auto& [index, normalised] : parsed->values) GetParam(index)->SetNormalized(normalised);

    IByteChunk sizeRecord;
    sizeRecord.Put(&parsed->size.width);
    sizeRecord.Put(&parsed->size.height);
    sizeRecord.Put(&parsed->size.scale);
    UnserializeEditorSize(sizeRecord, 0);

    for (int i = 0; i < kNumParams; ++i)
    {
      OnParamChange(i, ChangeSource::Preset, -1);
      OnParamChangeUI(i, ChangeSource::Preset);
    }
    return startPos + 4 + length;
  }

  // Older format: 18 plain doubles at startPos itself.
  if (LooksLikeDamagedBlock(chunk, startPos) || !chunk.HasBytes(startPos, kPlainStateBytes)) return -1;
  if (PlainValuesReachThisInstance()) return UnserializeParams(chunk, startPos);

  const auto record = SelectedRecord();
  if (!record) return -1;
  RestorePlainValuesIntoRecord(*record, chunk, startPos);
  return startPos + kPlainStateBytes;
}

void Varo::RestorePlainValuesIntoRecord(InstanceRecord& record, const IByteChunk& chunk, int startPos)
{
  int pos = startPos;
  for (int i = 0; i < kNumParams; ++i)
  {
    double value = 0.0;
    pos = chunk.Get(&value, pos);
    record.StoreRemote(i, GetParam(i)->ToNormalized(value));
  }
}
