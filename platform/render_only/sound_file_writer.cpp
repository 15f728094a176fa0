// No libsndfile in this program: qumplay hands compressed outputs to
// qumplay-desktop before rendering, so a writer here never opens.
#include "platform/sound_file_writer.h"

#include "platform/sound_file_name.h"

namespace qumbra {

struct SoundFileWriter::File {};

SoundFileWriter::SoundFileWriter() = default;
SoundFileWriter::~SoundFileWriter() = default;

bool SoundFileWriter::Handles(const std::string& name) { return SoundFileFormatOf(name) != SoundFileFormat::kNone; }

bool SoundFileWriter::Fail(const std::string& what) {
  error_ = what;
  return false;
}

bool SoundFileWriter::Open(const std::string&, const std::string&) {
  return Fail("compressed formats are written by qumplay-desktop");
}
bool SoundFileWriter::Write(const int16_t*, uint32_t) { return Fail("not open"); }
bool SoundFileWriter::Finish() { return Fail("not open"); }

}  // namespace qumbra
