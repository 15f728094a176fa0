/*
 * Runs a JACK client with one MIDI input and two audio outputs and hands its process cycles to a
 * processor. Open creates the client and its ports, and Activate then installs the process
 * callback and starts the cycles. JACK connects only the ports of an active client, so the Connect
 * calls come after Activate. libjack calls the free functions here with the JackClient as their
 * argument, and they forward to its On methods. An atomic xrun count and an atomic shutdown flag
 * carry news from libjack's threads to the callers.
 */
#include "platform/jack_client.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qumbra {

namespace {

// The class holds its handles as void*, so its header does without JACK's; these two casts give
// them their types back.
jack_client_t* C(void* client) { return static_cast<jack_client_t*>(client); }
jack_port_t* P(void* port) { return static_cast<jack_port_t*>(port); }

int ProcessEntry(jack_nframes_t frames, void* arg) { return static_cast<JackClient*>(arg)->OnProcess(frames); }

int XrunEntry(void* arg) {
  static_cast<JackClient*>(arg)->OnXrun();
  return 0;
}

void ShutdownEntry(jack_status_t, const char* reason, void* arg) { static_cast<JackClient*>(arg)->OnShutdown(reason); }

// libjack prints its own complaints (a server it cannot reach, say) on
// standard error; the caller words the failure once instead.
void Silent(const char*) {}

// Several bits can be set at once and the first match wins, so JackFailure with JackServerFailed
// reads as a missing server, while JackFailure alone falls through to the last line.
std::string StatusText(jack_status_t status) {
  if (status & JackServerFailed) return "no JACK server is running";
  if (status & JackNameNotUnique) return "the client name is taken";
  if (status & JackVersionError) return "the JACK server speaks another protocol version";
  if (status & JackShmFailure) return "JACK's shared memory cannot be reached";
  return "the JACK server refused the client";
}

}  // namespace

uint32_t JackPeriod::MidiEventCount() const { return midi_ != nullptr ? jack_midi_get_event_count(midi_) : 0; }

// The bytes are not copied: event points into the port's buffer, which is good for this cycle
// only.
bool JackPeriod::MidiEvent(uint32_t index, JackMidiEvent& event) const {
  jack_midi_event_t raw;
  if (midi_ == nullptr || jack_midi_event_get(&raw, midi_, index) != 0) return false;
  event.frame = raw.time;
  event.bytes = raw.buffer;
  event.size = static_cast<uint32_t>(raw.size);
  return true;
}

