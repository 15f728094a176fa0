#include "platform/fluid_synth.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/quiet_stderr.h"

namespace qumbra {

namespace {

constexpr const char* kDefaultGmSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";  // Debian's alternatives link
constexpr const char* kFluidR3SoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kDefaultAudioFile = "fluidsynth.raw";  // in the current folder, the program's

constexpr uint8_t kGsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};

bool Readable(const char* path) { return access(path, R_OK) == 0; }

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// FluidSynth logs to standard error by itself; the caller reports a failure
// in one line of its own.
void SilenceFluidLogs() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, nullptr, nullptr);
  });
}

bool IsGsReset(const TimedMessage& message) {
  return message.sysExLength == sizeof kGsReset && std::memcmp(message.sysEx, kGsReset, sizeof kGsReset) == 0;
}

// A GS use-for-rhythm-part message, F0 41 dev 42 12 40 1p 15 mode sum F7:
// the channel of part p and whether it becomes a drum channel (mode not 0).
bool GsRhythmPart(const TimedMessage& message, int& channel, bool& drum) {
  const uint8_t* b = message.sysEx;
  if (message.sysExLength != 11 || b[0] != 0xF0 || b[1] != 0x41 || b[3] != 0x42 || b[4] != 0x12 || b[5] != 0x40 ||
      (b[6] & 0xF0) != 0x10 || b[7] != 0x15 || b[10] != 0xF7)
    return false;
  // Part 0 is the rhythm part 10, channel 9; parts 1-9 are channels 0-8.
  const int part = b[6] & 0x0F;
  channel = part == 0 ? 9 : part <= 9 ? part - 1 : part;
  drum = b[8] != 0;
  return true;
}

}  // namespace

std::string FindGmSoundFont() {
  if (const char* named = Env("QUMPLAY_SOUNDFONT")) return named;
  if (Readable(kDefaultGmSoundFont)) return kDefaultGmSoundFont;
  if (Readable(kFluidR3SoundFont)) return kFluidR3SoundFont;
  return {};
}

struct FluidSynth::Objects {
  explicit Objects(FluidMessageRing& messages) : ring(messages) {}
  ~Objects() {
    // The audio thread first: it runs the sequencer, which calls OnDue.
    if (driver != nullptr) delete_fluid_audio_driver(driver);
    if (sequencer != nullptr) delete_fluid_sequencer(sequencer);
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
    if (wake != nullptr) delete_fluid_event(wake);
    if (apply != nullptr) delete_fluid_event(apply);
  }
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;

  // The sequencer's call on the audio thread, inside the rendering, for
  // every wake-up that has come due.
  static void OnDue(unsigned int time, fluid_event_t* event, fluid_sequencer_t*, void* data) {
    if (fluid_event_get_type(event) != FLUID_SEQ_TIMER) return;
    auto& self = *static_cast<Objects*>(data);
    TimedMessage message;
    while (self.ring.PopDue(time, message)) {
      self.Apply(message);
      self.ring.Applied(message);
    }
  }

  void Apply(const TimedMessage& message) {
    if (message.sysExLength != 0) {
      ApplySysEx(message);
      return;
    }
    const int channel = static_cast<int>(message.packed & 0x0F);
    const int data1 = static_cast<int>(message.packed >> 8 & 0x7F);
    const int data2 = static_cast<int>(message.packed >> 16 & 0x7F);
    switch (message.packed >> 4 & 0x0F) {
      case 0x8: fluid_event_noteoff(apply, channel, static_cast<short>(data1)); break;
      case 0x9: fluid_event_noteon(apply, channel, static_cast<short>(data1), static_cast<short>(data2)); break;
      case 0xA: fluid_event_key_pressure(apply, channel, static_cast<short>(data1), data2); break;
      case 0xB: fluid_event_control_change(apply, channel, static_cast<short>(data1), data2); break;
      case 0xC: fluid_event_program_change(apply, channel, data1); break;
      case 0xD: fluid_event_channel_pressure(apply, channel, data1); break;
      case 0xE: fluid_event_pitch_bend(apply, channel, data1 | data2 << 7); break;
      default: return;  // system messages: a synthesizer has no use for them
    }
    Send();
  }

