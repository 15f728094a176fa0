#include "shell/offline_render.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "audio/synth_device.h"
#include "audio/wav_writer.h"
#include "engine/pcm16.h"
#include "platform/message_box.h"
#include "platform/ms_clock.h"
#include "platform/output_file.h"
#include "platform/sound_file_writer.h"
#include "player/current_port.h"
#include "player/internal_synth_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "player/tempo_event.h"
#include "player/tick_math.h"
#include "shell/background_block_writer.h"
#include "shell/progress_line.h"
#include "shell/refuse.h"

namespace qumbra {

namespace {

constexpr uint32_t kStepMs = Sequencer::kPeriodMs;  // one clock step
constexpr uint32_t kTailAfterStopMs = 2000;         // releases may ring this long
constexpr uint32_t kBlockFrames = 4410;             // frames written per write
constexpr uint64_t kBytesPerFrame = 4;              // 16-bit stereo
constexpr double kSampleRate = 44100.0;             // frames a second

// The first frame whose time 10 i / 441 ms (truncated) has reached ms.
uint64_t FirstFrameAt(uint64_t ms) { return (441 * ms + 9) / 10; }

// The time of the clock step that ends the song, stepped as the sequencer
// steps it from Play at speed 1: the same advance in the same double
// arithmetic, the tempo changes it passed applied after the step. None
// when it lies past limitMs. The song's length cannot stand in: a tempo
// change after the last note stretches or shrinks the last second.
std::optional<uint64_t> StopStepMs(const Song& song, uint64_t limitMs) {
  const auto& tempoMap = song.TempoMap();
  const double endTick = static_cast<double>(song.EndTick());
  const uint32_t division = song.Division();
  size_t cursor = 0;
  uint32_t tempo = kDefaultTempo;
  double position = 0.0;
  for (uint64_t ms = kStepMs; ms <= limitMs; ms += kStepMs) {
    position = position + StepAdvanceTicks(1.0f, kStepMs, division, tempo);
    if (position > endTick) return ms;
    while (cursor < tempoMap.size() && tempoMap[cursor]->Tick() <= position) tempo = tempoMap[cursor++]->Tempo();
  }
  return std::nullopt;
}

// Passes everything on to the synthesizer's port and shows it to a tap.
class TapPort final : public MidiPort {
 public:
  TapPort(CurrentPort& synth, const MessageTap& tap, const uint64_t& frame) : synth_(synth), tap_(tap), frame_(frame) {}

  void BeginTick() override { synth_.BeginTick(); }
  void SendShort(uint32_t message) override {
    const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                              static_cast<uint8_t>(message >> 16)};
    const uint8_t kind = bytes[0] & 0xF0;
    tap_(frame_, bytes, kind == 0xC0 || kind == 0xD0 ? 2 : 3);
    synth_.SendShort(message);
  }
  void SendLong(const LongMessage& message) override {
    if (message.data != nullptr && message.length != 0) tap_(frame_, message.data, message.length);
    synth_.SendLong(message);
  }

