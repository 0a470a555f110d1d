/*
 * Runs varo-render. runRender parses the options, refuses risky names and turns errors into
 * messages and exit codes. render checks everything that can be refused before any output file is
 * made, then loads and prepares the plug-in, runs a Renderer and commits the outputs only once all
 * of them were written. Renderer streams the source through the plug-in block by block. It aligns
 * the output with the input by dropping the plug-in's latency and flushing it with silence, and it
 * keeps level statistics and 50 ms window energies for the closing gain-reduction summary.
 */
#include "host/Render.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "host/AudioFiles.h"
#include "host/DemoProgram.h"
#include "host/OutputFile.h"
#include "host/RenderOptions.h"
#include "host/Vst3Plugin.h"
#include "platform/core/NumberText.h"

namespace varo::host
{

namespace
{

// The level floor: toDb never goes below it and dbText prints it as -inf.
constexpr double kSilenceDb = -150.0;
constexpr double kWindowSeconds = 0.05;      // windows in which gain reduction is measured
constexpr double kMutedDb = -100.0;          // an output window this quiet is muted, not compressed
constexpr double kWindowFloorDb = -50.0;     // quieter input windows say nothing about reduction
constexpr double kProgressMinSeconds = 20.0; // shorter renders finish before progress helps

double toDb(double linear)
{
  // Example: 0.5 gives -6.02 dB. Zero or a negative value gives the floor without calling log10.
  return linear > 0 ? std::max(kSilenceDb, 20.0 * std::log10(linear)) : kSilenceDb;
}

std::string dbText(double db)
{
  if (db <= kSilenceDb) return "-inf";
  std::ostringstream s;
  s << std::fixed << std::setprecision(2) << db;
  return s.str();
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
  std::error_code ec;
  // Missing paths and folders both get this one message.
  if (!std::filesystem::is_regular_file(path, ec)) throw HostError("no such state file: " + path);
  std::ifstream f(path, std::ios::binary);
  if (!f) throw HostError("cannot read the state file " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // bad() catches a read that failed partway, which the iterator range alone would pass off as a
  // short file.
  if (f.bad()) throw HostError("cannot read the state file " + path);
  return bytes;
}

std::string bundleBesideProgram(const std::string& fallback)
{
  std::error_code ec;
  // /proc/self/exe names the running program. A bundle in the same folder wins, and any failure to
  // read the link or find the bundle falls back.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec)
  {
    auto beside = exe.parent_path() / "BriselVaro.vst3";
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return fallback;
}

void listParameters(const Vst3Plugin& plugin, std::ostream& out)
{
  out << "Parameters of " << plugin.classInfo().name << " (" << plugin.parameters().size() << "):\n";
  for (const auto& p : plugin.parameters())
  {
    std::ostringstream range;
    bool named = false;
    if (!p.valueNames.empty())
    {
      // Named steps ("Stereo", "on") read better than their numbers.
      double number = 0;
      // Only the first value name decides which form the whole list takes.
      named = iplug::ReadNumber(p.valueNames.front(), number) == 0;
    }
    if (named)
    {
      for (std::size_t k = 0; k < p.valueNames.size(); ++k) range << (k ? " | " : "") << p.valueNames[k];
    }
    else
    {
      range << p.minPlain << " to " << p.maxPlain;
      if (!p.units.empty()) range << ' ' << p.units;
      // Example: 0 to 10 with stepCount 4 prints steps of 2.5.
      if (p.stepCount > 0) range << " in steps of " << (p.maxPlain - p.minPlain) / p.stepCount;
    }
    std::string def = plugin.valueText(p.id, p.defaultNormalized);
    if (!named && !p.units.empty()) def += " " + p.units;
    out << "  " << std::left << std::setw(24) << ("\"" + p.title + "\"") << ' ' << std::setw(44)
        << range.str() << " default " << def;
    if (p.isBypass()) out << "  (host bypass)";
    out << '\n';
  }
}

// Holds references to the plug-in and the source, so it must not outlive them. in and out
// accumulate over the whole render, and the window vectors grow as frames arrive.
struct Renderer
{
  Vst3Plugin& plugin;
  AudioSource& source;
  WavWriter* writer; // null: played through the plug-in, not written
  int block;
  bool use64;
  bool progress;

  LevelStats in, out;
  std::vector<double> inWindows, outWindows; // sums of squares per window
  // Starts at 1 so addWindow cannot divide by zero before run sets it.
  long long windowFrames = 1;
  long long inputFrames = 0;

  void run()
  {
    const int ch = source.channels();
    const long long latency = plugin.latency();
    // Example: at 48000 Hz a window is 2400 frames. The max keeps it at least 1 for very low
    // rates.
    windowFrames = std::max<long long>(1, std::llround(source.sampleRate() * kWindowSeconds));
    // Both the 64-bit and the 32-bit planar copies are filled every block, though only one of them
    // is processed.
    std::vector<double> inter(static_cast<std::size_t>(block * ch)), outInter(inter.size());
    std::vector<std::vector<double>> in64(ch, std::vector<double>(block)), out64 = in64;
    std::vector<std::vector<float>> in32(ch, std::vector<float>(block)), out32 = in32;
    std::vector<double*> inPtr64, outPtr64;
    std::vector<float*> inPtr32, outPtr32;
    for (int c = 0; c < ch; ++c)
    {
      inPtr64.push_back(in64[c].data());
      outPtr64.push_back(out64[c].data());
      inPtr32.push_back(in32[c].data());
      outPtr32.push_back(out32[c].data());
    }

    // A negative frame count becomes 0, which turns progress off.
    const long long expected = std::max<long long>(0, source.frames());
    bool inputDone = false;
    long long fed = 0, written = 0;
    int lastPercent = -1;
    for (;;)
    {
      long long n = 0;
      if (!inputDone)
      {
        n = source.read(inter.data(), block);
        // Only a read of 0 ends the input. A short read is fed as a smaller block.
        if (n == 0) inputDone = true;
        for (long long i = 0; i < n * ch; ++i)
        {
          in.add(inter[static_cast<std::size_t>(i)]);
          // i / ch is the frame within the block, so windows follow the absolute input frame.
          addWindow(inWindows, inputFrames + i / ch, inter[static_cast<std::size_t>(i)]);
        }
        inputFrames += n;
      }
      if (inputDone)
      {
        // The plug-in's delay still holds the end of the input: flush it with silence.
        n = std::min<long long>(block, inputFrames + latency - fed);
        if (n <= 0) break;
        // The whole buffer is zeroed, not only n frames, so no stale input reaches the flush.
        std::fill(inter.begin(), inter.end(), 0.0);
      }
      for (long long i = 0; i < n; ++i)
        for (int c = 0; c < ch; ++c)
        {
          double s = inter[static_cast<std::size_t>(i * ch + c)];
          in64[c][i] = s;
          in32[c][i] = static_cast<float>(s);
        }
      if (use64)
        plugin.process(inPtr64.data(), outPtr64.data(), static_cast<int>(n));
      else
        plugin.process(inPtr32.data(), outPtr32.data(), static_cast<int>(n));

      // Output frame fed + i is input frame fed + i - latency: drop the delay, keep the length.
      long long kept = 0;
      for (long long i = 0; i < n; ++i)
      {
        // Example: with latency 64, the first 64 outputs are dropped. After the input ends,
        // outputs aligned at or past inputFrames are dropped too, so the output is exactly as long
        // as the input.
        long long aligned = fed + i - latency;
        if (aligned < 0 || (inputDone && aligned >= inputFrames)) continue;
        for (int c = 0; c < ch; ++c)
        {
          double s = use64 ? out64[c][i] : static_cast<double>(out32[c][i]);
          outInter[static_cast<std::size_t>(kept * ch + c)] = s;
          out.add(s);
          addWindow(outWindows, aligned, s);
        }
        ++kept;
      }
      // With no writer the output is only measured.
      if (writer) writer->write(outInter.data(), kept);
      written += kept;
      fed += n;
      if (progress && expected > 0)
      {
        // Integer percent of frames written, redrawn only when it changes. The min caps it at 100.
        int percent = static_cast<int>(100 * std::min(written, expected) / expected);
        if (percent != lastPercent)
        {
          std::fprintf(stderr, "\rrendering %3d%%", percent);
          lastPercent = percent;
        }
      }
    }
    // Overwrites the progress text with spaces and returns the cursor.
    if (progress) std::fprintf(stderr, "\r              \r");
  }

  void addWindow(std::vector<double>& windows, long long frame, double s)
  {
    auto w = static_cast<std::size_t>(frame / windowFrames);
    // Windows are created on demand and zero-filled, so silent stretches still get their slot.
    if (windows.size() <= w) windows.resize(w + 1, 0.0);
    windows[w] += s * s;
  }

  // Input level minus output level over the windows where the input plays.
  bool reduction(double& meanDb, double& maxDb) const
  {
    double sum = 0;
    int count = 0;
    maxDb = -1e9;
    // Only windows present on both sides count. Example: mean square at -20 dB in and -26 dB out
    // adds 6 dB.
    for (std::size_t w = 0; w < inWindows.size() && w < outWindows.size(); ++w)
    {
      double inDb = 10.0 * std::log10(std::max(1e-30, inWindows[w] / windowFrames / source.channels()));
      double outDb = 10.0 * std::log10(std::max(1e-30, outWindows[w] / windowFrames / source.channels()));
      // Quiet input says nothing about reduction, and a muted output (a plug-in's start-up silence) is no
      // reduction either.
      if (inDb < kWindowFloorDb || outDb < kMutedDb) continue;
      sum += inDb - outDb;
      maxDb = std::max(maxDb, inDb - outDb);
      ++count;
    }
    // When no window qualifies, maxDb stays -1e9 and false tells the caller to print "none
    // measured".
    meanDb = count ? sum / count : 0.0;
    return count > 0;
  }
};

int render(const RenderOptions& o, const std::string& defaultBundle, std::ostream& out, std::ostream& err)
{
  // Everything that can be refused is checked before the output file is made.
  std::unique_ptr<AudioSource> source;
  if (!o.list)
  {
    if (o.input.empty())
    {
      source = memorySource(makeDemoProgram(), 2, kDemoRate, "the built-in demo program");
    }
    else
    {
      std::error_code ec;
      // An output that does not exist yet cannot be the input. The error_code keeps equivalent
      // from throwing.
      if (std::filesystem::exists(o.output, ec) && std::filesystem::equivalent(o.input, o.output, ec))
        throw HostError("the input and the output are the same file: " + o.output);
      source = openWav(o.input);
    }
  }
  std::vector<std::uint8_t> stateIn;
  // The state file is read before the plug-in loads, so a missing file is reported without loading
  // anything.
  if (!o.stateIn.empty()) stateIn = readFile(o.stateIn);

  std::string bundle = o.plugin.empty() ? bundleBesideProgram(defaultBundle) : o.plugin;
  Vst3Module module(bundle);
  Vst3Plugin plugin(module);
  if (o.list)
  {
    listParameters(plugin, out);
    return kExitOk;
  }

  if (!o.stateIn.empty())
  {
    // An empty file is refused here instead of being handed to the plug-in.
    if (stateIn.empty()) throw HostError("the state file " + o.stateIn + " is empty");
    try
    {
      plugin.setState(stateIn);
    }
    catch (const HostError&)
    {
      // The plug-in's own message is replaced by one that names the state file.
      throw HostError("the plug-in refused the state in " + o.stateIn);
    }
  }
  std::vector<std::pair<Steinberg::Vst::ParamID, double>> values;
  // Every name and value is checked before prepare. The values are applied only after prepare.
  for (const auto& [name, text] : o.sets)
  {
    const ParameterDesc* p = plugin.findParameter(name);
    if (!p) throw HostError("unknown parameter \"" + name + "\" (--list shows them)");
    if (p->isReadOnly()) throw HostError("the parameter \"" + name + "\" cannot be set");
    values.emplace_back(p->id, plugin.parseValue(*p, text));
  }

  // source is set here because the list case returned above.
  plugin.prepare(source->sampleRate(), source->channels(), o.block, o.use64);
  for (auto& [id, v] : values) plugin.setParameter(id, v);

  // Each output is written apart (into a temporary file beside it, or held until it is rewritten in place),
  // made ready before the render so that a folder that cannot take it is told at once, and all of them take
  // their names only when every one was written: a render that fails leaves the user's files as they were.
  std::unique_ptr<WavWriter> writer;
  if (!o.output.empty())
    writer = std::make_unique<WavWriter>(o.output, source->channels(), source->sampleRate());
  std::unique_ptr<OutputFile> stateFile, pictureFile;
  if (!o.stateOut.empty()) stateFile = std::make_unique<OutputFile>(o.stateOut, "the state file");
  if (!o.editorPng.empty()) pictureFile = std::make_unique<OutputFile>(o.editorPng, "the editor picture");
  // Progress is shown only on a terminal stderr and for inputs longer than 20 seconds.
  bool progress = !o.quiet && isatty(STDERR_FILENO) &&
                  static_cast<double>(source->frames()) > kProgressMinSeconds * source->sampleRate();
  // The braces follow Renderer's field order: stats, windows, windowFrames 1, inputFrames 0.
  Renderer r{plugin, *source, writer.get(), o.block, o.use64, progress, {}, {}, {}, {}, 1, 0};
  r.run();
  // The WAV header is completed right after the render, before the plug-in is stopped.
  if (writer) writer->finish();
  plugin.stop();
  // The state is taken after the render and stop().
  if (stateFile) stateFile->write(plugin.getState());
  // The editor as a host shows it after the render: its meters hold the last levels.
  if (pictureFile) plugin.writeEditorPng(*pictureFile, o.editorScale);
  // Nothing takes its name until every output above was written.
  if (writer) writer->commit();
  if (stateFile) stateFile->commit();
  if (pictureFile) pictureFile->commit();

  // A file cut short (a copy that stopped, a recorder that crashed) still gives what it holds, said aloud.
  if (source->declaredFrames() > r.inputFrames)
    err << "varo-render: warning: " << source->describe() << " ends before its header says: the header gives "
        << source->declaredFrames() << " frames, " << r.inputFrames
        << " could be read; the readable part was rendered\n";

  if (!o.quiet)
  {
    // Seconds come from the frames actually read, not from the header.
    double seconds = static_cast<double>(r.inputFrames) / source->sampleRate();
    out << "plug-in:   " << plugin.classInfo().name << " from " << module.libraryPath() << '\n';
    out << "input:     " << source->describe() << " (" << std::fixed << std::setprecision(2) << seconds
        << " s, " << source->channels() << (source->channels() == 1 ? " channel, " : " channels, ")
        << std::setprecision(0) << source->sampleRate() << " Hz)\n";
    if (writer)
      out << "output:    " << o.output << " (32-bit float, aligned with the input)\n";
    else
      out << "output:    none (played through the plug-in for the editor picture)\n";
    if (!o.editorPng.empty())
      out << "editor:    " << o.editorPng << " (scale " << std::setprecision(2) << o.editorScale << ")\n";
    out << "processing: blocks of " << o.block << ", " << (o.use64 ? 64 : 32) << "-bit samples\n";
    out << "latency:   " << plugin.latency() << " samples\n";
    out << "input  level: peak " << dbText(r.in.peakDb()) << " dBFS, RMS " << dbText(r.in.rmsDb())
        << " dBFS\n";
    out << "output level: peak " << dbText(r.out.peakDb()) << " dBFS, RMS " << dbText(r.out.rmsDb())
        << " dBFS\n";
    double mean = 0, max = 0;
    // Prints the summary only when some window was loud enough to measure.
    if (r.reduction(mean, max))
      out << "gain reduction (input minus output, 50 ms windows): mean " << dbText(mean) << " dB, largest "
          << dbText(max) << " dB\n";
    else
      out << "gain reduction: none measured (the input is silent)\n";
  }
  return kExitOk;
}

} // namespace

void LevelStats::add(double s)
{
  // Each channel sample counts once, so the RMS covers all channels together.
  peak = std::max(peak, std::abs(s));
  sumSquares += s * s;
  ++samples;
}

double LevelStats::peakDb() const
{
  return toDb(peak);
}

double LevelStats::rmsDb() const
{
  // With no samples the level is the floor, not a division by zero.
  return samples ? toDb(std::sqrt(sumSquares / static_cast<double>(samples))) : kSilenceDb;
}

int runRender(const std::vector<std::string>& args, const std::string& defaultBundle, std::ostream& out,
              std::ostream& err)
{
  RenderOptions o;
  try
  {
    // Option errors exit with kExitUsage before anything is loaded.
    o = parseOptions(args);
  }
  catch (const UsageError& e)
  {
    err << "varo-render: " << e.what() << " (varo-render --help lists the options)\n";
    return kExitUsage;
  }
  if (o.help)
  {
    out << usageText();
    return kExitOk;
  }
  // With one file named, varo-render renders its demo into it: a user who meant "process this file" would
  // lose the file, so only a name that is still free is taken.
  struct stat named
  {
  };
  // lstat makes even a dangling symlink count as taken, so the demo never writes through it.
  if (o.input.empty() && !o.output.empty() && !o.list && lstat(o.output.c_str(), &named) == 0)
  {
    err << "varo-render: " << o.output
        << " already exists and is left as it is: with one file named, varo-render renders its built-in demo "
           "into it. To process the file, name an output too (varo-render "
        << o.output << " OUT.wav); to render the demo, name a file that does not exist yet\n";
    return kExitUsage;
  }
  try
  {
    // HostError messages are printed as they stand. Any other exception is marked unexpected. Both
    // end in kExitFailure.
    return render(o, defaultBundle, out, err);
  }
  catch (const HostError& e)
  {
    err << "varo-render: " << e.what() << '\n';
  }
  catch (const std::exception& e)
  {
    err << "varo-render: unexpected failure: " << e.what() << '\n';
  }
  return kExitFailure;
}

} // namespace varo::host
