// qumplay-desktop: the whole Standard MIDI File player, started by qumplay
// (with the user's arguments) for everything but a render to WAV. Opens its
// window (a running player takes the song instead), plays from a terminal
// (--console), renders offline (--render, any format), makes a video
// (--video) or sends a command to a running player (--remote).
#include "apps/qumplay_command_line.h"
#include "platform/program_directory.h"
#include "platform/program_name.h"
#include "player_app/player_app.h"
#include "shell/console_play.h"
#include "shell/offline_render.h"
#include "shell/remote_client.h"
#include "shell/video_export.h"

int main(int argc, char** argv) {
  using Mode = qumbra::QumplayCommand::Mode;
  qumbra::PresentAs("qumplay");
  qumbra::QumplayCommand command = qumbra::ReadQumplayCommandLine(argc, argv);
  if (command.exitStatus) return *command.exitStatus;
  switch (command.mode) {
    case Mode::Remote:
      return qumbra::RunRemote(command.remote);
    case Mode::CheckOutput:
      qumbra::SetDirectoryToProgram();
      return qumbra::CheckOutput(command.console);
    case Mode::Window: {
      // The player moves to its own folder itself, after looking for one
      // that runs already.
      qumbra::PlayerApp app(qumbra::PlayerOptions{command.windowSong, command.windowScale});
      return qumbra::ProgramEntry(argc, argv);
    }
    case Mode::Video:
      qumbra::SetDirectoryToProgram();
      return qumbra::ExportVideo(command.video);
    case Mode::Render:
      qumbra::SetDirectoryToProgram();
      return qumbra::RenderSong(command.render);
    case Mode::Console:
      qumbra::SetDirectoryToProgram();
      return qumbra::PlayInConsole(command.console);
  }
  return 2;
}