 private:
  CurrentPort& synth_;
  const MessageTap& tap_;
  const uint64_t& frame_;  // the frame the render loop is at
};

// FLAC, Ogg Vorbis, Opus or MP3, into the resolved output.
int RenderCompressed(OfflineRender& render, OutputFile& output, const RenderOptions& options, uint64_t most) {
  const char* out = options.output.c_str();
  const std::string extension = options.output.substr(options.output.rfind('.'));
  if (!output.Begin(".qumplay-", extension)) return Refuse("cannot write %s: %s", out, output.Error().c_str());
  SoundFileWriter file;
  if (!file.Open(output.TemporaryPath(), options.output))
    return Refuse("cannot write %s: %s", out, file.Error().c_str());
  ProgressLine progress(most, kSampleRate, nullptr);
  uint64_t done = 0;
  BackgroundBlockWriter writer([&](const int16_t* samples, uint32_t frames) { return file.Write(samples, frames); },
                               kBlockFrames);
  const RenderResult result = render.Render([&](const int16_t* samples, uint32_t frames) {
    progress.Update(done += frames);
    return writer.Put(samples, frames);
  });
  const bool written = writer.Finish();
  if (result == RenderResult::Done) progress.Finish(done);
  progress.End();
  if (result != RenderResult::Done || !written || !file.Finish())
    return Refuse("cannot write %s: %s", out, file.Error().c_str());
  if (!output.Commit()) return Refuse("cannot write %s: %s", out, output.Error().c_str());
  return 0;
}

int RenderToOutput(const RenderOptions& options) {
  const char* out = options.output.c_str();
  OutputFile output;
  if (!output.Resolve(options.output)) return Refuse("cannot write %s: %s", out, output.Error().c_str());
  if (output.IsSameFileAs(options.song)) return Refuse("cannot write %s: it is the song", out);
  if (output.IsSameFileAs(options.toneFile)) return Refuse("cannot write %s: it is the tone file", out);

  OfflineRender render;
  const RenderResult loaded = render.Load(options);
  FlushMessageBoxes();  // the loader's messages before a long render
  if (loaded == RenderResult::ToneFileError) {
    if (!render.ToneOpenError().empty())
      return Refuse("cannot open tone file %s: %s", options.toneFile.c_str(), render.ToneOpenError().c_str());
    return Refuse("tone file error at line %d", render.ToneErrorLine());
  }
  if (loaded == RenderResult::SongError)
    return Refuse("cannot load %s: %s", options.song.c_str(), render.SongError().c_str());
  const bool compressed = SoundFileWriter::Handles(options.output);
  const std::optional<uint64_t> most = render.MostFrames(WavWriter::kMaxDataBytes / kBytesPerFrame);
  if (!most && compressed) return Refuse("song too long (over 6.8 hours): %s", options.song.c_str());
  if (!most) return Refuse("song too long for a WAV file: %s", options.song.c_str());
  if (compressed) return RenderCompressed(render, output, options, *most);

  if (!output.Begin(".qumplay-", ".wav")) return Refuse("cannot write %s: %s", out, output.Error().c_str());
  WavWriter wav;
  if (!wav.Open(output.TemporaryPath())) return Refuse("cannot write %s", out);
  ProgressLine progress(*most, kSampleRate, nullptr);
  // The file system's time overlaps the rendering: the render hands each
  // block on and goes on while the writer's thread writes it.
  BackgroundBlockWriter writer([&](const int16_t* samples, uint32_t frames) { return wav.Write(samples, frames); },
                               kBlockFrames);
  uint64_t handedOn = 0;  // frames
  const RenderResult result = render.Render([&](const int16_t* samples, uint32_t frames) {
    progress.Update(handedOn + frames);
    if (!writer.Put(samples, frames)) return false;
    handedOn += frames;
    return true;
  });
  const bool written = writer.Finish();
  if (result == RenderResult::Done) progress.Finish(wav.DataBytes() / kBytesPerFrame);
  progress.End();
  // Cannot happen after MostFrames; kept so that a miscount fails cleanly.
  const bool tooLong = wav.DataBytes() + kBytesPerFrame * kBlockFrames > WavWriter::kMaxDataBytes;
  if (!wav.Finish() || !written || result != RenderResult::Done) {
    if (tooLong) return Refuse("song too long for a WAV file: %s", options.song.c_str());
    return Refuse("cannot write %s", out);
  }
  if (!output.Commit()) return Refuse("cannot write %s: %s", out, output.Error().c_str());
  return 0;
}

}  // namespace

struct OfflineRender::Player {
  VirtualClock clock;
  CurrentPort port{clock};
  Song song;
};

// The song on the virtual clock from Play to its end: frame by frame, the
// clock steps due by the frame's time, the device's events for it, the end
// test, then the frame itself. A frame whose steps, events and end test have
// run but that is not rendered yet is "prepared", so a caller can look at
// the player at that moment and the render goes on exactly as without the look.
struct OfflineRender::Run {
  Run(Player& player, const MessageTap& messageTap)
      : clock(player.clock),
        device(player.port.InternalSynth()->Device()),
        tap(messageTap),
        tapped(player.clock),
        port(TapOrPlain(player.port)),
        monitor(port),
        sequencer(player.song, monitor, port),
        block(kBlockFrames * 2),
        sums(kBlockFrames * 2) {}

