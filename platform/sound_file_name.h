// Which compressed format an output name asks --render for, by its
// extension (any case); every other name is a WAV file. The one rule for
// the writer (platform/sound_file_writer.h) and for qumplay's choice
// between rendering itself and handing over to the full program.
#pragma once

#include <cstdint>
#include <string>

namespace qumbra {

enum class SoundFileFormat : uint8_t { kNone, kFlac, kVorbis, kOpus, kMp3 };

// .flac, .ogg (Vorbis), .opus or .mp3 at the end of the name's last path
// component; kNone for any other name.
SoundFileFormat SoundFileFormatOf(const std::string& name);

}  // namespace qumbra
