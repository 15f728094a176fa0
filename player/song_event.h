// One event of a loaded song. The loader links every event once after
// reading; the sequencer plays it each time playback reaches its tick.
// Events live in the song's arena; the common ones take 16 bytes.
#pragma once

#include <cstdint>

namespace qumbra {

class CurrentPort;
class MidiMonitor;
class Song;
class SoundingNoteList;

enum class EventKind : uint8_t { Channel = 0, SystemExclusive = 1, Meta = 2 };

// What an event's Play touches: the song's texts, the picture of the MIDI
// stream, the output and the keys the views light. Passed in rather than
// global so that tests and offline rendering can run their own set.
struct PlayContext {
  Song& song;
  MidiMonitor& monitor;
  CurrentPort& port;
  SoundingNoteList& notes;
};

class SongEvent {
 public:
  SongEvent(uint32_t tick, EventKind kind) : tick_(tick), kind_(kind) {}
  // Trivial, and so not virtual: every kind holds plain values and pointers
  // into the arena, so a song frees its events with the arena's blocks
  // instead of visiting each one (the arena refuses any other kind).
  ~SongEvent() = default;
  SongEvent(const SongEvent&) = delete;
  SongEvent& operator=(const SongEvent&) = delete;

  // On the sequencer's clock thread.
  virtual void Play(PlayContext& context) { (void)context; }
  // Once, in song order, after the whole file is read.
  virtual void Link(Song& song) { (void)song; }

  uint32_t Tick() const { return tick_; }  // absolute, from the song's start
  EventKind Kind() const { return kind_; }

 private:
  // The members of the event kinds follow kind_ in the padding after it.
  uint32_t tick_;
  EventKind kind_;
};

// An entry of a song's event sequence: points at an event the song's arena
// holds, with get() and -> like the smart pointers that code walking a song
// knows, but owning nothing.
class EventPtr {
 public:
  EventPtr(SongEvent* event) : event_(event) {}  // NOLINT: reads like the pointer
  SongEvent* get() const { return event_; }
  SongEvent* operator->() const { return event_; }
  SongEvent& operator*() const { return *event_; }

 private:
  SongEvent* event_;
};

}  // namespace qumbra
