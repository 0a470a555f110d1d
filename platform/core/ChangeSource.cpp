/*
 * Maps each change source to its display text; the return after the switch covers a value outside
 * the listed enumerators.
 */
#include "platform/core/ChangeSource.h"

namespace iplug
{

const char* ChangeSourceName(ChangeSource source)
{
  switch (source)
  {
  case ChangeSource::Reset:
    return "Reset";
  case ChangeSource::Host:
    return "Host";
  case ChangeSource::Preset:
    return "Preset";
  case ChangeSource::UI:
    return "UI";
  case ChangeSource::EditorDelegate:
    return "Editor Delegate";
  case ChangeSource::Recompile:
    return "Recompile";
  case ChangeSource::Unknown:
    return "Unknown";
  }
  return "Unknown";
}

} // namespace iplug
