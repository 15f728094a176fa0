// qumplay --render into the compressed formats its extension names, read
// back with Debian's ffprobe and ffmpeg against the WAV render of the same
// song; and the progress line that only a terminal gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "output_folder_test.h"
#include "run_command.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

class RenderFormats : public OutputFolderTest {
 protected:
  void SetUp() override {
    OutputFolderTest::SetUp();
    // Two notes over two seconds at division 500 (a tick a millisecond).
    std::ofstream(Path("two.mid"), std::ios::binary)
        << OneTrackSong(500, std::string("\x00\x90\x45\x64", 4) + VarLen(1000) + std::string("\x80\x45\x00", 3) +
                                 std::string("\x00\x90\x48\x64", 4) + VarLen(1000) + std::string("\x80\x48\x00", 3));
  }

  std::string Command(const std::string& out) const { return Qumplay("--render", out, Quote(Path("two.mid"))); }
};

// The file's sound decoded to 16-bit stereo at 44100 Hz.
std::vector<int16_t> Decode(const std::string& file) {
  const CommandResult r =
      RunCommand("ffmpeg -v error -i " + Quote(file) + " -f s16le -ac 2 -ar 44100 -c:a pcm_s16le -");
  std::vector<int16_t> samples(r.out.size() / 2);
  std::memcpy(samples.data(), r.out.data(), samples.size() * 2);
  return samples;
}

struct FormatCase {
  const char* name;
  const char* codec;
  bool lossless;
};

TEST_F(RenderFormats, EachFormatHoldsTheSongsSound) {
  ASSERT_EQ(RunCommand(Command(Path("two.wav"))).status, 0);
  const Wav wav = ParseWav(ReadFile(Path("two.wav")));
  ASSERT_TRUE(wav.valid);
  const int16_t wavPeak = *std::max_element(wav.samples.begin(), wav.samples.end());
  ASSERT_GT(wavPeak, 1000);

  const FormatCase cases[] = {
      {"two.flac", "flac", true}, {"TWO.FLAC", "flac", true}, {"two.ogg", "vorbis", false},
      {"two.opus", "opus", false}, {"two.mp3", "mp3", false},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandResult r = RunCommand(Command(Path(c.name)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line off a terminal";
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quote(Path(c.name))).out,
              std::string(c.codec) + "\n");
    const std::vector<int16_t> decoded = Decode(Path(c.name));
    if (c.lossless) {
      EXPECT_TRUE(decoded == wav.samples) << "FLAC decodes to the WAV's very samples";
      continue;
    }
    // The song's length, give or take the codecs' padding (MP3: a frame or two).
    EXPECT_NEAR(static_cast<double>(decoded.size() / 2), static_cast<double>(wav.Frames()), 0.06 * 44100);
    const int16_t peak = *std::max_element(decoded.begin(), decoded.end());
    EXPECT_GT(peak, wavPeak / 2) << "the notes are heard";
  }
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_F(RenderFormats, AnUnwritableOutputSaysWhyAndLeavesNothing) {
  const std::string out = Path("no/such/two.flac");
  const CommandResult r = RunCommand(Command(out));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot write " + out + ": No such file or directory\n");
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_F(RenderFormats, ATerminalShowsTheProgress) {
  ASSERT_EQ(RunCommand(Command(Path("two.wav"))).status, 0);
  // script gives the program a terminal and copies what it shows.
  for (const char* name : {"t.wav", "t.flac"}) {
    SCOPED_TRACE(name);
    const CommandResult r = RunCommand("script -qec " + Quote(Command(Path(name)) + " 2>&1") + " /dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("100%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("x real time"), std::string::npos) << r.out;
  }
  EXPECT_EQ(ReadFile(Path("t.wav")), ReadFile(Path("two.wav"))) << "the line changes nothing in the file";
}

}  // namespace
}  // namespace qumbra::test
