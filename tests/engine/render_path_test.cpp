// Every render path gives the per-voice path's samples to the bit: the same
// random tones (all routings, feedback, key sections, LFO, perc, smoothing,
// extreme values) and the same random message streams (stealing, re-strike,
// pedal, every controller, filters, system commands) through one engine per
// path in lockstep, compared frame by frame and voice by voice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/render_path.h"
#include "engine_test_support.h"
#include "random_tone.h"

namespace qumbra {
namespace {

using test::kFull;
using test::RandomTone;

// One engine per path, driven alike.
struct Engines {
  std::vector<std::unique_ptr<FmSynth>> synths;
  std::vector<RenderPath> paths;

  explicit Engines(int32_t voices) {
    for (RenderPath path : {RenderPath::Scalar, RenderPath::Sse, RenderPath::Avx2, RenderPath::Avx512}) {
      if (!RenderPathSupported(path)) continue;
      auto synth = test::SynthFromText(voices, test::kBankText);
      EXPECT_TRUE(synth && synth->SetRenderPath(path));
      synths.push_back(std::move(synth));
      paths.push_back(path);
    }
  }

  template <class F>
  void Each(F f) {
    for (auto& s : synths) f(*s);
  }

  // One frame on every engine; false (with a failure) at the first difference.
  bool Frame(int frame) { return Frames(frame, 1); }

  // frames frames with no message between them: the reference one by one,
  // the lane paths as one block (RenderFrames splits what outgrows one).
  bool Frames(int first, uint32_t frames) {
    std::vector<int32_t> reference(2 * frames);
    for (uint32_t f = 0; f < frames; ++f) {
      const StereoSum sum = synths[0]->RenderFrame();
      reference[2 * f] = sum.left;
      reference[2 * f + 1] = sum.right;
    }
    std::vector<int32_t> block(2 * frames);
    for (size_t i = 1; i < synths.size(); ++i) {
      if (frames == 1) {
        const StereoSum sum = synths[i]->RenderFrame();
        block[0] = sum.left;
        block[1] = sum.right;
      } else {
        synths[i]->RenderFrames(frames, block.data());
      }
      for (uint32_t x = 0; x < 2 * frames; ++x) {
        if (block[x] == reference[x]) continue;
        ADD_FAILURE() << RenderPathName(paths[i]) << " differs at frame " << first + static_cast<int>(x / 2)
                      << (x % 2 ? " right: " : " left: ") << block[x] << " against " << reference[x];
        return false;
      }
    }
    return SameVoices(first + static_cast<int>(frames) - 1);
  }

