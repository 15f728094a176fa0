// The system's software wavetable synthesizer: FluidSynth with the system's
// General MIDI SoundFont, played through FluidSynth's own audio driver or
// rendered by the caller. Messages are scheduled on FluidSynth's sequencer,
// whose clock runs with the rendered audio, and reach the synthesizer at
// their time in the order they were scheduled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fluid_message_ring.h"

namespace qumbra {

// SoundFont banks 0-127 are melodic; 128 holds the drum kits.
inline constexpr int kFluidDrumBank = 128;

struct FluidPreset {
  int bank = 0;
  int program = 0;
};

// $QUMPLAY_SOUNDFONT when set, else the system's default GM SoundFont
// (/usr/share/sounds/sf2/default-GM.sf2, then FluidR3_GM.sf2 beside it);
// empty when there is none.
std::string FindGmSoundFont();

class FluidSynth {
 public:
  enum class Audio {
    kDriver,   // the system's default driver, or $QUMPLAY_FLUID_DRIVER ("file": into $QUMPLAY_FLUID_FILE)
    kOffline,  // none: the caller renders with Render()
  };

  FluidSynth();
  ~FluidSynth();
  FluidSynth(const FluidSynth&) = delete;
  FluidSynth& operator=(const FluidSynth&) = delete;

  // Sample rate in Hz, reverb and chorus on or off. False, with Error() set
  // and nothing left open, when the SoundFont cannot be loaded or the
  // audio driver cannot be opened.
  bool Open(uint32_t sampleRate, bool effects, Audio audio);
  // Stops the audio first. Safe when nothing is open.
  void Close();
  bool IsOpen() const { return objects_ != nullptr; }
  const std::string& Error() const { return error_; }

  // Every preset of the SoundFont, in its order.
  const std::vector<FluidPreset>& Presets() const { return presets_; }

  // The sequencer's clock in ms; it advances with the audio rendered.
  uint32_t NowMs() const;
  // Not safe from two threads at once: the caller serialises. A message
  // due when others of the same or an earlier time wait comes after them.
  // A GS Reset resets the synthesizer and a GS use-for-rhythm-part message
  // makes its channel a drum or a melodic one, which FluidSynth does not do
  // by itself; other system-exclusive messages go to it as they are.
  void ScheduleShort(uint32_t timeMs, uint32_t packed);
  void ScheduleSysEx(uint32_t timeMs, const uint8_t* data, uint32_t length);
  // The messages not yet applied, oldest first; exact while nothing renders.
  std::vector<TimedMessage> Waiting() const { return ring_.Waiting(); }

  // Offline only: frames of interleaved 16-bit stereo.
  void Render(int16_t* interleaved, int frames);

  // The synthesizer's state of a channel; -1 when not open.
  int Controller(int channel, int controller) const;
  int PitchBendRange(int channel) const;  // semitones
  // Of the preset the channel plays: a drum channel's is in kFluidDrumBank.
  int Bank(int channel) const;
  int Program(int channel) const;

 private:
  // FluidSynth's objects, in the source only, so that no other file sees
  // its header.
  struct Objects;
  bool Fail(const std::string& why);

  std::unique_ptr<Objects> objects_;
  std::vector<FluidPreset> presets_;
  std::string error_;
  FluidMessageRing ring_;
};

}  // namespace qumbra
