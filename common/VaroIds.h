#pragma once

// What the plug-in, its editor and the controls agree on: the parameters' order, the modes, the ids of the
// messages the controls send, the tags by which the idle tick finds the controls it feeds, and the text the
// instance list shows before it knows the instance's name.

// The 18 parameters in host order.
enum ParameterIndex : int
{
  kGain = 0,
  kAutoMakeupGain,
  kGainCompensation,
  kPeakReduction,
  kGainReductionTarget,
  kAutoPeakReduction,
  kCompLimit,
  kBypass,
  kMode,
  kAnalog,
  kHiss,
  kInput,
  kOutput,
  kLinkIO,
  kWetOut,
  kDryOut,
  kAutoGainTarget,
  kAutoGainEnable,
  kNumParams
};

enum EditorMessage : int
{
  MsgSendToGroup = 0,
  MsgSendToAll = 1,
  MsgTextEntered = 99,
  MsgRestorePreset = 100,
  MsgLoadPresetFile = 101,
  MsgSavePresetFile = 102,
};

enum ControlTag : int
{
  TagBypassLed = 99,
  TagInputMeter = 100,
  TagOutputMeter = 101,
  TagInstanceList = 102,
  TagReductionMeter = 103,
};

enum EMode : int
{
  kModeStereo = 0,
  kModeDualMono = 1,
  kModeMid = 2,
  kModeSide = 3,
};

// The instance list's text until the idle tick gives it the instance's own name.
inline constexpr char kInstanceListFirstText[] = "self";
