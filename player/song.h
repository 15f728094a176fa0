// One Standard MIDI File as the player holds it: every event of every track
// merged into one sequence by tick, the tempo map, the time signatures, the
// texts and the computed length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "player/event_arena.h"
#include "player/relaxed_atomic.h"
#include "player/song_event.h"

namespace qumbra {

class Sequencer;
class TempoEvent;
class TimeSignatureEvent;

class Song {
 public:
  static constexpr uint32_t kTailMs = 1000;  // played after the last note

  Song() = default;
  ~Song();
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  // Replaces the song with the file's contents. Formats 0 and 1 with ticks
  // per quarter note. False, with the song empty, when the file cannot be
  // read or its header is refused (also a division of 0); damage after the
  // header loads the song up to the damage; chunks of other types are
  // skipped. The bound sequencer is stopped and shows no song while this
  // runs (and after a failure).
  bool Load(const char* path);
  // The largest file Load reads: songs of millions of notes are real, but
  // nothing sensible needs more.
  static constexpr uint64_t kMaxFileBytes = 256u << 20;
  // Why the last Load failed, in a few words: the file's (FileImage's) or
  // "not a Standard MIDI File"; empty after a success.
  const std::string& LoadError() const { return loadError_; }
  // The same from bytes in memory.
  bool LoadImage(const uint8_t* data, size_t size);
  // Deletes every event and forgets the texts; division, length and end
  // tick stay until the next successful load. The bound sequencer stops
  // first and shows no song.
  void Clear();

  // In tick order; equal ticks in the order of reading (track by track, each
  // in file order).
  const std::deque<EventPtr>& Events() const { return events_; }
  const std::vector<TempoEvent*>& TempoMap() const { return tempoMap_; }
  const std::vector<TimeSignatureEvent*>& TimeSignatures() const { return timeSignatures_; }
  uint16_t Division() const { return division_; }  // ticks per quarter note
  bool Loaded() const { return loaded_; }
  const char* Title() const { return title_; }          // or null
  const char* Copyright() const { return copyright_; }  // or null
  const char* Lyric() const { return lyric_.Load(); }   // the last lyric played, or null
  const char* Text() const { return text_.Load(); }     // the first text played, or null
  bool HasReset() const { return hasReset_; }
  uint32_t LengthMs() const { return lengthMs_; }
  uint32_t EndTick() const { return endTick_; }
  uint32_t LastBar() const { return lastBar_; }  // zero-based bar holding the end tick

  // The event factory's running status. It lives as long as the song and is
  // not reset by a load: a track that starts with a data byte continues the
  // status of the previous track or file.
  uint8_t RunningStatus() const { return runningStatus_; }

  // For the events' Link and Play.
  void AppendTempo(TempoEvent* event) { tempoMap_.push_back(event); }
  void AppendTimeSignature(TimeSignatureEvent* event) { timeSignatures_.push_back(event); }
  void SetTitleIfNone(const char* text);
  void SetCopyrightIfNone(const char* text);
  void SetTextIfNone(const char* text);
  void SetLyric(const char* text) { lyric_ = text; }
  void SetHasReset() { hasReset_ = true; }

 private:
  friend class Sequencer;

  bool Parse(const uint8_t* data, size_t size);
  bool ParseHeader(const uint8_t* data, size_t size);
  // Chunks of other types are skipped, as the file format asks: a type of
  // four printable characters and a length inside the data. Anything else
  // there is damage and ends the reading.
  static bool SkipForeignChunk(const uint8_t*& pos, const uint8_t* end);
  // The bytes of a track chunk's events.
  struct TrackChunk {
    const uint8_t* body;
    const uint8_t* end;
  };
  // The most runs SortEventsByTick merges at once, and the most tracks
  // ReadTracksInStep reads.
  static constexpr size_t kMergeWays = 64;
  // The track chunk at pos, pos moved past it; false, with pos unmoved,
  // when it is not a track chunk.
  static bool NextTrack(const uint8_t*& pos, const uint8_t* end, TrackChunk& chunk);
  // Reads the track's events into the arena and the end of events_.
  void ReadTrack(const TrackChunk& chunk, uint8_t track);
  // Reads the tracks' events all at once, each made when its turn in song
  // order comes, into events_ in that order. False, leaving what it made
  // for the caller to destroy, for a song that must be read track by track
  // (see there).
  bool ReadTracksInStep(const TrackChunk* chunks, size_t count);
  // Stable: equal ticks keep the order of reading.
  void SortEventsByTick();
  void ComputeLength();
  // Frees the events' memory, and so the events.
  void DestroyEvents();

  Sequencer* sequencer_ = nullptr;  // told when a load begins and ends

  // The events, their texts and messages: in blocks, not a heap object each,
  // and a deque of pointers that grows without copying itself, so that a
  // song of millions of notes takes little more than their bytes.
  EventArena arena_;
  std::deque<EventPtr> events_;
  std::vector<TempoEvent*> tempoMap_;
  std::vector<TimeSignatureEvent*> timeSignatures_;
  uint16_t division_ = 0;
  bool loaded_ = false;
  const char* title_ = nullptr;
  const char* copyright_ = nullptr;
  RelaxedAtomic<const char*> lyric_{nullptr};
  RelaxedAtomic<const char*> text_{nullptr};
  bool hasReset_ = false;
  uint32_t lengthMs_ = 0;
  uint32_t endTick_ = 0;
  uint32_t lastBar_ = 0;
  uint8_t runningStatus_ = 0;
  std::string loadError_;
};

}  // namespace qumbra
