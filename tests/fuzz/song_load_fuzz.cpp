// Loads arbitrary bytes as a Standard MIDI File, then walks what the player
// reads from a song: the event order, the maps, the length and end tick,
// and some clock steps of playback with pause, transpose and stop through
// the null port.
#include <cstddef>
#include <cstdint>

#include "platform/message_box.h"
#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "tests/fuzz/song_fuzz.h"

using qumbra::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    qumbra::SetMessageBoxesToStderrOnly(true);
    return true;
  }();
  (void)quiet;

  qumbra::VirtualClock clock;
  qumbra::CurrentPort port(clock);
  port.OpenNull();
  qumbra::MidiMonitor monitor(port);
  qumbra::Song song;
  qumbra::Sequencer sequencer(song, monitor, port);
  sequencer.StartManualClock();

  if (!song.LoadImage(data, size)) {
    Check(!song.Loaded() && song.Events().empty() && song.TempoMap().empty());
    Check(sequencer.GetState() == qumbra::Sequencer::kNoSong);
    return 0;
  }
  Check(sequencer.GetState() == qumbra::Sequencer::kStopped);
  qumbra::fuzz::CheckSong(song);

  sequencer.Play();
  constexpr int kSteps = 400;  // 2 s
  for (int step = 1; step <= kSteps && sequencer.Playing(); ++step) {
    clock.Set(5u * static_cast<uint32_t>(step));
    sequencer.ClockStep();
    (void)sequencer.CurrentTimeMs();
    (void)sequencer.CurrentBar();
    const uint32_t beat = sequencer.CurrentBeat();
    Check(!sequencer.Playing() || beat >= 1);
    qumbra::fuzz::ListenerAction(step, kSteps, sequencer, monitor);
  }
  sequencer.Stop();
  qumbra::fuzz::CheckStopped(sequencer);

  // The same bytes again into the same song replace it whole (with the
  // running status the first load left behind).
  Check(song.LoadImage(data, size));
  qumbra::fuzz::CheckSong(song);
  return 0;
}