  void ApplySysEx(const TimedMessage& message) {
    // FluidSynth takes no GS Reset as such; its system reset does the same.
    if (IsGsReset(message)) {
      fluid_event_system_reset(apply);
      Send();
      return;
    }
    // Nor a rhythm-part message: the channel's type, then its program again
    // from the drum kits, or from the melodic bank its bank select names
    // (a drum channel's own bank is the kits').
    int channel = 0;
    bool drum = false;
    if (GsRhythmPart(message, channel, drum)) {
      int font = 0, bank = 0, program = 0, bankSelect = 0;
      fluid_synth_get_program(synth, channel, &font, &bank, &program);
      fluid_synth_set_channel_type(synth, channel, drum ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
      if (!drum && fluid_synth_get_cc(synth, channel, 0, &bankSelect) == FLUID_OK)
        fluid_synth_bank_select(synth, channel, bankSelect);
      fluid_synth_program_change(synth, channel, program);
      return;
    }
    if (message.sysEx[0] != 0xF0 || message.sysExLength < 2) return;
    // Without F0 and the final F7.
    const uint32_t end = message.sysEx[message.sysExLength - 1] == 0xF7 ? message.sysExLength - 1 : message.sysExLength;
    fluid_synth_sysex(synth, reinterpret_cast<const char*>(message.sysEx + 1), static_cast<int>(end - 1), nullptr,
                      nullptr, nullptr, 0);
  }

  void Send() {
    fluid_event_set_source(apply, -1);
    fluid_event_set_dest(apply, synthId);
    fluid_sequencer_send_now(sequencer, apply);
  }

  FluidMessageRing& ring;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_sequencer_t* sequencer = nullptr;
  fluid_audio_driver_t* driver = nullptr;
  fluid_event_t* wake = nullptr;   // the scheduling side's
  fluid_event_t* apply = nullptr;  // the audio thread's
  fluid_seq_id_t synthId = -1;
  fluid_seq_id_t wakeId = -1;
};

FluidSynth::FluidSynth() = default;

FluidSynth::~FluidSynth() { Close(); }

bool FluidSynth::Fail(const std::string& why) {
  error_ = why;
  presets_.clear();
  return false;
}

bool FluidSynth::Open(uint32_t sampleRate, bool effects, Audio audio) {
  Close();
  error_.clear();
  SilenceFluidLogs();
  const std::string font = FindGmSoundFont();
  if (font.empty()) return Fail("no General MIDI SoundFont (fluid-soundfont-gm, or $QUMPLAY_SOUNDFONT)");

  auto objects = std::make_unique<Objects>(ring_);
  Objects& o = *objects;
  o.settings = new_fluid_settings();
  if (o.settings == nullptr) return Fail("cannot set FluidSynth up");
  fluid_settings_setnum(o.settings, "synth.sample-rate", static_cast<double>(sampleRate));
  fluid_settings_setint(o.settings, "synth.reverb.active", effects ? 1 : 0);
  fluid_settings_setint(o.settings, "synth.chorus.active", effects ? 1 : 0);
  o.synth = new_fluid_synth(o.settings);
  if (o.synth == nullptr) return Fail("cannot create the FluidSynth synthesizer");
  int fontId = FLUID_FAILED;
  {
    QuietStderr quiet;  // a file that is not a SoundFont draws complaints from the other loaders' libraries
    fontId = fluid_synth_sfload(o.synth, font.c_str(), 1);
  }
  fluid_sfont_t* sfont = fontId == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(o.synth, fontId);
  if (sfont == nullptr) return Fail("cannot load the SoundFont " + font);
  presets_.clear();
  fluid_sfont_iteration_start(sfont);
  while (fluid_preset_t* preset = fluid_sfont_iteration_next(sfont))
    presets_.push_back(FluidPreset{fluid_preset_get_banknum(preset), fluid_preset_get_num(preset)});

  // Not on the system timer: the sequencer's clock is the synthesizer's
  // rendered audio, so messages keep their distance however the audio
  // thread is scheduled, and an offline rendering runs at its own pace.
  o.sequencer = new_fluid_sequencer2(0);
  if (o.sequencer == nullptr) return Fail("cannot create the FluidSynth sequencer");
  o.synthId = fluid_sequencer_register_fluidsynth(o.sequencer, o.synth);
  o.wakeId = fluid_sequencer_register_client(o.sequencer, "qumplay", &Objects::OnDue, &o);
  o.wake = new_fluid_event();
  o.apply = new_fluid_event();
  if (o.synthId == FLUID_FAILED || o.wakeId == FLUID_FAILED || o.wake == nullptr || o.apply == nullptr)
    return Fail("cannot create the FluidSynth sequencer");
  fluid_event_set_source(o.wake, -1);
  fluid_event_set_dest(o.wake, o.wakeId);
  fluid_event_timer(o.wake, nullptr);

  if (audio == Audio::kDriver) {
    const char* driver = Env("QUMPLAY_FLUID_DRIVER");
    if (driver != nullptr && fluid_settings_setstr(o.settings, "audio.driver", driver) != FLUID_OK)
      return Fail(std::string("cannot open the FluidSynth audio driver ") + driver);
    if (driver != nullptr && std::strcmp(driver, "file") == 0) {
      const char* file = Env("QUMPLAY_FLUID_FILE");
      fluid_settings_setstr(o.settings, "audio.file.name", file != nullptr ? file : kDefaultAudioFile);
    }
    if (driver != nullptr && std::strcmp(driver, "jack") == 0) {
      // Heard at once, under the program's name, like the other outputs.
      fluid_settings_setint(o.settings, "audio.jack.autoconnect", 1);
      fluid_settings_setstr(o.settings, "audio.jack.id", "qumplay");
    }
    {
      QuietStderr quiet;  // the sound services' own complaints while they are probed
      o.driver = new_fluid_audio_driver(o.settings, o.synth);
    }
    if (o.driver == nullptr)
      return Fail(std::string("cannot open the FluidSynth audio driver ") + (driver != nullptr ? driver : "(default)"));
  }
  objects_ = std::move(objects);
  return true;
}

void FluidSynth::Close() {
  objects_.reset();
  presets_.clear();
  ring_.Clear();
}

uint32_t FluidSynth::NowMs() const { return objects_ ? fluid_sequencer_get_tick(objects_->sequencer) : 0; }

void FluidSynth::ScheduleShort(uint32_t timeMs, uint32_t packed) {
  if (!objects_ || !ring_.PushShort(timeMs, packed)) return;
  fluid_sequencer_send_at(objects_->sequencer, objects_->wake, timeMs, 1);
}

void FluidSynth::ScheduleSysEx(uint32_t timeMs, const uint8_t* data, uint32_t length) {
  if (!objects_ || !ring_.PushSysEx(timeMs, data, length)) return;
  fluid_sequencer_send_at(objects_->sequencer, objects_->wake, timeMs, 1);
}

void FluidSynth::Render(int16_t* interleaved, int frames) {
  if (!objects_ || objects_->driver != nullptr) return;
  fluid_synth_write_s16(objects_->synth, frames, interleaved, 0, 2, interleaved, 1, 2);
}

int FluidSynth::Controller(int channel, int controller) const {
  int value = -1;
  if (objects_ && fluid_synth_get_cc(objects_->synth, channel, controller, &value) != FLUID_OK) value = -1;
  return value;
}

int FluidSynth::PitchBendRange(int channel) const {
  int value = -1;
  if (objects_ && fluid_synth_get_pitch_wheel_sens(objects_->synth, channel, &value) != FLUID_OK) value = -1;
  return value;
}

int FluidSynth::Bank(int channel) const {
  fluid_preset_t* preset = objects_ ? fluid_synth_get_channel_preset(objects_->synth, channel) : nullptr;
  return preset != nullptr ? fluid_preset_get_banknum(preset) : -1;
}

int FluidSynth::Program(int channel) const {
  fluid_preset_t* preset = objects_ ? fluid_synth_get_channel_preset(objects_->synth, channel) : nullptr;
  return preset != nullptr ? fluid_preset_get_num(preset) : -1;
}

}  // namespace qumbra
