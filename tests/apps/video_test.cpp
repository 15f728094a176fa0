// qumplay --video as a user runs it: the lossy formats read back with
// Debian's ffprobe, refusals that leave nothing, Ctrl+C in the middle, and
// the progress line on a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "output_folder_test.h"
#include "run_command.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

// Adds a one-note song to the output folder, so that a test needs to name only its output and the
// options it is about.
class VideoTest : public OutputFolderTest {
 protected:
  void SetUp() override {
    OutputFolderTest::SetUp();
    std::ofstream(Path("one.mid"), std::ios::binary) << OneNoteSong();
  }

  // extra goes into the shell line as it stands, so a caller quotes the paths in it. An empty song
  // means one.mid.
  std::string Command(const std::string& out, const std::string& extra = "", const std::string& song = "") const {
    return Qumplay("--video", out, extra + " " + Quote(song.empty() ? Path("one.mid") : song));
  }
};

// ffprobe's compact lines ("stream|codec_name=h264|width=640"), one map each.
std::vector<std::map<std::string, std::string>> Probe(const std::string& file) {
  // -count_frames makes ffprobe read the stream through and count, so nb_read_frames does not rest
  // on what the header claims. The streams are printed before the format section, which puts the
  // duration in the last map.
  const CommandResult r = RunCommand("ffprobe -v error -count_frames -show_entries "
                                     "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames,"
                                     "sample_rate,channels:format=duration -of compact " +
                                     Quote(file));
  std::vector<std::map<std::string, std::string>> sections;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, '|');) {
      const size_t eq = part.find('=');
      // The section's own name, such as "stream", has no '=' and is dropped here.
      if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
    sections.push_back(fields);
  }
  return sections;
}

// One output with its options and what ffprobe should report. fps also decides the expected frame
// count and how far the duration may be off.
struct LossyCase {
  const char* name;
  const char* extra;
  const char* videoCodec;
  int width;
  int height;
  int fps;
  const char* audioCodec;
  const char* sampleRate;
};

