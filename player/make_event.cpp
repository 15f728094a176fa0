#include "player/make_event.h"

#include <array>
#include <cstring>

#include "platform/message_box.h"
#include "player/channel_events.h"
#include "player/event_arena.h"
#include "player/sysex_event.h"
#include "player/tempo_event.h"
#include "player/text_event.h"
#include "player/time_signature_event.h"
#include "player/var_len.h"

namespace qumbra {
namespace {

using Target = MonitoredControllerEvent::Target;

// What a controller number makes: a monitored controller (its Target), or
// one of these two. A table rather than a switch, as controllers come in
// every order.
constexpr uint8_t kPlainController = 0xFF;
constexpr uint8_t kVolumeController = 0xFE;
constexpr std::array<uint8_t, 128> kControllerKinds = [] {
  std::array<uint8_t, 128> kinds{};
  kinds.fill(kPlainController);
  auto set = [&](int controller, Target target) { kinds[controller] = static_cast<uint8_t>(target); };
  set(0, Target::BankMsb);
  set(1, Target::Modulation);
  kinds[7] = kVolumeController;
  set(10, Target::Pan);
  set(11, Target::Expression);
  set(32, Target::BankLsb);
  set(64, Target::Hold);
  set(65, Target::Portamento);
  set(66, Target::Sostenuto);
  set(67, Target::Soft);
  set(91, Target::Reverb);
  set(93, Target::Chorus);
  set(94, Target::Variation);
  return kinds;
}();

// controller: below 128.
SongEvent* MakeController(EventArena& arena, uint32_t tick, uint32_t message, uint8_t controller) {
  const uint8_t kind = kControllerKinds[controller];
  if (kind == kPlainController) return arena.Make<ChannelEvent>(tick, message);
  if (kind == kVolumeController) return arena.Make<VolumeEvent>(tick, message);
  return arena.Make<MonitoredControllerEvent>(tick, message, static_cast<Target>(kind));
}

SongEvent* MakeChannelEvent(EventArena& arena, uint32_t tick, const uint8_t* bytes, const uint8_t* end,
                            uint32_t& length, uint8_t& runningStatus) {
  const uint8_t* data = bytes;
  uint32_t size = 1;
  if (bytes[0] >= 0x80) {
    runningStatus = bytes[0];
    ++data;
    size = 2;
  }
  const uint8_t status = runningStatus;
  const bool twoDataBytes = status < 0xC0 || status >= 0xE0;
  if (twoDataBytes) ++size;
  const auto available = static_cast<size_t>(end - bytes);
  if (size > available) {
    length = static_cast<uint32_t>(available);
    return nullptr;
  }
  length = size;
  // A data byte before any status byte means nothing to send.
  if (status < 0x80) return nullptr;

  // A byte with bit 7 set where a data byte belongs comes from a damaged
  // file; only its low seven bits are used, so no receiver and no view sees a
  // value above 127.
  const uint8_t data1 = data[0] & 0x7F;
  const uint8_t data2 = twoDataBytes ? data[1] & 0x7F : 0;
  const uint32_t message = status | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16);
  switch (status >> 4) {
    case 0x8: return arena.Make<NoteOffEvent>(tick, message);
    case 0x9:
      if (data2 == 0) return arena.Make<NoteOffEvent>(tick, message);
      return arena.Make<NoteOnEvent>(tick, message);
    case 0xB: return MakeController(arena, tick, message, data1);
    case 0xC: return arena.Make<ProgramChangeEvent>(tick, message);
    case 0xE: return arena.Make<PitchBendEvent>(tick, message);
    default: return arena.Make<ChannelEvent>(tick, message);
  }
}

// The variable-length size at lengthField and the data after it; false when
// either runs into end. total: the whole event from bytes.
bool ReadSizedData(const uint8_t* bytes, const uint8_t* lengthField, const uint8_t* end, const uint8_t*& data,
                   uint32_t& dataLength, uint32_t& total) {
  if (lengthField >= end) return false;
  const uint32_t fieldSize = ReadVarLen(lengthField, end, dataLength);
  if (fieldSize == 0) return false;
  data = lengthField + fieldSize;
  if (dataLength > static_cast<size_t>(end - data)) return false;
  total = static_cast<uint32_t>(data + dataLength - bytes);
  return true;
}

SongEvent* MakeSysExEvent(EventArena& arena, uint32_t tick, const uint8_t* bytes, const uint8_t* end,
                          uint32_t& length) {
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  if (!ReadSizedData(bytes, bytes + 1, end, data, dataLength, length)) {
    length = static_cast<uint32_t>(end - bytes);
    return nullptr;
  }
  // The message is the status byte and the data, without the length between.
  const size_t messageLength = size_t{dataLength} + 1;
  uint8_t* message = arena.Bytes(messageLength);
  message[0] = bytes[0];
  if (dataLength != 0) std::memcpy(message + 1, data, dataLength);
  return arena.Make<SysExEvent>(tick, message, static_cast<uint32_t>(messageLength));
}

SongEvent* MakeMetaEvent(EventArena& arena, uint8_t track, uint32_t tick, const uint8_t* bytes, const uint8_t* end,
                         uint32_t& length) {
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  if (end - bytes < 2 || !ReadSizedData(bytes, bytes + 2, end, data, dataLength, length)) {
    length = static_cast<uint32_t>(end - bytes);
    return nullptr;
  }
  const uint8_t type = bytes[1];
  auto text = [&] {
    char* copy = reinterpret_cast<char*>(arena.Bytes(size_t{dataLength} + 1));
    if (dataLength != 0) std::memcpy(copy, data, dataLength);
    copy[dataLength] = '\0';
    return arena.Make<TextEvent>(tick, type, track, copy);
  };
  switch (type) {
    case 0x51: {
      // Fewer than three bytes hold no tempo; tempo 0 would stall every
      // division by it, so it counts as the fastest there is.
      if (dataLength < 3) return nullptr;
      const uint32_t tempo = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
      return arena.Make<TempoEvent>(tick, track, tempo == 0 ? 1 : tempo);
    }
    case 0x58:
      if (dataLength < 2) return nullptr;
      return arena.Make<TimeSignatureEvent>(tick, track, data[0], data[1]);
    case kMetaText:
    case kMetaTrackName:
      if (track != 0) return nullptr;
      return text();
    case kMetaCopyright:
    case kMetaLyric:
      return text();
    default:
      return nullptr;
  }
}

}  // namespace

SongEvent* MakeEvent(EventArena& arena, uint8_t track, uint32_t tick, const uint8_t* bytes, const uint8_t* end,
                     uint32_t& length, uint8_t& runningStatus) {
  length = 0;
  if (bytes >= end) return nullptr;
  const uint8_t first = bytes[0];
  if (first < 0xF0) return MakeChannelEvent(arena, tick, bytes, end, length, runningStatus);
  if (first == 0xF0 || first == 0xF7) return MakeSysExEvent(arena, tick, bytes, end, length);
  if (first == 0xFF) return MakeMetaEvent(arena, track, tick, bytes, end, length);
  ShowMessageBox("unexpected");
  return nullptr;
}

}  // namespace qumbra
