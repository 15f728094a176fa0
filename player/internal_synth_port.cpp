/*
 * Plays messages on the internal synthesizer by one of three routes: a sound device, a JACK
 * client, or offline without opening a device. Each route starts with Close, so a port can be
 * created again with other settings. Until created_ is true messages are dropped; after that
 * jackSynth_ decides which synthesizer gets them and which clock stamps them.
 */
#include "player/internal_synth_port.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/message_box.h"

namespace qumbra {

namespace {

constexpr uint32_t kJackRate = 44100;  // the engine's only rate

bool JackWanted() {
  // Only the exact lower-case value selects JACK; unset or different text means the sound device.
  const char* audio = std::getenv("QUMPLAY_AUDIO");
  return audio != nullptr && std::strcmp(audio, "jack") == 0;
}

}  // namespace

InternalSynthPort::InternalSynthPort(MsClock& clock) : clock_(clock), synth_(clock) {}

InternalSynthPort::~InternalSynthPort() { Close(); }

bool InternalSynthPort::Create(uint32_t bufferMs, int32_t voices, int32_t levelShift) {
  Close();
  if (JackWanted()) {
    created_ = CreateOnJack(voices, levelShift);
    return created_;
  }
  if (!sound_.Open(2, 44100, 16)) return false;
  created_ = synth_.Create(bufferMs, voices, levelShift, kToneFileName);
  return created_;
}

bool InternalSynthPort::CreateOffline(const char* toneFileName, int32_t voices, int32_t levelShift) {
  Close();
  created_ = synth_.CreateOffline(voices, levelShift, toneFileName);
  return created_;
}

bool InternalSynthPort::CreateOnJack(int32_t voices, int32_t levelShift) {
  // Declared before the client, so on an early return the client is destroyed first, as in Close.
  auto synth = std::make_unique<JackSynth>();
  auto client = std::make_unique<JackClient>();
  if (!synth->Create(voices, levelShift, kToneFileName)) return false;
  std::string error;
  char line[256];
  if (!client->Open("qumplay", &error)) {
    std::snprintf(line, sizeof line, "cannot start the JACK client: %s", error.c_str());
    PrintErrorLine(line);
    return false;
  }
  // Checked before Activate, since nothing here resamples: a server at 48000 Hz is refused.
  if (client->SampleRate() != kJackRate) {
    std::snprintf(line, sizeof line, "the JACK server runs at %u Hz; the FM engine plays at %u Hz only",
                  client->SampleRate(), kJackRate);
    PrintErrorLine(line);
    return false;
  }
  if (!client->Activate(*synth, &error)) {
    std::snprintf(line, sizeof line, "cannot start the JACK client: %s", error.c_str());
    PrintErrorLine(line);
    return false;
  }
  // A player is heard at once; without playback ports it still plays for
  // whoever connects.
  if (!client->ConnectAudioToPlayback(&error)) PrintErrorLine(error.c_str());
  // Stored only once activation has succeeded, so a set jackSynth_ implies a jackClient_ for the
  // send methods; moving the pointers leaves the activated synthesizer at its address.
  jackSynth_ = std::move(synth);
  jackClient_ = std::move(client);
  return true;
}

void InternalSynthPort::Close() {
  created_ = false;
  jackClient_.reset();  // no process call after this
  jackSynth_.reset();
  synth_.Destroy();
  sound_.Close();
}

void InternalSynthPort::SendShort(uint32_t message) {
  if (!created_) return;
  if (jackSynth_)
    jackSynth_->SendShortMessage(jackClient_->FrameTime(), message);
  else
    synth_.SendShortMessage(clock_.Now(), message);
}

void InternalSynthPort::SendLong(const LongMessage& message) {
  if (!created_ || message.data == nullptr || message.length == 0) return;
  const SystemCommandBytes command = SystemCommandFromSysEx(message.data, message.length);
  // A zero first byte is taken as no command to pass on, so the message is dropped.
  if (command[0] == 0) return;
  if (jackSynth_)
    jackSynth_->SendSystemCommand(jackClient_->FrameTime(), command);
  else
    synth_.SendSystemCommand(clock_.Now(), command);
}

}  // namespace qumbra
