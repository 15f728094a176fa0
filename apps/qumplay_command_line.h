// qumplay's command line, read the same way by both of its executables:
// qumplay (renders to WAV itself, hands every other mode over) and
// qumplay-desktop (everything else). Help and usage errors are printed
// here, so their text and status are the same whichever prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/console_play.h"
#include "shell/offline_render.h"
#include "shell/video_export.h"

namespace qumbra {

struct QumplayCommand {
  enum class Mode : uint8_t { Window, Console, Render, CheckOutput, Video, Remote };
  Mode mode = Mode::Window;
  // Set when reading the line ended the program (--help: 0, a usage error:
  // 2); the rest is then unset.
  std::optional<int> exitStatus;

  // Paths are absolute (against the working directory at the call), so
  // the program may move to its own folder afterwards.
  RenderOptions render;           // Render; song and tone file set
  VideoOptions video;             // Video; its render options set
  ConsoleOptions console;         // Console (song set) and CheckOutput
  std::string windowSong;         // Window; empty: start without a song
  int32_t windowScale = 0;        // Window; 0: the largest that fits
  std::vector<std::string> remote;  // Remote: the command for the running player
};

QumplayCommand ReadQumplayCommandLine(int argc, char* const argv[]);

}  // namespace qumbra
