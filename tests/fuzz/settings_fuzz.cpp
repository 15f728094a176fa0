// Reads arbitrary bytes as the player's "setting.dat", then checks that every
// byte is one of its choices: a short file gives the defaults, a longer one
// its first 11 bytes, each out-of-range byte its default. What loads saves and
// loads again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "shell/settings.h"
#include "tests/fuzz/fuzz_check.h"

using qumbra::fuzz::Check;

namespace {

// Load reads a named file: one per process, so parallel jobs do not meet.
const std::string& SettingsPath() {
  static const std::string path = "/tmp/qumbra-fuzz-settings-" + std::to_string(getpid()) + ".dat";
  return path;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qumbra::Settings;
  Check(WriteFile(SettingsPath(), data, size));
  Settings settings;
  settings.bytes.fill(0xFF);  // nothing of an earlier record may survive
  settings.Load(SettingsPath().c_str());

  for (int i = 0; i < Settings::kSize; ++i) {
    const uint8_t b = settings.bytes[static_cast<size_t>(i)];
    Check(b < Settings::Choices(i));
    Check(settings.Index(i) == b);
    if (size < Settings::kSize)
      Check(b == Settings::DefaultOf(i));
    else
      Check(b == (data[i] < Settings::Choices(i) ? data[i] : Settings::DefaultOf(i)));
  }
  // Every value the player reads, each from its table.
  Check(settings.PortKind() >= 0 && settings.PortKind() <= 3);
  (void)settings.SampleRateHz();
  (void)settings.Effects();
  (void)settings.BufferMs();
  (void)settings.Voices();
  (void)settings.LevelShiftValue();
  (void)settings.MuteLevelValue();
  (void)settings.MouseCursorShown();
  (void)settings.SleepActiveMs();
  (void)settings.SleepInactiveMs();
  (void)settings.FpsLimitValue();

  Check(settings.Save(SettingsPath().c_str()));
  Settings again;
  again.Load(SettingsPath().c_str());
  Check(again.bytes == settings.bytes);
  return 0;
}
