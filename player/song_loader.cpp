// Song::Load: one pass over the file image puts every track's events into
// the song's arena and their pointers, track after track, into the event
// sequence; a stable sort by tick then merges the tracks, so that equal
// ticks keep the order of reading (earlier track first, each in file order).
// The sort merges the runs already in tick order - a track each, unless its
// ticks wrapped past 32 bits - pairwise, so a song of a few tracks costs a
// few passes over the pointers and a single track none.
#include <algorithm>
#include <cstring>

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
  const uint8_t* pos = data + 14;
  uint8_t track = 0;
  while (pos < end) {
    if (SkipForeignChunk(pos, end)) continue;
    if (!ParseTrack(pos, end, track)) break;
    ++track;
  }

  SortEventsByTick();
  for (EventPtr event : events_) event->Link(*this);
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

void Song::SortEventsByTick() {
  const auto earlier = [](EventPtr a, EventPtr b) { return a->Tick() < b->Tick(); };
  for (;;) {
    bool merged = false;
    auto first = events_.begin();
    while (first != events_.end()) {
      const auto middle = std::is_sorted_until(first, events_.end(), earlier);
      if (middle == events_.end()) break;
      const auto last = std::is_sorted_until(middle, events_.end(), earlier);
      // Stable: of equal ticks, those of the first run stay first.
      std::inplace_merge(first, middle, last, earlier);
      merged = true;
      first = last;
    }
    if (!merged) return;
  }
}

bool Song::ParseTrack(const uint8_t*& pos, const uint8_t* end, uint8_t track) {
  if (end - pos < 4 || std::memcmp(pos, "MTrk", 4) != 0) return false;
  if (end - pos < 8) {  // the length field is cut off: nothing more to read
    pos = end;
    return true;
  }
  const uint32_t chunkLength = BigEndian32(pos + 4);
  const uint8_t* body = pos + 8;
  const uint8_t* chunkEnd = chunkLength > static_cast<size_t>(end - body) ? end : body + chunkLength;

  uint32_t tick = 0;
  const uint8_t* p = body;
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
  pos = chunkEnd;
  return true;
}

}  // namespace qumbra
