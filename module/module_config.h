// "module.ini": the module's settings, as key(value) words in a small text
// file beside the program.
#pragma once

#include <cstdint>
#include <string>

namespace qumbra {

inline constexpr const char* kModuleConfigFile = "module.ini";

// Where the sound goes: SDL's looping buffer (the default) or a JACK client
// with one period of latency.
enum class ModuleAudio { Sdl, Jack };

struct ModuleConfig {
  // Set unless the file was read cleanly and no value had to be clamped.
  bool writeDefault = true;
  std::string toneFile = "tone.dat";  // ToneFile
  int32_t midiIn = 1;                 // MidiIn: 1-based device number, 1 or more
  int32_t voices = 24;                // Voice: 1-128
  int32_t levelShift = 6;             // LvShift: 1-16
  int32_t bufferMs = 100;             // BufLen: 50-4000
  ModuleAudio audio = ModuleAudio::Sdl;  // Audio: sdl or jack; absent from the default file

  // The defaults, then whatever the file holds, clamped. Never fails: an
  // unreadable or broken file leaves the defaults (or what was read up to
  // the break) and the write flag set. An Audio value other than sdl or
  // jack counts as clamped to sdl.
  void ReadConfig(const char* fileName = kModuleConfigFile);
  // Replaces the file with the five default lines, CR LF ended, in one
  // step: the new file is written and flushed under a temporary name, then
  // renamed over the old one (through a symbolic link, to the file it
  // names). The replaced file itself is kept as its name + ".bak", linked or
  // renamed, never copied, so a full disk cannot cost it. A file that
  // already holds exactly the defaults is left as it is and makes no backup,
  // so the backup of what the user wrote survives a second rewrite. When the
  // file cannot be replaced it stays untouched and one line on standard
  // error says why: "cannot rewrite module.ini: No space left on device".
  void WriteDefaultConfig(const char* fileName = kModuleConfigFile) const;
};

// The default file's exact bytes.
inline constexpr const char* kDefaultModuleConfig =
    "MidiIn(1)\r\nToneFile(tone.dat)\r\nBufLen(100)\r\nVoice(24)\r\nLvShift(6)\r\n";

}  // namespace qumbra
