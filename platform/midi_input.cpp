#include "platform/midi_input.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "platform/quiet_stderr.h"

namespace qumbra {

namespace {

MidiInDevice* g_device = nullptr;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<RtMidi::Api> Apis() {
  const char* force = std::getenv("QUMBRA_MIDI_API");
  if (force != nullptr && Lower(force) == "alsa") return {RtMidi::LINUX_ALSA};
  if (force != nullptr && Lower(force) == "jack") return {RtMidi::UNIX_JACK};
  return {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK};
}

struct ErrorFlag {
  std::atomic<bool> failed{false};
};

void RecordError(RtMidiError::Type type, const std::string&, void* user) {
  if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
    static_cast<ErrorFlag*>(user)->failed.store(true);
}

// An input client on the service, or none. A service that cannot be reached
// shows in the constructor only as a warning on std::cerr, or as a throw.
std::unique_ptr<RtMidiIn> MakeClient(RtMidi::Api api, ErrorFlag& errors) {
  QuietStderr quiet;
  std::ostringstream warnings;
  std::streambuf* cerr = std::cerr.rdbuf(warnings.rdbuf());
  std::unique_ptr<RtMidiIn> in;
  try {
    in = std::make_unique<RtMidiIn>(api, "qumbra", 100);
  } catch (...) {
  }
  std::cerr.rdbuf(cerr);
  if (!in || !warnings.str().empty()) return nullptr;
  in->setErrorCallback(&RecordError, &errors);
  return in;
}

void OnMessage(double deltaSeconds, std::vector<unsigned char>* message, void* user) {
  if (message == nullptr || message->empty()) return;
  static_cast<MidiInDevice*>(user)->Receive(message->data(), message->size(), deltaSeconds);
}

}  // namespace

struct MidiInDevice::Port {
  ErrorFlag errors;  // outlives in, whose error callback writes it
  std::unique_ptr<RtMidiIn> in;
};

MidiInDevice::MidiInDevice() { g_device = this; }

MidiInDevice::~MidiInDevice() {
  Release();
  if (g_device == this) g_device = nullptr;
}

MidiInDevice* MidiInDevice::Current() { return g_device; }

bool MidiInDevice::Create() {
  Release();
  for (RtMidi::Api api : Apis()) {
    ErrorFlag errors;
    auto probe = MakeClient(api, errors);
    if (!probe) continue;
    std::vector<std::string> names;
    try {
      QuietStderr quiet;
      unsigned count = probe->getPortCount();
      for (unsigned i = 0; i < count && !errors.failed.load(); ++i) names.push_back(probe->getPortName(i));
    } catch (...) {
      names.clear();
    }
    if (errors.failed.load() || names.empty()) continue;
    names_ = std::move(names);
    api_ = static_cast<int>(api);
    return true;  // the probe client goes; Open makes the port's own
  }
  return false;
}

void MidiInDevice::Release() {
  Close();
  names_.clear();
  api_ = 0;
}

bool MidiInDevice::IsOpen() const { return port_ != nullptr; }

const char* MidiInDevice::Name(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < names_.size() ? names_[static_cast<size_t>(index)].c_str() : "";
}

bool MidiInDevice::Open(int32_t index) {
  Close();
  if (index < 0 || static_cast<size_t>(index) >= names_.size()) return false;
  auto port = std::make_unique<Port>();
  port->in = MakeClient(static_cast<RtMidi::Api>(api_), port->errors);
  if (!port->in) return false;
  try {
    QuietStderr quiet;
    // Ports come and go: open the listed port by its name, wherever it
    // stands now; one that has gone is an open failure.
    const std::string& wanted = names_[static_cast<size_t>(index)];
    unsigned count = port->in->getPortCount();
    unsigned found = count;
    for (unsigned i = 0; i < count && found == count; ++i)
      if (port->in->getPortName(i) == wanted) found = i;
    if (found == count || port->errors.failed.load()) return false;
    // Sysex arrives; timing clock and active sensing are dropped here.
    port->in->ignoreTypes(false, true, true);
    driverSeconds_ = 0.0;
    port->in->setCallback(&OnMessage, this);
    port->in->openPort(found, "in");
    if (port->errors.failed.load() || !port->in->isPortOpen()) {
      port->in.reset();
      return false;
    }
  } catch (...) {
    port->in.reset();
    return false;
  }
  port_ = std::move(port);
  return true;
}

void MidiInDevice::Close() {
  if (!port_) return;
  try {
    QuietStderr quiet;
    port_->in->cancelCallback();
    port_->in->closePort();
    // Deleting the client joins the service's thread: after this no
    // callback is running or will run.
    port_->in.reset();
  } catch (...) {
  }
  port_.reset();
}

void MidiInDevice::Receive(const unsigned char* bytes, size_t length, double deltaSeconds) {
  driverSeconds_ += deltaSeconds;
  const uint32_t driverTime = static_cast<uint32_t>(static_cast<uint64_t>(driverSeconds_ * 1000.0));
  if (bytes[0] == 0xF0) {
    // Handed on as the port's 64-byte buffers would carry it.
    for (size_t at = 0; at < length; at += kLongBufferBytes) {
      const size_t piece = std::min<size_t>(kLongBufferBytes, length - at);
      OnLongMessage(bytes + at, static_cast<uint32_t>(piece), driverTime);
    }
    return;
  }
  uint32_t packed = 0;
  for (size_t i = 0; i < length && i < 3; ++i) packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  OnShortMessage(packed, driverTime);
}

}  // namespace qumbra
