#pragma once

namespace iplug
{

// Where a parameter change comes from. The plug-in reacts differently to some sources (Link IO only for
// edits made in the user interface, for example).
enum class ChangeSource
{
  Reset,
  Host,
  Preset,
  UI,
  EditorDelegate,
  Recompile,
  Unknown
};

// The source's own text: "Reset", "Host", "Preset", "UI", "Editor Delegate", "Recompile", "Unknown".
const char* ChangeSourceName(ChangeSource source);

} // namespace iplug
