// The video export against what it is made of: a short song to the lossless
// .mkv, read back with Debian's ffprobe and ffmpeg. The sound must be the
// render's samples and each picture the screen set's frame for its time,
// drawn here by a player of the test's own on a hand-stepped clock.
//
// Colour: the encoder turns each five-bit channel c into (c << 3) | (c >> 2)
// and stores bgr0; ffmpeg decodes that to rgb24 byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/dib_surface16.h"
#include "gfx/font_set.h"
#include "gfx/panel_drawer.h"
#include "gfx/surface16.h"
#include "platform/ms_clock.h"
#include "platform/ttf_text_painter.h"
#include "platform/video_encoder.h"
#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/player_test_support.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "screens/instrument_names.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"
#include "shell/offline_render.h"
#include "shell/settings.h"
#include "shell/video_export.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(__FILE__).parent_path().parent_path().parent_path() / "data";

// What a shell command prints on standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// ffprobe's compact lines ("stream|codec_name=ffv1|width=640"), one map each.
std::vector<std::map<std::string, std::string>> Probe(const std::string& file) {
  std::vector<std::map<std::string, std::string>> sections;
  std::istringstream lines(Output("ffprobe -v error -count_frames -show_entries "
                                  "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames,sample_rate,"
                                  "channels:format=duration -of compact " +
                                  Quote(file)));
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, '|');) {
      const size_t eq = part.find('=');
      if (eq == std::string::npos) fields["section"] = part;
      else fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
    sections.push_back(fields);
  }
  return sections;
}

// Two channels and a drum over two beats at 120 bpm, with a track name for
// the song-text font.
std::string ShortSong() {
  return Smf(480, {Meta(0, 0x03, "Video test") + Tempo(0, 500000) + TimeSig(0, 3, 2) + Ev(0, {0xC0, 0}) +
                   Ev(0, {0x90, 60, 100}) + Ev(0, {0x99, 36, 110}) + Ev(0, {0x91, 67, 90}) +
                   Ev(240, {0x89, 36, 0}) + Ev(240, {0x80, 60, 0}) + Ev(0, {0x90, 64, 100}) +
                   Ev(480, {0x80, 64, 0}) + Ev(0, {0x81, 67, 0})});
}

// The player as the window would drive it, on a clock the test steps.
struct DirectScreens {
  VirtualClock clock;
  CurrentPort port{clock};
  MidiMonitor monitor{port};
  Song song;
  Sequencer sequencer{song, monitor, port};
  Surface16 sheet;
  DibSurface16 frame;
  PanelDrawer panels;
  FontSet fonts;
  InstrumentNames names;
  TtfTextPainter text;
  PointerState pointer;
  ScreenContext context;
  ScreenSet screens;
  uint32_t nextStepMs = Sequencer::kPeriodMs;

  DirectScreens(const std::string& songFile, uint8_t screen) {
    EXPECT_TRUE(port.OpenNull());
    EXPECT_TRUE(song.Load(songFile.c_str()));
    EXPECT_TRUE(sheet.Load((kData / "bmp.dat").c_str()));
    EXPECT_TRUE(frame.Create(640, 480));
    EXPECT_TRUE(panels.Build(sheet, frame));
    EXPECT_EQ(fonts.Make((kData / "fnm.dat").c_str(), (kData / "fsm.dat").c_str()), nullptr);
    EXPECT_TRUE(names.Load((kData / "inst.dat").c_str()));
    text.Open();
    pointer.Update(-1000, -1000, PointerLatches{});
    context = {&frame, &sheet, &panels, &fonts, &pointer, &song, &sequencer, &monitor, &names, &text};
    EXPECT_TRUE(screens.Init(context, Settings{}));
    screens.SwitchTo(screen);
    sequencer.StartManualClock();
    clock.Set(0);
    sequencer.Play();
  }

  // The frame for virtual time k / fps: every clock step due by then, then
  // one update and draw.
  void Frame(uint32_t k, uint32_t fps) {
    while (uint64_t{nextStepMs} * fps <= uint64_t{1000} * k) {
      clock.Set(nextStepMs);
      sequencer.ClockStep();
      nextStepMs += Sequencer::kPeriodMs;
    }
    screens.Update(nullptr, 60.0f / static_cast<float>(fps));
    screens.Draw();
  }

  // The frame scaled and expanded as the encoder documents it, as rgb24.
  std::string Rgb24(int32_t scale) const {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(640 * 480 * 3 * scale * scale));
    for (int32_t y = 0; y < 480 * scale; ++y)
      for (int32_t x = 0; x < 640 * scale; ++x) {
        const Pixel16 p = frame.PixelAt(x / scale, y / scale);
        bytes += static_cast<char>(VideoEncoder::Expand5(static_cast<uint32_t>(Red555(p))));
        bytes += static_cast<char>(VideoEncoder::Expand5(static_cast<uint32_t>(Green555(p))));
        bytes += static_cast<char>(VideoEncoder::Expand5(static_cast<uint32_t>(Blue555(p))));
      }
    return bytes;
  }
};

