// The module as a JACK client: no window and no device list, since JACK's
// own connections choose what plays it. It runs from the terminal with a
// status line until Ctrl+C, SIGTERM or the server's going away, and reloads
// the tone file when it changes without stopping the sound stream.
#pragma once

#include <cstdint>
#include <string>

#include "module/module_config.h"

namespace qumbra {

struct JackModuleOptions {
  std::string connectMidi;    // a MIDI output port to connect from, by name or part of it
  bool connectAudio = false;  // to the first two playback ports
};

// The engine's only rate; a server at any other is refused.
inline constexpr uint32_t kJackModuleRate = 44100;

// The exit status: 0 after a signal, 1 when the client cannot start (no
// server, another rate, a broken tone file) or the server went away.
int RunJackModule(const ModuleConfig& config, const JackModuleOptions& options);

}  // namespace qumbra
