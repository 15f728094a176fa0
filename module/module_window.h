// The module's window: the MIDI input, the sound output and the
// synthesizer, the three-line selection screen and its keys, starting and
// stopping, and the watch that reloads the tone file when it changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "audio/sound_device.h"
#include "audio/synth_device.h"
#include "gfx/bitmap_font.h"
#include "gfx/dib_surface16.h"
#include "module/module_config.h"
#include "platform/midi_input.h"
#include "shell/window.h"

namespace qumbra {

// Every message that arrives goes to the synthesizer, stamped with the
// arrival time; the service's own stamp is not used.
class ModuleMidiIn final : public MidiInDevice {
 public:
  explicit ModuleMidiIn(SynthDevice& synth) : synth_(synth) {}
  ~ModuleMidiIn() override { Release(); }

  void OnShortMessage(uint32_t packed, uint32_t driverTime) override;
  // Resets and the rhythm-part message become engine commands; any other
  // system-exclusive message is dropped.
  void OnLongMessage(const uint8_t* bytes, uint32_t length, uint32_t driverTime) override;

 private:
  SynthDevice& synth_;
};

inline constexpr const char* kModuleTitle = "qumbra 0.70 [module ver.]";
inline constexpr int32_t kModuleScreenWidth = 240;
inline constexpr int32_t kModuleScreenHeight = 48;
inline constexpr uint32_t kToneWatchTimer = 1;
inline constexpr uint32_t kToneWatchMs = 500;

class ModuleWindow final : public Window {
 public:
  ModuleWindow();
  ~ModuleWindow() override;

  // The native window: class "qumbra", the module's title, a 240 x 48
  // client area, centred.
  bool CreateNative();
  // The frame surface and the font the screen is drawn with (not owned).
  void SetScreen(DibSurface16* frame, const BitmapFont* font);

  // 2 channels, 44100 Hz, 16 bits.
  bool OpenSound();
  void CloseSound() { sound_.Close(); }
  // Lists the MIDI inputs; false when there is none.
  bool CreateMidiList() { return midiIn_.Create(); }
  void ReleaseMidiList() { midiIn_.Release(); }
  // Takes the tone file, voices, buffer length and level shift; the
  // selected index is the MIDI input number - 1, at most the last device
  // (and 0 when there is none).
  void Configure(const ModuleConfig& config);
  // The tone file's time as it is now, when it can be read.
  void RecordToneFileTime();

  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void OnPaint() override;

  // Left, Right and Return while selecting, Escape while running; every
  // other key is ignored.
  void OnKey(int32_t virtualKey);
  // The screen: the device line's "(n/count)", the device's name and what
  // to do, in the 6 x 8 font.
  void DrawScreen(Surface16& target, const BitmapFont& font) const;
  // The three lines as drawn.
  std::string ScreenLine(int line) const;

  // Creates the synthesizer (a broken tone file is reported at once, any
  // other failure tried four times 10 ms apart), opens the selected input
  // and starts the watch. False, with the message shown and nothing left
  // running, when a step fails.
  bool Start();
  void Stop();
  // Restarts when the tone file's time has changed since it was recorded.
  void CheckToneFile();

  bool IsRunning() const { return running_; }
  int32_t SelectedIndex() const { return selected_; }
  const MidiInDevice& Midi() const { return midiIn_; }
  const std::string& ToneFile() const { return toneFile_; }
  int32_t Voices() const { return voices_; }
  int32_t BufferMs() const { return bufferMs_; }
  int32_t LevelShift() const { return levelShift_; }

 private:
  SynthDevice synth_;  // before midiIn_, which sends to it and goes first
  ModuleMidiIn midiIn_{synth_};
  int32_t selected_ = 0;
  SoundDevice sound_;
  bool hasToneTime_ = false;
  std::filesystem::file_time_type toneTime_{};
  uint32_t timerId_ = 0;
  bool running_ = false;
  std::string toneFile_ = "tone.dat";
  int32_t voices_ = 24;
  int32_t bufferMs_ = 100;
  int32_t levelShift_ = 6;
  DibSurface16* frame_ = nullptr;
  const BitmapFont* font_ = nullptr;
};

}  // namespace qumbra
