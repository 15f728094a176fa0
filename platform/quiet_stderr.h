// While one of these lives, file descriptor 2 points at /dev/null.
//
// ALSA, JACK, RtMidi and SDL print their own complaints while a service is
// probed, and a missing service (no sound card, no MIDI server) is the
// normal case on many machines: the caller's one-line report is the message
// the user should see. Output of other threads during the probe is lost
// with it, so keep the scope to the probe itself.
#pragma once

namespace qumbra {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace qumbra
