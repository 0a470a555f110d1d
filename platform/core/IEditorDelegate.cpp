/*
 * Holds the parameter list and the editor size, and gives the base routing between controls and
 * the plug-in: a value from the user interface is checked, set on its parameter and announced
 * through OnParamChange and then OnParamChangeUI. The delegate push and the message hook only
 * notify. Every entry that takes an index checks it with GetParam first, so a bad index does
 * nothing.
 */
#include "platform/core/IEditorDelegate.h"

namespace iplug
{

IEditorDelegate::IEditorDelegate(int nParams)
{
  // A count of 0 or below creates no parameters.
  for (int i = 0; i < nParams; ++i) mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

IParam* IEditorDelegate::GetParam(int paramIdx)
{
  return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<size_t>(paramIdx)].get() : nullptr;
}

const IParam* IEditorDelegate::GetParam(int paramIdx) const
{
  return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<size_t>(paramIdx)].get() : nullptr;
}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  // Checked here as well, so an override of ValueFromEditor is reached only with a valid index.
  if (!GetParam(paramIdx)) return;
  ValueFromEditor(paramIdx, normalizedValue);
}

void IEditorDelegate::SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* data)
{
  // The handler's result is dropped.
  HandleEditorMessage(msgTag, ctrlTag, dataSize, data);
}

void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double normalizedValue)
{
  (void)normalizedValue;
  if (!GetParam(paramIdx)) return;
  OnParamChangeUI(paramIdx, ChangeSource::EditorDelegate);
}

void IEditorDelegate::OnParamChange(int paramIdx, ChangeSource source, int sampleOffset)
{
  (void)paramIdx;
  (void)source;
  (void)sampleOffset;
}

void IEditorDelegate::ValueFromEditor(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  // The value is stored before either notice runs, so both see the new value.
  OnParamChange(paramIdx, ChangeSource::UI, -1);
  OnParamChangeUI(paramIdx, ChangeSource::UI);
}

bool IEditorDelegate::HandleEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* data)
{
  (void)msgTag;
  (void)ctrlTag;
  (void)dataSize;
  (void)data;
  return false;
}

void IEditorDelegate::SerializeEditorSize(IByteChunk& chunk) const
{
  const int32_t width = mEditorWidth;
  const int32_t height = mEditorHeight;
  const float scale = mEditorScale;
  // Written in machine byte order through Put, 12 bytes in all, matching kEditorSizeRecordBytes.
  chunk.Put(&width);
  chunk.Put(&height);
  chunk.Put(&scale);
}

int IEditorDelegate::UnserializeEditorSize(const IByteChunk& chunk, int startPos)
{
  // The whole record is checked up front, so the three Get calls below cannot fail and a short
  // chunk leaves the size unchanged.
  if (!chunk.HasBytes(startPos, kEditorSizeRecordBytes)) return -1;
  int32_t width = 0;
  int32_t height = 0;
  float scale = 0.f;
  int pos = chunk.Get(&width, startPos);
  pos = chunk.Get(&height, pos);
  pos = chunk.Get(&scale, pos);
  // A closed editor remembers even zero values; an open one ignores a record with any zero in it.
  if (!IsEditorOpen())
    SetEditorSize(width, height, scale);
  else if (width != 0 && height != 0 && scale != 0.f)
    ResizeOpenEditor(width, height, scale);
  return pos;
}

void IEditorDelegate::SetEditorSize(int width, int height, float scale)
{
  mEditorWidth = width;
  mEditorHeight = height;
  mEditorScale = scale;
}

} // namespace iplug
