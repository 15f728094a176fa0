// qumplay --render as a user runs it: exit status, messages, the WAV it
// writes, the timing contract of the virtual clock and repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app_test_support.h"
#include "player/song.h"
#include "run_command.h"
#include "shell/offline_render.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

class RenderTest : public ::testing::Test {
 protected:
  CommandResult Render(const std::string& out, const std::string& song, const std::string& extra = "") {
    return RunCommand(std::string(QUMPLAY_PATH) + " --render " + Quote(out) + " --tones " +
                      Quote(tones_.Path()) + " " + extra + " " + Quote(song));
  }
  std::string OutPath(const std::string& name) const { return (fs::path(dir_.Path()).parent_path() / name).string(); }

  TempFile tones_{SmallToneFile(), "tones.dat"};
  TempFile dir_{"", "placeholder"};  // a private folder for outputs
};

// The first frame whose time floor(10 i / 441) has reached ms.
uint64_t FirstFrameAt(uint64_t ms) {
  uint64_t i = ms * 441 / 10;
  while (10 * i / 441 < ms) ++i;
  return i;
}

TEST_F(RenderTest, OneNoteFollowsTheClockContract) {
  TempFile song(OneNoteSong(), "one.mid");
  std::string out = OutPath("one.wav");
  CommandResult r = Render(out, song.Path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Wav wav = ParseWav(ReadFile(out));
  ASSERT_TRUE(wav.valid);

  // Play sends its reset at 0 ms; clock step 1 at 5 ms plays the tick-0
  // note-on, applied at the first frame of 5 ms. That frame holds the
  // envelope (level 0); the attack reaches full level on the next one.
  size_t firstSound = 0;
  while (firstSound < wav.Frames() && wav.samples[2 * firstSound] == 0 && wav.samples[2 * firstSound + 1] == 0)
    ++firstSound;
  EXPECT_EQ(firstSound, FirstFrameAt(5) + 1);

  // One tick per step-millisecond: the step at 5k ms passes the end tick
  // when 5k > end tick; the voice has long ended and the queue empties on
  // that frame, so the render stops right there.
  Song loaded;
  ASSERT_TRUE(loaded.Load(song.c_str()));
  uint64_t stopMs = 5 * (loaded.EndTick() / 5 + 1);
  EXPECT_EQ(wav.Frames(), FirstFrameAt(stopMs));
}

TEST_F(RenderTest, StandardOutputGivesTheSameBytesAsAFile) {
  TempFile song(OneNoteSong(), "one.mid");
  std::string out = OutPath("file.wav");
  ASSERT_EQ(Render(out, song.Path()).status, 0);
  CommandResult piped = Render("-", song.Path());
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, ReadFile(out));
}

TEST_F(RenderTest, SameSongTwiceGivesIdenticalBytes) {
  for (const char* name : {"pianomidi-bach_846.mid", "freedoom-d_e1m1.mid",
                           "jazz-test-sysex-gs-40-1x-15-drum-part-change.mid"}) {
    std::string song = std::string(SHARED_MIDI_DIR) + "/" + name;
    if (!fs::exists(song)) GTEST_SKIP() << "no test material at " << SHARED_MIDI_DIR;
    ASSERT_EQ(Render(OutPath("a.wav"), song).status, 0) << name;
    ASSERT_EQ(Render(OutPath("b.wav"), song).status, 0) << name;
    std::string a = ReadFile(OutPath("a.wav"));
    EXPECT_GT(a.size(), 44u) << name;
    EXPECT_TRUE(a == ReadFile(OutPath("b.wav"))) << name;
  }
}

struct FailureCase {
  const char* name;
  std::string tones;     // tone file contents; empty: no such file
  bool songLoads;
  bool outputWritable;
  std::string message;   // the one line on stderr
};

