#pragma once

// Our own extension of the VST3 edit controller, asked for only by our own host (varo-render): the editor
// drawn off screen into a PNG file, as it shows at that moment, with no window. Hosts that do not know the
// interface never ask for it, so it changes nothing for them.

#include "pluginterfaces/base/funknown.h"

namespace iplug
{

class IEditorSnapshot : public Steinberg::FUnknown
{
public:
  // The smallest and largest scale the editor can be drawn at (its size limits: 400 x 150 to 1600 x 600).
  static constexpr float kMinScale = 0.5f;
  static constexpr float kMaxScale = 2.f;

  // Opens the editor off screen at the scale (1 = its design size), lets one idle tick and a second of
  // frames pass, writes the picture and closes it again; the size the editor remembers does not change.
  // kInvalidArgument for no path or a scale outside the range; kResultFalse when the editor is open in a
  // window or the file cannot be written.
  virtual Steinberg::tresult PLUGIN_API writeEditorPNG(const char* path, float scale) = 0;
};

// The interface's id, asked for through the edit controller's queryInterface.
inline const Steinberg::TUID kEditorSnapshotIID = INLINE_UID(0xED4CCDE4, 0x7F3F90F8, 0x7B6E9750, 0x55FB896F);

} // namespace iplug
