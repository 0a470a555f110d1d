/*
 * Hosts one VST3 audio effect from a shared library. Vst3Module finds the library inside a bundle,
 * opens it, runs its ModuleEntry if present and holds its factory. Vst3Plugin uses that factory to
 * create the first audio-effect class, gets its processor, finds or creates its edit controller
 * and caches a description of each parameter. The expected order of use is: construct, optionally
 * restore state and set parameters, prepare (buses, set-up, activation), process blocks, then
 * stop. Changes queued in mInChanges reach the next process call only. Controller edits reported
 * through mHandler join them, and the processor's output changes are passed back to the
 * controller.
 */
#include "host/Vst3Plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "host/OutputFile.h"
#include "host/RenderOptions.h"
#include "platform/core/NumberText.h"
#include "platform/vst3/IEditorSnapshot.h"
#include "platform/vst3/Vst3Strings.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
namespace fs = std::filesystem;

namespace varo::host
{

namespace
{

// Used for the case-insensitive matching of titles, value names and units.
std::string lower(std::string s)
{
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every number shown in a message or value text goes through this one formatter.
std::string formatNumber(double v)
{
  return iplug::FormatGeneral(v);
}

} // namespace

std::string Vst3Module::resolveLibrary(const std::string& path)
{
  std::error_code ec;
  // The error_code overloads turn filesystem errors into false rather than exceptions, so a path
  // that cannot be checked counts as missing.
  if (!fs::exists(path, ec)) throw HostError("no plug-in at " + path);
  // A plain file is returned as it stands, without checking that it is a shared object.
  if (!fs::is_directory(path, ec)) return path;
  fs::path bundle(path);
  // A trailing slash leaves an empty filename. "Varo.vst3/" becomes "Varo.vst3", whose stem gives
  // "Varo.vst3/Contents/x86_64-linux/Varo.so".
  if (!bundle.has_filename()) bundle = bundle.parent_path();
  fs::path lib = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
  if (!fs::is_regular_file(lib, ec))
    throw HostError("the bundle " + path + " holds no " + lib.lexically_relative(bundle).string());
  return lib.string();
}

Vst3Module::Vst3Module(const std::string& path) : mLibraryPath(resolveLibrary(path))
{
  // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here. RTLD_LOCAL keeps
  // the plug-in's symbols out of the global namespace.
  mHandle = dlopen(mLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle)
  {
    const char* why = dlerror();
    throw HostError("cannot load the plug-in " + mLibraryPath + ": " + (why ? why : "unknown reason"));
  }
  using EntryFn = bool (*)(void*);
  using FactoryFn = IPluginFactory* (*)();
  // ModuleEntry is optional: when it is absent the step is skipped, and only an entry that returns
  // false stops the load.
  if (auto entry = reinterpret_cast<EntryFn>(dlsym(mHandle, "ModuleEntry")); entry && !entry(mHandle))
  {
    dlclose(mHandle);
    throw HostError("the plug-in " + mLibraryPath + " refused to start (ModuleEntry failed)");
  }
  auto getFactory = reinterpret_cast<FactoryFn>(dlsym(mHandle, "GetPluginFactory"));
  mFactory = getFactory ? getFactory() : nullptr;
  // The destructor does not run for a constructor that throws, so ModuleExit and dlclose are
  // called here to undo the load.
  if (!mFactory)
  {
    using ExitFn = bool (*)();
    if (auto exitFn = reinterpret_cast<ExitFn>(dlsym(mHandle, "ModuleExit"))) exitFn();
    dlclose(mHandle);
    throw HostError(std::string("the library ") + mLibraryPath + " is no VST3 plug-in" +
                    (getFactory ? " (it gave no factory)" : " (no GetPluginFactory)"));
  }
}

Vst3Module::~Vst3Module()
{
  // The factory is released before ModuleExit and dlclose, while the library that holds its code
  // is still loaded.
  if (mFactory) mFactory->release();
  using ExitFn = bool (*)();
  if (auto exitFn = reinterpret_cast<ExitFn>(dlsym(mHandle, "ModuleExit"))) exitFn();
  dlclose(mHandle);
}

Vst3Plugin::Vst3Plugin(Vst3Module& module, const std::string& hostName) : mHost(hostName)
{
  try
  {
    open(module);
  }
  catch (...)
  {
    // A half-made plug-in is released here: the destructor does not run for it.
    close();
    // close checks each pointer, so it undoes whatever part of open was done.
    throw;
  }
}

void Vst3Plugin::open(Vst3Module& module)
{
  IPluginFactory* factory = module.factory();
  FUnknownPtr<IPluginFactory3> factory3(factory);
  // The host context is given only when the factory offers IPluginFactory3.
  if (factory3) factory3->setHostContext(&mHost);

  bool found = false;
  // The loop ends at the first class whose category is kVstAudioEffectClass; later effect classes
  // are ignored.
  for (int32 i = 0, n = factory->countClasses(); i < n && !found; ++i)
  {
    PClassInfo info{};
    if (factory->getClassInfo(i, &info) == kResultOk && std::string(info.category) == kVstAudioEffectClass)
    {
      mClassInfo = info;
      found = true;
    }
  }
  if (!found) throw HostError("the plug-in " + module.libraryPath() + " has no audio effect class");

  void* obj = nullptr;
  if (factory->createInstance(mClassInfo.cid, Vst::IComponent::iid, &obj) != kResultOk || !obj)
    throw HostError(std::string("the plug-in could not create \"") + mClassInfo.name + "\"");
  // Stored before initialize, so close reaches the component if any later step throws.
  mComponent = static_cast<Vst::IComponent*>(obj);
  if (mComponent->initialize(&mHost) != kResultOk) throw HostError("the plug-in failed to initialise");
  if (mComponent->queryInterface(Vst::IAudioProcessor::iid, &obj) != kResultOk || !obj)
    throw HostError("the plug-in has no audio processor");
  // The processor is the component seen through another interface, holding a reference of its own
  // that close releases.
  mProcessor = static_cast<Vst::IAudioProcessor*>(obj);

  // A single-object plug-in gives its controller through the component. mSeparateController then
  // stays false, and close terminates only a controller created separately.
  if (mComponent->queryInterface(Vst::IEditController::iid, &obj) == kResultOk && obj)
  {
    mController = static_cast<Vst::IEditController*>(obj);
  }
  else
  {
    TUID cid;
    // Otherwise the controller class named by the component is created from the same factory and
    // initialised with the same host.
    if (mComponent->getControllerClassId(cid) == kResultOk &&
        factory->createInstance(cid, Vst::IEditController::iid, &obj) == kResultOk && obj)
    {
      mController = static_cast<Vst::IEditController*>(obj);
      mSeparateController = true;
      if (mController->initialize(&mHost) != kResultOk)
        throw HostError("the plug-in's edit controller failed to initialise");
    }
  }
  if (!mController) throw HostError("the plug-in has no edit controller");
  // With the handler set, edits the controller reports reach processAny through takeEdits.
  mController->setComponentHandler(&mHandler);
  readParameters();
}

Vst3Plugin::~Vst3Plugin()
{
  close();
}

void Vst3Plugin::close()
{
  stop();
  if (mController)
  {
    // The handler is detached first, so calls the controller makes during teardown no longer reach
    // mHandler.
    mController->setComponentHandler(nullptr);
    if (mSeparateController) mController->terminate();
    mController->release();
    mController = nullptr;
  }
  if (mProcessor) mProcessor->release();
  mProcessor = nullptr;
  if (mComponent)
  {
    mComponent->terminate();
    mComponent->release();
    mComponent = nullptr;
  }
}

void Vst3Plugin::readParameters()
{
  mParameters.clear();
  for (int32 i = 0, n = mController->getParameterCount(); i < n; ++i)
  {
    Vst::ParameterInfo info{};
    // An index that fails is skipped, so mParameters may hold fewer entries than
    // getParameterCount.
    if (mController->getParameterInfo(i, info) != kResultOk) continue;
    ParameterDesc p;
    p.id = info.id;
    p.title = iplug::FromString16(info.title, 128);
    p.units = iplug::FromString16(info.units, 128);
    p.stepCount = info.stepCount;
    p.flags = info.flags;
    p.defaultNormalized = info.defaultNormalizedValue;
    // The plain ends come from the controller's mapping of 0 and 1; with a reversed mapping
    // minPlain exceeds maxPlain.
    p.minPlain = mController->normalizedParamToPlain(info.id, 0.0);
    p.maxPlain = mController->normalizedParamToPlain(info.id, 1.0);
    p.defaultPlain = mController->normalizedParamToPlain(info.id, info.defaultNormalizedValue);
    // Names are built only for 1 to 63 steps, at normalised values k / stepCount. For stepCount 2
    // the values are 0, 0.5 and 1, giving three names.
    if (p.stepCount > 0 && p.stepCount < 64)
    {
      for (int k = 0; k <= p.stepCount; ++k)
        p.valueNames.push_back(valueText(info.id, static_cast<double>(k) / p.stepCount));
    }
    mParameters.push_back(std::move(p));
  }
}

const ParameterDesc* Vst3Plugin::findParameter(const std::string& title) const
{
  for (auto& p : mParameters)
    if (p.title == title) return &p;
  // When the exact search finds nothing, two case-insensitive hits, such as "Gain" and "GAIN" for
  // "gain", return nullptr, as if no parameter matched.
  const ParameterDesc* match = nullptr;
  for (auto& p : mParameters)
  {
    if (lower(p.title) == lower(title))
    {
      if (match) return nullptr;
      match = &p;
    }
  }
  return match;
}

std::string Vst3Plugin::valueText(Vst::ParamID id, double normalized) const
{
  Vst::String128 s{};
  // When the controller gives no text, the plain value is shown as a number.
  if (mController->getParamStringByValue(id, normalized, s) != kResultOk)
    return formatNumber(mController->normalizedParamToPlain(id, normalized));
  return iplug::FromString16(s, 128);
}

double Vst3Plugin::parseValue(const ParameterDesc& p, const std::string& rawText) const
{
  const std::string text = trimBlanks(rawText);
  if (text.empty()) throw HostError("no value given for \"" + p.title + "\"");
  // Step names come first, ignoring case; the first match wins, so a repeated name resolves to its
  // lower step, and empty names are skipped.
  for (std::size_t k = 0; k < p.valueNames.size(); ++k)
    if (!p.valueNames[k].empty() && lower(p.valueNames[k]) == lower(text))
      return static_cast<double>(k) / p.stepCount;

  // Sorted because minPlain may exceed maxPlain.
  const double lo = std::min(p.minPlain, p.maxPlain), hi = std::max(p.minPlain, p.maxPlain);
  const std::string range =
      formatNumber(lo) + " to " + formatNumber(hi) + (p.units.empty() ? "" : " " + p.units);
  double v = 0;
  std::string rest;
  // A trailing unit is accepted only when it equals the parameter's unit, ignoring case: "60 dB"
  // passes for "dB". "60 s" for "ms" goes on to the plug-in's parser.
  if (readNumber(text, v, rest) && (rest.empty() || (!p.units.empty() && lower(rest) == lower(p.units))))
  {
    // A number is judged here, whole: one too large for a double (infinite) or outside the range is
    // refused, never handed on to be clamped.
    const double slack = (hi - lo) * 1e-9;
    if (!std::isfinite(v) || v < lo - slack || v > hi + slack)
      throw HostError("value " + text + " is out of range for \"" + p.title + "\" (" + range + ")");
    // The result is clamped to 0 to 1 as well, in case the controller's mapping overshoots.
    return std::clamp(mController->plainParamToNormalized(p.id, std::clamp(v, lo, hi)), 0.0, 1.0);
  }

  // Other texts go to the plug-in's own parser whole or not at all: one longer than a VST3 string holds
  // would be cut, and bytes that are no UTF-8 could turn into an early end of the string.
  Vst::String128 s16{};
  Vst::ParamValue n = 0;
  iplug::CopyToString128(text, s16);
  // The text is read back from the VST3 string, and any difference skips the plug-in's parser. Its
  // answer must also be finite and lie within 0 to 1.
  if (iplug::FromString16(s16, std::size(s16)) == text &&
      mController->getParamValueByString(p.id, s16, n) == kResultOk && std::isfinite(n) && n >= 0 && n <= 1)
    return n;

  // A stepped parameter lists its names; others show their range.
  std::string hint;
  if (!p.valueNames.empty())
  {
    hint = " (one of:";
    for (auto& name : p.valueNames) hint += " \"" + name + "\"";
    hint += ")";
  }
  else
  {
    hint = " (a number from " + range + ")";
  }
  throw HostError("bad value \"" + text + "\" for \"" + p.title + "\"" + hint);
}

void Vst3Plugin::prepare(double sampleRate, int channels, int maxBlock, bool use64)
{
  // Called first, so a repeated prepare deactivates the plug-in before its buses change.
  stop();
  mSampleRate = sampleRate;
  mChannels = channels;
  mUse64 = use64;
  // Any count other than 1 asks for stereo.
  Vst::SpeakerArrangement arr = channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
  if (mProcessor->setBusArrangements(&arr, 1, &arr, 1) != kResultTrue)
    throw HostError("the plug-in does not process " + std::string(channels == 1 ? "mono" : "stereo") +
                    " audio");
  mComponent->activateBus(Vst::kAudio, Vst::kInput, 0, true);
  mComponent->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
  auto size = use64 ? Vst::kSample64 : Vst::kSample32;
  if (mProcessor->canProcessSampleSize(size) != kResultTrue)
    throw HostError(std::string("the plug-in does not process ") + (use64 ? "64" : "32") + "-bit samples");
  // maxBlock is the most frames any later process call may hand over.
  Vst::ProcessSetup setup{Vst::kOffline, size, maxBlock, sampleRate};
  if (mProcessor->setupProcessing(setup) != kResultOk)
    throw HostError("the plug-in refused the processing set-up (" + formatNumber(sampleRate) +
                    " Hz, blocks of " + std::to_string(maxBlock) + ")");
  if (mComponent->setActive(true) != kResultOk) throw HostError("the plug-in could not be activated");
  mActive = true;
  mProcessor->setProcessing(true);
  // Flags raised during set-up are discarded, so the first block does not mistake them for a
  // latency change. Latency is then read from the activated processor.
  mHandler.takeRestartFlags();
  mLatency = static_cast<int>(mProcessor->getLatencySamples());
  // The project time restarts at 0 with each prepare.
  mTime = 0;
}

void Vst3Plugin::stop()
{
  // Does nothing when inactive, so close and prepare can call it at any time.
  if (!mActive) return;
  mProcessor->setProcessing(false);
  mComponent->setActive(false);
  mActive = false;
}

void Vst3Plugin::setParameter(Vst::ParamID id, double normalized)
{
  // The controller shows the value at once; the processor gets it at offset 0 of the next block.
  mController->setParamNormalized(id, normalized);
  mInChanges.add(id, 0, normalized);
}

void Vst3Plugin::process(float** in, float** out, int frames)
{
  // Both overloads lead to processAny, whose flag tells BlockData which buffer pointers to fill.
  processAny(reinterpret_cast<void**>(in), reinterpret_cast<void**>(out), frames, false);
}

void Vst3Plugin::process(double** in, double** out, int frames)
{
  processAny(reinterpret_cast<void**>(in), reinterpret_cast<void**>(out), frames, true);
}

void Vst3Plugin::processAny(void** in, void** out, int frames, bool is64)
{
  if (!mActive) throw HostError("internal: processing before set-up");
  if (is64 != mUse64) throw HostError("internal: sample size differs from the set-up");
  // Edits the controller reported through the handler are queued at offset 0 beside the host's own
  // changes.
  for (auto& [id, value] : mHandler.takeEdits()) mInChanges.add(id, 0, value);

  Vst::ProcessContext ctx{};
  // The transport is fixed: playing at 120 BPM in 4/4, with the position counted in frames since
  // prepare.
  ctx.state =
      Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;
  ctx.sampleRate = mSampleRate;
  ctx.projectTimeSamples = mTime;
  ctx.tempo = 120;
  ctx.timeSigNumerator = 4;
  ctx.timeSigDenominator = 4;

  BlockData block(in, out, mChannels, frames, is64);
  Vst::ProcessData& data = block.data;
  // Overrides BlockData's kRealtime so the mode agrees with the kOffline set-up.
  data.processMode = Vst::kOffline;
  data.inputParameterChanges = &mInChanges;
  data.outputParameterChanges = &mOutChanges;
  data.processContext = &ctx;
  // mOutChanges is cleared before the call, so only this block's points remain. mInChanges is
  // cleared after it, so queued changes apply to exactly one block, even when the call fails.
  mOutChanges.clear();
  tresult r = mProcessor->process(data);
  mInChanges.clear();
  if (r != kResultOk) throw HostError("the plug-in failed to process a block");
  // Edits the processor made by itself, as a host hands them to the edit controller.
  for (int32 i = 0; i < mOutChanges.getParameterCount(); ++i)
  {
    Vst::IParamValueQueue* queue = mOutChanges.getParameterData(i);
    int32 offset = 0;
    Vst::ParamValue value = 0;
    // Only the last point of each queue reaches the controller: the value at the block's end.
    if (queue && queue->getPointCount() > 0 && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
      mController->setParamNormalized(queue->getParameterId(), value);
  }
  // After two blocks of 512 frames, the next block starts at 1024.
  mTime += frames;
  // Latency is read again only when the plug-in raised kLatencyChanged through the handler.
  if (mHandler.takeRestartFlags() & Vst::kLatencyChanged)
    mLatency = static_cast<int>(mProcessor->getLatencySamples());
}

BlockData::BlockData(void** in, void** out, int channels, int frames, bool is64)
{
  // Both buses share one channel count, and only the pointer set matching is64 is filled.
  inBus.numChannels = outBus.numChannels = channels;
  if (is64)
  {
    inBus.channelBuffers64 = reinterpret_cast<Vst::Sample64**>(in);
    outBus.channelBuffers64 = reinterpret_cast<Vst::Sample64**>(out);
  }
  else
  {
    inBus.channelBuffers32 = reinterpret_cast<Vst::Sample32**>(in);
    outBus.channelBuffers32 = reinterpret_cast<Vst::Sample32**>(out);
  }
  // The default here is kRealtime; processAny sets kOffline over it.
  data.processMode = Vst::kRealtime;
  data.symbolicSampleSize = is64 ? Vst::kSample64 : Vst::kSample32;
  data.numSamples = frames;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
}

std::vector<std::uint8_t> Vst3Plugin::getState()
{
  ByteStream stream;
  if (mComponent->getState(&stream) != kResultOk) throw HostError("the plug-in could not write its state");
  return stream.bytes();
}

void Vst3Plugin::setState(const std::vector<std::uint8_t>& bytes)
{
  ByteStream stream(bytes);
  if (mComponent->setState(&stream) != kResultOk) throw HostError("the plug-in refused the state");
  // Rewound so the controller reads the same bytes from the start. Its result is not checked, so
  // only a refusal by the component throws.
  stream.rewind();
  mController->setComponentState(&stream);
}

void Vst3Plugin::writeEditorPng(const OutputFile& file, float scale)
{
  void* obj = nullptr;
  if (mController->queryInterface(iplug::kEditorSnapshotIID, &obj) != kResultOk || !obj)
    throw HostError("this plug-in cannot draw its editor without a window");
  auto* snapshot = static_cast<iplug::IEditorSnapshot*>(obj);
  const tresult result = snapshot->writeEditorPNG(file.writePath().c_str(), scale);
  // Released before the result is checked, so the reference is dropped on failure too.
  snapshot->release();
  if (result != kResultOk) throw HostError("the editor picture could not be written to " + file.path());
}

} // namespace varo::host
