/*
 * Plays a song in periodic steps: ClockStep advances a fractional tick position, takes over the
 * tempo and time-signature changes that are due, then plays the due events. stepMutex_ keeps steps
 * and transport calls apart; where the lock of the note list is needed too, it is taken second.
 * state_ decides whether a step plays, while playing_ stays true through a pause and tells Stop
 * that there is something to end. With a clock thread a stop is a handshake: Stop asks, a later
 * step answers, and Stop then silences the notes.
 */
#include "player/sequencer.h"

#include <utility>

#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/midi_port.h"
#include "player/song.h"
#include "player/tempo_event.h"
#include "player/tick_math.h"
#include "player/time_signature_event.h"

namespace qumbra {
namespace {

constexpr uint8_t kGmSystemOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

uint32_t ShortMessage(uint8_t status, int32_t data1, int32_t data2) {
  return status | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16);
}

}  // namespace

Sequencer::Sequencer(Song& song, MidiMonitor& monitor, CurrentPort& port)
    : song_(song), monitor_(monitor), port_(port), context_{song, monitor, port, notes_} {
  song_.sequencer_ = this;
}

Sequencer::~Sequencer() {
  Shutdown();
  // Another sequencer built on the same song may have replaced the pointer; its entry must
  // survive.
  if (song_.sequencer_ == this) song_.sequencer_ = nullptr;
}

void Sequencer::TimerStep(void* user) { static_cast<Sequencer*>(user)->ClockStep(); }

bool Sequencer::StartClock(std::unique_ptr<PeriodicTimer> timer) {
  if (!timer) return false;
  if (!timer->Start(kPeriodMs, &Sequencer::TimerStep, this)) return false;
  std::unique_ptr<PeriodicTimer> previous;
  {
    std::lock_guard<std::mutex> lock(stepMutex_);
    previous = std::move(timer_);
    timer_ = std::move(timer);
    clockThread_ = true;
  }
  // Stopped after the lock is released, so a step of the old timer waiting for stepMutex_ can
  // finish.
  if (previous) previous->Stop();
  port_.BeginTick();
  InitialState();
  return true;
}

void Sequencer::StartManualClock() {
  port_.BeginTick();
  InitialState();
}

void Sequencer::InitialState() {
  std::lock_guard<std::mutex> lock(stepMutex_);
  // A song loaded before the clock started stays playable.
  if (state_ == kNoClock) state_ = song_.Loaded() ? kStopped : kNoSong;
}

bool Sequencer::ClockStep() {
  std::lock_guard<std::mutex> lock(stepMutex_);
  // Tested before state_, so that a stop during a pause is answered as well.
  if (stopRequest_) {
    AcknowledgeStopLocked();  // this step plays nothing
  } else if (state_ == kPlaying) {
    const double advance = StepAdvanceTicks(monitor_.speed.Load(), kPeriodMs, song_.Division(), tempo_.Load());
    const double position = position_ + advance;
    position_ = position;
    if (position > static_cast<double>(song_.EndTick())) {
      FinishStopLocked();
      reachedSongEnd_ = true;
      return true;
    }

    const auto& tempoMap = song_.TempoMap();
    size_t tempoCursor = tempoCursor_;
    // A tempo taken over here counts from the next step on, since this step's advance is already
    // made.
    while (tempoCursor < tempoMap.size() && tempoMap[tempoCursor]->Tick() <= position) {
      tempo_ = tempoMap[tempoCursor]->Tempo();
      ++tempoCursor;
    }
    tempoCursor_ = tempoCursor;

    const auto& signatures = song_.TimeSignatures();
    size_t signatureCursor = timeSignatureCursor_;
    while (signatureCursor < signatures.size() && signatures[signatureCursor]->Tick() <= position) {
      const TimeSignatureEvent& ts = *signatures[signatureCursor];
      timeSignatureTick_ = ts.Tick();
      numerator_ = ts.Numerator();
      denominatorPower_ = ts.DenominatorPower();
      ++signatureCursor;
    }
    timeSignatureCursor_ = signatureCursor;

    port_.BeginTick();

    const auto& events = song_.Events();
    size_t eventCursor = eventCursor_;
    uint32_t played = 0;
    while (eventCursor < events.size() && events[eventCursor]->Tick() <= position) {
      // The test also runs before the first event, so a stop already wanted lets none out.
      // eventCursor_ then still names the first unplayed event.
      if (played++ % kEventsPerStopCheck == 0 && stopWanted_) break;  // the rest waits where it is
      events[eventCursor]->Play(context_);
      ++eventCursor;
      eventCursor_ = eventCursor;
    }
  }
  // Runs while paused or stopped too; only the step that ends the song returns before it.
  notes_.Update(kPeriodMs);
  return false;
}

