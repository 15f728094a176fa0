#include "player/song.h"

#include <cmath>

#include "player/channel_events.h"
#include "player/sequencer.h"
#include "player/tempo_event.h"
#include "player/tick_math.h"
#include "player/time_signature_event.h"

namespace qumbra {

Song::~Song() { DestroyEvents(); }

void Song::DestroyEvents() {
  // The events need no destructor (the arena takes no other kind): their
  // blocks go, and with them the events.
  std::deque<EventPtr>().swap(events_);
  arena_.Release();
}

void Song::Clear() {
  // The bound sequencer walks these events: it stops first and shows no song.
  if (sequencer_ != nullptr) sequencer_->BeginLoad();
  tempoMap_.clear();
  timeSignatures_.clear();
  title_ = nullptr;
  copyright_ = nullptr;
  lyric_ = nullptr;
  text_ = nullptr;
  DestroyEvents();
  loaded_ = false;
  hasReset_ = false;
  lastBar_ = 0;
}

void Song::SetTitleIfNone(const char* text) {
  if (title_ == nullptr) title_ = text;
}

void Song::SetCopyrightIfNone(const char* text) {
  if (copyright_ == nullptr) copyright_ = text;
}

void Song::SetTextIfNone(const char* text) {
  if (text_.Load() == nullptr) text_ = text;
}

void Song::ComputeLength() {
  uint32_t lastNoteTick = 0;
  for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
    if ((*it)->Kind() != EventKind::Channel) continue;
    const uint8_t nibble = static_cast<const ChannelEvent&>(**it).Status() >> 4;
    if (nibble == 8 || nibble == 9) {
      lastNoteTick = (*it)->Tick();
      break;
    }
  }

  long double tempo = kDefaultTempo;
  long double tempoTick = 0;
  long double tempoMs = 0;
  for (auto it = tempoMap_.rbegin(); it != tempoMap_.rend(); ++it) {
    if ((*it)->Tick() <= lastNoteTick) {
      tempo = (*it)->Tempo();
      tempoTick = (*it)->Tick();
      tempoMs = (*it)->StartMs();
      break;
    }
  }
  const long double division = division_;
  const long double length = std::trunc((lastNoteTick - tempoTick) * tempo / (division * 1000.0L) + tempoMs + kTailMs);
  lengthMs_ = TruncateToU32(length);
  // From the length before it is held to 32 bits, so that the end stays one
  // second after the last note even for a song longer than 49 days.
  endTick_ = TruncateToU32((length - tempoMs) * division * 1000.0L / tempo + tempoTick);

  // The bar of the end tick, counted as the bar display counts while the
  // song plays: from the last time signature at or before it.
  const TimeSignatureEvent* last = nullptr;
  for (const TimeSignatureEvent* ts : timeSignatures_) {
    if (ts->Tick() > endTick_) break;
    last = ts;
  }
  lastBar_ = BarOfTick(endTick_, last, division_);
}

}  // namespace qumbra