  // With a tap, the sequencer sends through a port that shows each message
  // to it and passes it on unchanged.
  CurrentPort& TapOrPlain(CurrentPort& synth) {
    if (!tap) return synth;
    tapped.OpenPort(kPortInternalSynth, std::make_unique<TapPort>(synth, tap, frame));
    return tapped;
  }

  VirtualClock& clock;
  SynthDevice& device;
  MessageTap tap;
  uint64_t frame = 0;  // the next frame to render
  CurrentPort tapped;
  CurrentPort& port;
  MidiMonitor monitor;
  Sequencer sequencer;
  std::vector<int16_t> block;
  std::vector<int32_t> sums;  // the engine's stereo sums, converted into block a block at once
  uint32_t filled = 0;        // frames in sums
  uint64_t nextStep = 1;
  std::optional<uint64_t> stopTime;  // ms: the step that finished the song
  bool prepared = false;
  bool ended = false;

  // Device::Idle without its lock while a voice sounds, which is the answer
  // on nearly every frame of the tail.
  bool Idle() const {
    const FmSynth* engine = device.Engine();
    if (engine != nullptr && !engine->activeVoices.Empty()) return false;
    return device.Idle();
  }

  // Prepares the next frame: the clock steps due by its time, the device's
  // messages for it, the end test. False when the render ends there.
  bool Prepare() {
    const uint64_t t = 10 * frame / 441;  // ms: 441 frames are 10 ms
    while (kStepMs * nextStep <= t) {
      const uint64_t stepTime = kStepMs * nextStep++;
      clock.Set(static_cast<uint32_t>(stepTime));
      if (sequencer.ClockStep()) stopTime = stepTime;
    }
    device.ApplyOfflineEvents(static_cast<uint32_t>(t));
    if (stopTime && (t >= *stopTime + kTailAfterStopMs || Idle())) {
      ended = true;
      return false;
    }
    prepared = true;
    return true;
  }
};

bool OfflineRender::Start(const MessageTap& tap) {
  if (run_) return true;
  if (!player_->song.Loaded() || player_->port.InternalSynth() == nullptr) return false;
  run_ = std::make_unique<Run>(*player_, tap);
  run_->sequencer.StartManualClock();
  player_->clock.Set(0);
  run_->sequencer.Play();
  return true;
}

RenderResult OfflineRender::RenderUntil(uint64_t frame, const FrameSink& sink) {
  if (!Start()) return RenderResult::SongError;
  Run& r = *run_;
  while (!r.ended) {
    if (!r.prepared && !r.Prepare()) break;
    if (r.frame >= frame) break;
    // The prepared frame and the rest of its millisecond. Their clock steps
    // and messages are done with the first: no step falls due and nothing
    // is sent before the next millisecond, so preparing each of them would
    // only repeat the end test, of which just the voices can change. Before
    // the song's end nothing changes until the next clock step or the next
    // message waiting falls due: the frames up to there go at once.
    const auto t = static_cast<uint32_t>(10 * r.frame / 441);
    uint64_t until = uint64_t{t} + 1;  // ms
    if (!r.stopTime) {
      const uint64_t step = kStepMs * r.nextStep;  // after t
      const uint32_t quiet = r.device.OfflineQuietMs(t, static_cast<uint32_t>(step - t));
      if (quiet > 1) until = t + quiet;
    }
    const uint64_t last = std::min(FirstFrameAt(until), frame);  // the first frame not rendered here
    for (;;) {
      if (r.stopTime) {
        // After the song's end step the voices running out end the render,
        // at the first frame that leaves the device idle.
        const auto frames = static_cast<uint32_t>(std::min<uint64_t>(last - r.frame, kBlockFrames - r.filled));
        const uint32_t done = r.device.RenderOfflineSumsUntilIdle(t, frames, &r.sums[2 * r.filled]);
        r.frame += done;
        r.filled += done;
        // Idle within them, or after them short of the millisecond's end (at
        // its end the next Prepare tests it, after that millisecond's steps).
        if (done < frames || (r.frame < last && r.Idle())) r.ended = true;
      } else {
        // Before it only a step can end the render: the frames at once, as
        // far as the block has room.
        const auto frames = static_cast<uint32_t>(std::min<uint64_t>(last - r.frame, kBlockFrames - r.filled));
        r.device.RenderOfflineSums(t, frames, &r.sums[2 * r.filled]);
        r.frame += frames;
        r.filled += frames;
      }
      r.prepared = false;
      if (r.filled == kBlockFrames) {
        r.filled = 0;
        ToPcm16(r.sums.data(), kBlockFrames, r.device.LevelShift(), r.block.data());
        if (!sink(r.block.data(), kBlockFrames)) return RenderResult::SinkStopped;
      }
      if (r.frame >= last || r.ended) break;
    }
  }
  const uint32_t rest = r.filled;
  r.filled = 0;
  if (rest != 0) ToPcm16(r.sums.data(), rest, r.device.LevelShift(), r.block.data());
  if (rest != 0 && !sink(r.block.data(), rest)) return RenderResult::SinkStopped;
  return RenderResult::Done;
}

