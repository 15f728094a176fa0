// Where qumplay --render writes, as a user meets it: long names, links,
// FIFOs and devices, outputs that are the inputs, songs too long for a WAV
// file, and signals or a closed pipe in the middle of a render.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "output_folder_test.h"
#include "player/song.h"
#include "run_command.h"
#include "shell/offline_render.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

// A song of about an hour: a note that ends 7200 quarters in.
std::string HourLongSong() {
  return OneTrackSong(1, std::string("\x00\x90\x45\x64", 4) + VarLen(7200) + std::string("\x80\x45\x00", 3));
}

class RenderOutput : public OutputFolderTest {
 protected:
  void SetUp() override {
    OutputFolderTest::SetUp();
    std::ofstream(Path("one.mid"), std::ios::binary) << OneNoteSong();
  }

  std::string Command(const std::string& out, const std::string& song) const {
    return Qumplay("--render", out, Quote(song));
  }
  CommandResult Render(const std::string& out, const std::string& song = "") const {
    return RunCommand(Command(out, song.empty() ? Path("one.mid") : song));
  }
  // What a plain render of one.mid into a new file writes.
  std::string Reference() {
    if (reference_.empty()) {
      TempFile other("", "placeholder");
      const std::string out = (fs::path(other.Path()).parent_path() / "ref.wav").string();
      EXPECT_EQ(Render(out).status, 0);
      reference_ = ReadFile(out);
    }
    return reference_;
  }

  std::string reference_;
};

TEST_F(RenderOutput, ALongOutputNameIsWritten) {
  const std::string name = std::string(241, 'a') + ".wav";  // 245 of the 255 bytes a name may have
  CommandResult r = Render(Path(name));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadFile(Path(name)) == Reference());
  EXPECT_EQ(Names(), (std::vector<std::string>{name, "anchor", "one.mid", "tmp", "tones.dat"}));
}

TEST_F(RenderOutput, AFifoGetsTheBytesAndStaysAFifo) {
  ASSERT_EQ(mkfifo(Path("out.fifo").c_str(), 0644), 0);
  CommandResult r = RunCommand("{ timeout 20 cat " + Quote(Path("out.fifo")) + " > " + Quote(Path("got.wav")) + " & " +
                               Command(Path("out.fifo"), Path("one.mid")) + "; s=$?; wait; exit $s; }");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadFile(Path("got.wav")) == Reference());
  EXPECT_TRUE(fs::is_fifo(Path("out.fifo")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"anchor", "got.wav", "one.mid", "out.fifo", "tmp", "tones.dat"}));
}

TEST_F(RenderOutput, DevNullIsWrittenNotReplaced) {
  CommandResult r = Render("/dev/null");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_empty(Path("tmp"))) << "the temporary is gone";
}

// /dev/stdout on a pipe is a link no path can follow; it is opened as given.
TEST_F(RenderOutput, DevStdoutIntoAPipeGetsTheBytes) {
  CommandResult r =
      RunCommand("{ " + Command("/dev/stdout", Path("one.mid")) + " | cat > " + Quote(Path("got.wav")) + "; }");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadFile(Path("got.wav")) == Reference());
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

// /dev/stdout on a file the shell opened: written into it at its end, as
// "-" writes, not renamed over it.
TEST_F(RenderOutput, DevStdoutOnAFileIsWrittenIntoIt) {
  std::ofstream(Path("got.wav")) << "kept";
  CommandResult r = RunCommand("{ " + Command("/dev/stdout", Path("one.mid")) + " >> " + Quote(Path("got.wav")) + "; }");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile(Path("got.wav")) == "kept" + Reference());
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_F(RenderOutput, ALinkIsFollowedAndKept) {
  fs::create_directory(Path("real"));
  std::ofstream(Path("real/target.wav")) << "old";
  fs::create_symlink("real/target.wav", Path("link.wav"));    // relative, to an existing file
  fs::create_symlink("link.wav", Path("chain.wav"));          // a link to that link
  fs::create_symlink(Path("real/new.wav"), Path("new.wav"));  // absolute, to no file yet
  for (const char* link : {"link.wav", "chain.wav"}) {
    std::ofstream(Path("real/target.wav"), std::ios::trunc) << "old";
    CommandResult r = Render(Path(link));
    ASSERT_EQ(r.status, 0) << link << ": " << r.err;
    EXPECT_TRUE(ReadFile(Path("real/target.wav")) == Reference()) << link;
  }
  ASSERT_EQ(Render(Path("new.wav")).status, 0);
  EXPECT_TRUE(ReadFile(Path("real/new.wav")) == Reference());
  EXPECT_EQ(fs::read_symlink(Path("link.wav")), "real/target.wav");
  EXPECT_EQ(fs::read_symlink(Path("chain.wav")), "link.wav");
  EXPECT_EQ(fs::read_symlink(Path("new.wav")), Path("real/new.wav"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"anchor", "chain.wav", "link.wav", "new.wav", "one.mid", "real",
                                               "real/new.wav", "real/target.wav", "tmp", "tones.dat"}));
}