bool JackClient::Open(const char* name, std::string* error) {
  Close();
  jack_set_error_function(Silent);
  jack_set_info_function(Silent);
  jack_status_t status{};
  jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
  if (client == nullptr) {
    if (error) *error = StatusText(status);
    return false;
  }
  client_ = client;
  // Asked back because the server may have changed the name to make it unique.
  name_ = jack_get_client_name(client);
  // The last session's state is cleared before the callbacks are set below, so none of them can be
  // writing it meanwhile.
  gone_.store(false);
  xruns_.store(0);
  reason_[0] = '\0';
  midiIn_ = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
  out_[0] = jack_port_register(client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
  out_[1] = jack_port_register(client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
  // Closing the client also gives back whichever of the ports were registered.
  if (midiIn_ == nullptr || out_[0] == nullptr || out_[1] == nullptr) {
    if (error) *error = "the JACK server refused the client's ports";
    Close();
    return false;
  }
  // JACK wants its callbacks set before the client is activated.
  jack_set_xrun_callback(client, XrunEntry, this);
  jack_on_info_shutdown(client, ShutdownEntry, this);
  return true;
}

bool JackClient::Activate(JackProcessor& processor, std::string* error) {
  if (client_ == nullptr) {
    if (error) *error = "no JACK client is open";
    return false;
  }
  // Set before activation, since the first cycle may run before jack_activate returns and
  // OnProcess uses the pointer without a test.
  processor_ = &processor;
  if (jack_set_process_callback(C(client_), ProcessEntry, this) != 0 || jack_activate(C(client_)) != 0) {
    if (error) *error = "the JACK server did not activate the client";
    processor_ = nullptr;
    return false;
  }
  return true;
}

void JackClient::Close() {
  if (client_ == nullptr) return;
  // Deactivates first: once it returns no process call runs.
  jack_client_close(C(client_));
  // Cleared only after the close, because a running cycle still reads these fields. The name, the
  // xrun count and the shutdown reason stay readable.
  client_ = nullptr;
  midiIn_ = out_[0] = out_[1] = nullptr;
  processor_ = nullptr;
}

uint32_t JackClient::SampleRate() const { return client_ ? jack_get_sample_rate(C(client_)) : 0; }
uint32_t JackClient::BufferFrames() const { return client_ ? jack_get_buffer_size(C(client_)) : 0; }
uint32_t JackClient::FrameTime() const { return client_ ? jack_frame_time(C(client_)) : 0; }

std::string JackClient::MidiInPortName() const { return midiIn_ ? jack_port_name(P(midiIn_)) : ""; }

std::string JackClient::AudioPortName(int channel) const {
  void* port = out_[channel == 0 ? 0 : 1];
  return port ? jack_port_name(P(port)) : "";
}

bool JackClient::ConnectMidiFrom(const std::string& source, std::string* error) {
  if (client_ == nullptr) return false;
  std::string chosen;
  const char** ports = jack_get_ports(C(client_), nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
  if (ports != nullptr) {
    // An exact match anywhere in the list beats a partial one: "synth:out" finds its own port even
    // when "synth:out_2" is listed first. The name is copied, as jack_free takes the list away.
    for (int i = 0; ports[i] != nullptr && chosen.empty(); ++i)
      if (source == ports[i]) chosen = ports[i];
    for (int i = 0; ports[i] != nullptr && chosen.empty(); ++i)
      if (std::strstr(ports[i], source.c_str()) != nullptr) chosen = ports[i];
    jack_free(ports);
  }
  if (chosen.empty()) {
    if (error) *error = "no JACK MIDI output port is named like \"" + source + "\"";
    return false;
  }
  int rc = jack_connect(C(client_), chosen.c_str(), MidiInPortName().c_str());
  // EEXIST means the two ports are already connected, which is what was asked for.
  if (rc != 0 && rc != EEXIST) {
    if (error) *error = "cannot connect " + chosen + " to " + MidiInPortName();
    return false;
  }
  return true;
}

bool JackClient::ConnectAudioToPlayback(std::string* error) {
  if (client_ == nullptr) return false;
  std::vector<std::string> playback;
  const char** ports = jack_get_ports(C(client_), nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
  if (ports != nullptr) {
    for (int i = 0; ports[i] != nullptr && playback.size() < 2; ++i) playback.emplace_back(ports[i]);
    jack_free(ports);
  }
  if (playback.empty()) {
    if (error) *error = "the JACK server has no playback ports";
    return false;
  }
  // A single playback port takes both channels.
  for (int channel = 0; channel < 2; ++channel) {
    // With two ports, channel 1 takes index 1; with one, both channels take index 0 and JACK mixes
    // them.
    const std::string& target = playback[playback.size() == 1 ? 0 : channel];
    int rc = jack_connect(C(client_), AudioPortName(channel).c_str(), target.c_str());
    if (rc != 0 && rc != EEXIST) {
      if (error) *error = "cannot connect " + AudioPortName(channel) + " to " + target;
      return false;
    }
  }
  return true;
}

// Seeing gone_ set, by an acquiring load, guarantees that the text OnShutdown wrote before it is
// complete.
std::string JackClient::GoneReason() const { return ServerGone() ? reason_ : ""; }

int JackClient::OnProcess(uint32_t frames) {
  auto* left = static_cast<float*>(jack_port_get_buffer(P(out_[0]), frames));
  auto* right = static_cast<float*>(jack_port_get_buffer(P(out_[1]), frames));
  void* midi = jack_port_get_buffer(P(midiIn_), frames);
  // The buffers above are fetched anew each cycle, as JACK may move them. jack_last_frame_time is
  // the time of this cycle's first frame, so adding an event's frame gives that event's server
  // time.
  JackPeriod period(frames, jack_last_frame_time(C(client_)), midi, left, right);
  processor_->Process(period);
  return 0;
}

// At most 255 characters go into the 256-byte reason_, whose last byte stays zero and ends the
// string.
void JackClient::OnShutdown(const char* reason) {
  // Called once; copies without allocating since the thread is libjack's.
  std::strncpy(reason_, reason != nullptr && *reason != '\0' ? reason : "the JACK server shut down", sizeof reason_ - 1);
  gone_.store(true, std::memory_order_release);
}

}  // namespace qumbra