bool OfflineRender::Ended() const { return run_ && run_->ended; }

uint64_t OfflineRender::FramesDone() const { return run_ ? run_->frame : 0; }

Song& OfflineRender::PlayerSong() { return player_->song; }

Sequencer* OfflineRender::PlayerSequencer() { return run_ ? &run_->sequencer : nullptr; }

MidiMonitor* OfflineRender::PlayerMonitor() { return run_ ? &run_->monitor : nullptr; }

OfflineRender::OfflineRender() : player_(std::make_unique<Player>()) {}

// The run (sequencer and monitor) goes before the player it plays.
OfflineRender::~OfflineRender() { run_.reset(); }

RenderResult OfflineRender::Load(const RenderOptions& options) {
  toneOpenError_.clear();
  toneErrorLine_ = 0;
  CurrentPort& port = player_->port;
  if (!port.OpenInternalSynthOffline(options.toneFile.c_str(), options.voices, options.levelShift)) {
    if (InternalSynthPort* synth = port.InternalSynth()) {
      toneOpenError_ = synth->Device().ToneOpenError();
      toneErrorLine_ = synth->Device().ToneErrorLine();
    }
    return RenderResult::ToneFileError;
  }
  if (!player_->song.Load(options.song.c_str())) return RenderResult::SongError;
  return RenderResult::Done;
}

const std::string& OfflineRender::SongError() const { return player_->song.LoadError(); }

std::optional<uint64_t> OfflineRender::MostFrames(uint64_t limit) const {
  // A stop later than this leaves no room for a frame within the limit.
  const uint64_t limitMs = limit * 10 / 441 + 1;
  const std::optional<uint64_t> stop = StopStepMs(player_->song, limitMs);
  if (!stop) return std::nullopt;
  const uint64_t frames = FirstFrameAt(*stop + kTailAfterStopMs);
  if (frames > limit) return std::nullopt;
  return frames;
}

RenderResult OfflineRender::Render(const FrameSink& sink, const MessageTap& tap) {
  if (!Start(tap)) return RenderResult::SongError;
  const RenderResult result = RenderUntil(UINT64_MAX, sink);
  if (result == RenderResult::Done) run_->sequencer.Shutdown();
  return result;
}

RenderResult RenderSongTo(const RenderOptions& options, const FrameSink& sink, const MessageTap& tap) {
  OfflineRender render;
  const RenderResult loaded = render.Load(options);
  return loaded == RenderResult::Done ? render.Render(sink, tap) : loaded;
}

int RenderSong(const RenderOptions& options) {
  SetMessageBoxesToTerminal();
  const int status = RenderToOutput(options);
  FlushMessageBoxes();
  return status;
}

}  // namespace qumbra