TEST_F(RenderTest, FailuresSayWhyAndLeaveNothingBehind) {
  TempFile song(OneNoteSong(), "one.mid");
  const FailureCase cases[] = {
      {"missing tone file", "", true, true,
       "cannot open tone file " + OutPath("absent.dat") + ": No such file or directory\n"},
      {"broken tone file", Crlf("qumbratone 0.7\n\ntone[1]{on(9)}\n"), true, true, "tone file error at line 3\n"},
      {"song cannot load", SmallToneFile(), false, true,
       "cannot load " + OutPath("absent.mid") + ": No such file or directory\n"},
      {"output folder missing", SmallToneFile(), true, false,
       "cannot write " + OutPath("no/such/folder/out.wav") + ": No such file or directory\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile tones(c.tones, "t.dat");
    std::string toneArg = c.tones.empty() ? OutPath("absent.dat") : tones.Path();
    std::string out = c.outputWritable ? OutPath("keep.wav") : OutPath("no/such/folder/out.wav");
    if (c.outputWritable) {
      std::ofstream(out, std::ios::binary) << "saved";
    }
    std::string songArg = c.songLoads ? song.Path() : OutPath("absent.mid");
    CommandResult r = RunCommand(std::string(QUMPLAY_PATH) + " --render " + Quote(out) + " --tones " +
                                 Quote(toneArg) + " " + Quote(songArg));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    if (c.outputWritable) {
      EXPECT_EQ(ReadFile(out), "saved");
    }
    // No temporary file is left beside the output.
    for (const auto& entry : fs::directory_iterator(fs::path(dir_.Path()).parent_path())) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
  }
}

TEST_F(RenderTest, BadArgumentsAreUsageErrors) {
  TempFile song(OneNoteSong(), "one.mid");
  for (const char* extra : {"--voices 0", "--voices 256", "--voices x", "--level-shift 17", "--bogus"}) {
    CommandResult r = Render(OutPath("x.wav"), song.Path(), extra);
    EXPECT_EQ(r.status, 2) << extra;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << extra;
    EXPECT_FALSE(fs::exists(OutPath("x.wav"))) << extra;
  }
}

TEST_F(RenderTest, LevelShiftDoublesTheLevelPerStep) {
  TempFile song(OneNoteSong(), "one.mid");
  ASSERT_EQ(Render(OutPath("s5.wav"), song.Path(), "--level-shift 5").status, 0);
  ASSERT_EQ(Render(OutPath("s6.wav"), song.Path(), "--level-shift 6").status, 0);
  Wav a = ParseWav(ReadFile(OutPath("s5.wav")));
  Wav b = ParseWav(ReadFile(OutPath("s6.wav")));
  ASSERT_TRUE(a.valid && b.valid);
  ASSERT_EQ(a.Frames(), b.Frames());
  // One shift step more: each sample is the same sum shifted one bit less.
  for (size_t i = 0; i < a.samples.size(); ++i) {
    ASSERT_LE(std::abs(b.samples[i] - 2 * a.samples[i]), 1) << i;
  }
}

// Every file of the test material: a song that loads renders to its end
// (the stop after the last note plus at most the 2-second tail); one that
// does not load is refused with one line.
class SharedMidiRender : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedMidiRender, LoadsRendersAndEnds) {
  const std::string& path = GetParam();
  Song song;
  bool loads = song.Load(path.c_str());
#ifdef QUMBRA_SANITIZED_BUILD
  if (loads && song.LengthMs() > 60000) GTEST_SKIP() << "long song: rendered in the Release build";
#endif
  TempFile tones(SmallToneFile(), "tones.dat");
  std::string out = (fs::path(tones.Path()).parent_path() / "out.wav").string();
  CommandResult r = RunCommand(std::string(QUMPLAY_PATH) + " --render " + Quote(out) + " --tones " +
                               Quote(tones.Path()) + " " + Quote(path));
  if (!loads) {
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(out));
    return;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  Wav wav = ParseWav(ReadFile(out));
  ASSERT_TRUE(wav.valid);
  double ms = static_cast<double>(wav.Frames()) / 44.1;
  EXPECT_GE(ms, song.LengthMs() - 10.0);
  EXPECT_LE(ms, song.LengthMs() + 2000.0 + 20.0);
  // What the length check before the render counted on.
  RenderOptions options;
  options.toneFile = tones.Path();
  options.song = path;
  OfflineRender render;
  ASSERT_EQ(render.Load(options), RenderResult::Done);
  const std::optional<uint64_t> most = render.MostFrames(UINT32_MAX);
  ASSERT_TRUE(most.has_value());
  EXPECT_LE(wav.Frames(), *most);
}

std::string FileName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = fs::path(info.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, SharedMidiRender, ::testing::ValuesIn(SharedMidiFiles()), FileName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SharedMidiRender);

}  // namespace
}  // namespace qumbra::test
