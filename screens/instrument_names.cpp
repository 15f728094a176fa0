#include "screens/instrument_names.h"

#include <cstdint>

#include "tones/file_image.h"

namespace qumbra {

namespace {

// Far more than 128 names need; a larger file is not an instrument list.
constexpr uint64_t kMaxFileBytes = 1u << 20;

}  // namespace

bool InstrumentNames::Load(const char* fileName) {
  for (std::string& name : names_) name.clear();
  FileImage file;
  if (fileName == nullptr || !file.Open(fileName, kMaxFileBytes)) return false;
  const uint8_t* pos = file.Data();
  const uint8_t* const end = file.End();
  for (std::string& name : names_) {
    if (pos >= end) break;
    const uint8_t* lineEnd = pos;
    while (lineEnd < end && *lineEnd != '\r') ++lineEnd;
    name.assign(reinterpret_cast<const char*>(pos), static_cast<size_t>(lineEnd - pos));
    // The carriage return and the line feed after it; a file ending in a
    // lone carriage return has nothing after it to skip.
    pos = end - lineEnd > 2 ? lineEnd + 2 : end;
  }
  return true;
}

const std::string& InstrumentNames::Name(int program) const {
  static const std::string kEmpty;
  return program >= 0 && program < kCount ? names_[static_cast<size_t>(program)] : kEmpty;
}

}  // namespace qumbra
