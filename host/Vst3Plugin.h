#pragma once
// Loads a VST3 module and drives one audio effect of it through the VST3 interfaces only, the
// way a host does: factory, component, audio processor and edit controller.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/HostObjects.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace varo::host
{

class OutputFile;

// Every failure of loading or driving the plug-in, with a message for the user.
class HostError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// A loaded module: its factory stays valid while the module lives.
class Vst3Module
{
public:
  // path: a .vst3 bundle folder or the shared object inside it.
  explicit Vst3Module(const std::string& path);
  ~Vst3Module();
  Vst3Module(const Vst3Module&) = delete;
  Vst3Module& operator=(const Vst3Module&) = delete;

  Steinberg::IPluginFactory* factory() const { return mFactory; }
  const std::string& libraryPath() const { return mLibraryPath; }
  // The shared object inside a bundle folder, or the path itself when it is a file.
  static std::string resolveLibrary(const std::string& path);

private:
  void* mHandle = nullptr;
  Steinberg::IPluginFactory* mFactory = nullptr;
  std::string mLibraryPath;
};

struct ParameterDesc
{
  Steinberg::Vst::ParamID id = 0;
  std::string title, units;
  int stepCount = 0;
  int flags = 0;
  double defaultNormalized = 0;
  double minPlain = 0, maxPlain = 1, defaultPlain = 0;
  std::vector<std::string> valueNames; // one per step for stepped parameters
  bool isBypass() const { return (flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0; }
  bool isReadOnly() const { return (flags & Steinberg::Vst::ParameterInfo::kIsReadOnly) != 0; }
};

// The process data of one block: one input and one output bus of the same channels, the sample size's
// buffers, no parameter changes and no context. Not to be copied: the data points at its own buses.
struct BlockData
{
  BlockData(void** in, void** out, int channels, int frames, bool is64);
  BlockData(const BlockData&) = delete;
  BlockData& operator=(const BlockData&) = delete;

  Steinberg::Vst::AudioBusBuffers inBus{}, outBus{};
  Steinberg::Vst::ProcessData data{};
};

class Vst3Plugin
{
public:
  // Creates the first audio effect class of the module and initialises it.
  Vst3Plugin(Vst3Module& module, const std::string& hostName = "varo-render");
  ~Vst3Plugin();
  Vst3Plugin(const Vst3Plugin&) = delete;
  Vst3Plugin& operator=(const Vst3Plugin&) = delete;

  const Steinberg::PClassInfo& classInfo() const { return mClassInfo; }
  const std::vector<ParameterDesc>& parameters() const { return mParameters; }
  // Finds a parameter by its title: exactly, else ignoring case when that is unambiguous.
  const ParameterDesc* findParameter(const std::string& title) const;
  std::string valueText(Steinberg::Vst::ParamID id, double normalized) const;
  // Turns user text into a normalised value; throws HostError when it is no value of the parameter.
  double parseValue(const ParameterDesc& p, const std::string& text) const;

  // Buses, processing set-up and activation. channels is 1 or 2.
  void prepare(double sampleRate, int channels, int maxBlock, bool use64);
  int latency() const { return mLatency; }
  // Queues a change for the next block and shows it on the controller side.
  void setParameter(Steinberg::Vst::ParamID id, double normalized);
  // Queues one automation point for the next block only, as host automation arrives.
  void queueChange(Steinberg::Vst::ParamID id, int sampleOffset, double normalized)
  {
    mInChanges.add(id, sampleOffset, normalized);
  }
  // Processes one block; edits the plug-in made itself reach the processor (those told through the
  // handler) or the edit controller (those in the processor's output parameter changes) as a host sends
  // them.
  void process(float** in, float** out, int frames);
  void process(double** in, double** out, int frames);
  void stop();

  // Component state through the VST3 stream calls; setState throws HostError when refused.
  std::vector<std::uint8_t> getState();
  void setState(const std::vector<std::uint8_t>& bytes);

  // Draws the plug-in's editor off screen into a PNG file at a scale (1 = its design size), through the
  // editor-snapshot extension of the edit controller; throws HostError when the plug-in has none or
  // refuses. The picture goes where file writes; it is in place once the file is committed.
  void writeEditorPng(const OutputFile& file, float scale);

  Steinberg::Vst::IComponent* component() const { return mComponent; }
  Steinberg::Vst::IAudioProcessor* processor() const { return mProcessor; }
  Steinberg::Vst::IEditController* controller() const { return mController; }
  ComponentHandler& handler() { return mHandler; }

private:
  void open(Vst3Module& module);
  void close();
  void processAny(void** in, void** out, int frames, bool is64);
  void readParameters();

  HostApplication mHost;
  ComponentHandler mHandler;
  ParameterChanges mInChanges, mOutChanges;
  Steinberg::PClassInfo mClassInfo{};
  Steinberg::Vst::IComponent* mComponent = nullptr;
  Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
  Steinberg::Vst::IEditController* mController = nullptr;
  bool mSeparateController = false;
  std::vector<ParameterDesc> mParameters;
  int mChannels = 2;
  bool mUse64 = true;
  bool mActive = false;
  int mLatency = 0;
  double mSampleRate = 48000;
  std::int64_t mTime = 0;
};

} // namespace varo::host
