// The LV2 plugin's run() as a host calls it: one 256-frame block with every
// voice of the pool sounding a held organ chord, at 24 and 64 voices. The
// block_share counter is the run's cost as a share of the block's own
// duration (256 / 44100 s): 0.05 means a twentieth of the time budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "lv2/lilv_host.h"

namespace {

constexpr uint32_t kBlock = 256;
constexpr double kBlockSeconds = kBlock / 44100.0;

void PluginRun(benchmark::State& state) {
  qumbra::test::LilvHost host(QUMBRA_LV2_BUNDLE);
  if (!host.Instantiate()) {
    state.SkipWithError("the plugin did not instantiate");
    return;
  }
  host.SetControl("voices", static_cast<float>(state.range(0)));
  // The voice count applies when the tone file loads: load the bank again.
  host.AddToneFile(0, std::string(QUMBRA_LV2_BUNDLE) + "/fmstone.dat");
  host.Run(kBlock);
  host.DoWork();
  host.Run(kBlock);
  host.Run(kBlock);
  // Five notes on each of the fifteen melodic channels: more than any pool.
  for (uint8_t ch = 0; ch < 16; ++ch) {
    if (ch == 9) continue;
    const uint8_t program[2] = {static_cast<uint8_t>(0xC0 | ch), 19};  // church organ: sustained
    host.AddMidi(0, program, 2);
    for (uint8_t k = 0; k < 5; ++k) {
      const uint8_t on[3] = {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(36 + ch * 3 + k * 7), 100};
      host.AddMidi(0, on, 3);
    }
  }
  for (int warm = 0; warm < 200; ++warm) host.Run(kBlock);  // past the attacks
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    host.Run(kBlock);
    benchmark::DoNotOptimize(host.Left()[0]);
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  state.counters["block_share"] = spent.count() / (static_cast<double>(state.iterations()) * kBlockSeconds);
}
BENCHMARK(PluginRun)->Arg(24)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
