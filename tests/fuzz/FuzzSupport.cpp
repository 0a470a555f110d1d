/*
 * Support code for the fuzz targets: checking rules, snapshotting plugin state, scratch files,
 * seed files, and a deterministic replay mode. Fail reports a broken rule, saves the current
 * replayed input and aborts. TakeState captures parameter values, presets and editor size;
 * Difference compares such a snapshot with a live instance, and ReturnTo restores one and requires
 * the match to hold afterwards. RunFixedInputsIfAsked, when given -varo_runs=, feeds the seeds and
 * then reproducible mutants of them to LLVMFuzzerTestOneInput. Its timeout handler and sanitizer
 * death callback share gFixed with Fail, so whichever ends the run writes out the input that was
 * running.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

// Declared here because the replay mode calls the target's entry point directly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace varo::fuzz
{

namespace
{
// Declared ahead because Fail needs it, while its definition sits below with the replay state it
// reads.
void KeepFixedInput();
} // namespace

void Fail(const std::string& what)
{
  std::fprintf(stderr, "\n==== broken rule: %s\n", what.c_str());
  std::fflush(stderr);
  // Saves the input before aborting, so a rule broken during a replay leaves a file to reproduce
  // it. Outside a replay gFixed.Input is null and this does nothing.
  KeepFixedInput();
  std::abort();
}

// Copies at most headerBytes leading bytes into mHeader; the payload keeps a pointer into data, so
// data must outlive the Input. A 3-byte input with headerBytes 8 gives a 3-byte header and an
// empty payload. mPayload and mPayloadSize read mHeader.size(), so mHeader must stay declared
// before them.
Input::Input(const uint8_t* data, size_t size, size_t headerBytes)
    : mHeader(data, data + std::min(size, headerBytes)), mPayload(data + mHeader.size()),
      mPayloadSize(size - mHeader.size())
{
}

iplug::IByteChunk Input::PayloadChunk() const
{
  iplug::IByteChunk chunk;
  // Copies the payload into a fresh chunk, with its size narrowed to int for PutBytes.
  chunk.PutBytes(mPayload, static_cast<int>(mPayloadSize));
  return chunk;
}

// Values are stored in index order. Presets are copied only when asked, since only
// Compare::Everything reads them.
PluginState TakeState(const iplug::IPluginBase& plug, bool withPresets)
{
  PluginState s;
  for (int i = 0; i < plug.NParams(); ++i) s.Values.push_back(plug.GetParam(i)->Value());
  if (withPresets) s.Presets = plug.GetPresetSet();
  s.EditorWidth = plug.GetEditorWidth();
  s.EditorHeight = plug.GetEditorHeight();
  s.EditorScale = plug.GetEditorScale();
  return s;
}

namespace
{
std::string ValueText(int index, double a, double b)
{
  char text[128];
  // %.17g prints enough digits to tell any two doubles apart, so even a last-bit drift shows in
  // the message.
  std::snprintf(text, sizeof text, "parameter %d: %.17g became %.17g", index, a, b);
  return text;
}

} // namespace

// Returns the first difference as text, or an empty string when there is none. It checks the
// current index, then the slot count, then each slot's made flag, name and bytes. Checking the
// count first keeps expected.Slots[i] in range.
std::string PresetDifference(const iplug::IPresetSet& expected, const iplug::IPluginBase& plug)
{
  if (expected.CurrentIdx != plug.GetCurrentPresetIdx())
    return "current preset " + std::to_string(expected.CurrentIdx) + " became " +
           std::to_string(plug.GetCurrentPresetIdx());
  if (static_cast<int>(expected.Slots.size()) != plug.NPresets()) return "the number of preset slots changed";
  for (int i = 0; i < plug.NPresets(); ++i)
  {
    const iplug::IPreset& x = expected.Slots[static_cast<size_t>(i)];
    const iplug::IPreset& y = *plug.GetPreset(i);
    if (x.Made != y.Made) return "preset " + std::to_string(i) + ": made flag changed";
    if (x.Name != y.Name)
      return "preset " + std::to_string(i) + ": name \"" + x.Name + "\" became \"" + y.Name + "\"";
    if (!(x.Chunk == y.Chunk)) return "preset " + std::to_string(i) + ": stored bytes changed";
  }
  return {};
}
// Returns a description of the first mismatch, or an empty string. Only Compare::ValuesAfterATrip
// on a non-stepped parameter gets a tolerance: 1e-12 times the range, but never less than 1e-12. A
// range of 48 allows 4.8e-11. The test is written as !(<=) so that NaN on either side counts as a
// difference.
std::string Difference(const PluginState& expected, const iplug::IPluginBase& plug, Compare how)
{
  for (int i = 0; i < plug.NParams(); ++i)
  {
    const iplug::IParam* p = plug.GetParam(i);
    const double tolerance = how == Compare::ValuesAfterATrip && !p->GetStepped()
                                 ? 1e-12 * std::max(1.0, std::abs(p->GetRange()))
                                 : 0.0;
    const double a = expected.Values[static_cast<size_t>(i)];
    if (!(std::abs(p->Value() - a) <= tolerance)) return ValueText(i, a, p->Value());
  }
  if (how == Compare::Everything)
    if (std::string e = PresetDifference(expected.Presets, plug); !e.empty()) return e;
  // The editor size is compared in every mode.
  if (expected.EditorWidth != plug.GetEditorWidth() || expected.EditorHeight != plug.GetEditorHeight() ||
      expected.EditorScale != plug.GetEditorScale())
    return "editor size " + std::to_string(expected.EditorWidth) + "x" +
           std::to_string(expected.EditorHeight) + "@" + std::to_string(expected.EditorScale) + " became " +
           std::to_string(plug.GetEditorWidth()) + "x" + std::to_string(plug.GetEditorHeight()) + "@" +
           std::to_string(plug.GetEditorScale());
  return {};
}

// Does nothing when the instance already matches. Otherwise it sets every value before notifying
// any parameter, so each OnParamChange sees the final values of all the others. Presets are
// replaced only when they differ. The size is fed back as the chunk UnserializeEditorSize reads
// from offset 0: int32 width, int32 height, then the scale. The final check must find nothing
// left.
void ReturnTo(iplug::IPluginBase& plug, const PluginState& fixed)
{
  if (Difference(fixed, plug).empty()) return;
  for (int i = 0; i < plug.NParams(); ++i) plug.GetParam(i)->Set(fixed.Values[static_cast<size_t>(i)]);
  for (int i = 0; i < plug.NParams(); ++i) plug.OnParamChange(i, iplug::ChangeSource::Preset, -1);
  if (!PresetDifference(fixed.Presets, plug).empty()) plug.SetPresetSet(fixed.Presets);
  iplug::IByteChunk size;
  const int32_t width = fixed.EditorWidth;
  const int32_t height = fixed.EditorHeight;
  size.Put(&width);
  size.Put(&height);
  size.Put(&fixed.EditorScale);
  plug.UnserializeEditorSize(size, 0);
  const std::string left = Difference(fixed, plug);
  FUZZ_REQUIRE(left.empty(), "the instance did not return to its fixed state: " + left);
}

namespace
{
// A function-local static, built on first use, listing every scratch path for removal at exit.
std::vector<std::string>& ScratchPaths()
{
  static std::vector<std::string> paths;
  return paths;
}
} // namespace

ScratchFile::ScratchFile(const char* suffix)
{
  // Prefers /dev/shm when it exists, then TMPDIR, then /tmp.
  const char* dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::getenv("TMPDIR");
  std::string pattern = std::string(dir ? dir : "/tmp") + "/varo-fuzz-XXXXXX" + suffix;
  // mkstemps fills in the six X's while leaving the suffix after them untouched. The file is
  // created, its descriptor closed at once, and only the path kept.
  const int fd = mkstemps(pattern.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
  FUZZ_REQUIRE(fd >= 0, "cannot make a scratch file");
  close(fd);
  mPath = pattern;
  // The remover is registered once, with the first file. atexit handlers run on a normal exit, not
  // after std::abort or _exit.
  if (ScratchPaths().empty())
    std::atexit(
        []
        {
          for (const std::string& path : ScratchPaths()) std::remove(path.c_str());
        });
  ScratchPaths().push_back(mPath);
}

void ScratchFile::Write(const uint8_t* data, size_t size) const
{
  FILE* f = std::fopen(mPath.c_str(), "wb");
  FUZZ_REQUIRE(f != nullptr, "cannot write the scratch file " + mPath);
  // A zero-size write counts as written without calling fwrite. fclose is checked too, so errors
  // in buffered writes surface.
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  FUZZ_REQUIRE(std::fclose(f) == 0 && written, "cannot write the scratch file " + mPath);
}

// When VARO_FUZZ_WRITE_SEEDS names a folder, writes each seed as its header bytes followed by its
// payload, then exits the process. A seed whose name already exists there is overwritten.
void WriteSeedsIfAsked(const std::vector<Seed>& seeds)
{
  const char* folder = std::getenv("VARO_FUZZ_WRITE_SEEDS");
  if (!folder || !folder[0]) return;
  std::filesystem::create_directories(folder);
  for (const Seed& seed : seeds)
  {
    std::ofstream out(std::filesystem::path(folder) / seed.Name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.Header.data()),
              static_cast<std::streamsize>(seed.Header.size()));
    out << seed.Payload;
    FUZZ_REQUIRE(static_cast<bool>(out), "cannot write the seed " + seed.Name);
  }
  std::exit(0);
}

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  FUZZ_REQUIRE(static_cast<bool>(in), "cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// VARO_TEST_DATA_DIR must be defined when this is built.
std::string GoldenFile(const std::string& relativePath)
{
  return ReadFile(std::string(VARO_TEST_DATA_DIR) + "/" + relativePath);
}

// Copies the chunk's bytes into a string, for comparison with a file read by ReadFile.
std::string Bytes(const iplug::IByteChunk& chunk)
{
  return {reinterpret_cast<const char*>(chunk.GetData()), static_cast<size_t>(chunk.Size())};
}

// ---- Fixed runs ----

namespace
{

// Must agree with the "10 s" in OnFixedTimeout's message.
constexpr unsigned kFixedTimeoutSeconds = 10;

// The input a fixed run is at, for the ways a run can end early; no input outside a fixed run.
struct FixedRunPosition
{
  const std::vector<uint8_t>* Input = nullptr;
  std::string ArtifactPrefix;
  unsigned long long Seed = 0;
  unsigned long long Number = 0; // counted over the seeds, then the inputs made from them
  // Set on the first save, so a second exit path reaching KeepFixedInput for the same input does
  // not write it again.
  bool Kept = false;
};
FixedRunPosition gFixed;

// Writes the current input beside the other artifacts; from the rule checks, the sanitizers' last words
// and the timeout signal, so only plain calls.
void KeepFixedInput()
{
  // The file name is the prefix followed by "fixed-<seed>-<number>", so prefix "out/", seed 1 and
  // input 12 give "out/fixed-1-12". If open fails, nothing is written, but the message is still
  // printed.
  if (!gFixed.Input || gFixed.Kept) return;
  gFixed.Kept = true;
  char path[4096];
  std::snprintf(path, sizeof path, "%sfixed-%llu-%llu", gFixed.ArtifactPrefix.c_str(), gFixed.Seed,
                gFixed.Number);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto& input = *gFixed.Input;
  size_t written = 0;
  while (fd >= 0 && written < input.size())
  {
    const ssize_t n = write(fd, input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  if (fd >= 0) close(fd);
  char line[4300];
  const int n =
      std::snprintf(line, sizeof line, "\n==== input %llu of the fixed run (seed %llu) is kept in %s\n",
                    gFixed.Number, gFixed.Seed, path);
  // Writes straight to descriptor 2. snprintf returns the untruncated length, so n is clamped to
  // what the buffer holds.
  if (n > 0) (void)!write(2, line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
}

// The SIGALRM handler, armed per input by alarm in the run loop. It exits with code 70 through
// _exit, which skips atexit handlers.
void OnFixedTimeout(int)
{
  static const char message[] = "\n==== an input of the fixed run ran longer than 10 s\n";
  (void)!write(2, message, sizeof message - 1);
  KeepFixedInput();
  _exit(70);
}

// A dictionary in libFuzzer's format: one quoted word a line (optionally name=), with \\, \" and \xHH.
std::vector<std::string> ReadDictionary(const std::string& path)
{
  std::vector<std::string> words;
  std::istringstream lines(ReadFile(path));
  for (std::string line; std::getline(lines, line);)
  {
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#' ||
        open == std::string::npos || close <= open)
      continue;
    std::string word;
    for (size_t i = open + 1; i < close; ++i)
    {
      if (line[i] != '\\' || i + 1 >= close)
        word += line[i];
      else if (line[i + 1] == 'x' && i + 3 < close)
      {
        word += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      }
      else
        word += line[++i];
    }
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// Makes inputs from the seeds: each is a seed after one to five mutations, all chosen by a splitmix64
// generator, whose numbers are the same on every machine.
class FixedInputMaker
{
public:
  // An empty seed list gets one empty seed, so Next always has something to mutate. The size cap
  // is the larger of 4096 and the largest seed plus 1024; a 10240-byte seed gives 11264.
  FixedInputMaker(unsigned long long seed, const std::vector<std::vector<uint8_t>>& seeds,
                  std::vector<std::string> words)
      : mState(seed), mSeeds(seeds), mWords(std::move(words))
  {
    if (mSeeds.empty()) mSeeds.emplace_back();
    size_t largest = 0;
    for (const auto& s : mSeeds) largest = std::max(largest, s.size());
    mMaxSize = std::max<size_t>(4096, largest + 1024);
  }

  std::vector<uint8_t> Next()
  {
    // Trimming to the cap comes only after all the steps, so an intermediate result may be larger.
    std::vector<uint8_t> data = mSeeds[Below(mSeeds.size())];
    for (size_t steps = 1 + Below(5); steps > 0; --steps) MutateOnce(data);
    if (data.size() > mMaxSize) data.resize(mMaxSize);
    return data;
  }

private:
  // Each call advances mState and mixes it, so the same starting seed always yields the same
  // sequence.
  uint64_t Random()
  {
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Below(0) returns 0 instead of taking a remainder by zero.
  size_t Below(size_t n) { return n ? static_cast<size_t>(Random() % n) : 0; }
  uint8_t Byte() { return static_cast<uint8_t>(Random()); }
  // A range of at most 64 bytes inside data, which is not empty.
  std::pair<size_t, size_t> Range(const std::vector<uint8_t>& data)
  {
    const size_t start = Below(data.size());
    return {start, 1 + Below(std::min<size_t>(data.size() - start, 64))};
  }

  void MutateOnce(std::vector<uint8_t>& data)
  {
    // Numbers that sit at the edges of what readers check: sizes, signs, the 16 MB chunk limit, NaN and
    // infinity as doubles.
    static const uint64_t kEdges[] = {0,
                                      1,
                                      0x7F,
                                      0x80,
                                      0xFF,
                                      0x7FFF,
                                      0x8000,
                                      0xFFFF,
                                      0x01000000,
                                      0x01000001,
                                      0x7FFFFFFF,
                                      0x80000000,
                                      0xFFFFFFFF,
                                      0x7FF8000000000000ull,
                                      0x7FF0000000000000ull,
                                      0x7FFFFFFFFFFFFFFFull,
                                      ~0ull};
    static const char* const kNumbers[] = {"0",
                                           "-1",
                                           "1e308",
                                           "-0",
                                           "65536",
                                           "4294967296",
                                           "-2147483649",
                                           "nan",
                                           "inf",
                                           "0.5",
                                           "100000000000000000000"};
    const size_t size = data.size();
    // Cases 7 and 8 share the dictionary step, so words are chosen twice as often as any other
    // step. The default handles the twelfth value.
    switch (Below(12))
    {
    case 0:
      if (size) data[Below(size)] ^= static_cast<uint8_t>(1u << Below(8));
      break;
    case 1:
      if (size) data[Below(size)] = Byte();
      break;
    case 2:
      // Only the first five edge values are used here, and each fits in one byte.
      if (size) data[Below(size)] = static_cast<uint8_t>(kEdges[Below(5)]);
      break;
    case 3:
    {
      const size_t width = size_t{2} << Below(3); // 2, 4 or 8 bytes
      if (size < width) break;
      uint64_t value = kEdges[Below(std::size(kEdges))];
      // One time in four, the value is the input's own size or that size minus one, to hit length
      // fields.
      if (Below(4) == 0) value = size - Below(2);
      const size_t at = Below(size - width + 1);
      const bool bigEndian = Below(2) == 0;
      for (size_t i = 0; i < width; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * (bigEndian ? width - 1 - i : i)));
      break;
    }
    case 4:
    {
      const size_t count = 1 + Below(8);
      const bool repeated = Below(2) == 0;
      const uint8_t fill = Byte();
      std::vector<uint8_t> bytes(count);
      for (auto& b : bytes) b = repeated ? fill : Byte();
      data.insert(data.begin() + static_cast<std::ptrdiff_t>(Below(size + 1)), bytes.begin(), bytes.end());
      break;
    }
    case 5:
      if (size)
      {
        const auto [start, length] = Range(data);
        data.erase(data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(start + length));
      }
      break;
    case 6:
      if (size)
      {
        const auto [start, length] = Range(data);
        const std::vector<uint8_t> part(data.begin() + static_cast<std::ptrdiff_t>(start),
                                        data.begin() + static_cast<std::ptrdiff_t>(start + length));
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(Below(size + 1)), part.begin(), part.end());
      }
      break;
    case 7:
    case 8:
    {
      if (mWords.empty()) break;
      const std::string& word = mWords[Below(mWords.size())];
      const size_t at = Below(size + 1);
      if (Below(2) == 0)
      {
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), word.begin(), word.end());
      }
      else
      {
        // An overwrite near the end may run past it, so the data grows first.
        if (data.size() < at + word.size()) data.resize(at + word.size());
        std::memcpy(data.data() + at, word.data(), word.size());
      }
      break;
    }
    case 9:
      // Truncates to a shorter length, possibly zero.
      if (size) data.resize(Below(size));
      break;
    case 10:
    {
      // The front of this input joined to the back of another seed.
      const std::vector<uint8_t>& other = mSeeds[Below(mSeeds.size())];
      const size_t from = Below(other.size() + 1);
      // Keeps a prefix of 0 to size bytes, then appends the other seed from index from. When from
      // equals other.size(), nothing is appended.
      data.resize(Below(size + 1));
      data.insert(data.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
      break;
    }
    default:
    {
      // A number written in text (a JSON value, an argument) becomes another.
      std::vector<size_t> digits;
      // Collects the start of each run of digits. The run then extends over digits and dots, so
      // "3.25" is replaced whole, while a sign before it stays and "e3" after "12.5" is left in
      // place.
      for (size_t i = 0; i < size; ++i)
        if (data[i] >= '0' && data[i] <= '9' && (i == 0 || data[i - 1] < '0' || data[i - 1] > '9'))
          digits.push_back(i);
      if (digits.empty()) break;
      const size_t start = digits[Below(digits.size())];
      size_t end = start;
      while (end < size && ((data[end] >= '0' && data[end] <= '9') || data[end] == '.')) ++end;
      const std::string number =
          Below(2) == 0 ? kNumbers[Below(std::size(kNumbers))] : std::to_string(Random() % 100000);
      data.erase(data.begin() + static_cast<std::ptrdiff_t>(start),
                 data.begin() + static_cast<std::ptrdiff_t>(end));
      data.insert(data.begin() + static_cast<std::ptrdiff_t>(start), number.begin(), number.end());
      break;
    }
    }
  }

  uint64_t mState;
  std::vector<std::vector<uint8_t>> mSeeds;
  std::vector<std::string> mWords;
  size_t mMaxSize = 4096;
};

} // namespace

// -varo_runs= turns replay on, -varo_seed= sets the generator seed (default 1), and -dict= names a
// dictionary. -artifact_prefix= sets where saved inputs go, and every argument not starting with
// '-' is a seed folder or file. Other flags are ignored, and a number that does not parse gives 0.
void RunFixedInputsIfAsked(int argc, char** argv)
{
  unsigned long long runs = 0, seed = 1;
  bool asked = false;
  std::string dictionary;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    const auto value = [&](const char* flag) -> const char*
    {
      const size_t n = std::strlen(flag);
      return arg.compare(0, n, flag) == 0 ? arg.c_str() + n : nullptr;
    };
    if (const char* v = value("-varo_runs="))
    {
      runs = std::strtoull(v, nullptr, 10);
      asked = true;
    }
    else if (const char* v = value("-varo_seed="))
      seed = std::strtoull(v, nullptr, 10);
    else if (const char* v = value("-dict="))
      dictionary = v;
    else if (const char* v = value("-artifact_prefix="))
      gFixed.ArtifactPrefix = v;
    else if (arg[0] != '-')
      folders.push_back(arg);
  }
  // Without -varo_runs= this returns at once and nothing here has been changed except possibly the
  // artifact prefix.
  if (!asked) return;

  // The seeds in the order of their names, whatever order the folder lists them in.
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::string& folder : folders)
  {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(folder))
    {
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    else
    {
      files.emplace_back(folder);
    }
    // Files are sorted within each folder, while the folders keep their command-line order.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
    {
      const std::string bytes = ReadFile(file.string());
      seeds.emplace_back(bytes.begin(), bytes.end());
    }
  }
  FixedInputMaker maker(seed, seeds,
                        dictionary.empty() ? std::vector<std::string>{} : ReadDictionary(dictionary));

  gFixed.Seed = seed;
  // The timeout handler and the sanitizer death callback both reach KeepFixedInput, which reads
  // gFixed.
  std::signal(SIGALRM, OnFixedTimeout);
  __sanitizer_set_death_callback(KeepFixedInput);
  std::fprintf(stderr, "fixed run: %zu seeds, then %llu inputs made from them with seed %llu\n", seeds.size(),
               runs, seed);
  const auto start = std::chrono::steady_clock::now();
  // The digest covers each input's size, as eight bytes low byte first, and then its bytes. It
  // depends only on the seeds, -varo_seed, -varo_runs and the dictionary, so two runs with the
  // same ones print the same value.
  uint64_t digest = 0xCBF29CE484222325ull; // FNV-1a over every input's size and bytes
  const auto run = [&](const std::vector<uint8_t>& input)
  {
    gFixed.Input = &input;
    for (int i = 0; i < 8; ++i) digest = (digest ^ ((input.size() >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    for (uint8_t b : input) digest = (digest ^ b) * 0x100000001B3ull;
    // An empty input is passed as a pointer to a static byte rather than data() of an empty
    // vector, which may be null.
    static const uint8_t kNoBytes = 0;
    // The alarm is re-armed for each input and cleared afterwards. Number counts the seeds first
    // and then the made inputs, matching the number in a saved file's name.
    alarm(kFixedTimeoutSeconds);
    LLVMFuzzerTestOneInput(input.empty() ? &kNoBytes : input.data(), input.size());
    alarm(0);
    ++gFixed.Number;
  };
  for (const auto& s : seeds) run(s);
  for (unsigned long long i = 0; i < runs; ++i) run(maker.Next());
  // Cleared so that nothing after the loop can save a stale input.
  gFixed.Input = nullptr;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "fixed run done: %zu seeds and %llu inputs in %.1f s, inputs digest %016llx\n",
               seeds.size(), runs, seconds, static_cast<unsigned long long>(digest));
  // Exits rather than returning to the caller once the replay is done.
  std::exit(0);
}

} // namespace varo::fuzz
