/*
 * Builds tone text and MIDI files in memory and reads WAV output back, so the program tests can
 * make their inputs and check samples without fixture files. Both song builders finish the track
 * bytes first, because the track chunk's length field precedes them, and write lengths through
 * Put32. Events handed to OneTrackSong carry their own delta times, which VarLen can encode.
 */
#include "app_test_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "support/temp_file.h"

namespace qumbra::test {

std::string SmallToneFile() {
  return Crlf(
      "qumbratone 0.7\n"
      "// a plain two-operator tone and a short drum\n"
      "tone[0]{on(2) con(1) op[0]{con(2) al(1) tl(1) rt1(0.1)} op[1]{mul(2) tl(0.3) dt1(0.5) sl(0.1)}}\n"
      "tone[1]{perc(1) op[0]{al(1) tl(1) dt1(0.2) dl(0) sl(0)}}\n"
      "tonemap{tone[0]{tn(0)}}\n"
      "drumset[0]{note[36]{tn(1) sc(36)} note[38]{tn(1) sc(60) pan(40)} note[42]{tn(1) sc(90) alt(46)}}\n");
}

namespace {

void Put32(std::string& s, uint32_t v) {
  // Highest byte first, as MIDI files need: 500 becomes 00 00 01 F4.
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string OneNoteSong() {
  // The explicit lengths matter: built from the bare literal, the string would end at its first
  // zero byte.
  const std::string track = std::string("\x00\x90\x45\x64", 4) +   // note on, key 69
                            std::string("\x83\x74\x80\x45\x00", 5) +  // delta 500, note off
                            std::string("\x00\xFF\x2F\x00", 4);       // end of track
  std::string file = "MThd";
  Put32(file, 6);
  file += std::string("\x00\x00\x00\x01\x01\xF4", 6);  // format 0, one track, division 500
  file += "MTrk";
  Put32(file, static_cast<uint32_t>(track.size()));
  return file + track;
}

std::string VarLen(uint32_t value) {
  // The last byte holds the low seven bits with the top bit clear; those put before it have it
  // set. 500 gives 0x74, then 500 >> 7 = 3 gives 0x83 in front; 0 gives one zero byte.
  std::string bytes(1, static_cast<char>(value & 0x7F));
  while (value >>= 7) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return bytes;
}

std::string OneTrackSong(uint16_t division, const std::string& events) {
  const std::string track = events + std::string("\x00\xFF\x2F\x00", 4);
  std::string file = "MThd";
  Put32(file, 6);
  file += std::string("\x00\x00\x00\x01", 4);
  file += static_cast<char>(division >> 8);
  file += static_cast<char>(division & 0xFF);
  file += "MTrk";
  Put32(file, static_cast<uint32_t>(track.size()));
  return file + track;
}

Wav ParseWav(const std::string& bytes) {
  Wav wav;
  // The uint8_t casts keep bytes of 0x80 and above from being sign-extended into the higher bits.
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The length test comes first, so the fixed header offsets read below exist. A file with another
  // chunk before the data is rejected.
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 8, "WAVEfmt ") ||
      bytes.compare(36, 4, "data"))
    return wav;
  uint32_t dataBytes = u32(40);
  // One frame has 4 data bytes, so the RIFF size must be 40 and the file 48 bytes long.
  wav.valid = u32(4) == 36 + dataBytes && u32(16) == 16 && u16(20) == 1 && u16(22) == 2 &&
              u32(24) == 44100 && u32(28) == 176400 && u16(32) == 4 && u16(34) == 16 &&
              bytes.size() == 44 + size_t{dataBytes};
  if (!wav.valid) return wav;
  wav.samples.resize(dataBytes / 2);
  for (size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
  return wav;
}

std::vector<std::string> SharedMidiFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(SHARED_MIDI_DIR, ec)) {
    if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace qumbra::test
