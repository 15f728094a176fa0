// MS-SS: the system's software wavetable synthesizer as an output port.
// Every message sounds a fixed 50 ms after it was sent; resets of any kind
// arrive as a GS Reset with the pitch-bend range set on every channel; a
// program change to a bank the SoundFont lacks plays the program's capital
// tone (bank 0); bank-select LSB messages are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fluid_synth.h"
#include "player/midi_port.h"

namespace qumbra {

class SoftSynthPort final : public MidiPort {
 public:
  static constexpr uint32_t kAheadMs = 50;       // every message is scheduled this far ahead
  static constexpr uint32_t kNoteOffPushMs = 1;  // a note off right after its note on comes this much later

  SoftSynthPort() = default;
  ~SoftSynthPort() override;

  // Sample rate 11025, 22050 or 44100 Hz, reverb and chorus on or off,
  // through the system's audio driver. False when there is no SoundFont or
  // no audio driver; Error() says which.
  bool Create(uint32_t sampleRate, bool effects);
  // The same without an audio driver: the caller renders through
  // Synth().Render.
  bool CreateOffline(uint32_t sampleRate, bool effects);
  // Safe when nothing is open and after a failed creation.
  void Close() override;

  void SendShort(uint32_t message) override;
  void SendLong(const LongMessage& message) override;

  FluidSynth& Synth() { return synth_; }
  const std::string& Error() const { return synth_.Error(); }

 private:
  struct RecentNote {
    uint8_t channel;
    uint8_t note;
    uint32_t timeMs;
  };
  static constexpr size_t kRecentNotes = 16;

  bool CreateWith(uint32_t sampleRate, bool effects, FluidSynth::Audio audio);
  void ClearTables();
  void SendShortLocked(uint32_t message);
  // Forgets the note ons older than a millisecond; true when the note was
  // switched on within it.
  bool NoteOnJustNow(uint8_t channel, uint8_t note, uint32_t nowMs);
  void RememberNoteOn(uint8_t channel, uint8_t note, uint32_t nowMs);
  bool HasBank(uint8_t program, uint8_t bankMsb) const;
  bool HasDrumKit(uint8_t program) const;

  std::mutex lock_;  // around each whole send
  FluidSynth synth_;
  bool created_ = false;
  std::array<uint8_t, 16> bankMsb_{};  // the last bank select MSB sent on each channel
  std::array<bool, 16> drum_{};        // program changes checked against the drum kits; never set
  // The latest note ons, oldest first, as a ring: a seventeenth replaces the oldest.
  std::array<RecentNote, kRecentNotes> recent_{};
  size_t recentFirst_ = 0;
  size_t recentCount_ = 0;
  std::array<std::vector<uint8_t>, 128> banks_;  // for each program, the melodic banks that have it
  std::vector<uint8_t> drumKits_;                // programs of the drum kits
};

}  // namespace qumbra
