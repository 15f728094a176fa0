// Reads arbitrary bytes as the player's "setting.dat", then checks that every
// byte is one of its choices: a short file gives the defaults, a longer one
// its first 11 bytes, each out-of-range byte its default. What loads saves and
// loads again unchanged.
#include <cstddef>
#include <cstdint>

#include "shell/settings.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/input_file.h"

using qumbra::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qumbra::Settings;
  const char* path = qumbra::fuzz::WriteInputFile(data, size, "setting.dat");
  Settings settings;
  settings.bytes.fill(0xFF);  // nothing of an earlier record may survive
  settings.Load(path);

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

  Check(settings.Save(path));
  Settings again;
  again.Load(path);
  Check(again.bytes == settings.bytes);
  return 0;
}
