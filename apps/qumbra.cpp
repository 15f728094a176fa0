// qumbra: the sound module. Plays what arrives on the MIDI input picked on
// its screen through the FM engine; settings come from "module.ini".
#include <cstdio>
#include <cstring>

#include "module/module_app.h"

namespace {

qumbra::ModuleApp g_app;

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::puts("usage: qumbra\n"
                "  Settings are read from module.ini beside the program:\n"
                "  MidiIn(n) ToneFile(name) BufLen(ms) Voice(n) LvShift(n).\n"
                "  Left/Right pick the MIDI input, Return starts, Escape stops.");
      return 0;
    }
  }
  return qumbra::ProgramEntry(argc, argv);
}
