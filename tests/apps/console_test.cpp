// qumplay --console as a user runs it: through the null port, through the
// internal synthesizer on SDL's disk audio driver, and stopped by Ctrl+C.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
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

// A copy of the program in a folder of its own, with the data files it
// opens beside it, as an installation has them.
class ConsoleTest : public ::testing::Test {
 protected:
  // Each ofstream is a temporary that ends with its statement, so both files are flushed and
  // closed before a test starts the program. copy_file throws on failure, which fails the test
  // before any command runs.
  void SetUp() override {
    fs::copy_file(QUMPLAY_PATH, Program());
    fs::copy_file(QUMPLAY_DESKTOP_PATH, Folder() / "qumplay-desktop");  // the modes qumplay hands over
    std::ofstream(Folder() / "fmstone.dat", std::ios::binary) << SmallToneFile();
    std::ofstream(Folder() / "song.mid", std::ios::binary) << OneNoteSong();
  }
  fs::path Folder() const { return fs::path(anchor_.Path()).parent_path(); }
  std::string Program() const { return (Folder() / "qumplay").string(); }
  std::string Song() const { return (Folder() / "song.mid").string(); }

  // Used only for its path: the parent directory is the folder that every helper above builds on.
  TempFile anchor_{"", "anchor"};
};

TEST_F(ConsoleTest, NullOutputPlaysToTheEndWithAStatusLine) {
  // timeout turns a hang into exit status 124, so the status check fails instead of the suite
  // blocking.
  CommandResult r = RunCommand("timeout 30 " + Quote(Program()) + " --console --output null " + Quote(Song()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Not a terminal: one status line after another, time / length first.
  EXPECT_NE(r.out.find(" / "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bar"), std::string::npos);
  // 120.00 is a quarter note of 500000 microseconds, MIDI's tempo where a song sets none.
  EXPECT_NE(r.out.find("tempo 120.00"), std::string::npos) << r.out;
}

TEST_F(ConsoleTest, InternalSynthesizerIsHeardThroughTheSoundDevice) {
  std::string audio = (Folder() / "out.raw").string();
  CommandResult r = RunCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(audio) + " timeout 30 " +
                               Quote(Program()) + " --console --output qumbra " + Quote(Song()));
  EXPECT_EQ(r.status, 0) << r.err;
  // A fallback to the null port also exits with 0, so only this message tells that the synthesizer
  // did not open.
  EXPECT_EQ(r.err.find("midiport create error"), std::string::npos) << r.err;
  std::string raw = ReadFile(audio);
  // Frames are 4 bytes, two 16-bit channels, at 44100 a second: half a second is 88200 bytes.
  ASSERT_GT(raw.size(), 44100u * 4 / 2) << "less than half a second of audio";
  size_t loud = 0;
  // Steps over single samples of both channels; the i + 1 bound leaves out an odd last byte.
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    // Low byte first. The uint8_t casts keep a byte of 0x80 or more from being sign-extended over
    // the other one: 0x18 0xFC gives 0xFC18, which is -1000.
    int16_t s = static_cast<int16_t>(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8);
    if (std::abs(s) > 1000) ++loud;
  }
  // Half a second of stereo holds 44100 samples, so a quarter of them, 11025, must be loud;
  // attack, decay and zero crossings may take the rest.
  EXPECT_GT(loud, 44100u / 4) << "the half-second note is missing";
}

TEST_F(ConsoleTest, InternalSynthesizerPlaysOnTheDummyAudioDriver) {
  // With --no-fallback a synthesizer that cannot open ends the run with an error, so status 0 here
  // cannot come from the null port.
  CommandResult r = RunCommand("SDL_AUDIODRIVER=dummy timeout 30 " + Quote(Program()) +
                               " --console --output qumbra --no-fallback " + Quote(Song()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" / "), std::string::npos);
}

TEST_F(ConsoleTest, AnOutputThatCannotOpenFallsBackToNull) {
  // No MIDI service runs here, so MM-OUT cannot open.
  CommandResult r = RunCommand("QUMBRA_MIDI_API=alsa timeout 30 " + Quote(Program()) + " --console --output mm-out " +
                               Quote(Song()));
  // The fallback counts as success; the line on stderr is what reports the failed output.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "midiport create error\n");
  EXPECT_NE(r.out.find(" / "), std::string::npos);
}

TEST_F(ConsoleTest, NoFallbackEndsWhenTheOutputCannotOpen) {
  CommandResult r = RunCommand("QUMBRA_MIDI_API=alsa timeout 30 " + Quote(Program()) +
                               " --console --output mm-out --no-fallback " + Quote(Song()));
  // 3 is kept apart from the 1 that a song that cannot load gives.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "midiport create error\n");
  EXPECT_EQ(r.out, "");  // nothing played
}

TEST_F(ConsoleTest, CtrlCStopsAndExitsCleanly) {
  // A song of a minute, interrupted after a second.
  std::string song = std::string(SHARED_MIDI_DIR) + "/freedoom-d_bunny.mid";
  if (!fs::exists(song)) GTEST_SKIP() << "no test material";
  auto start = std::chrono::steady_clock::now();
  // --preserve-status passes on the program's own status instead of timeout's 124, so 0 means that
  // it handled SIGINT and returned normally.
  CommandResult r = RunCommand("timeout --preserve-status -s INT 1 " + Quote(Program()) +
                               " --console --output null " + Quote(song));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 0) << r.err;
  // Generous for a slow machine, yet far below the song's minute, so playing on to the end would
  // fail.
  EXPECT_LT(seconds, 20.0);
}

TEST_F(ConsoleTest, ASongThatCannotLoadSaysWhy) {
  // Opening a FIFO for reading blocks until a writer comes, and none does here: a program that
  // opened it unchecked would hang until timeout.
  ASSERT_EQ(mkfifo((Folder() / "fifo.mid").c_str(), 0644), 0);
  const std::pair<const char*, const char*> cases[] = {{"none.mid", "No such file or directory"},
                                                       {"fifo.mid", "not a regular file"}};
  for (const auto& [name, reason] : cases) {
    const std::string song = (Folder() / name).string();
    CommandResult r = RunCommand("timeout 20 " + Quote(Program()) + " --console --output null " + Quote(song));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot load " + song + ": " + reason + "\n");
  }
}

TEST_F(ConsoleTest, AFifoAsSettingsGivesTheDefaultsWithoutWaiting) {
  ASSERT_EQ(mkfifo((Folder() / "setting.dat").c_str(), 0644), 0);
  CommandResult r = RunCommand("timeout 20 " + Quote(Program()) + " --console --output null " + Quote(Song()));
  EXPECT_EQ(r.status, 0);
  // The exact match also shows that the song and the output raised no message of their own.
  EXPECT_EQ(r.err, "cannot read setting.dat: not a regular file; using the default settings\n");
  EXPECT_NE(r.out.find(" / "), std::string::npos) << "played";
}

TEST_F(ConsoleTest, AMissingToneFileIsNamedWithItsReason) {
  fs::remove(Folder() / "fmstone.dat");
  CommandResult r = RunCommand("SDL_AUDIODRIVER=dummy timeout 30 " + Quote(Program()) + " --console --output qumbra " +
                               Quote(Song()));
  EXPECT_EQ(r.status, 0);
  // The order matters: the general port error comes first, then the reason for it.
  EXPECT_EQ(r.err, "midiport create error\ncannot open tone file fmstone.dat: No such file or directory\n");
  EXPECT_NE(r.out.find(" / "), std::string::npos) << "played through the null port";
}

}  // namespace
}  // namespace qumbra::test