void Sequencer::AcknowledgeStopLocked() {
  playing_ = false;
  stopRequest_ = false;
  stopAcknowledged_.notify_all();
}

void Sequencer::FinishStopLocked() {
  playing_ = false;
  state_ = kStopped;
  // Hold (64) and sostenuto (66) go up first, or a receiver would let the notes ring on after
  // their note-offs.
  for (uint8_t channel = 0; channel < 16; ++channel) {
    port_.SendShort(ShortMessage(static_cast<uint8_t>(0xB0 | channel), 64, 0));
    port_.SendShort(ShortMessage(static_cast<uint8_t>(0xB0 | channel), 66, 0));
  }
  auto lock = notes_.Lock();
  // Unlike in Pause, notes already marked released get a note-off too.
  notes_.WalkLocked([this](const SoundingNote& note) { SendNoteOff(note); });
  notes_.ReleaseAllLocked();
  notes_.UpdateLocked(kPeriodMs);
}

void Sequencer::SendNoteOff(const SoundingNote& note) {
  const int32_t key = monitor_.SoundingKey(note.channel, note.note);
  // The key follows the transpose in force now: note 120 with transpose 12 gives 132, and nothing
  // is sent.
  if (key >= 0 && key <= 127) port_.SendShort(ShortMessage(static_cast<uint8_t>(0x80 | note.channel), key, 0));
}

void Sequencer::SendNoteOnAgain(const SoundingNote& note) {
  // Drum notes are not struck a second time after a pause or a transpose change.
  if (monitor_.channels[note.channel & 15].drum) return;
  const int32_t key = note.note + monitor_.transpose.Load();
  if (key >= 0 && key <= 127) {
    port_.SendShort(ShortMessage(static_cast<uint8_t>(0x90 | note.channel), key, note.velocity));
  }
}

void Sequencer::Play() {
  // Also true while paused. Stop locks stepMutex_ itself, so it has to run before the lock below.
  if (playing_) Stop();
  std::lock_guard<std::mutex> lock(stepMutex_);
  eventCursor_ = 0;
  tempoCursor_ = 0;
  timeSignatureCursor_ = 0;
  tempo_ = kDefaultTempo;
  position_ = 0.0;
  timeSignatureTick_ = 0;
  numerator_ = 4;
  denominatorPower_ = 2;
  reachedSongEnd_ = false;
  if (!song_.Loaded()) return;

  monitor_.gm = false;
  monitor_.gs = false;
  monitor_.xg = false;
  // A song without a reset of its own gets GM System On. The controllers follow it, because the
  // reset would undo the reduced volumes of muted channels.
  if (!song_.HasReset()) {
    port_.SendLong(LongMessage{kGmSystemOn, sizeof kGmSystemOn, kSysExGmSystemOn});
    monitor_.ResetControllers();
  }
  // Only now may the clock play: nothing of the song goes out before the reset.
  playing_ = true;
  state_ = kPlaying;
}

// Must not be called from an event's Play, which runs with stepMutex_ held.
void Sequencer::Stop() {
  // Before the lock: a step under way ends its run of due events early
  // instead of playing them all first.
  stopWanted_ = true;
  std::unique_lock<std::mutex> lock(stepMutex_);
  if (playing_) {
    if (clockThread_) {
      stopRequest_ = true;
      // The wait gives up the lock, so the clock thread can enter the step that answers.
      stopAcknowledged_.wait(lock, [this] { return !playing_; });
    } else {
      AcknowledgeStopLocked();  // no clock thread would ever answer
    }
    FinishStopLocked();
  }
  // Cleared last: state_ stays kPlaying until FinishStopLocked, and a step slipping in after the
  // acknowledgement must not play events.
  stopWanted_ = false;
}

