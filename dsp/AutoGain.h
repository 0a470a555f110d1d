#pragma once

#include "dsp/EnvelopeFollower.h"
#include "dsp/RelaxedAtomic.h"

#include <cstdint>
#include <limits>
#include <mutex>

// Level follower that also works out an automatic gain: measures each block, remembers the loudest
// accepted level since the last reset and suggests the linear gain that brings it to TargetDb.
// The owner destroys it through its concrete type.
class AutoGainBase
{
public:
  AutoGainBase(const AutoGainBase&) = delete;
  AutoGainBase& operator=(const AutoGainBase&) = delete;

  // Level of a block as the measurement takes it, before its conversion to dB (which reads it); 0, which
  // reads minus infinity, for no frames.
  virtual double MeasureLevel(const double* const* channels, int frames) = 0;
  // A measured level in dB, and back.
  virtual double ToDb(double level) const noexcept = 0;
  virtual double FromDb(double db) const noexcept = 0;
  // Derives the measurement's coefficients for rate and clears its state.
  virtual void SetRate(int rate) = 0;
  // Clears the measurement's state.
  virtual void ResetBallistics() = 0;

  // Measures one block (Channels pointers of frames samples each) and updates the suggested gain.
  // Audio thread; takes no lock.
  void ProcessGain(const double* const* channels, int frames) noexcept;
  // Updates the suggested gain from a level already measured for a block (as MeasureLevel gives it).
  void UpdateGain(double level) noexcept;
  // The last block's level in dB (minus infinity before the first block). The audio thread stores the
  // level as measured and the reader converts it: a logarithm per follower and block would be a good part
  // of what a short host block costs.
  double LevelDb() const noexcept { return ToDb(Level); }
  // Sets what LevelDb reads (the editor's tests).
  void SetLevelDb(double db) noexcept { Level = FromDb(db); }
  // Forgets the loudest level and the suggested gain and clears the measurement.
  void ResetState();
  // The same without ResetLock, for the audio thread, which must not block: every field it writes is a
  // relaxed atomic, and the lock only orders resets among themselves.
  void ResetStateWithoutLock() noexcept;
  // Derives the coefficients for rate, then resets (without the lock when takeLock is false).
  void SetTimeConstants(int rate, bool takeLock = true);

  RelaxedAtomic<double> TargetDb{0.0};
  RelaxedAtomic<double> Level{0.0}; // as measured; see LevelDb
  RelaxedAtomic<double> SuggestedGain{1.0};
  RelaxedAtomic<double> ReferenceDb{-100.0};
  RelaxedAtomic<double> FloorDb{-120.0};
  RelaxedAtomic<int32_t> Channels{0};
  RelaxedAtomic<int32_t> SampleRate{44100};
  std::mutex ResetLock;

protected:
  AutoGainBase() = default;
  ~AutoGainBase() = default;

private:
  // The audio thread's: the larger of ReferenceDb and FloorDb when last seen, and a level below which a
  // block's dB reading stays under it with room to spare for the logarithm's rounding.
  double BoundDb = std::numeric_limits<double>::quiet_NaN();
  double BoundLevel = 0.0;
};

// VU-style follower: the channels' peak, scaled so that a rectified sine averages to its peak, through
// two cascaded one-pole stages with 150 ms ballistics; read in dB with 0 at -18 dBFS.
class AutoGainVU final : public AutoGainBase
{
public:
  AutoGainVU() = default;

  double MeasureLevel(const double* const* channels, int frames) override;
  double ToDb(double level) const noexcept override;
  double FromDb(double db) const noexcept override;
  void SetRate(int rate) override;
  void ResetBallistics() override;

  // ProcessGain of two followers, each on one channel of its own (as the plug-in runs them), in one pass
  // with the two followers side by side in the lanes of one vector.
  static void ProcessGainPair(AutoGainVU& first, const double* firstChannel, AutoGainVU& second,
                              const double* secondChannel, int frames) noexcept;

  EnvelopeFollower Stage[2];
};
