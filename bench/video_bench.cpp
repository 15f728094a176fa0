// qumplay --video's cost. Frame: one picture of a dense song playing at 30
// frames a second (clock steps, screen-set update and draw, the encoder's
// expansion, scaling and encoding, and the picture's 1470 sound frames),
// per format at scale 1 and 2, as pictures a second. Export: the whole
// export of a real song, as × real time. The encoders run one thread per
// core (the label gives the count): the figures scale with the machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gfx/dib_surface16.h"
#include "gfx/font_set.h"
#include "gfx/panel_drawer.h"
#include "gfx/surface16.h"
#include "platform/ms_clock.h"
#include "platform/video_encoder.h"
#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "screens/instrument_names.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"
#include "screens/text_painter.h"
#include "shell/settings.h"
#include "shell/video_export.h"

namespace {

constexpr const char* kDenseSong = QUMBRA_MIDI_DIR "/generaluser-HYBRID_Collage.mid";
constexpr const char* kExportSong = QUMBRA_MIDI_DIR "/freedoom-d_bunny.mid";
constexpr const char* kExtensions[] = {".mkv", ".mp4", ".webm"};

std::string Data(const char* name) { return std::string(QUMBRA_DATA_DIR "/") + name; }

std::string Cores() { return std::to_string(std::thread::hardware_concurrency()) + " cores"; }

std::string OutPath(const char* extension) {
  return (std::filesystem::temp_directory_path() / (std::string("qumbra-video-bench") + extension)).string();
}

struct Player {
  qumbra::VirtualClock clock;
  qumbra::CurrentPort port{clock};
  qumbra::MidiMonitor monitor{port};
  qumbra::Song song;
  qumbra::Sequencer sequencer{song, monitor, port};
  qumbra::Surface16 sheet;
  qumbra::DibSurface16 frame;
  qumbra::PanelDrawer panels;
  qumbra::FontSet fonts;
  qumbra::InstrumentNames names;
  qumbra::TextPainter text;
  qumbra::PointerState pointer;
  qumbra::Settings settings;
  qumbra::ScreenContext context;
  qumbra::ScreenSet screens;

  bool Open() {
    port.OpenNull();
    if (!song.Load(kDenseSong)) return false;
    if (!sheet.Load(Data("bmp.dat").c_str()) || !frame.Create(640, 480) || !panels.Build(sheet, frame) ||
        fonts.Make(Data("fnm.dat").c_str(), Data("fsm.dat").c_str()) != nullptr ||
        !names.Load(Data("inst.dat").c_str()))
      return false;
    context = {&frame, &sheet, &panels, &fonts, &pointer, &song, &sequencer, &monitor, &names, &text};
    if (!screens.Init(context, settings)) return false;
    pointer.Update(-1000, -1000, qumbra::PointerLatches{});
    sequencer.StartManualClock();
    sequencer.Play();
    return true;
  }
};

void Frame(benchmark::State& state) {
  static Player* player = nullptr;  // built once: loading is not what is measured
  if (player == nullptr) {
    player = new Player;
    if (!player->Open()) {
      state.SkipWithError("cannot load the song or the data files");
      return;
    }
  }
  Player& p = *player;
  const char* extension = kExtensions[state.range(0)];
  const auto scale = static_cast<int32_t>(state.range(1));
  const std::string out = OutPath(extension);
  qumbra::VideoEncoder encoder;
  if (!encoder.Open(out, out, 640, 480, scale, 30)) {
    state.SkipWithError(encoder.Error().c_str());
    return;
  }
  const std::vector<int16_t> sound(2 * 1470);  // one picture's sound, silent
  uint32_t ms = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    // 30 frames a second: six or seven 5 ms steps.
    const uint32_t steps = frames % 3 == 2 ? 6 : 7;
    for (uint32_t i = 0; i < steps; ++i) {
      ms += qumbra::Sequencer::kPeriodMs;
      p.clock.Set(ms);
      if (p.sequencer.ClockStep()) p.sequencer.Play();
    }
    p.screens.Update(nullptr, 2.0f);
    p.screens.Draw();
    if (!encoder.AddFrame(p.frame.Pixels(), p.frame.Pitch()) || !encoder.AddSamples(sound.data(), 1470)) {
      state.SkipWithError(encoder.Error().c_str());
      break;
    }
    ++frames;
  }
  encoder.Finish();  // the encoders' delayed pictures are not timed
  std::filesystem::remove(out);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetLabel(std::string(extension) + " x" + std::to_string(scale) + ", " + Cores());
}

void Export(benchmark::State& state) {
  const char* extension = kExtensions[state.range(0)];
  qumbra::VideoOptions options;
  options.render.song = kExportSong;
  options.render.toneFile = Data("fmstone.dat");
  options.output = OutPath(extension);
  options.scale = static_cast<int32_t>(state.range(1));
  options.dataFolder = QUMBRA_DATA_DIR;
  double songSeconds = 0.0;
  for (auto _ : state) {
    if (qumbra::ExportVideo(options) != 0) {
      state.SkipWithError("export failed");
      break;
    }
  }
  // The song's length: the sound the export wrote.
  qumbra::RenderSongTo(options.render, [&](const int16_t*, uint32_t frames) {
    songSeconds += frames / 44100.0;
    return true;
  });
  std::filesystem::remove(options.output);
  state.counters["x_real_time"] =
      benchmark::Counter(songSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(extension) + " x" + std::to_string(options.scale) + ", " + Cores());
}

}  // namespace

BENCHMARK(Frame)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->ArgNames({"format", "scale"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(Export)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 2})
    ->ArgNames({"format", "scale"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
