// Turns the output settings into an open port, with the one fallback.
#pragma once

namespace qumbra {

class CurrentPort;
struct Settings;

// Opens the output that byte 0 of the settings names, with the parameters
// of bytes 1-5. When it cannot be opened: "midiport create error", the null
// port, and byte 0 becomes 3 (none), so the settings show the port that is
// really open. Nothing is saved. There is always a current port afterwards.
void SelectOutput(Settings& settings, CurrentPort& port);
// The same on the process-wide holder.
void SelectOutput(Settings& settings);

}  // namespace qumbra
