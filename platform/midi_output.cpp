#include "platform/midi_output.h"

#include <errno.h>  // program_invocation_short_name

#include <rtmidi/RtMidi.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/quiet_stderr.h"

namespace qumbra {

namespace {

// The bytes a short message occupies by its status; 0 for a data byte or
// the system-exclusive delimiters, which a short message cannot carry.
uint32_t ShortMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 2;
    case 0xF0:
      break;
    default:
      return 3;  // 8x 9x Ax Bx Ex
  }
  switch (status) {
    case 0xF0:
    case 0xF7:
      return 0;
    case 0xF1:  // time-code quarter frame
    case 0xF3:  // song select
      return 2;
    case 0xF2:  // song position
      return 3;
    default:
      return 1;  // tune request, undefined F4 F5, real-time F8-FF
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The name our MIDI clients carry, so that ports of this program are known.
std::string ClientName() {
  const char* name = program_invocation_short_name;
  return name != nullptr && *name != '\0' ? name : "qumbra";
}

// JACK renames a second client "name-01"; ALSA and JACK both put the client
// name before a colon.
bool IsOwnPort(const std::string& port, const std::string& client) {
  if (port.compare(0, client.size(), client) != 0) return false;
  char next = port.size() > client.size() ? port[client.size()] : '\0';
  return next == ':' || next == '-';
}

struct ErrorFlag {
  bool failed = false;
};

void RecordError(RtMidiError::Type type, const std::string&, void* user) {
  if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) static_cast<ErrorFlag*>(user)->failed = true;
}

class RtMidiOutput final : public MidiOutput {
 public:
  explicit RtMidiOutput(std::unique_ptr<RtMidiOut> out, std::unique_ptr<ErrorFlag> errors)
      : out_(std::move(out)), errors_(std::move(errors)) {}

  ~RtMidiOutput() override {
    try {
      out_->closePort();
      out_.reset();
    } catch (...) {
    }
  }

  void SendShort(uint32_t packed) override {
    const unsigned char bytes[3] = {static_cast<unsigned char>(packed), static_cast<unsigned char>(packed >> 8),
                                    static_cast<unsigned char>(packed >> 16)};
    uint32_t length = ShortMessageLength(bytes[0]);
    if (length != 0) Send(bytes, length);
  }

  void SendLong(const uint8_t* bytes, uint32_t length) override {
    if (bytes != nullptr && length != 0) Send(bytes, length);
  }

 private:
  // The sequencer's timer thread and the main thread both send; RtMidi's
  // output is not safe for two senders at once.
  void Send(const unsigned char* bytes, size_t length) {
    std::lock_guard<std::mutex> hold(sendLock_);
    try {
      out_->sendMessage(bytes, length);
    } catch (...) {
    }
  }

  std::mutex sendLock_;
  std::unique_ptr<RtMidiOut> out_;
  std::unique_ptr<ErrorFlag> errors_;  // outlives out_, whose error callback writes it
};

std::unique_ptr<MidiOutput> OpenWith(RtMidi::Api api, const char* wanted) {
  QuietStderr quiet;
  try {
    const std::string client = ClientName();
    auto errors = std::make_unique<ErrorFlag>();
    // A service that cannot be reached shows in the constructor only as a
    // warning on std::cerr (no error callback can be set before it), and
    // asking such an output for ports reconnects and leaks each time.
    std::ostringstream warnings;
    std::streambuf* cerr = std::cerr.rdbuf(warnings.rdbuf());
    std::unique_ptr<RtMidiOut> out;
    try {
      out = std::make_unique<RtMidiOut>(api, client);
    } catch (...) {
    }
    std::cerr.rdbuf(cerr);
    if (!out || !warnings.str().empty()) return nullptr;
    // With a callback RtMidi reports instead of throwing or printing.
    out->setErrorCallback(&RecordError, errors.get());
    const std::string needle = wanted != nullptr ? Lower(wanted) : std::string();
    unsigned count = out->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      std::string name = out->getPortName(i);
      if (errors->failed) return nullptr;
      bool match = needle.empty() ? !IsOwnPort(name, client) : Lower(name).find(needle) != std::string::npos;
      if (!match) continue;
      out->openPort(i, "out");
      if (errors->failed || !out->isPortOpen()) return nullptr;
      // JACK applies a new connection at the start of a later process cycle
      // and drops what is sent before it; two long periods (1024 frames at
      // 44.1 kHz are 23 ms) cover it. ALSA connects at once.
      if (api == RtMidi::UNIX_JACK) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return std::make_unique<RtMidiOutput>(std::move(out), std::move(errors));
    }
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<MidiOutput> OpenMidiOutput() {
  const char* wanted = std::getenv("QUMPLAY_MIDI_OUT");
  if (wanted != nullptr && *wanted == '\0') wanted = nullptr;
  const char* force = std::getenv("QUMBRA_MIDI_API");
  std::vector<RtMidi::Api> apis = {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK};
  if (force != nullptr && Lower(force) == "alsa") apis = {RtMidi::LINUX_ALSA};
  if (force != nullptr && Lower(force) == "jack") apis = {RtMidi::UNIX_JACK};
  for (RtMidi::Api api : apis)
    if (auto out = OpenWith(api, wanted)) return out;
  return nullptr;
}

}  // namespace qumbra
