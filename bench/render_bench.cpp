// Render cost of the FM engine: 8, 24 and 64 sounding voices of 2-, 4- and
// 6-operator tones (tone 2, 4, 6; tone 7: six operators in three pairs) on
// each render path (scalar, sse, avx2, avx512, side by
// side; vs_scalar is the speed against the scalar row of the same shape), a
// frame per call (block 1) or a millisecond's 44 frames per call, as the
// sound stream and the offline render hand them over (block 44); and the
// 16-bit conversion, portable against SSE2. x_realtime is seconds of audio
// produced per second of CPU time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <tuple>
#include <utility>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/fm_synth.h"
#include "engine/fm_tables.h"
#include "engine/pcm16.h"
#include "engine/render_path.h"
#include "sustained_tones.h"

namespace qumbra {
namespace {

using bench::Msg;
using ToneFile = bench::SustainedToneFile;

void BM_RenderFrame(benchmark::State& state) {
  const RenderPath path = static_cast<RenderPath>(state.range(0));
  const int voices = static_cast<int>(state.range(1));
  const int program = static_cast<int>(state.range(2));
  const int block = static_cast<int>(state.range(3));
  state.SetLabel(RenderPathName(path));
  static ToneFile file;
  FmSynth synth;
  if (!synth.Create(voices, file.c_str())) {
    state.SkipWithError("tone file did not load");
    return;
  }
  if (!synth.SetRenderPath(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  // Fifteen melodic channels (the rhythm channel is left out), each with the
  // wheel up for extra vibrato; distinct keys so that nothing re-strikes.
  for (uint32_t ch = 0; ch < 16; ++ch) {
    if (ch == 9) continue;
    synth.ShortMessage(Msg(0xC0 | ch, static_cast<uint32_t>(program)));
    synth.ShortMessage(Msg(0xB0 | ch, 1, 40));
    synth.ShortMessage(Msg(0xB0 | ch, 10, (ch * 17) % 128));
  }
  for (int n = 0; n < voices; ++n) {
    uint32_t ch = static_cast<uint32_t>(n % 15);
    if (ch >= 9) ++ch;
    const uint32_t key = 28 + static_cast<uint32_t>(n);  // 28 .. 91
    synth.ShortMessage(Msg(0x90 | ch, key, 100));
  }
  for (int n = 0; n < 1000; ++n) synth.RenderFrame();  // past the attacks

  constexpr int kFrames = 264;  // 6 blocks of 44
  int64_t frames = 0;
  int32_t sums[2 * 44];
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (block == 1) {
      for (int n = 0; n < kFrames; ++n) {
        StereoSum s = synth.RenderFrame();
        benchmark::DoNotOptimize(s);
      }
    } else {
      for (int n = 0; n < kFrames; n += block) {
        synth.RenderFrames(static_cast<uint32_t>(block), sums);
        benchmark::DoNotOptimize(sums);
      }
    }
    frames += kFrames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Frames per second of the scalar row of the same shape, run just before.
  static std::map<std::tuple<int, int, int>, double> scalarRate;
  const double rate = static_cast<double>(frames) / seconds;
  if (path == RenderPath::Scalar) scalarRate[{voices, program, block}] = rate;
  const auto scalar = scalarRate.find({voices, program, block});
  if (scalar != scalarRate.end()) state.counters["vs_scalar"] = rate / scalar->second;
  int sounding = 0;
  synth.activeVoices.ForEach([&](FmVoice*) {
    ++sounding;
    return true;
  });
  if (sounding != voices) state.SkipWithError("not every voice is sounding");
  state.counters["voices"] = sounding;
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / kSampleRate, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(frames);
}

BENCHMARK(BM_RenderFrame)
    ->ArgNames({"path", "voices", "tone", "block"})
    ->ArgsProduct({{static_cast<int64_t>(RenderPath::Scalar), static_cast<int64_t>(RenderPath::Sse),
                    static_cast<int64_t>(RenderPath::Avx2), static_cast<int64_t>(RenderPath::Avx512)},
                   {8, 24, 64},
                   {2, 4, 6, 7},
                   {1, 44}})
    ->Unit(benchmark::kMicrosecond);

constexpr uint32_t kPcmFrames = 4410;

std::vector<int32_t> PcmInput() {
  std::mt19937 rng(1);
  std::normal_distribution<double> level(0, 4e6);
  std::vector<int32_t> sums(2 * kPcmFrames);
  for (int32_t& x : sums) x = static_cast<int32_t>(level(rng));
  return sums;
}

void BM_ToPcm16Portable(benchmark::State& state) {
  const std::vector<int32_t> sums = PcmInput();
  std::vector<int16_t> out(sums.size());
  for (auto _ : state) {
    ToPcm16Portable(sums.data(), kPcmFrames, 6, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPcmFrames);
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPcmFrames / kSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToPcm16Portable)->Unit(benchmark::kMicrosecond);

void BM_ToPcm16Sse2(benchmark::State& state) {
  if (!HasSse2()) {
    state.SkipWithError("no SSE2 on this processor");
    return;
  }
  const std::vector<int32_t> sums = PcmInput();
  std::vector<int16_t> out(sums.size());
  for (auto _ : state) {
    ToPcm16Sse2(sums.data(), kPcmFrames, 6, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPcmFrames);
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPcmFrames / kSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToPcm16Sse2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qumbra

BENCHMARK_MAIN();
