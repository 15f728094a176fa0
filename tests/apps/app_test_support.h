// Shared pieces of the program tests: a small tone file, a small song, WAV
// reading, the shared MIDI files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qumbra::test {

// Two operators for every program, a short percussive drum on three keys.
std::string SmallToneFile();

// A format 0 song: division 500 (one tick per millisecond at the default
// tempo), key 69 on at tick 0 and off at tick 500.
std::string OneNoteSong();

// A variable-length quantity as Standard MIDI Files write delta times.
std::string VarLen(uint32_t value);
// A format 0 file with one track of these events (delta times included);
// the end of track is added.
std::string OneTrackSong(uint16_t division, const std::string& events);

struct Wav {
  bool valid = false;  // RIFF/WAVE, PCM, 2 channels, 44100 Hz, 16 bits, sizes right
  std::vector<int16_t> samples;  // interleaved left, right
  size_t Frames() const { return samples.size() / 2; }
};
Wav ParseWav(const std::string& bytes);

// The MIDI files shipped with the project's test material, sorted.
std::vector<std::string> SharedMidiFiles();

}  // namespace qumbra::test