  // The voices, in the order the engine holds them, with their operators.
  bool SameVoices(int frame) {
    Each([](FmSynth& s) { s.SyncVoices(); });
    const std::vector<FmVoice*> reference = test::Voices(synths[0]->activeVoices);
    for (size_t i = 1; i < synths.size(); ++i) {
      const std::vector<FmVoice*> voices = test::Voices(synths[i]->activeVoices);
      bool same = voices.size() == reference.size() &&
                  test::Keys(synths[i]->releasedVoices) == test::Keys(synths[0]->releasedVoices);
      for (size_t v = 0; same && v < voices.size(); ++v) {
        const FmVoice& a = *reference[v];
        const FmVoice& b = *voices[v];
        same = a.key == b.key && a.output == b.output && a.finishedCarriers == b.finishedCarriers &&
               a.operatorCount == b.operatorCount;
        for (uint32_t k = 0; same && k < a.operatorCount; ++k) {
          const FmOperator& x = a.op[k];
          const FmOperator& y = b.op[k];
          same = x.state == y.state && x.level == y.level && x.phase == y.phase && x.output == y.output &&
                 x.holdCounter == y.holdCounter;
        }
      }
      if (!same) {
        ADD_FAILURE() << RenderPathName(paths[i]) << ": voices differ after frame " << frame;
        return false;
      }
    }
    return true;
  }
};

struct StreamCase {
  const char* name;
  uint32_t seed;
  int32_t voices;
  int frames;
  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

class RenderPathStreamTest : public ::testing::TestWithParam<StreamCase> {};

// Random tones on every channel, then a stream of every kind of message
// between frames; a few keys only, so that notes re-strike and voices are stolen.
TEST_P(RenderPathStreamTest, EveryPathRendersTheSameSamples) {
  const StreamCase c = GetParam();
  Engines engines(c.voices);
  if (engines.synths.size() < 2) GTEST_SKIP() << "this processor has no lane path";
  std::mt19937 rng(c.seed);
  std::vector<std::unique_ptr<FmTone>> tones;
  auto giveTone = [&](int ch) {
    tones.push_back(RandomTone(rng));
    const FmTone* tone = tones.back().get();
    engines.Each([&](FmSynth& s) { s.Channel(ch).tone = tone; });
  };
  for (int ch = 0; ch < 16; ++ch) giveTone(ch);

  static constexpr uint8_t kControllers[] = {1, 6, 7, 10, 11, 64, 64, 71, 74, 98, 99, 100, 101, 120, 121, 123};
  for (int frame = 0; frame < c.frames; ++frame) {
    const uint32_t events = rng() % 8 == 0 ? static_cast<uint32_t>(rng() % 6) : 0;
    for (uint32_t e = 0; e < events; ++e) {
      const int ch = rng() % 4 == 0 ? 9 : static_cast<int>(rng() % 16);
      const int key = rng() % 2 ? 36 + static_cast<int>(rng() % 20) : static_cast<int>(rng() % 128);
      const int value = static_cast<int>(rng() % 128);
      uint32_t message = 0;
      switch (rng() % 16) {
        case 0: case 1: case 2: case 3: case 4: message = test::NoteOn(ch, key, 1 + value % 127); break;
        case 5: case 6: case 7: message = test::NoteOff(ch, key); break;
        case 8: message = test::NoteOn(ch, key, 0); break;
        case 9: case 10: case 11:
          message = test::Cc(ch, kControllers[rng() % std::size(kControllers)], value);
          break;
        case 12: message = test::Bend(ch, static_cast<int>(rng() % 16384) - 8192); break;
        case 13:
          if (rng() % 4 == 0) {
            message = test::Program(ch, value % 7);
          } else {
            giveTone(ch);
            continue;
          }
          break;
        case 14:
          if (rng() % 8 == 0) {
            const SystemCommandBytes command = rng() % 2 ? test::ResetAllCommand()
                                                         : test::DrumChannelCommand(static_cast<uint8_t>(rng() % 17),
                                                                                    static_cast<uint8_t>(rng() % 2));
            engines.Each([&](FmSynth& s) { s.SystemCommand(command); });
          }
          continue;
        default: message = static_cast<uint32_t>(rng()); break;  // anything, even damaged bytes
      }
      engines.Each([&](FmSynth& s) { s.ShortMessage(message); });
    }
    // Half the time a block up to the next message: shorter than, equal to
    // and longer than the engine's own block.
    const uint32_t frames = rng() % 2 ? 1 : 1 + static_cast<uint32_t>(rng() % 150);
    if (!engines.Frames(frame, frames)) return;
    frame += static_cast<int>(frames) - 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderPathStreamTest,
                         ::testing::Values(StreamCase{"FewVoicesStolenOften", 1, 3, 60000},
                                           StreamCase{"EightVoices", 2, 8, 60000},
                                           StreamCase{"TwentyFourVoices", 3, 24, 60000},
                                           StreamCase{"OddPoolSize", 4, 13, 60000},
                                           StreamCase{"FullPool", 5, 255, 30000}),
                         test::CaseName());

// A tone's routing: its operator count, each slot's modulators (bit j =
// slot j) and its carriers.
struct Routing {
  uint8_t on;
  uint8_t masks[6];
  uint8_t carriers;
};

struct RoutingCase {
  const char* name;
  std::vector<Routing> tones;  // channel c takes tones[c % size]
  friend void PrintTo(const RoutingCase& c, std::ostream* os) { *os << c.name; }
};

class RenderPathRoutingTest : public ::testing::TestWithParam<RoutingCase> {};

// The common routings of three operator pairs, taken by every voice, by
// voices with fewer operators, in parts and with a bit more or less: notes
// come and go on every channel so that the lanes hold each mix of them.
TEST_P(RenderPathRoutingTest, EveryPathRendersTheSameSamples) {
  const RoutingCase c = GetParam();
  Engines engines(24);
  if (engines.synths.size() < 2) GTEST_SKIP() << "this processor has no lane path";
  std::mt19937 rng(11);
  std::vector<std::unique_ptr<FmTone>> tones;
  for (int ch = 0; ch < 16; ++ch) {
    const Routing& routing = c.tones[static_cast<size_t>(ch) % c.tones.size()];
    tones.push_back(RandomTone(rng));
    FmTone& tone = *tones.back();
    tone.on = routing.on;
    tone.con = routing.carriers;
    for (int k = 0; k < 6; ++k) tone.op[k].con = routing.masks[k];
    engines.Each([&](FmSynth& s) { s.Channel(ch).tone = &tone; });
  }
  for (int frame = 0; frame < 20000;) {
    for (uint32_t e = rng() % 4; e > 0; --e) {
      const int ch = static_cast<int>(rng() % 16);
      const int key = 40 + static_cast<int>(rng() % 24);
      const uint32_t message = rng() % 3 ? test::NoteOn(ch, key, 1 + static_cast<int>(rng() % 127))
                                         : test::NoteOff(ch, key);
      engines.Each([&](FmSynth& s) { s.ShortMessage(message); });
    }
    const uint32_t frames = 1 + static_cast<uint32_t>(rng() % 300);
    if (!engines.Frames(frame, frames)) return;
    frame += static_cast<int>(frames);
  }
}

constexpr Routing kEachFedBack = {6, {1, 1, 4, 4, 16, 16}, 0x2A};
constexpr Routing kThirdFedBack = {6, {0, 1, 0, 4, 16, 16}, 0x2A};
constexpr Routing kFirstAndThirdFedBack = {6, {1, 1, 0, 4, 16, 16}, 0x2A};

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderPathRoutingTest,
    ::testing::Values(RoutingCase{"EachModulatorFedBack", {kEachFedBack}},
                      RoutingCase{"ThirdFedBack", {kThirdFedBack}},
                      RoutingCase{"FirstAndThirdFedBack", {kFirstAndThirdFedBack}},
                      // Two and four operators on the pairs' first slots, one with a
                      // modulator past its count.
                      RoutingCase{"FewerOperators",
                                  {kEachFedBack, {2, {1, 1, 0, 0, 0, 0}, 0x02}, {4, {1, 1, 4, 4, 0, 0}, 0x0A},
                                   {2, {1, 0x11, 0, 0, 0, 0}, 0x02}}},
                      RoutingCase{"PartsOfThePairs",
                                  {kThirdFedBack, kFirstAndThirdFedBack, {6, {1, 1, 4, 4, 0, 16}, 0x2A},
                                   {6, {0, 1, 0, 4, 16, 16}, 0x22}}},
                      RoutingCase{"ABitMoreOrLess",
                                  {kEachFedBack, {6, {1, 1, 4, 4, 16, 17}, 0x2A}, {6, {1, 1, 4, 4, 16, 16}, 0x2B},
                                   {6, {1, 1, 4, 4, 16, 16}, 0x28}, {6, {1, 3, 4, 4, 16, 16}, 0x2A}}}),
    test::CaseName());

// Switching paths while notes sound carries every voice over unchanged.
TEST(RenderPathSwitchTest, PathChangesMidNoteKeepTheSamples) {
  Engines engines(16);
  if (engines.synths.size() < 2) GTEST_SKIP() << "this processor has no lane path";
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<FmTone>> tones;
  for (int ch = 0; ch < 16; ++ch) {
    tones.push_back(RandomTone(rng));
    engines.Each([&](FmSynth& s) { s.Channel(ch).tone = tones.back().get(); });
  }
  for (int n = 0; n < 16; ++n) engines.Each([&](FmSynth& s) { s.ShortMessage(test::NoteOn(n, 40 + n, 100)); });
  FmSynth& changing = *engines.synths.back();
  const RenderPath lanes = engines.paths.back();
  const RenderPath order[] = {RenderPath::Scalar, lanes, RenderPath::Scalar, lanes};
  for (int frame = 0; frame < 8000; ++frame) {
    if (frame % 2000 == 0) {
      ASSERT_TRUE(changing.SetRenderPath(order[frame / 2000]));
    }
    if (frame == 3000) engines.Each([](FmSynth& s) { s.ShortMessage(test::Cc(0, 123, 0)); });
    if (!engines.Frame(frame)) return;
  }
}

// Voices ending on the same sample on several channels (one of them turned
// into a rhythm channel while they sound), and voices whose carriers all lie
// past their operator count, ending on their first sample: every path mixes
// their last outputs and gives every slot back at that sample.
TEST(RenderPathEndTest, VoicesEndingTogetherLeaveAtTheSameSampleOnEveryPath) {
  Engines engines(24);
  if (engines.synths.size() < 2) GTEST_SKIP() << "this processor has no lane path";
  FmTone shortTone;
  FmTone noCarrier;
  for (FmTone* tone : {&shortTone, &noCarrier}) {
    tone->on = 2;
    tone->lpf = 8.0;
    tone->lfo = ToneLfo{0, 0, 0, 0, 0, 0};
    for (ToneOperator& op : tone->op) static_cast<OperatorParams&>(op) = test::SustainedParams();
    tone->op[0].con = 2;
    tone->op[0].st = kFull;  // the carrier's sustain falls to the floor in one sample
  }
  shortTone.con = 1;
  noCarrier.con = 4;  // slot 2 only: past the two operators
  for (int ch = 0; ch < 6; ++ch) engines.Each([&](FmSynth& s) { s.Channel(ch).tone = &shortTone; });
  engines.Each([&](FmSynth& s) { s.Channel(6).tone = &noCarrier; });
  engines.Each([](FmSynth& s) {
    for (int ch = 0; ch < 6; ++ch) {
      s.ShortMessage(test::Cc(ch, 10, 20 * ch));
      s.ShortMessage(test::NoteOn(ch, 60, 100));
      s.ShortMessage(test::NoteOn(ch, 67, 30 + 10 * ch));
    }
    s.SystemCommand(test::DrumChannelCommand(3, 1));
  });
  bool ended = false;
  for (int frame = 0; frame < 40; ++frame) {
    if (frame % 3 == 0) engines.Each([](FmSynth& s) { s.ShortMessage(test::NoteOn(6, 50, 100)); });
    if (!engines.Frame(frame)) return;
    for (auto& s : engines.synths) ASSERT_EQ(s->VoicePool().Full(), s->activeVoices.Empty()) << "frame " << frame;
    ended = ended || engines.synths[0]->activeVoices.Empty();
  }
  EXPECT_TRUE(ended);
  for (auto& s : engines.synths) EXPECT_TRUE(s->activeVoices.Empty());
}

struct NameCase {
  const char* name;
  const char* value;
  RenderPath wanted;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class RenderPathNameTest : public ::testing::TestWithParam<NameCase> {};

// A named path the processor lacks falls back to the best one below it.
TEST_P(RenderPathNameTest, NameChoosesThePath) {
  const NameCase c = GetParam();
  RenderPath expected = c.wanted;
  if (expected == RenderPath::Avx512 && !RenderPathSupported(expected)) expected = RenderPath::Avx2;
  if (expected == RenderPath::Avx2 && !RenderPathSupported(expected)) expected = RenderPath::Sse;
  if (expected == RenderPath::Sse && !RenderPathSupported(expected)) expected = RenderPath::Scalar;
  EXPECT_EQ(RenderPathFromName(c.value), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderPathNameTest,
                         ::testing::Values(NameCase{"Scalar", "scalar", RenderPath::Scalar},
                                           NameCase{"Sse", "sse", RenderPath::Sse},
                                           NameCase{"Avx2", "avx2", RenderPath::Avx2},
                                           NameCase{"Avx512", "avx512", RenderPath::Avx512},
                                           NameCase{"Unset", nullptr, RenderPath::Avx512},
                                           NameCase{"Unknown", "fast", RenderPath::Avx512},
                                           NameCase{"CaseMatters", "AVX2", RenderPath::Avx512}),
                         test::CaseName());

// The engine reads the choice at creation.
TEST(RenderPathNameTest, CreationTakesTheEnvironmentsChoice) {
  // The choice the whole test run was started with comes back at the end.
  const char* outer = std::getenv("QUMBRA_SIMD");
  const std::string saved = outer ? outer : "";
  ASSERT_EQ(setenv("QUMBRA_SIMD", "scalar", 1), 0);
  auto scalar = test::SynthFromText(4, test::kBankText);
  ASSERT_EQ(setenv("QUMBRA_SIMD", "sse", 1), 0);
  auto sse = test::SynthFromText(4, test::kBankText);
  unsetenv("QUMBRA_SIMD");
  auto best = test::SynthFromText(4, test::kBankText);
  if (outer) setenv("QUMBRA_SIMD", saved.c_str(), 1);
  ASSERT_TRUE(scalar && sse && best);
  EXPECT_EQ(scalar->Path(), RenderPath::Scalar);
  EXPECT_EQ(sse->Path(), RenderPathFromName("sse"));
  EXPECT_EQ(best->Path(), BestRenderPath());
}

}  // namespace
}  // namespace qumbra