TEST_F(VideoTest, LossyFormatsHoldTheExpectedCodecsForTheSongsLength) {
  // The song's length, as --render makes it.
  ASSERT_EQ(RunCommand(std::string(QUMPLAY_PATH) + " --render " + Quote(Path("one.wav")) + " --tones " +
                       Quote(Path("tones.dat")) + " " + Quote(Path("one.mid")))
                .status,
            0);
  const Wav wav = ParseWav(ReadFile(Path("one.wav")));
  ASSERT_TRUE(wav.valid);
  const double seconds = static_cast<double>(wav.Frames()) / 44100.0;

  // The sizes are the 640 x 480 frame times --scale: 2 gives 1280 x 960 and 3 gives 1920 x 1440.
  // big.MP4 also covers an extension in capitals. Opus has no 44100 Hz mode, hence 48000 for the
  // webm rows.
  const LossyCase cases[] = {
      {"out.mp4", "", "h264", 640, 480, 30, "aac", "44100"},
      {"out.webm", "", "vp9", 640, 480, 30, "opus", "48000"},
      {"big.MP4", "--screen kb-half --fps 60 --scale 2", "h264", 1280, 960, 60, "aac", "44100"},
      {"big.webm", "--screen drum-flow --scale 3", "vp9", 1920, 1440, 30, "opus", "48000"},
  };
  for (const LossyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult r = RunCommand(Command(Path(c.name), c.extra));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line off a terminal";
    const auto probe = Probe(Path(c.name));
    // Video, audio and format, in that order. An assertion, because the indexes below would run
    // past a shorter list.
    ASSERT_EQ(probe.size(), 3u);
    EXPECT_EQ(probe[0].at("codec_name"), c.videoCodec);
    EXPECT_EQ(probe[0].at("pix_fmt"), "yuv420p");
    EXPECT_EQ(probe[0].at("width"), std::to_string(c.width));
    EXPECT_EQ(probe[0].at("height"), std::to_string(c.height));
    EXPECT_EQ(probe[0].at("r_frame_rate"), std::to_string(c.fps) + "/1");
    // Samples of sound per picture: 1470 at 30 fps and 735 at 60, both without remainder. The
    // count below rounds up, so a song of 1471 samples needs 2 frames at 30 fps.
    const uint64_t perFrame = 44100 / static_cast<uint64_t>(c.fps);
    EXPECT_EQ(probe[0].at("nb_read_frames"), std::to_string((wav.Frames() + perFrame - 1) / perFrame));
    EXPECT_EQ(probe[1].at("codec_name"), c.audioCodec);
    EXPECT_EQ(probe[1].at("sample_rate"), c.sampleRate);
    EXPECT_EQ(probe[1].at("channels"), "2");
    // Within a frame, plus the lossy codecs' last padded block of sound.
    EXPECT_NEAR(std::stod(probe[2].at("duration")), seconds, 1.0 / c.fps + 0.03);
  }
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_F(VideoTest, MpegFourHasItsIndexBeforeTheData) {
  ASSERT_EQ(RunCommand(Command(Path("out.mp4"))).status, 0);
  const std::string file = ReadFile(Path("out.mp4"));
  // Box types stand as plain text in an MP4 file, so a text search finds them. moov is the index
  // and mdat the encoded data.
  const size_t moov = file.find("moov");
  const size_t mdat = file.find("mdat");
  ASSERT_NE(moov, std::string::npos);
  ASSERT_NE(mdat, std::string::npos);
  EXPECT_LT(moov, mdat) << "players can start before the whole file has arrived";
}

struct RefusalCase {
  const char* name;
  std::string output;
  std::string extra;
  int status;
  std::string message;  // the whole of standard error for status 1; a part of it for usage errors
};

TEST_F(VideoTest, RefusalsSayWhyAndLeaveNothing) {
  std::ofstream(Path("song.mkv"), std::ios::binary) << OneNoteSong();
  fs::create_directory(Path("folder.mkv"));
  // Taken after song.mkv and folder.mkv are made, so they count as expected. Every case is
  // compared with this one list, so a file left by one case fails the later ones too.
  const std::vector<std::string> before = Names();
  // Status 1 is for an output or tone file that cannot be used, 2 for a bad option value. The
  // /proc message stops before the reason, and its missing newline selects the looser check below.
  const RefusalCase cases[] = {
      {"no such folder", Path("no/such/out.mkv"), "", 1,
       "cannot write " + Path("no/such/out.mkv") + ": No such file or directory\n"},
      {"unwritable folder", "/proc/qumbra-video.mkv", "", 1, "cannot write /proc/qumbra-video.mkv: "},
      {"not a video name", Path("out.avi"), "", 1,
       "cannot write " + Path("out.avi") + ": not a video name (.mp4, .mkv or .webm)\n"},
      {"no extension", Path("out"), "", 1, "cannot write " + Path("out") + ": not a video name (.mp4, .mkv or .webm)\n"},
      {"a folder", Path("folder.mkv"), "", 1, "cannot write " + Path("folder.mkv") + ": Is a directory\n"},
      {"the song itself", Path("song.mkv"), "", 1, "cannot write " + Path("song.mkv") + ": it is the song\n"},
      {"missing tone file", Path("out.mkv"), "--tones " + Quote(Path("absent.dat")), 1,
       "cannot open tone file " + Path("absent.dat") + ": No such file or directory\n"},
      {"frame rate", Path("out.mkv"), "--fps 25", 2, "--fps takes 30 or 60"},
      {"scale", Path("out.mkv"), "--scale 4", 2, "--scale takes 1, 2 or 3"},
      {"screen", Path("out.mkv"), "--screen option", 2, "--screen takes kb-full"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Chosen by the row's name, so the two must be changed together. Otherwise the song would be
    // one.mid and the output merely another existing file.
    const std::string song = std::string(c.name) == "the song itself" ? Path("song.mkv") : "";
    const CommandResult r = RunCommand(Command(c.output, c.extra, song));
    EXPECT_EQ(r.status, c.status);
    if (c.status == 2) {
      // rfind with position 0 matches only at the very start, which makes it a prefix test.
      EXPECT_EQ(r.err.rfind("qumplay: " + c.message, 0), 0u) << r.err;
      EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    } else if (c.message.back() == '\n') {
      EXPECT_EQ(r.err, c.message);
    } else {  // the system's reason follows
      EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
      // One newline means the reason ended the message and nothing else was printed.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Names(), before);
  }
  // Names() would not show a song overwritten in place, so its bytes are compared as well.
  EXPECT_EQ(ReadFile(Path("song.mkv")), OneNoteSong());
}

// The song has 500 ticks to a quarter note, which lasts half a second at MIDI's default tempo. A
// tick is then a millisecond, and the 600000 between note on and note off make the ten minutes.
// The signal after 200 ms thus falls far from the end.
TEST_F(VideoTest, InterruptRemovesTheTemporaryAndEndsByTheSignal) {
  // A note of ten minutes: minutes of encoding.
  std::ofstream(Path("long.mid"), std::ios::binary)
      << OneTrackSong(500, std::string("\x00\x90\x45\x64", 4) + VarLen(600000) + std::string("\x80\x45\x00", 3));
  // Sent well into the encoding.
  ExpectSignalLeavesNothing(Command(Path("out.mkv"), "", Path("long.mid")), SIGINT, std::chrono::milliseconds(200));
}

// The command is quoted twice: Command() quotes its paths, then Quote() wraps the whole line as
// the single argument of script's -c. With -e script returns the program's own exit status, and
// /dev/null takes the typescript. Everything shown arrives in r.out, so the failure messages print
// that and not r.err.
TEST_F(VideoTest, ATerminalShowsTheProgress) {
  // script gives the program a terminal and copies what it shows.
  const CommandResult r = RunCommand("script -qec " + Quote(Command(Path("out.mkv")) + " 2>&1") + " /dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("100%"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" frames "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x real time"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(Path("out.mkv")));
}

}  // namespace
}  // namespace qumbra::test
