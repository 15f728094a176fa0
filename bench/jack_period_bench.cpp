// The JACK process callback's cost: one 256-frame period (the synthesizer's
// Process, straight into two float buffers) with 24 and 64 sounding voices
// of 4- and 6-operator tones and eight sent messages each period. period_share
// is the callback's time over the period's duration (5.8 ms): 1 is the limit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/jack_synth.h"
#include "engine/fm_tables.h"
#include "platform/jack_client.h"
#include "sustained_tones.h"

namespace qumbra {
namespace {

using bench::Msg;
using ToneFile = bench::SustainedToneFile;

constexpr uint32_t kPeriod = 256;

void BM_JackPeriod(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const uint32_t operators = static_cast<uint32_t>(state.range(1));
  static ToneFile file;
  JackSynth synth;
  if (!synth.Create(voices, 6, file.c_str())) {
    state.SkipWithError("tone file did not load");
    return;
  }
  std::vector<float> left(kPeriod), right(kPeriod);
  uint32_t start = 0;
  auto period = [&] {
    JackPeriod p(kPeriod, start, nullptr, left.data(), right.data());
    synth.Process(p);
    start += kPeriod;
  };
  // Fifteen melodic channels, distinct keys, applied through the period's
  // own path before timing starts.
  for (uint32_t ch = 0; ch < 16; ++ch) {
    if (ch == 9) continue;
    synth.SendShortMessage(0, Msg(0xC0 | ch, operators));
    synth.SendShortMessage(0, Msg(0xB0 | ch, 1, 40));
  }
  for (int n = 0; n < voices; ++n) {
    uint32_t ch = static_cast<uint32_t>(n % 15);
    if (ch >= 9) ++ch;
    synth.SendShortMessage(0, Msg(0x90 | ch, 28 + static_cast<uint32_t>(n), 100));
  }
  for (int n = 0; n < 8; ++n) period();  // past the attacks
  bool sounding = false;
  for (float x : left) sounding |= x != 0.0f;
  if (!sounding || synth.MessagesApplied() != 30u + static_cast<uint32_t>(voices)) {
    state.SkipWithError("the notes did not reach the engine");
    return;
  }

  int64_t periods = 0;
  for (auto _ : state) {
    // Eight controller changes a period, as a player's expression curves send.
    for (uint32_t m = 0; m < 8; ++m) synth.SendShortMessage(start - kPeriod + m * 32, Msg(0xB0 | m, 11, 100 + m));
    period();
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
    ++periods;
  }
  state.counters["voices"] = voices;
  state.counters["period_share"] = benchmark::Counter(static_cast<double>(periods) * kPeriod / kSampleRate,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_JackPeriod)->ArgNames({"voices", "ops"})->ArgsProduct({{24, 64}, {4, 6}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qumbra

BENCHMARK_MAIN();
