#pragma once

#include "platform/core/IPluginBase.h"

#include <atomic>
#include <string>
#include <vector>

namespace iplug
{

// What the plug-in reports to its host, and the user-interface side of parameter edits. Each format class
// derives from it (and from IPlugProcessor) and overrides the Inform... hooks.
class IPlugAPIBase : public IPluginBase
{
public:
  explicit IPlugAPIBase(const Config& config);
  ~IPlugAPIBase() override;

  // ---- Reports to the host (a format overrides them; only TellHostOfEdit and the gestures call them) ----

  // An edit of a parameter with a normalised value.
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue)
  {
    (void)paramIdx;
    (void)normalizedValue;
  }
  virtual void BeginInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
  virtual void EndInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
  // An edit made on the plug-in's own timer thread, which never calls the host: a format that can hand it to
  // the host from a later call of the host's (its next processing call, its wake-up) keeps it for then and
  // says true.
  virtual bool DeferEditToProcessing(int paramIdx, double normalizedValue)
  {
    (void)paramIdx;
    (void)normalizedValue;
    return false;
  }

  // Tells the host of an edit the plug-in made, always inside a gesture of that parameter: the one open
  // when there is one; during an edit gesture of the editor (a drag) one that stays open until the editor's
  // last gesture ends (a Link IO partner moves along as one gesture); else one of its own around the edit.
  // On the timer thread the edit is kept for a later call of the host's, when the format can keep it.
  void TellHostOfEdit(int paramIdx, double normalizedValue);

  // ---- The user-interface parameter set ----

  // Sets the parameter from a normalised value (shape, step, clamp, atomic store), tells the host of an edit
  // with the parameter's resulting normalised value, then OnParamChange with "UI" and offset -1.
  void SetParameterValue(int paramIdx, double normalizedValue);

  // ---- Editor delegate, plug-in side ----

  // The platform's own handling of an editor value: SetParameterValue, then OnParamChangeUI with "UI".
  void ValueFromEditor(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;

  // ---- Idle ----

  // The idle timer's callback, every 20 ms on the user-interface thread, whether or not the editor is open.
  virtual void OnIdle() {}
  // The format's own work for the host (a latency change, edits kept for it), run on the host's own
  // threads only: by its loops and idle calls (edit idle, the view's or the host context's run loop, the
  // AAX wake-up), never by the module's timer.
  virtual void OnFormatIdle() {}
  // While an editor window is open its host's own loop runs the instance's idle ticks (so the host hears
  // of edits and restarts on its user-interface thread), and the module timer passes the instance by.
  void SetIdleOnHostLoop(bool on) { mIdleOnHostLoop.store(on); }
  bool IdleOnHostLoop() const { return mIdleOnHostLoop.load(); }

  // ---- Off-screen editor ----

  // Opens the editor off screen at the scale (within the editor's limits), runs one idle tick so that the
  // editor shows what the instance measured, lets a second's worth of frames pass so that animated
  // controls settle, writes the picture as PNG and closes the editor; the remembered editor size stays as
  // it was. False, with nothing written, when the editor is open already, no editor can be made or the
  // file cannot be written.
  bool WriteEditorSnapshot(const char* path, float scale);

  // The host's name for the instance's channel (VST3 channel context, AAX track name); empty when none.
  std::string GetChannelName() const { return mChannelName; }
  void SetChannelName(const std::string& name) { mChannelName = name; }

private:
  std::string mChannelName;
  std::atomic<bool> mIdleOnHostLoop{false};
  // Open gestures per parameter, the editor's among them, and the gestures opened for edits during the
  // editor's, which close with its last. User-interface thread, under the module-wide lock.
  std::vector<int> mGestureDepth;
  int mEditorGestures = 0;
  std::vector<int> mFollowingGestures;
};

} // namespace iplug
