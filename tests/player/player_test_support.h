// Shared by the player's tests: Standard MIDI File bytes built in the test,
// a port that records what it is sent, a private set of player objects and
// the real MIDI files beside the repository.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/event_arena.h"
#include "player/make_event.h"
#include "player/midi_monitor.h"
#include "player/midi_port.h"
#include "player/sequencer.h"
#include "player/song.h"

namespace qumbra::test {

// Bytes from a list of byte values.
inline std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

inline std::string Vlq(uint32_t value) {
  std::string s(1, static_cast<char>(value & 0x7F));
  while (value >>= 7) s.insert(s.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return s;
}

inline std::string Be32(uint32_t v) {
  return B({static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
            static_cast<int>(v & 0xFF)});
}

inline std::string Header(int format, int tracks, int division) {
  return "MThd" + Be32(6) + B({format >> 8, format & 0xFF, tracks >> 8, tracks & 0xFF, division >> 8, division & 0xFF});
}

// A track chunk around the events (each a delta time and the event bytes).
inline std::string Track(const std::string& events) { return "MTrk" + Be32(static_cast<uint32_t>(events.size())) + events; }

inline std::string EndOfTrack() { return B({0x00, 0xFF, 0x2F, 0x00}); }

// A format-1 (or 0) file of the tracks, each closed with End of Track.
inline std::string Smf(int division, const std::vector<std::string>& trackEvents, int format = 1) {
  std::string file = Header(format, static_cast<int>(trackEvents.size()), division);
  for (const std::string& t : trackEvents) file += Track(t + EndOfTrack());
  return file;
}

inline std::string Meta(uint32_t delta, int type, const std::string& data) {
  return Vlq(delta) + B({0xFF, type}) + Vlq(static_cast<uint32_t>(data.size())) + data;
}

inline std::string Tempo(uint32_t delta, uint32_t tempo) {
  return Meta(delta, 0x51, B({static_cast<int>(tempo >> 16), static_cast<int>((tempo >> 8) & 0xFF),
                              static_cast<int>(tempo & 0xFF)}));
}

inline std::string TimeSig(uint32_t delta, int numerator, int power) {
  return Meta(delta, 0x58, B({numerator, power, 24, 8}));
}

inline std::string Ev(uint32_t delta, std::initializer_list<int> bytes) { return Vlq(delta) + B(bytes); }

inline uint32_t Msg(int status, int data1, int data2 = 0) {
  return static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16);
}

// What MakeEvent made for a test, in an arena of its own; destroyed with it.
class MadeEvents {
 public:
  MadeEvents() = default;
  MadeEvents(const MadeEvents&) = delete;
  MadeEvents& operator=(const MadeEvents&) = delete;
  ~MadeEvents() {
    for (SongEvent* event : events_) event->~SongEvent();
  }

  SongEvent* Make(uint8_t track, uint32_t tick, const uint8_t* bytes, const uint8_t* end, uint32_t& length,
                  uint8_t& runningStatus) {
    SongEvent* event = MakeEvent(arena_, track, tick, bytes, end, length, runningStatus);
    if (event != nullptr) events_.push_back(event);
    return event;
  }

 private:
  EventArena arena_;
  std::vector<SongEvent*> events_;
};

inline bool LoadBytes(Song& song, const std::string& bytes) {
  return song.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// One message a port was sent.
struct Sent {
  bool isLong = false;
  uint32_t message = 0;        // short messages
  std::vector<uint8_t> bytes;  // long messages
  uint8_t messageClass = 0;

  bool operator==(const Sent&) const = default;
};

inline void PrintTo(const Sent& s, std::ostream* os) {
  char buffer[16];
  if (!s.isLong) {
    std::snprintf(buffer, sizeof buffer, "%06X", s.message);
    *os << "short " << buffer;
    return;
  }
  *os << "long class " << int{s.messageClass} << ":";
  for (uint8_t b : s.bytes) {
    std::snprintf(buffer, sizeof buffer, " %02X", b);
    *os << buffer;
  }
}

inline Sent Short(uint32_t message) { return Sent{false, message, {}, 0}; }
inline Sent Long(std::vector<uint8_t> bytes, uint8_t messageClass) { return Sent{true, 0, std::move(bytes), messageClass}; }

// A port that keeps everything it is sent, in order.
class RecordingPort final : public MidiPort {
 public:
  void BeginTick() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++beginTicks_;
  }
  void SendShort(uint32_t message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back(Short(message));
  }
  void SendLong(const LongMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back(Long(std::vector<uint8_t>(message.data, message.data + message.length), message.messageClass));
  }

  std::vector<Sent> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Sent> out;
    out.swap(sent_);
    return out;
  }
  std::vector<uint32_t> TakeShorts() {
    std::vector<uint32_t> out;
    for (const Sent& s : Take()) {
      if (!s.isLong) out.push_back(s.message);
    }
    return out;
  }
  int BeginTicks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return beginTicks_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  int beginTicks_ = 0;
};

// A song, monitor, port holder and sequencer of the test's own, sending to a
// recording port, with the clock stepped by the test.
struct PlayerRig {
  PlayerRig() {
    SetMessageBoxesToStderrOnly(true);  // no window may wait for a click here
    auto owned = std::make_unique<RecordingPort>();
    recorder = owned.get();
    port.OpenPort(kPortNull, std::move(owned));
    sequencer.StartManualClock();
  }

  bool Load(const std::string& bytes) { return LoadBytes(song, bytes); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) sequencer.ClockStep();
  }

  VirtualClock clock;
  CurrentPort port{clock};
  MidiMonitor monitor{port};
  Song song;
  Sequencer sequencer{song, monitor, port};
  RecordingPort* recorder = nullptr;
};

// Sets (or, with none, clears) an environment variable while it lives.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvSetting() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Makes a folder the current directory while it lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// A small tone file: one two-operator tone for program 0 and a drum set
// whose key 36 plays it.
inline const char* kSmallToneFile =
    "qumbratone 0.7\r\n"
    "tone[1]{on(2) con(1) op[0]{con(2) tl(1) at1(0.01) rt1(0.3)} op[1]{mul(2) tl(0.5) dl(0.5) sl(0.5)}}\r\n"
    "tonemap{tone[0]{tn(1)}}\r\n"
    "drumset[0]{note[36]{tn(1) sc(48) pan(32)}}\r\n";

// The shared folder of real MIDI files (QUMBRA_MIDI_DIR from the build).
inline std::string MidiFolder() { return QUMBRA_MIDI_DIR; }

}  // namespace qumbra::test
