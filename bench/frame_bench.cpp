// The player's frame on the CPU: the screen set's update and draw into the
// 640 x 480 frame while a dense song plays, per screen. The sequencer steps
// by hand, 3 or 4 clock steps a frame as at 60 frames a second, so the
// sounding notes, meters and texts change as they do in the window.
// Reported as time per frame (the aim: well under 2 ms on one core).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "gfx/dib_surface16.h"
#include "gfx/font_set.h"
#include "gfx/panel_drawer.h"
#include "gfx/surface16.h"
#include "platform/ms_clock.h"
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

namespace {

// A dense General MIDI song: many channels, drums and controllers.
constexpr const char* kSong = QUMBRA_MIDI_DIR "/generaluser-HYBRID_Collage.mid";

std::string Data(const char* name) { return std::string(QUMBRA_DATA_DIR "/") + name; }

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
  qumbra::TextPainter text;  // the song texts' font is the platform's; not timed here
  qumbra::PointerState pointer;
  qumbra::Settings settings;
  qumbra::ScreenContext context;
  qumbra::ScreenSet screens;

  bool Open(std::string& problem) {
    port.OpenNull();
    if (!song.Load(kSong)) return (problem = "cannot load " + std::string(kSong)), false;
    if (!sheet.Load(Data("bmp.dat").c_str()) || !frame.Create(640, 480) || !panels.Build(sheet, frame) ||
        fonts.Make(Data("fnm.dat").c_str(), Data("fsm.dat").c_str()) != nullptr ||
        !names.Load(Data("inst.dat").c_str()))
      return (problem = "cannot read the data files"), false;
    context = {&frame, &sheet, &panels, &fonts, &pointer, &song, &sequencer, &monitor, &names, &text};
    if (!screens.Init(context, settings)) return (problem = "screen set create error"), false;
    sequencer.StartManualClock();
    return true;
  }
};

void Frame(benchmark::State& state) {
  static Player* player = nullptr;  // built once: loading is not what is measured
  std::string problem;
  if (player == nullptr) {
    player = new Player;
    if (!player->Open(problem)) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
  Player& p = *player;
  p.screens.SwitchTo(static_cast<uint8_t>(state.range(0)));
  p.sequencer.Play();
  uint32_t ms = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    // 60 frames a second: 16.67 ms, three or four 5 ms steps.
    const uint32_t steps = frames % 3 == 2 ? 4 : 3;
    for (uint32_t i = 0; i < steps; ++i) {
      ms += qumbra::Sequencer::kPeriodMs;
      p.clock.Set(ms);
      if (p.sequencer.ClockStep()) p.sequencer.Play();  // the song again from the start
    }
    p.pointer.Update(320, 240, qumbra::PointerLatches{});
    p.screens.Update();
    p.screens.Draw();
    benchmark::DoNotOptimize(p.frame.PixelAt(320, 240));
    ++frames;
  }
  p.sequencer.Stop();
  state.counters["frames"] = static_cast<double>(frames);
}

}  // namespace

// Screens 1 (KB.FULL), 2 (KB.HALF), 3 (KB.FLOW7), 4 (KB.FLOW12) and 5
// (DRUM FLOW); the option screen is still to come.
BENCHMARK(Frame)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK_MAIN();
