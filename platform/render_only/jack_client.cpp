// No JACK in this program: the client never opens.
#include "platform/jack_client.h"

namespace qumbra {

namespace {

// The shared refusal of the calls that report an error; with a null pointer the reason is dropped
// and the result is still false.
bool NotHere(std::string* error) {
  if (error != nullptr) *error = "JACK is not part of this program";
  return false;
}

}  // namespace

// Zero agrees with MidiEvent below, which refuses every index and leaves its output argument
// untouched.
uint32_t JackPeriod::MidiEventCount() const { return 0; }
bool JackPeriod::MidiEvent(uint32_t, JackMidiEvent&) const { return false; }

bool JackClient::Open(const char*, std::string* error) { return NotHere(error); }
bool JackClient::Activate(JackProcessor&, std::string* error) { return NotHere(error); }
void JackClient::Close() {}
// Zero is no usable rate or size to divide by, so a caller goes by the result of Open first.
uint32_t JackClient::SampleRate() const { return 0; }
uint32_t JackClient::BufferFrames() const { return 0; }
uint32_t JackClient::FrameTime() const { return 0; }
std::string JackClient::MidiInPortName() const { return {}; }
std::string JackClient::AudioPortName(int) const { return {}; }
bool JackClient::ConnectMidiFrom(const std::string&, std::string* error) { return NotHere(error); }
bool JackClient::ConnectAudioToPlayback(std::string* error) { return NotHere(error); }
std::string JackClient::GoneReason() const { return {}; }
// Zero is what JACK takes as success from a process callback.
int JackClient::OnProcess(uint32_t) { return 0; }
void JackClient::OnShutdown(const char*) {}

}  // namespace qumbra