// Leaves the notes in the list, so that Resume can strike them again, and playing_ true, so that
// the position queries keep answering.
void Sequencer::Pause() {
  std::lock_guard<std::mutex> lock(stepMutex_);
  if (state_ != kPlaying) return;
  auto notesLock = notes_.Lock();
  notes_.WalkLocked([this](const SoundingNote& note) {
    if (!note.released) SendNoteOff(note);
  });
  state_ = kPaused;
}

void Sequencer::Resume() {
  std::lock_guard<std::mutex> lock(stepMutex_);
  if (state_ != kPaused) return;
  auto notesLock = notes_.Lock();
  notes_.WalkLocked([this](const SoundingNote& note) {
    if (!note.released) SendNoteOnAgain(note);
  });
  state_ = kPlaying;
}

void Sequencer::SetTranspose(int8_t semitones) {
  std::lock_guard<std::mutex> lock(stepMutex_);
  auto notesLock = notes_.Lock();
  const bool playing = state_ == kPlaying;
  if (playing) {
    notes_.WalkLocked([this](const SoundingNote& note) {
      if (!note.released) SendNoteOff(note);
    });
  }
  // Changed between the two walks, as both compute keys from it: going from 0 to 2, note 60 gets
  // its note-off at 60 and its new note-on at 62. While paused only the value changes, and Resume
  // uses it.
  monitor_.transpose = semitones;
  if (playing) {
    notes_.WalkLocked([this](const SoundingNote& note) {
      if (!note.released) SendNoteOnAgain(note);
    });
  }
}

void Sequencer::Shutdown() {
  // Comes first, while the clock thread is still there to answer.
  Stop();
  std::unique_ptr<PeriodicTimer> timer;
  {
    std::lock_guard<std::mutex> lock(stepMutex_);
    timer = std::move(timer_);
    clockThread_ = false;
  }
  // Without the step lock: a step under way may finish.
  if (timer) timer->Stop();
  notes_.Clear();
}

void Sequencer::BeginLoad() {
  Stop();
  std::lock_guard<std::mutex> lock(stepMutex_);
  // Steps read the song's lists only in kPlaying, so they keep off them during the load.
  state_ = kNoSong;
}

void Sequencer::EndLoad() {
  std::lock_guard<std::mutex> lock(stepMutex_);
  state_ = kStopped;
}

uint32_t Sequencer::PositionTick() const { return TruncateToU32(position_.Load()); }

int64_t Sequencer::CurrentTimeMs() const {
  if (!playing_) return 0;
  const auto& map = song_.TempoMap();
  const size_t cursor = tempoCursor_;
  long double tempo = kDefaultTempo;
  long double tick = 0;
  long double startMs = 0;
  if (cursor > 0 && cursor <= map.size()) {
    tempo = map[cursor - 1]->Tempo();
    tick = map[cursor - 1]->Tick();
    startMs = map[cursor - 1]->StartMs();
  }
  // Counts from the last tempo change applied. With division 480 and a change to 250000 at tick
  // 960, start 1000 ms, tick 1440 gives 480 * 250000 / 480000 + 1000 = 1250 ms.
  const long double ms = (PositionTick() - tick) * tempo / (song_.Division() * 1000.0L) + startMs;
  return static_cast<int64_t>(ms > 0 ? ms : 0);
}

uint32_t Sequencer::CurrentBar() const {
  if (!playing_) return 0;
  const auto& signatures = song_.TimeSignatures();
  const size_t cursor = timeSignatureCursor_;
  const TimeSignatureEvent* applied = cursor > 0 && cursor <= signatures.size() ? signatures[cursor - 1] : nullptr;
  return BarOfTick(PositionTick(), applied, song_.Division());
}

uint32_t Sequencer::CurrentBeat() const {
  if (!playing_) return 0;
  const uint32_t position = PositionTick();
  const uint32_t start = timeSignatureTick_;
  // A numerator of 0 counts as 1, since the remainder below divides by it.
  const uint32_t numerator = numerator_ == 0 ? 1u : numerator_.Load();
  if (position < start) return 1;
  // With beats of 480 ticks in 4/4, 2400 ticks after the signature are 5 whole beats; 5 % 4 + 1
  // gives beat 2.
  return (position - start) / BeatLengthTicks(song_.Division(), denominatorPower_) % numerator + 1;
}

}  // namespace qumbra
