/*
 * Maps a file name to a compressed sound format by comparing its last extension, lower-cased, with
 * a small table.
 */
#include "platform/sound_file_name.h"

#include <cctype>

namespace qumbra {

SoundFileFormat SoundFileFormatOf(const std::string& name) {
  struct Extension {
    const char* text;
    SoundFileFormat format;
  };
  constexpr Extension kExtensions[] = {{".flac", SoundFileFormat::kFlac},
                                       {".ogg", SoundFileFormat::kVorbis},
                                       {".opus", SoundFileFormat::kOpus},
                                       {".mp3", SoundFileFormat::kMp3}};
  const size_t dot = name.rfind('.');
  // A slash after the last dot puts that dot in a directory name: "out.d/song" has no extension,
  // while "a.b/song.OGG" goes on as ".OGG".
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return SoundFileFormat::kNone;
  std::string extension = name.substr(dot);
  for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const Extension& e : kExtensions)
    if (extension == e.text) return e.format;
  return SoundFileFormat::kNone;
}

}  // namespace qumbra