TEST_F(RenderOutput, AReplacedFileKeepsItsPermissions) {
  std::ofstream(Path("kept.wav")) << "old";
  fs::permissions(Path("kept.wav"), fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(Render(Path("kept.wav")).status, 0);
  EXPECT_TRUE(ReadFile(Path("kept.wav")) == Reference());
  EXPECT_EQ(fs::status(Path("kept.wav")).permissions(), fs::perms::owner_read | fs::perms::group_read);
}

TEST_F(RenderOutput, AnOutputThatIsAnInputIsRefused) {
  fs::create_symlink("one.mid", Path("song-link.wav"));
  struct Case {
    std::string out;
    std::string message;
  };
  const Case cases[] = {
      {Path("one.mid"), "cannot write " + Path("one.mid") + ": it is the song\n"},
      {Path("song-link.wav"), "cannot write " + Path("song-link.wav") + ": it is the song\n"},
      {Path("tones.dat"), "cannot write " + Path("tones.dat") + ": it is the tone file\n"},
  };
  const std::vector<std::string> before = Names();
  for (const Case& c : cases) {
    CommandResult r = Render(c.out);
    EXPECT_EQ(r.status, 1) << c.out;
    EXPECT_EQ(r.err, c.message);
  }
  EXPECT_EQ(ReadFile(Path("one.mid")), OneNoteSong());
  EXPECT_EQ(ReadFile(Path("tones.dat")), SmallToneFile());
  EXPECT_TRUE(fs::is_symlink(Path("song-link.wav")));
  EXPECT_EQ(Names(), before);
}

TEST_F(RenderOutput, AFifoAsSongIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("song.mid").c_str(), 0644), 0);
  CommandResult r = RunCommand("timeout 20 " + Command(Path("out.wav"), Path("song.mid")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot load " + Path("song.mid") + ": not a regular file\n");
  EXPECT_FALSE(fs::exists(Path("out.wav")));
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_F(RenderOutput, AToneFileThatCannotBeOpenedSaysWhy) {
  fs::create_directory(Path("folder.dat"));
  ASSERT_EQ(mkfifo(Path("fifo.dat").c_str(), 0644), 0);
  std::ofstream(Path("huge.dat")) << "qumbratone 0.7\r\n";
  fs::resize_file(Path("huge.dat"), (16u << 20) + 1);  // sparse: nothing is really written
  const std::pair<const char*, const char*> cases[] = {
      {"missing.dat", "No such file or directory"},
      {"folder.dat", "not a regular file"},
      {"fifo.dat", "not a regular file"},
      {"huge.dat", "larger than 16777216 bytes"},
  };
  for (const auto& [name, reason] : cases) {
    CommandResult r = RunCommand("timeout 20 " + std::string(QUMPLAY_PATH) + " --render " + Quote(Path("out.wav")) +
                                 " --tones " + Quote(Path(name)) + " " + Quote(Path("one.mid")));
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, "cannot open tone file " + Path(name) + ": " + reason + "\n");
    EXPECT_FALSE(fs::exists(Path("out.wav")));
  }
}

// Division 1, so that every tick is a quarter note.
struct LongCase {
  const char* name;
  std::string song;
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class TooLongForAWav : public RenderOutput, public ::testing::WithParamInterface<LongCase> {};

// A WAV holds 4 GiB of samples, 1073741814 frames: 24347.9 s.
TEST_P(TooLongForAWav, IsRefusedAtOnceWithNothingWritten) {
  std::ofstream(Path("long.mid"), std::ios::binary) << GetParam().song;
  const std::vector<std::string> before = Names();
  // A render would take minutes and gigabytes; the refusal comes before it.
  CommandResult r = RunCommand("timeout 20 " + Command(Path("out.wav"), Path("long.mid")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "song too long for a WAV file: " + Path("long.mid") + "\n");
  EXPECT_EQ(Names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, TooLongForAWav,
    ::testing::Values(
        // One note 50400 quarters of 0.5 s in: 7 hours.
        LongCase{"SevenHoursToItsOneEvent", OneTrackSong(1, VarLen(50400) + std::string("\x90\x45\x64", 3))},
        // The last note ends at 24344.5 s: with its second and the tail the
        // length would fit, but the slowest tempo after it stretches that
        // second to 16.8 s.
        LongCase{"ASlowTempoAfterTheLastNote",
                 OneTrackSong(1, std::string("\x00\x90\x45\x64", 4) + VarLen(48689) + std::string("\x80\x45\x00", 3) +
                                     VarLen(1) + std::string("\xFF\x51\x03\xFF\xFF\xFF", 6))}),
    [](const ::testing::TestParamInfo<LongCase>& p) { return std::string(p.param.name); });

// The most the render makes for a song is its end step plus the tail, what
// the length check counts on; the song's length alone is no bound.
TEST(RenderBound, NoRenderOutgrowsMostFrames) {
  TempFile tones(SmallToneFile(), "tones.dat");
  const std::string noteOn("\x00\x90\x45\x64", 4);
  const std::string noteOff("\x02\x80\x45\x00", 4);  // two quarters, one second in
  const std::string slowest("\xFF\x51\x03\xFF\xFF\xFF", 6);
  const std::string fastest("\xFF\x51\x03\x00\x00\x01", 6);
  struct Case {
    const char* name;
    std::string song;
    bool stretched;  // renders past its length and the whole tail
  };
  const Case cases[] = {
      {"one note", OneNoteSong(), false},
      {"slowest tempo after the last note", OneTrackSong(1, noteOn + noteOff + "\x01" + slowest), true},
      {"fastest tempo after the last note", OneTrackSong(1, noteOn + noteOff + "\x01" + fastest), false},
      {"no events", OneTrackSong(96, ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile song(c.song, "song.mid");
    RenderOptions options;
    options.toneFile = tones.Path();
    options.song = song.Path();
    OfflineRender render;
    ASSERT_EQ(render.Load(options), RenderResult::Done);
    const std::optional<uint64_t> most = render.MostFrames(UINT32_MAX);
    ASSERT_TRUE(most.has_value());
    EXPECT_FALSE(render.MostFrames(*most - 1).has_value());
    Song loaded;
    ASSERT_TRUE(loaded.Load(song.c_str()));
    uint64_t frames = 0;
    const FrameSink count = [&](const int16_t*, uint32_t n) {
      frames += n;
      return true;
    };
    ASSERT_EQ(render.Render(count), RenderResult::Done);
    EXPECT_LE(frames, *most);
    EXPECT_GE(frames + 88200, *most) << "at most the 2 s tail ends early";  // 2 s at 44100 Hz
    EXPECT_EQ(frames > (uint64_t{loaded.LengthMs()} + 2000) * 441 / 10, c.stretched) << frames;
  }
}

class RenderSignal : public RenderOutput, public ::testing::WithParamInterface<int> {};

TEST_P(RenderSignal, RemovesTheTemporaryAndEndsByTheSignal) {
  const int signal = GetParam();
  std::ofstream(Path("hour.mid"), std::ios::binary) << HourLongSong();
  ExpectSignalLeavesNothing(Command(Path("out.wav"), Path("hour.mid")), signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& p) { return std::string(sigabbrev_np(p.param)); });

TEST_F(RenderOutput, APipeClosedEarlyLeavesNoTemporary) {
  // Five seconds: 880 kB, more than the pipe and head take before head ends.
  std::ofstream(Path("five.mid"), std::ios::binary)
      << OneTrackSong(500, std::string("\x00\x90\x45\x64", 4) + VarLen(5000) + std::string("\x80\x45\x00", 3));
  CommandResult r = RunCommand("{ { " + Command("-", Path("five.mid")) + "; echo $? > " + Quote(Path("status")) +
                               "; } | head -c 1000 > /dev/null; }");
  EXPECT_EQ(ReadFile(Path("status")), std::to_string(128 + SIGPIPE) + "\n") << r.err;
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

}  // namespace
}  // namespace qumbra::test
