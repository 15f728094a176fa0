// qumbra: the sound module. Plays what arrives on the MIDI input picked on
// its screen through the FM engine; settings come from "module.ini". With
// --jack (or Audio(jack) in module.ini) it is a JACK client instead, without
// a window, played through its own MIDI port.
#include <cstdio>
#include <cstring>
#include <string>

#include "module/jack_module.h"
#include "module/module_app.h"
#include "module/module_config.h"
#include "platform/program_directory.h"

namespace {

qumbra::ModuleApp g_app;

constexpr const char* kUsage =
    "usage: qumbra [--jack [--connect-midi PORT] [--connect-audio]]\n"
    "  Settings are read from module.ini beside the program:\n"
    "  MidiIn(n) ToneFile(name) BufLen(ms) Voice(n) LvShift(n) Audio(sdl|jack).\n"
    "  Left/Right pick the MIDI input, Return starts, Escape stops.\n"
    "  --jack               a JACK client \"qumbra\" with one period of latency\n"
    "                       (the server must run at 44100 Hz); Ctrl+C ends it\n"
    "  --connect-midi PORT  connects the JACK MIDI output port named PORT (or\n"
    "                       the first whose name contains it) to the module\n"
    "  --connect-audio      connects the module to the first two playback ports\n";

}  // namespace

int main(int argc, char** argv) {
  bool jack = false;
  qumbra::JackModuleOptions options;
  bool connecting = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--jack") == 0) {
      jack = true;
    } else if (std::strcmp(argv[i], "--connect-audio") == 0) {
      options.connectAudio = true;
      connecting = true;
    } else if (std::strcmp(argv[i], "--connect-midi") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "qumbra: --connect-midi needs a port name\n%s", kUsage);
        return 2;
      }
      options.connectMidi = argv[++i];
      connecting = true;
    }
  }
  qumbra::SetDirectoryToProgram();
  qumbra::ModuleConfig config;
  config.ReadConfig();
  if (!jack && config.audio != qumbra::ModuleAudio::Jack) {
    if (connecting) {
      std::fprintf(stderr, "qumbra: --connect-midi and --connect-audio are for the JACK client (--jack)\n");
      return 2;
    }
    return qumbra::ProgramEntry(argc, argv);
  }
  if (config.writeDefault) config.WriteDefaultConfig();
  return qumbra::RunJackModule(config, options);
}
