#include "shell/settings.h"

#include <string>

#include "platform/file_replace.h"
#include "platform/message_box.h"
#include "tones/file_image.h"

namespace qumbra {
namespace {

constexpr std::array<uint8_t, Settings::kSize> kDefaults = Settings::kDefaultBytes;
// A longer file gives its first 11 bytes up to this size; no settings file
// comes near it, and beyond it the file is not read into memory.
constexpr uint64_t kMaxFileBytes = 64u << 10;

constexpr std::array<uint8_t, Settings::kSize> kChoices = {4, 3, 2, 5, 5, 5, 7, 2, 5, 5, 5};

constexpr uint32_t kSampleRates[] = {11025, 22050, 44100};
constexpr uint32_t kBufferMs[] = {50, 75, 100, 150, 200};
constexpr int32_t kVoices[] = {8, 16, 24, 32, 64};
constexpr int32_t kLevelShifts[] = {4, 5, 6, 7, 8};
constexpr uint8_t kMuteLevels[] = {0, 2, 4, 6, 8, 10, 12};
constexpr uint32_t kSleepActiveTable[] = {0, 1, 2, 5, 10};
constexpr uint32_t kSleepInactiveTable[] = {10, 20, 30, 40, 50};
constexpr uint32_t kFpsLimits[] = {60, 80, 100, 120, 0};

}  // namespace

int32_t Settings::Choices(int byte) { return kChoices[static_cast<size_t>(byte)]; }

uint8_t Settings::DefaultOf(int byte) { return kDefaults[static_cast<size_t>(byte)]; }

void Settings::Defaults() { bytes = kDefaults; }

void Settings::Load(const char* path) {
  // Through FileImage: a FIFO or device is refused before the open, which
  // would wait for a writer for ever. Beyond the size or not a regular file:
  // the defaults and one line.
  FileImage file;
  if (!file.Open(path, kMaxFileBytes)) {
    Defaults();
    // Missing or unreadable is a first start, and silent; this is not.
    const FileImage::Error error = file.LastError();
    if (error == FileImage::Error::kNotRegular || error == FileImage::Error::kTooLarge) {
      const std::string line =
          std::string("cannot read ") + path + ": " + file.ErrorText() + "; using the default settings";
      PrintErrorLine(line.c_str());
    }
    return;
  }
  if (file.Size() < static_cast<uint32_t>(kSize)) {
    Defaults();
    return;
  }
  const uint8_t* read = file.Data();
  for (size_t k = 0; k < static_cast<size_t>(kSize); ++k) bytes[k] = read[k] < kChoices[k] ? read[k] : kDefaults[k];
}

bool Settings::Save(const char* path, std::string* reason) const {
  return ReplaceFileContents(path, bytes.data(), bytes.size(), reason);
}

uint8_t Settings::Index(int byte) const {
  const auto k = static_cast<size_t>(byte);
  return bytes[k] < kChoices[k] ? bytes[k] : kDefaults[k];
}

int32_t Settings::PortKind() const { return (Index(kOutput) + 1) % 4; }
uint32_t Settings::SampleRateHz() const { return kSampleRates[Index(kSamplingRate)]; }
bool Settings::Effects() const { return Index(kEffect) != 0; }
uint32_t Settings::BufferMs() const { return kBufferMs[Index(kBufferLength)]; }
int32_t Settings::Voices() const { return kVoices[Index(kVoice)]; }
int32_t Settings::LevelShiftValue() const { return kLevelShifts[Index(kLevelShift)]; }
uint8_t Settings::MuteLevelValue() const { return kMuteLevels[Index(kMuteLevel)]; }
bool Settings::MouseCursorShown() const { return Index(kMouseCursor) != 0; }
uint32_t Settings::SleepActiveMs() const { return kSleepActiveTable[Index(kSleepActive)]; }
uint32_t Settings::SleepInactiveMs() const { return kSleepInactiveTable[Index(kSleepInactive)]; }
uint32_t Settings::FpsLimitValue() const { return kFpsLimits[Index(kFpsLimit)]; }

Settings& CurrentSettings() {
  static Settings settings;
  return settings;
}

}  // namespace qumbra
