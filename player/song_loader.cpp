// Song::Load. A song of up to kMergeWays tracks is read in song order at
// once: every track has a cursor at its next event, and the event of the
// least tick (of equal ticks, the earlier track's) is made next, straight
// into the arena and the event sequence. A song that cannot be read so - more
// tracks, ticks that wrap past 32 bits, a track that starts under the
// running status of the one before, a status byte no file may hold - is
// read track after track instead, and a stable merge by tick then joins the
// tracks; either way equal ticks keep the order of reading (earlier track
// first, each in file order). The merge takes the runs already in tick
// order - a track each, unless its ticks wrapped - many at once.
#include <algorithm>
#include <cstring>
#include <deque>

#include "player/make_event.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "player/var_len.h"
#include "tones/file_image.h"

namespace qumbra {
namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

bool Song::Load(const char* path) {
  Clear();
  FileImage image;
  if (!image.Open(path, kMaxFileBytes)) {
    loadError_ = image.ErrorText();
    return false;
  }
  return Parse(image.Data(), image.Size());
}

bool Song::LoadImage(const uint8_t* data, size_t size) {
  Clear();
  return Parse(data, data == nullptr ? 0 : size);
}

bool Song::Parse(const uint8_t* data, size_t size) {
  loadError_.clear();
  if (!ParseHeader(data, size)) {
    loadError_ = "not a Standard MIDI File";
    return false;
  }
  const uint8_t* end = data + size;
  // A song of a few dozen tracks is read in song order straight away; any
  // other, or one that turns out not to fit that way, is read track after
  // track and then merged.
  TrackChunk tracks[kMergeWays] = {};
  size_t count = 0;
  bool fewTracks = true;
  for (const uint8_t* pos = data + 14; pos < end;) {
    if (SkipForeignChunk(pos, end)) continue;
    TrackChunk chunk;
    if (!NextTrack(pos, end, chunk)) break;
    if (count == kMergeWays) {
      fewTracks = false;
      break;
    }
    tracks[count++] = chunk;
  }
  if (!fewTracks || !ReadTracksInStep(tracks, count)) {
    DestroyEvents();
    uint8_t track = 0;
    for (const uint8_t* pos = data + 14; pos < end;) {
      if (SkipForeignChunk(pos, end)) continue;
      TrackChunk chunk;
      if (!NextTrack(pos, end, chunk)) break;
      ReadTrack(chunk, track++);
    }
    SortEventsByTick();
  }

  // Channel events have nothing to link.
  for (EventPtr event : events_) {
    if (event->Kind() != EventKind::Channel) event->Link(*this);
  }
  ComputeLength();
  loaded_ = true;
  if (sequencer_ != nullptr) sequencer_->EndLoad();
  return true;
}

bool Song::ParseHeader(const uint8_t* data, size_t size) {
  static constexpr uint8_t kMagic[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  if (size < 14 || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  if (data[8] != 0 || data[9] > 1) return false;  // formats 0 and 1 only
  if (data[12] & 0x80) return false;              // SMPTE time code
  const auto division = static_cast<uint16_t>((data[12] << 8) | data[13]);
  // Zero ticks per quarter note would leave the clock standing still.
  if (division == 0) return false;
  division_ = division;
  return true;
}

bool Song::SkipForeignChunk(const uint8_t*& pos, const uint8_t* end) {
  if (end - pos < 8) return false;
  for (int i = 0; i < 4; ++i) {
    if (pos[i] < 0x20 || pos[i] > 0x7E) return false;
  }
  if (std::memcmp(pos, "MTrk", 4) == 0) return false;
  const uint32_t chunkLength = BigEndian32(pos + 4);
  if (chunkLength > static_cast<size_t>(end - pos - 8)) return false;
  pos += 8 + size_t{chunkLength};
  return true;
}

namespace {

using EventIterator = std::deque<EventPtr>::const_iterator;

// The end of the run of non-decreasing ticks that starts at first.
EventIterator RunEnd(EventIterator first, EventIterator end) {
  if (first == end) return end;
  uint32_t tick = (*first)->Tick();
  for (++first; first != end; ++first) {
    const uint32_t next = (*first)->Tick();
    if (next < tick) break;
    tick = next;
  }
  return first;
}

// An event's place among the heads of the runs being merged: by tick, then
// by run, so that of equal ticks the earlier run goes first.
uint64_t MergeKey(uint32_t tick, size_t run) { return uint64_t{tick} << 32 | run; }

}  // namespace

void Song::SortEventsByTick() {
  // Up to kWays runs merged in one pass: every track of a song at once, and
  // a song of countless runs (ticks wrapping past 32 bits) in few passes.
  // The tracks of a busy song take turns almost every tick, so the heads are
  // kept in a tournament: node i holds the least key below it, the leaves
  // (from `width` on) the runs' next keys, and a turn costs one walk up.
  static constexpr size_t kWays = kMergeWays;
  static constexpr uint64_t kDone = UINT64_MAX;  // the key of a run used up
  auto least = [](uint64_t a, uint64_t b) { return a < b ? a : b; };
  for (;;) {
    EventIterator next = events_.begin();
    const EventIterator end = events_.end();
    if (RunEnd(next, end) == end) return;  // one run or none: in order
    std::deque<EventPtr> merged;
    EventIterator cursor[kWays];
    EventIterator runEnd[kWays];
    uint64_t tree[2 * kWays];
    size_t groups = 0;
    while (next != end) {
      ++groups;
      size_t runs = 0;
      while (runs < kWays && next != end) {
        cursor[runs] = next;
        next = runEnd[runs] = RunEnd(next, end);
        ++runs;
      }
      size_t width = 1;
      while (width < runs) width *= 2;
      for (size_t r = 0; r < width; ++r) tree[width + r] = r < runs ? MergeKey((*cursor[r])->Tick(), r) : kDone;
      for (size_t i = width - 1; i >= 1; --i) tree[i] = least(tree[2 * i], tree[2 * i + 1]);

      while (tree[1] != kDone) {
        const auto run = static_cast<size_t>(tree[1] & 0xFFFFFFFFu);
        const size_t leaf = width + run;
        // The least key of the other runs: the nodes beside the way up.
        uint64_t beside[8];  // at each level, the least of those up to it
        uint64_t bound = kDone;
        size_t levels = 0;
        for (size_t i = leaf; i > 1; i /= 2) beside[levels++] = bound = least(bound, tree[i ^ 1]);
        // Everything of this run before the next head of another goes now.
        EventIterator& at = cursor[run];
        uint64_t key = kDone;
        do {
          merged.push_back(*at);
          key = ++at == runEnd[run] ? kDone : MergeKey((*at)->Tick(), run);
        } while (key < bound);
        tree[leaf] = key;
        levels = 0;
        for (size_t i = leaf / 2; i >= 1; i /= 2) tree[i] = least(key, beside[levels++]);
      }
    }
    events_.swap(merged);
    if (groups == 1) return;  // every run merged into one
  }
}

bool Song::NextTrack(const uint8_t*& pos, const uint8_t* end, TrackChunk& chunk) {
  if (end - pos < 4 || std::memcmp(pos, "MTrk", 4) != 0) return false;
  if (end - pos < 8) {  // the length field is cut off: nothing more to read
    chunk = {end, end};
    pos = end;
    return true;
  }
  const uint32_t chunkLength = BigEndian32(pos + 4);
  const uint8_t* body = pos + 8;
  chunk = {body, chunkLength > static_cast<size_t>(end - body) ? end : body + chunkLength};
  pos = chunk.end;
  return true;
}

void Song::ReadTrack(const TrackChunk& chunk, uint8_t track) {
  uint32_t tick = 0;
  const uint8_t* p = chunk.body;
  const uint8_t* chunkEnd = chunk.end;
  while (p < chunkEnd) {
    uint32_t delta = 0;
    const uint32_t deltaSize = ReadVarLen(p, chunkEnd, delta);
    if (deltaSize == 0) break;
    p += deltaSize;
    if (p >= chunkEnd) break;
    tick += delta;  // wraps past 32 bits; the sort places the event by its wrapped tick

    uint32_t length = 0;
    if (SongEvent* event = MakeEvent(arena_, track, tick, p, chunkEnd, length, runningStatus_)) {
      events_.push_back(event);
    }
    if (chunkEnd - p >= 2 && p[0] == 0xFF && p[1] == 0x2F) break;
    p += length;
  }
}

namespace {

// One track read in step with the others: ReadTrack's loop, cut at each
// event so that the next one's tick is known before it is made.
struct TrackCursor {
  const uint8_t* p;    // the next event, its delta time read
  const uint8_t* end;  // of the chunk
  uint32_t tick;       // of the next event
  uint8_t status;      // the track's own running status, 0 before its first status byte

  // Reads the next delta time: false when the track ends there, or when
  // the tick wraps past 32 bits (wrapped) and the track is no longer in
  // tick order.
  bool Advance(bool& wrapped) {
    uint32_t delta = 0;
    const uint32_t deltaSize = ReadVarLen(p, end, delta);
    if (deltaSize == 0) return false;
    p += deltaSize;
    if (p >= end) return false;
    wrapped = tick + delta < tick;
    tick += delta;
    return !wrapped;
  }
};

}  // namespace

bool Song::ReadTracksInStep(const TrackChunk* chunks, size_t count) {
  // The tracks' next events in a tournament, as in SortEventsByTick: the
  // least key is the next event of the song, of equal ticks the one of the
  // earlier track. Each event is made as its turn comes, so the song needs
  // no event list in reading order and no merge.
  static constexpr uint64_t kDone = UINT64_MAX;
  auto least = [](uint64_t a, uint64_t b) { return a < b ? a : b; };
  TrackCursor cursors[kMergeWays];
  size_t width = 1;
  while (width < count) width *= 2;
  uint64_t tree[2 * kMergeWays];
  bool wrapped = false;
  for (size_t r = 0; r < width; ++r) {
    tree[width + r] = kDone;
    if (r >= count) continue;
    cursors[r] = {chunks[r].body, chunks[r].end, 0, 0};
    if (cursors[r].Advance(wrapped)) tree[width + r] = MergeKey(cursors[r].tick, r);
  }
  for (size_t i = width - 1; i >= 1; --i) tree[i] = least(tree[2 * i], tree[2 * i + 1]);

  while (tree[1] != kDone) {
    const auto run = static_cast<size_t>(tree[1] & 0xFFFFFFFFu);
    const size_t leaf = width + run;
    uint64_t beside[8];
    uint64_t bound = kDone;
    size_t levels = 0;
    for (size_t i = leaf; i > 1; i /= 2) beside[levels++] = bound = least(bound, tree[i ^ 1]);
    TrackCursor& c = cursors[run];
    uint64_t key;
    do {
      key = kDone;
      const uint8_t first = *c.p;
      // Read in reading order instead: a status byte a file may not hold
      // (its message is shown there, once), and a data byte that would
      // continue the status of the track before.
      if ((first > 0xF0 && first != 0xF7 && first != 0xFF) || (first < 0x80 && c.status == 0)) return false;
      uint32_t length = 0;
      if (SongEvent* event = MakeEvent(arena_, static_cast<uint8_t>(run), c.tick, c.p, c.end, length, c.status)) {
        events_.push_back(event);
      }
      if (c.end - c.p >= 2 && c.p[0] == 0xFF && c.p[1] == 0x2F) break;
      c.p += length;
      if (!c.Advance(wrapped)) break;
      key = MergeKey(c.tick, run);
    } while (key < bound);
    if (wrapped) return false;
    tree[leaf] = key;
    levels = 0;
    for (size_t i = leaf / 2; i >= 1; i /= 2) tree[i] = least(key, beside[levels++]);
  }
  // The running status the tracks leave, as read one after another.
  for (size_t r = 0; r < count; ++r) {
    if (cursors[r].status != 0) runningStatus_ = cursors[r].status;
  }
  return true;
}

}  // namespace qumbra
