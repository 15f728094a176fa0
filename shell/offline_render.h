// qumplay --render: a song through the real player path (loader, events,
// sequencer clock step, internal synthesizer port, device queue, engine) on
// a virtual clock, written to a WAV file. Bit-exact and repeatable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qumbra {

class MidiMonitor;
class Sequencer;
class Song;

struct RenderOptions {
  std::string output;                  // WAV path, or "-" for standard output
  std::string toneFile = "fmstone.dat";
  int32_t voices = 24;
  int32_t levelShift = 6;
  std::string song;                    // the Standard MIDI File
};

// Returns the exit status: 0, or 1 after one line on stderr. Nothing is
// written before the song and tones have loaded and the song is known to fit
// a WAV file; nothing half-written is ever left under the output's name or
// as a temporary (see platform/output_file.h for links, FIFOs and devices).
int RenderSong(const RenderOptions& options);

// Receives the rendered frames block by block (interleaved left, right);
// false stops the render.
using FrameSink = std::function<bool(const int16_t* samples, uint32_t frames)>;

// Sees every message the player sends to the synthesizer, as MIDI bytes (a
// channel message, or a whole system-exclusive one), with the frame before
// which the synthesizer applies it; messages sent after the last frame come
// with the frame count. It only watches: the samples stay the same.
using MessageTap = std::function<void(uint64_t frame, const uint8_t* bytes, uint32_t length)>;

enum class RenderResult { Done, ToneFileError, SongError, SinkStopped };

// The render in two steps, so that the caller can look at the song before
// anything is rendered.
class OfflineRender {
 public:
  OfflineRender();
  ~OfflineRender();
  OfflineRender(const OfflineRender&) = delete;
  OfflineRender& operator=(const OfflineRender&) = delete;

  // Creates the synthesizer with the tone file, then loads the song.
  RenderResult Load(const RenderOptions& options);
  // After a tone file error: why it could not be read (empty when it was
  // read and a line failed), and the failing line (0 when none).
  const std::string& ToneOpenError() const { return toneOpenError_; }
  int32_t ToneErrorLine() const { return toneErrorLine_; }
  // After a song error: the loader's reason.
  const std::string& SongError() const;

  // The most frames Render hands on for the loaded song: up to the clock
  // step that ends it plus the whole tail after it. None when that is more
  // than limit.
  std::optional<uint64_t> MostFrames(uint64_t limit) const;
  // Runs the loaded song to its end.
  RenderResult Render(const FrameSink& sink, const MessageTap& tap = {});

  // The same render in steps, for a caller that looks at the player
  // between them: Start, then RenderUntil as often as wanted. The frames
  // handed on add up to exactly those of Render. Start: false when no
  // song or synthesizer is loaded.
  bool Start(const MessageTap& tap = {});
  // Hands on every frame before `frame` (fewer when the song has ended by
  // then), then brings the player to that frame's time: the clock steps due
  // by then have run, so the sequencer and monitor show that moment.
  RenderResult RenderUntil(uint64_t frame, const FrameSink& sink);
  // The render has reached its last frame; RenderUntil hands on nothing more.
  bool Ended() const;
  // Frames handed on so far.
  uint64_t FramesDone() const;
  // The player the steps move; the sequencer and monitor exist from Start.
  Song& PlayerSong();
  Sequencer* PlayerSequencer();
  MidiMonitor* PlayerMonitor();

 private:
  struct Player;
  struct Run;
  std::unique_ptr<Player> player_;
  std::unique_ptr<Run> run_;
  std::string toneOpenError_;
  int32_t toneErrorLine_ = 0;
};

// Load and Render in one, to any sink; options.output is not used.
RenderResult RenderSongTo(const RenderOptions& options, const FrameSink& sink, const MessageTap& tap = {});

}  // namespace qumbra
