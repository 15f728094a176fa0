// Song::Load: one pass over the file image. Each track's events are merged
// into one list by tick as they are read, with a cursor that starts where
// the last event went in, so events arriving in time order cost a step or
// two each; equal ticks keep the order of reading. Where the cursor would
// have to walk far (the start of a track, a jump in time) an index of the
// ticks places it instead, so a file of many tracks cannot make the merge
// quadratic.
#include <cstring>

#include "player/make_event.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "player/var_len.h"
#include "tones/file_image.h"

namespace qumbra {
namespace {

// How far the cursor walks before the index places it.
constexpr int kCursorSteps = 32;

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
  MergeList merged;
  uint8_t track = 0;
  while (pos < end) {
    if (SkipForeignChunk(pos, end)) continue;
    if (!ParseTrack(pos, end, track, merged)) break;
    ++track;
  }

  events_.reserve(merged.events.size());
  for (auto& event : merged.events) events_.push_back(std::move(event));
  merged = MergeList{};
  for (auto& event : events_) event->Link(*this);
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

bool Song::ParseTrack(const uint8_t*& pos, const uint8_t* end, uint8_t track, MergeList& merged) {
  if (end - pos < 4 || std::memcmp(pos, "MTrk", 4) != 0) return false;
  if (end - pos < 8) {  // the length field is cut off: nothing more to read
    pos = end;
    return true;
  }
  const uint32_t chunkLength = BigEndian32(pos + 4);
  const uint8_t* body = pos + 8;
  const uint8_t* chunkEnd = chunkLength > static_cast<size_t>(end - body) ? end : body + chunkLength;

  uint32_t tick = 0;
  auto& list = merged.events;
  auto cursor = list.begin();
  const uint8_t* p = body;
  while (p < chunkEnd) {
    uint32_t delta = 0;
    const uint32_t deltaSize = ReadVarLen(p, chunkEnd, delta);
    if (deltaSize == 0) break;
    p += deltaSize;
    if (p >= chunkEnd) break;
    tick += delta;

    // The cursor goes to the first event later than tick, or the end.
    if (!list.empty()) {
      int steps = kCursorSteps;
      if (cursor == list.end()) --cursor;
      while (cursor != list.begin() && tick < (*cursor)->Tick() && steps-- > 0) --cursor;
      while (cursor != list.end() && (*cursor)->Tick() <= tick && steps-- > 0) ++cursor;
      if (steps < 0) {
        const auto later = merged.firstAtTick.upper_bound(tick);
        cursor = later == merged.firstAtTick.end() ? list.end() : later->second;
      }
    }
    uint32_t length = 0;
    if (auto event = MakeEvent(track, tick, p, chunkEnd, length, runningStatus_)) {
      cursor = list.insert(cursor, std::move(event));
      // A new event goes after those of its tick: the first of a tick stays first.
      merged.firstAtTick.try_emplace(tick, cursor);
    }
    if (chunkEnd - p >= 2 && p[0] == 0xFF && p[1] == 0x2F) break;
    p += length;
  }
  pos = chunkEnd;
  return true;
}

}  // namespace qumbra
