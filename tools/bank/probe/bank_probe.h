// Offline renders of single notes and short phrases through FmSynth, and the
// measurements the bank is tuned and checked with: loudness and fundamental.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/fm_synth.h"

namespace qumbra::bank {

inline constexpr int kRate = 44100;
inline constexpr int kDrumChannel = 9;
inline constexpr int kLevelShift = 6;  // the player's and the module's default

// The keys a General MIDI program is normally played in (sounding pitch).
struct KeyRange {
  int low;
  int high;
};
KeyRange ProgramRange(int program);
// Where a program's loudness is taken: middle C, or the nearest key its
// range allows (an octave inside the range for instruments that live low or high).
int LoudnessKey(int program);

// Frequency of a MIDI key in equal temperament, A4 = 440 Hz.
double KeyHz(double key);
double Cents(double hz, double referenceHz);

struct PhraseNote {
  int key;
  double start;   // seconds
  double length;  // seconds to the note-off
  int velocity = 100;
};

// One engine over one tone file; every render starts from a reset engine.
class Renderer {
 public:
  bool Load(const std::string& toneFile, int voices = 64);
  int ErrorLine() const { return synth_.ToneErrorLine(); }
  FmSynth& Synth() { return synth_; }

  // A note of a melodic program on channel 1, or (program < 0) a drum key on
  // channel 10: velocity as given, volume 100, expression 127, centre pan,
  // note-off after `hold` seconds, `length` seconds rendered in all.
  std::vector<int16_t> Note(int program, int key, int velocity, double hold, double length);
  std::vector<int16_t> Phrase(int program, const std::vector<PhraseNote>& notes, double length);

  // Resets the engine (all channels, no voices).
  void Reset();
  // Renders frames into 16-bit stereo at the level shift.
  void RenderInto(std::vector<int16_t>& pcm, int frames, int levelShift = kLevelShift);

 private:
  FmSynth synth_;
};

// RMS of interleaved stereo over frames [first, first + count), in dB
// relative to full scale (a full-scale sine is -3 dB).
double RmsDb(const std::vector<int16_t>& stereo, int first, int count);
// The loudest RMS (in dB as RmsDb) of `window` frames starting at first,
// first + step, first + 2 step, ... as long as the window ends within
// [first, first + count); RmsDb of the whole stretch if it is shorter.
double LoudestWindowDb(const std::vector<int16_t>& stereo, int first, int count, int window, int step);

// Momentary loudness: the loudest 400 ms of the first 1.2 s of a render, which
// shows a tone that swells or peaks late where the one-second RMS averages it
// away. The window slides in 10 ms steps: on a swell rising r dB a second the
// loudest window is missed by at most r times half a step, 0.1 dB at 20 dB/s
// (1 dB in 100 ms steps).
inline constexpr double kMomentarySpan = 1.2;           // seconds
inline constexpr int kMomentaryWindow = 4 * kRate / 10;  // frames: 400 ms
inline constexpr int kMomentaryStep = kRate / 100;       // frames: 10 ms
double MomentaryDb(const std::vector<int16_t>& stereo);

// The largest absolute sample of interleaved stereo.
int Peak(const std::vector<int16_t>& stereo);
// (left + right) / 2 as doubles.
std::vector<double> Mono(const std::vector<int16_t>& stereo);

// The fundamental of the periodic part of x[first, first + length) by the
// normalized square difference of the signal with itself (the first lag
// whose peak comes within 10 % of the best one), refined by a parabola
// through the peak. Searches minHz..maxHz; none for a signal without a
// clear period (silence, noise).
std::optional<double> FundamentalHz(const std::vector<double>& x, int first, int length,
                                    double minHz, double maxHz);

// 16-bit stereo PCM at 44100 Hz to a WAV file.
bool WriteWav(const std::string& path, const std::vector<int16_t>& stereo);

}  // namespace qumbra::bank