struct LosslessCase {
  const char* screenName;
  uint8_t screen;
  int32_t fps;
  int32_t scale;
};

class LosslessVideo : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessVideo, SoundIsTheRenderAndPicturesAreTheScreensAtTheirTimes) {
  const LosslessCase& c = GetParam();
  TempFile song(ShortSong(), "song.mid");
  const fs::path folder = fs::path(song.Path()).parent_path();
  const std::string out = (folder / "out.mkv").string();

  VideoOptions options;
  options.render.song = song.Path();
  options.render.toneFile = (kData / "fmstone.dat").string();
  options.output = out;
  options.screen = c.screen;
  options.fps = c.fps;
  options.scale = c.scale;
  options.dataFolder = kData.string();
  ASSERT_EQ(ExportVideo(options), 0);
  // Only the video is left: the temporary has been renamed.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.mkv", "song.mid"}));

  std::vector<int16_t> rendered;
  ASSERT_EQ(RenderSongTo(options.render,
                         [&](const int16_t* s, uint32_t frames) {
                           rendered.insert(rendered.end(), s, s + 2 * frames);
                           return true;
                         }),
            RenderResult::Done);
  const uint64_t samples = rendered.size() / 2;
  const uint64_t samplesPerFrame = 44100 / static_cast<uint64_t>(c.fps);
  const uint64_t pictures = (samples + samplesPerFrame - 1) / samplesPerFrame;
  ASSERT_GT(pictures, static_cast<uint64_t>(c.fps) * 5 / 4 + 1) << "the sound rings on after the stop";

  const auto probe = Probe(out);
  ASSERT_EQ(probe.size(), 3u) << "two streams and the format";
  EXPECT_EQ(probe[0].at("codec_name"), "ffv1");
  EXPECT_EQ(probe[0].at("width"), std::to_string(640 * c.scale));
  EXPECT_EQ(probe[0].at("height"), std::to_string(480 * c.scale));
  EXPECT_EQ(probe[0].at("pix_fmt"), "bgr0");
  EXPECT_EQ(probe[0].at("r_frame_rate"), std::to_string(c.fps) + "/1");
  EXPECT_EQ(probe[0].at("nb_read_frames"), std::to_string(pictures));
  EXPECT_EQ(probe[1].at("codec_name"), "flac");
  EXPECT_EQ(probe[1].at("sample_rate"), "44100");
  EXPECT_EQ(probe[1].at("channels"), "2");
  const double duration = std::stod(probe[2].at("duration"));
  EXPECT_NEAR(duration, static_cast<double>(samples) / 44100.0, 1.0 / c.fps);

  const std::string sound = Output("ffmpeg -v error -i " + Quote(out) + " -map 0:a -f s16le -c:a pcm_s16le -");
  ASSERT_EQ(sound.size(), rendered.size() * 2);
  EXPECT_EQ(std::memcmp(sound.data(), rendered.data(), sound.size()), 0) << "the decoded sound differs from the render";

  // The first picture, two with notes sounding, one after the song's stop
  // (at two beats, a second) and the last.
  const std::vector<uint32_t> chosen = {0, static_cast<uint32_t>(c.fps) / 4, static_cast<uint32_t>(c.fps) * 3 / 4,
                                        static_cast<uint32_t>(c.fps) * 5 / 4, static_cast<uint32_t>(pictures - 1)};
  std::string select = "select=";
  for (size_t i = 0; i < chosen.size(); ++i) select += (i ? "+eq(n\\," : "eq(n\\,") + std::to_string(chosen[i]) + ")";
  const std::string decoded = Output("ffmpeg -v error -i " + Quote(out) + " -map 0:v -vf " + Quote(select) +
                                     " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  const size_t pictureBytes = static_cast<size_t>(640 * 480 * 3 * c.scale * c.scale);
  ASSERT_EQ(decoded.size(), chosen.size() * pictureBytes);

  DirectScreens direct(song.Path(), c.screen);
  size_t next = 0;
  std::string first;
  for (uint32_t k = 0; next < chosen.size(); ++k) {
    direct.Frame(k, static_cast<uint32_t>(c.fps));
    if (k != chosen[next]) continue;
    const std::string expected = direct.Rgb24(c.scale);
    if (k == 0) first = expected;
    EXPECT_TRUE(decoded.compare(next * pictureBytes, pictureBytes, expected) == 0)
        << c.screenName << ": picture " << k << " is not the screens' frame for " << k << " / " << c.fps << " s";
    ++next;
  }
  // The pictures do change with the song: a sounding note is not the first picture.
  EXPECT_NE(decoded.compare(pictureBytes, pictureBytes, first), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, LosslessVideo,
                         ::testing::Values(LosslessCase{"kb-full", 1, 30, 1}, LosslessCase{"kb-half", 2, 60, 2}),
                         [](const auto& test) { return std::string(test.param.screenName[3] == 'f' ? "Full" : "Half"); });

}  // namespace
}  // namespace qumbra::test
