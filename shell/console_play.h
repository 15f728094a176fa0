// qumplay --console: plays a song without a window through the output the
// settings (or the command line) name, on the real clock and sound device,
// with a status line on the terminal.
#pragma once

#include <optional>
#include <string>

namespace qumbra {

struct ConsoleOptions {
  std::string song;
  std::optional<int> output;  // output setting 0-3 overriding "setting.dat"
  bool noFallback = false;    // an output that cannot open ends the run
};

// Exit status when noFallback is set and the output could not open.
inline constexpr int kOutputUnavailable = 3;

// Plays to the end of the song or to Ctrl+C; returns the exit status.
int PlayInConsole(const ConsoleOptions& options);

// Opens the output the settings (or options.output) name and closes it
// again: 0 when it opened, kOutputUnavailable when it could not.
int CheckOutput(const ConsoleOptions& options);

// "qumbra", "mm-out", "ms-ss" or "null" (any case) as an output setting.
std::optional<int> OutputSettingByName(const std::string& name);

}  // namespace qumbra
