// qumplay --video: the player's 640 x 480 composition and the song's sound
// as one video file, made offline on the render's virtual clock. The sound
// track is the very samples --render writes for the same options; frame k
// shows the screens at virtual time k / fps, drawn by the window's own
// screen set after the render has reached that time. No window, display or
// sound device is needed, and two runs give the same decoded frames.
#pragma once

#include <cstdint>
#include <string>

#include "shell/offline_render.h"

namespace qumbra {

struct VideoOptions {
  RenderOptions render;    // tone file, voices, level shift and song; its output is not used
  std::string output;      // .mp4, .mkv or .webm
  uint8_t screen = 1;      // 1 KB.FULL, 2 KB.HALF, 3 KB.FLOW7, 4 KB.FLOW12, 5 DRUM FLOW
  int32_t fps = 30;        // 30 or 60: a whole number of sound frames (1470 or 735) per picture
  int32_t scale = 1;       // 1-3, nearest neighbour
  std::string dataFolder;  // holds bmp.dat, fnm.dat, fsm.dat and inst.dat; empty: the current folder
};

// Returns the exit status: 0, or 1 after one line on stderr. The output goes
// through a temporary renamed at the end, as for --render; a failure or a
// signal leaves nothing. On a terminal a progress line shows on stderr.
int ExportVideo(const VideoOptions& options);

}  // namespace qumbra
