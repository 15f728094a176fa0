// qumplay --console through the software wavetable synthesizer, on
// FluidSynth's file driver, and its fallback when it cannot open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_test_support.h"
#include "run_command.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

class ConsoleSoftSynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(QUMPLAY_PATH, Program());
    fs::copy_file(QUMPLAY_DESKTOP_PATH, Folder() / "qumplay-desktop");  // the modes qumplay hands over
    std::ofstream(Folder() / "song.mid", std::ios::binary) << OneNoteSong();
  }
  fs::path Folder() const { return fs::path(anchor_.Path()).parent_path(); }
  std::string Program() const { return (Folder() / "qumplay").string(); }
  std::string Song() const { return (Folder() / "song.mid").string(); }

  TempFile anchor_{"", "anchor"};
};

TEST_F(ConsoleSoftSynthTest, PlaysTheSongIntoTheDriversFileAtTheChosenRate) {
  // Output 1 at 11025 Hz without effects; the rest as the defaults have them.
  const unsigned char settings[11] = {1, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0};
  std::ofstream(Folder() / "setting.dat", std::ios::binary).write(reinterpret_cast<const char*>(settings), 11);
  // --output names it too; the file goes to "fluidsynth.raw" in the program's folder.
  CommandResult r = RunCommand("QUMPLAY_FLUID_DRIVER=file timeout 60 " + Quote(Program()) +
                               " --console --output ms-ss " + Quote(Song()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string raw = ReadFile((Folder() / "fluidsynth.raw").string());
  // The song lasts 1.5 s and the player waits 1.5 s more for the tail: in
  // real time at 11025 frames of 4 bytes a second, not at 44100.
  EXPECT_GT(raw.size(), 11025u * 4 * 2);
  EXPECT_LT(raw.size(), 11025u * 4 * 6);
  size_t loud = 0;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    int16_t s = static_cast<int16_t>(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8);
    if (std::abs(s) > 300) ++loud;  // FluidSynth's gain is low: a piano note peaks at about 1300
  }
  EXPECT_GT(loud, 11025u / 4) << "the half-second note is missing";
}

TEST_F(ConsoleSoftSynthTest, WithoutASoundFontItSaysWhyAndPlaysSilently) {
  CommandResult r = RunCommand("QUMPLAY_SOUNDFONT=/nonexistent/gm.sf2 QUMPLAY_FLUID_DRIVER=file timeout 30 " +
                               Quote(Program()) + " --console --output ms-ss " + Quote(Song()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "midiport create error\nsoftware synthesizer: cannot load the SoundFont /nonexistent/gm.sf2\n");
  EXPECT_NE(r.out.find(" / "), std::string::npos) << "played through the null port";
  EXPECT_FALSE(fs::exists(Folder() / "fluidsynth.raw"));
}

}  // namespace
}  // namespace qumbra::test
