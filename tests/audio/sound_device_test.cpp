#include "audio/sound_device.h"

#include <gtest/gtest.h>

#include "audio_test_util.h"

namespace qumbra {
namespace {

TEST(SoundDevice, RegistersItselfWhileItExists) {
  EXPECT_EQ(SoundDevice::Current(), nullptr);
  {
    SoundDevice device;
    EXPECT_EQ(SoundDevice::Current(), &device);
    EXPECT_FALSE(device.IsOpen());
  }
  EXPECT_EQ(SoundDevice::Current(), nullptr);
}

TEST(SoundDevice, OpensOnTheDummyDriverAndReopensOnAnother) {
  test::TempFile played("", "played.raw");
  {
    test::DeviceOnDriver output("dummy");
    ASSERT_TRUE(output.Open());
    EXPECT_TRUE(output.device.IsOpen());
    EXPECT_EQ(output.device.Channels(), 2);
    EXPECT_EQ(output.device.Rate(), 44100);
    EXPECT_EQ(output.device.Bits(), 16);
    output.device.Close();
    EXPECT_FALSE(output.device.IsOpen());
    output.device.Close();  // twice: nothing
  }
  test::DeviceOnDriver output("disk", played.c_str());
  ASSERT_TRUE(output.Open());  // the driver is read at each Open
  EXPECT_TRUE(output.device.IsOpen());
}

TEST(SoundDevice, ADriverThatDoesNotExistCannotOpen) {
  test::DeviceOnDriver output("no-such-driver");
  EXPECT_FALSE(output.Open());
  EXPECT_FALSE(output.device.IsOpen());
}

// The machines this runs on have no sound card: the system's default
// driver (ALSA) fails, which is the "cannot open" path of the programs.
TEST(SoundDevice, TheDefaultDriverWithoutASoundCardCannotOpen) {
  test::DeviceOnDriver output(nullptr);
  if (output.Open()) GTEST_SKIP() << "this machine has a sound output";
  EXPECT_FALSE(output.device.IsOpen());
}

TEST(SoundDevice, RefusesFormatsItCannotPlay) {
  test::DeviceOnDriver output("dummy");
  EXPECT_FALSE(output.device.Open(0, 44100, 16));
  EXPECT_FALSE(output.device.Open(2, 0, 16));
  EXPECT_FALSE(output.device.Open(2, 44100, 24));
  EXPECT_FALSE(output.device.IsOpen());
}

}  // namespace
}  // namespace qumbra
