// The plugin's instance life in a lilv host: the tone file's path through
// save and restore, patch:Get, and the sample rates it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lv2/lilv_host.h"
#include "lv2/test_tones.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

// Renders blocks of a held middle C and returns the left channel.
std::vector<float> PlayNote(LilvHost& host, int blocks) {
  const uint8_t on[3] = {0x90, 60, 100};
  host.AddMidi(0, on, 3);
  std::vector<float> out;
  for (int b = 0; b < blocks; ++b) {
    host.Run(256);
    out.insert(out.end(), host.Left(), host.Left() + 256);
  }
  return out;
}

TEST(Lv2State, SaveAndRestoreCarryTheToneFile) {
  TempFile sine(SineBank(), "sine.dat");
  const fs::path saveDir = fs::path(sine.Path()).parent_path() / "state";
  LilvHost saved(QUMBRA_LV2_BUNDLE);
  ASSERT_TRUE(saved.Instantiate());
  saved.Run(64);
  EXPECT_EQ(saved.AnnouncedToneFile(), DefaultBank());
  saved.AddToneFile(10, sine.Path());
  saved.Run(64);
  saved.DoWork();
  saved.Run(64);  // the worker's answer arrives after this block
  saved.Run(64);
  ASSERT_EQ(saved.AnnouncedToneFile(), sine.Path());
  const std::string turtle = saved.SaveState(saveDir.string());
  ASSERT_NE(turtle.find("toneFile"), std::string::npos) << turtle;

  LilvHost restored(QUMBRA_LV2_BUNDLE);
  ASSERT_TRUE(restored.Instantiate());
  ASSERT_TRUE(restored.RestoreState(turtle));
  restored.Run(64);
  EXPECT_EQ(restored.AnnouncedToneFile(), sine.Path());
  // Saved again, the restored instance names the same file.
  EXPECT_EQ(restored.SaveState((saveDir / "again").string()), turtle);

  // And it plays that bank: the same sound as the saved instance, not the GM bank's.
  LilvHost fresh(QUMBRA_LV2_BUNDLE);
  ASSERT_TRUE(fresh.Instantiate());
  fresh.Run(64);
  const std::vector<float> expected = PlayNote(saved, 8);
  EXPECT_EQ(PlayNote(restored, 8), expected);
  EXPECT_NE(PlayNote(fresh, 8), expected);
}

TEST(Lv2State, PatchGetAnnouncesTheToneFileAgain) {
  LilvHost host(QUMBRA_LV2_BUNDLE);
  ASSERT_TRUE(host.Instantiate());
  host.Run(64);
  ASSERT_EQ(host.AnnouncedToneFile(), DefaultBank());
  TempFile sine(SineBank(), "sine.dat");
  host.AddToneFile(0, sine.Path());
  host.Run(64);
  host.DoWork();
  host.Run(64);
  host.Run(64);
  ASSERT_EQ(host.AnnouncedToneFile(), sine.Path());
  host.AddPatchGet(3);
  host.Run(64);
  EXPECT_EQ(host.AnnouncedToneFile(), sine.Path());
}

// The voice control applies at the next load: with one voice, a second note
// takes the first one's voice, and only it is heard.
TEST(Lv2Voices, TheVoiceCountTakesEffectWhenTheToneFileLoads) {
  LilvHost one(QUMBRA_LV2_BUNDLE);
  LilvHost reference(QUMBRA_LV2_BUNDLE);
  ASSERT_TRUE(one.Instantiate());
  ASSERT_TRUE(reference.Instantiate());
  one.SetControl("voices", 1.0f);
  one.AddToneFile(0, DefaultBank());
  one.Run(256);
  one.DoWork();
  one.Run(256);
  reference.Run(256);
  reference.Run(256);

  const uint8_t first[3] = {0x90, 60, 100};
  const uint8_t second[3] = {0x90, 67, 100};
  one.AddMidi(0, first, 3);
  one.Run(256);
  reference.Run(256);
  std::vector<float> got, expected;
  for (int b = 0; b < 8; ++b) {
    if (b == 0) {
      one.AddMidi(0, second, 3);
      reference.AddMidi(0, second, 3);
    }
    one.Run(256);
    reference.Run(256);
    got.insert(got.end(), one.Left(), one.Left() + 256);
    expected.insert(expected.end(), reference.Left(), reference.Left() + 256);
  }
  EXPECT_EQ(got, expected);
}

class Lv2Rate : public ::testing::TestWithParam<double> {};

TEST_P(Lv2Rate, OtherRatesAreRefusedWithALogLine) {
  LilvHost host(QUMBRA_LV2_BUNDLE);
  EXPECT_FALSE(host.Instantiate(GetParam()));
  ASSERT_EQ(host.LogLines().size(), 1u);
  const std::string& line = host.LogLines()[0];
  EXPECT_NE(line.find(std::to_string(static_cast<int>(GetParam())) + " Hz"), std::string::npos) << line;
  EXPECT_NE(line.find("only at 44100 Hz"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Rates, Lv2Rate, ::testing::Values(48000.0, 22050.0, 96000.0, 44099.0));

TEST(Lv2Rate, TheEngineRateIsAccepted) {
  LilvHost host(QUMBRA_LV2_BUNDLE);
  EXPECT_TRUE(host.Instantiate(44100.0));
  EXPECT_TRUE(host.LogLines().empty());
}

}  // namespace
}  // namespace qumbra::test
