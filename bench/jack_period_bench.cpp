// The JACK process callback's cost: one 256-frame period (the synthesizer's
// Process, straight into two float buffers) with 24 and 64 sounding voices
// of 4- and 6-operator tones and eight sent messages each period. period_share
// is the callback's time over the period's duration (5.8 ms): 1 is the limit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audio/jack_synth.h"
#include "engine/fm_tables.h"
#include "platform/jack_client.h"

namespace qumbra {
namespace {

// Programs 4 and 6 play tones of that many operators that sustain forever.
constexpr const char* kTones =
    "qumbratone 0.7\r\n"
    "tone[4]{on(4) con(5) lfo{dpt(1) spd(5.5)}\r\n"
    "  op[0]{con(2) tl(1) rt1(-1)} op[1]{mul(3) tl(0.5)}\r\n"
    "  op[2]{con(8) tl(1) rt1(-1)} op[3]{con(8) mul(1.5) tl(0.4)}}\r\n"
    "tone[6]{on(6) con(33) lfo{dpt(1) spd(5.5)}\r\n"
    "  op[0]{con(2) tl(1) rt1(-1)} op[1]{con(4) mul(2) tl(0.7)} op[2]{con(8) mul(3) tl(0.6)}\r\n"
    "  op[3]{con(16) mul(4) tl(0.5)} op[4]{con(16) mul(0.5) tl(0.4)} op[5]{det(0.1) tl(1) rt1(-1)}}\r\n"
    "tonemap{tone[4]{tn(4)} tone[6]{tn(6)}}\r\n";

class ToneFile {
 public:
  ToneFile() {
    path_ = (std::filesystem::temp_directory_path() /
             ("qumbra-bench-" + std::to_string(std::random_device{}()) + ".dat"))
                .string();
    std::ofstream(path_, std::ios::binary) << kTones;
  }
  ~ToneFile() { std::remove(path_.c_str()); }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string path_;
};

uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2 = 0) { return status | (d1 << 8) | (d2 << 16); }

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
