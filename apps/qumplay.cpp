// qumplay: the Standard MIDI File player's front program. A render to a WAV
// file (or to standard output) runs here, in a program that links only the
// engine, the song player and the C and C++ runtimes, so that the dynamic
// loader has four libraries to bind instead of some 170. Every other mode
// (the window, --console, --video, --remote, --check-output, compressed
// renders) is handed, with the same arguments, to qumplay-desktop beside
// it, which links the desktop's libraries.
#include "apps/qumplay_command_line.h"
#include "platform/exec_sibling.h"
#include "platform/program_directory.h"
#include "platform/sound_file_name.h"
#include "shell/offline_render.h"

int main(int argc, char** argv) {
  using Mode = qumbra::QumplayCommand::Mode;
  qumbra::QumplayCommand command = qumbra::ReadQumplayCommandLine(argc, argv);
  if (command.exitStatus) return *command.exitStatus;
  if (command.mode == Mode::Render &&
      qumbra::SoundFileFormatOf(command.render.output) == qumbra::SoundFileFormat::kNone) {
    qumbra::SetDirectoryToProgram();
    return qumbra::RenderSong(command.render);
  }
  // Still in the caller's working directory: the full program resolves the
  // same relative paths.
  return qumbra::ExecSibling("qumplay-desktop", argv);
}
