#include "player/song.h"

#include <algorithm>
#include <cmath>

#include "player/channel_events.h"
#include "player/sequencer.h"
#include "player/tempo_event.h"
#include "player/tick_math.h"
#include "player/time_signature_event.h"

namespace qumbra {

Song::~Song() = default;

void Song::Clear() {
  tempoMap_.clear();
  timeSignatures_.clear();
  title_ = nullptr;
  copyright_ = nullptr;
  lyric_ = nullptr;
  text_ = nullptr;
  events_.clear();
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

  // Bars from tick 0: 4/4 until the first time signature; a signature starts
  // a new bar grid at its own tick once a bar start has reached it. Each run
  // of equal bars is counted at once, so a long song of short bars costs
  // nothing.
  uint64_t start = 0;
  uint32_t barLength = BarLengthTicks(division_, 4, 2);
  uint64_t count = 0;
  size_t next = 0;
  const uint64_t end = endTick_;
  for (;;) {
    if (next < timeSignatures_.size() && timeSignatures_[next]->Tick() <= start) {
      const TimeSignatureEvent& ts = *timeSignatures_[next++];
      barLength = BarLengthTicks(division_, ts.Numerator(), ts.DenominatorPower());
      start = ts.Tick();
    }
    start += barLength;
    ++count;
    if (start > end) break;
    const uint64_t limit = next < timeSignatures_.size() ? std::min<uint64_t>(timeSignatures_[next]->Tick(), end + 1)
                                                         : end + 1;
    if (start < limit) {
      const uint64_t steps = (limit - start + barLength - 1) / barLength;
      start += steps * barLength;
      count += steps;
    }
    if (start > end) break;
  }
  lastBar_ = static_cast<uint32_t>(count - 1);
}

}  // namespace qumbra
