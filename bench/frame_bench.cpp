// The player's frame on the CPU: the screen set's update and draw into the
// 640 x 480 frame while a dense song plays, per screen. The sequencer steps
// by hand, 3 or 4 clock steps a frame as at 60 frames a second, so the
// sounding notes, meters and texts change as they do in the window.
// Reported as time per frame (the aim: well under 2 ms on one core), without
// and with the song texts' TrueType painter and the present to a real
// window (an X display when there is one, else SDL's dummy video).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ttf_text_painter.h"
#include "player_app/display.h"
#include "screen_bench_player.h"
#include "shell/window.h"

namespace {

// A dense General MIDI song: many channels, drums and controllers.
constexpr const char* kSong = QUMBRA_MIDI_DIR "/generaluser-HYBRID_Collage.mid";

struct Player : ScreenBenchPlayer {
  qumbra::TextPainter none;  // draws nothing
  qumbra::TtfTextPainter ttf;
  qumbra::Window window;
  qumbra::Display display;
  bool windowOpen = false;

  bool Open(bool withTexts, std::string& problem) {
    if (withTexts && !ttf.Open()) return (problem = "no font for the song texts"), false;
    qumbra::TextPainter& text = withTexts ? static_cast<qumbra::TextPainter&>(ttf) : none;
    if (!ScreenBenchPlayer::Open(kSong, text, problem)) return false;
    if (!withTexts) return true;
    qumbra::WindowCreateParams params;
    params.title = "bench_frame";
    params.width = 640;
    params.height = 480;
    windowOpen = window.Create(params) && display.Create(window, 1);
    if (windowOpen) window.Show();
    return true;
  }
};

enum Parts : int64_t { kScreensOnly = 0, kWithTexts = 1, kWithTextsAndPresent = 2 };

void Frame(benchmark::State& state) {
  // One player without song texts, one with them and the window; each built
  // once: loading is not what is measured.
  static Player* players[2] = {};
  static std::string problems[2];
  const int64_t parts = state.range(1);
  const size_t which = parts == kScreensOnly ? 0 : 1;
  if (players[which] == nullptr) {
    players[which] = new Player;
    if (!players[which]->Open(which == 1, problems[which]) && problems[which].empty()) problems[which] = "cannot open";
  }
  if (!problems[which].empty()) {
    state.SkipWithError(problems[which].c_str());
    return;
  }
  Player& p = *players[which];
  if (parts == kWithTextsAndPresent && !p.windowOpen) {
    state.SkipWithError("no window to present to");
    return;
  }
  p.screens.SwitchTo(static_cast<uint8_t>(state.range(0)));
  p.sequencer.Play();
  uint32_t ms = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    // 60 frames a second: 16.67 ms, three or four 5 ms steps.
    p.Step(ms, frames % 3 == 2 ? 4 : 3);
    p.pointer.Update(320, 240, qumbra::PointerLatches{});
    p.screens.Update();
    p.screens.Draw();
    if (parts == kWithTextsAndPresent) p.display.Present(p.frame);
    benchmark::DoNotOptimize(p.frame.PixelAt(320, 240));
    ++frames;
  }
  p.sequencer.Stop();
  state.counters["frames"] = static_cast<double>(frames);
}

}  // namespace

// Screens 1 (KB.FULL), 2 (KB.HALF), 3 (KB.FLOW7), 4 (KB.FLOW12), 5
// (DRUM FLOW) and 6 (OPTION). Second argument: 0 the screens alone, 1 with the song
// texts, 2 and the present.
BENCHMARK(Frame)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {kScreensOnly, kWithTexts, kWithTextsAndPresent}})
    ->ArgNames({"screen", "parts"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

int main(int argc, char** argv) {
  // Without a display the window is SDL's dummy one: the copy into the
  // streaming texture and the software present still run.
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') setenv("SDL_VIDEODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
