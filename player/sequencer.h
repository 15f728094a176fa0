// Plays the song through the current port on a 5 ms clock: each step
// advances a position in ticks by the tempo in force, applies the tempo and
// time-signature changes it passed and plays every event it reached. Keeps
// the list of sounding notes and answers the views' time, bar and beat.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/periodic_timer.h"
#include "player/relaxed_atomic.h"
#include "player/song_event.h"
#include "player/sounding_notes.h"

namespace qumbra {

class CurrentPort;
class MidiMonitor;
class Song;

class Sequencer {
 public:
  static constexpr uint32_t kPeriodMs = 5;
  // A step playing a long run of due events looks this often whether Stop
  // waits for it; between looks it holds the step lock for a few hundred
  // sends at most.
  static constexpr uint32_t kEventsPerStopCheck = 256;

  enum State : uint8_t {
    kNoClock = 0,  // before the clock starts
    kNoSong = 1,   // clock running, no song (also while loading)
    kStopped = 2,  // a song is loaded
    kPlaying = 3,
    kPaused = 4,
  };

  // The song, monitor and port must outlive the sequencer. The song tells
  // this sequencer when it loads.
  Sequencer(Song& song, MidiMonitor& monitor, CurrentPort& port);
  // Shutdown().
  ~Sequencer();
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  // Runs ClockStep every 5 ms on the timer's thread; false when the timer
  // cannot start.
  bool StartClock(std::unique_ptr<PeriodicTimer> timer);
  // The clock without a thread: the caller runs ClockStep itself (offline
  // rendering, tests).
  void StartManualClock();
  // One 5 ms step. True when this step finished the stop because the
  // position passed the song's end tick.
  bool ClockStep();

  // Main thread.
  void Play();   // from the beginning; stops first if playing
  void Stop();   // returns once the clock has acknowledged; hold and sostenuto off, sounding notes off
  void Pause();  // in state 3: sounding notes off, nothing advances
  void Resume(); // in state 4: the same notes on again
  // Sounding notes follow the change while playing.
  void SetTranspose(int8_t semitones);
  // Stops, ends the clock and deletes the sounding notes.
  void Shutdown();

  // For the views: 0 when not playing.
  int64_t CurrentTimeMs() const;  // song time at the position
  uint32_t CurrentBar() const;    // zero-based
  uint32_t CurrentBeat() const;   // one-based

  // From the start of Stop until it returns.
  bool StopWanted() const { return stopWanted_; }

  // Read without a lock; a value one step old is fine.
  uint8_t GetState() const { return state_; }
  bool Playing() const { return playing_; }
  double Position() const { return position_; }  // ticks
  uint32_t Tempo() const { return tempo_; }      // µs per quarter note
  size_t EventCursor() const { return eventCursor_; }
  size_t TempoCursor() const { return tempoCursor_; }
  size_t TimeSignatureCursor() const { return timeSignatureCursor_; }
  uint32_t TimeSignatureTick() const { return timeSignatureTick_; }
  uint8_t Numerator() const { return numerator_; }
  uint8_t DenominatorPower() const { return denominatorPower_; }
  // Since the step that finished the stop at the song's end, until Play.
  bool ReachedSongEnd() const { return reachedSongEnd_; }

  SoundingNoteList& SoundingNotes() { return notes_; }
  const SoundingNoteList& SoundingNotes() const { return notes_; }

 private:
  friend class Song;
  // The song is about to change: stop and show no song (state 1).
  void BeginLoad();
  // A song is loaded (state 2).
  void EndLoad();

  static void TimerStep(void* user);
  void InitialState();
  void AcknowledgeStopLocked();
  void FinishStopLocked();
  void SendNoteOff(const SoundingNote& note);
  void SendNoteOnAgain(const SoundingNote& note);
  uint32_t PositionTick() const;

  Song& song_;
  MidiMonitor& monitor_;
  CurrentPort& port_;
  SoundingNoteList notes_;
  PlayContext context_;

  // Held for a whole clock step and by every main-thread change of the
  // playback state, so the two threads never play, stop or pause at once.
  // Lock order: this, then the sounding-note lock, then a port's.
  mutable std::mutex stepMutex_;
  std::condition_variable stopAcknowledged_;
  std::unique_ptr<PeriodicTimer> timer_;
  bool clockThread_ = false;  // a timer thread runs the steps
  bool stopRequest_ = false;
  // Raised by Stop before it takes the step lock, lowered when it is done;
  // the only state a step reads without that lock.
  RelaxedAtomic<bool> stopWanted_{false};

  RelaxedAtomic<uint8_t> state_{kNoClock};
  RelaxedAtomic<bool> playing_{false};
  RelaxedAtomic<double> position_{0.0};
  RelaxedAtomic<uint32_t> tempo_{500000};
  RelaxedAtomic<size_t> eventCursor_{0};
  RelaxedAtomic<size_t> tempoCursor_{0};
  RelaxedAtomic<size_t> timeSignatureCursor_{0};
  RelaxedAtomic<uint32_t> timeSignatureTick_{0};
  RelaxedAtomic<uint8_t> numerator_{4};
  RelaxedAtomic<uint8_t> denominatorPower_{2};
  RelaxedAtomic<bool> reachedSongEnd_{false};
};

}  // namespace qumbra
