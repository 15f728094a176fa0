// The engine as a whole: creation and shutdown, the channel mix (gain, pan,
// rhythm pan, filters) and whole renders against a reference computation.
#include "engine/fm_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/fm_tables.h"
#include "engine/pcm16.h"
#include "engine/render_path.h"
#include "engine_test_support.h"

namespace qumbra {
namespace {

using test::Cc;
using test::kFull;
using test::NoteOff;
using test::NoteOn;
using test::Program;
using test::Ref;

struct ErrorCase {
  const char* name;
  const char* text;  // null: the file does not exist
  int32_t line;
};

TEST(SynthCreateTest, FailsOnToneFileErrorsAndTellsTheLine) {
  const ErrorCase cases[] = {
      {"MissingFile", nullptr, 0},
      {"EmptyFile", "", 0},
      {"WrongMagic", "qumbratonf 0.7\n", 1},
      {"WrongVersionOnLine2", "qumbratone\n0.69\n", 2},
      {"ConOutOfRangeAtItsParen", "qumbratone 0.7\ntone[1]{\n  con(64\n  )\n}\n", 4},
      {"UnknownStatement", "qumbratone 0.7\ntone[1]{on(1)\nfoo(1)}\n", 3},
      {"EndsInsideABlock", "qumbratone 0.7\ntone[1]{on(1)\n", 0},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    FmSynth synth;
    if (c.text == nullptr) {
      // The suffix is added to the path of a real temporary file, so the directory exists and just
      // the file is missing.
      test::TempFile other("x", "other.dat");
      const std::string missing = other.Path() + ".missing";
      EXPECT_FALSE(synth.Create(8, missing.c_str()));
    } else {
      test::TempFile file(test::Crlf(c.text), "tone.dat");
      EXPECT_FALSE(synth.Create(8, file.c_str()));
    }
    EXPECT_EQ(synth.ToneErrorLine(), c.line);
  }
}

TEST(SynthCreateTest, VoiceCountIsTakenAsEightBits) {
  struct Case {
    int32_t voices;
    bool ok;
    uint32_t capacity;
  };
  // Just the low eight bits count: 257 becomes 1 and 264 becomes 8, while 256 and 512 become 0 and
  // are refused like 0 itself.
  const Case cases[] = {{0, false, 0},  {256, false, 0}, {512, false, 0}, {1, true, 1},   {8, true, 8},
                        {64, true, 64}, {255, true, 255}, {257, true, 1}, {264, true, 8}};
  test::TempFile file(test::Crlf(test::kBankText), "tone.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE("voices " + std::to_string(c.voices));
    FmSynth synth;
    ASSERT_EQ(synth.Create(c.voices, file.c_str()), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(synth.VoicePool().Capacity(), c.capacity);
    EXPECT_TRUE(synth.VoicePool().Full());
    EXPECT_EQ(synth.ToneErrorLine(), 0);
    // Every slot can sound; one more note steals.
    for (uint32_t k = 0; k <= c.capacity; ++k) {
      // Channel 9 picks its sounds by drum key, so its turn goes to channel 0. The channel and key
      // pairs still all differ within these counts.
      const int ch = k % 16 == 9 ? 0 : static_cast<int>(k % 16);
      synth.ShortMessage(NoteOn(ch, static_cast<int>(20 + k % 100), 100));
    }
    EXPECT_EQ(test::Count(synth.activeVoices), c.capacity);
  }
}

TEST(SynthCreateTest, CreateAgainStartsOver) {
  FmSynth synth;
  test::TempFile first(test::Crlf(test::kBankText), "first.dat");
  // This bank maps program 0 to tone 9 and gives it two operators, so both the tone number and
  // operatorCount show which file is in use.
  test::TempFile second(test::Crlf("qumbratone 0.7\ntone[9]{on(2) op[0]{tl(1)}}\ntonemap{tone[0]{tn(9)}}\n"),
                        "second.dat");
  ASSERT_TRUE(synth.Create(8, first.c_str()));
  synth.ShortMessage(NoteOn(0, 60, 100));
  synth.ShortMessage(NoteOn(1, 61, 100));
  synth.ShortMessage(Cc(0, 7, 10));
  // Turns channel 0 into a rhythm channel, one more piece of state the second Create has to undo.
  synth.SystemCommand(test::DrumChannelCommand(0, 1));
  test::Render(synth, 100);

  ASSERT_TRUE(synth.Create(16, second.c_str()));
  EXPECT_TRUE(synth.activeVoices.Empty());
  EXPECT_TRUE(synth.releasedVoices.Empty());
  EXPECT_EQ(synth.VoicePool().Capacity(), 16u);
  EXPECT_TRUE(synth.VoicePool().Full());
  EXPECT_EQ(synth.Channel(0).volume, 100);
  EXPECT_FALSE(synth.Channel(0).rhythm);
  EXPECT_TRUE(synth.Channel(0).voices.Empty());
  ASSERT_NE(synth.Channel(0).tone, nullptr);
  EXPECT_EQ(synth.Channel(0).tone->number, 9);
  EXPECT_EQ(synth.Bank().FindTone(5), nullptr);  // the first file's tones are gone
  synth.ShortMessage(NoteOn(0, 60, 100));
  ASSERT_FALSE(synth.activeVoices.Empty());
  EXPECT_EQ(synth.activeVoices.Front()->operatorCount, 2u);
}

TEST(SynthCreateTest, ShutdownThenCreateAgain) {
  FmSynth synth;
  test::TempFile file(test::Crlf(test::kBankText), "tone.dat");
  ASSERT_TRUE(synth.Create(8, file.c_str()));
  // Twelve notes for eight voices on three channels, so voices have been stolen before Shutdown
  // has to empty the lists.
  for (int k = 0; k < 12; ++k) synth.ShortMessage(NoteOn(k % 3, 60 + k, 100));
  synth.ShortMessage(Cc(2, 7, 10));
  test::Render(synth, 50);
  synth.Shutdown();
  EXPECT_TRUE(synth.activeVoices.Empty());
  EXPECT_TRUE(synth.releasedVoices.Empty());
  EXPECT_EQ(synth.ToneErrorLine(), 0);
  EXPECT_EQ(synth.Bank().FindTone(0), nullptr);
  EXPECT_EQ(synth.Channel(2).volume, 10);  // kept until the next Create
  EXPECT_TRUE(synth.Channel(0).voices.Empty());

  ASSERT_TRUE(synth.Create(8, file.c_str()));
  // Back at the default of 100: controller values are reset by Create, not by Shutdown.
  EXPECT_EQ(synth.Channel(2).volume, 100);
  synth.ShortMessage(NoteOn(0, 60, 100));
  EXPECT_EQ(test::Count(synth.activeVoices), 1u);
  synth.Shutdown();
  synth.Shutdown();  // twice is harmless
}

TEST(SynthCreateTest, ErrorLineFollowsTheLastCreate) {
  FmSynth synth;
  test::TempFile good(test::Crlf(test::kBankText), "good.dat");
  test::TempFile bad(test::Crlf("qumbratone 0.7\n\n\nbad\n"), "bad.dat");
  ASSERT_TRUE(synth.Create(8, good.c_str()));
  EXPECT_EQ(synth.ToneErrorLine(), 0);
  EXPECT_FALSE(synth.Create(8, bad.c_str()));
  EXPECT_EQ(synth.ToneErrorLine(), 4);
  EXPECT_TRUE(synth.Create(8, good.c_str()));
  EXPECT_EQ(synth.ToneErrorLine(), 0);
  EXPECT_FALSE(synth.Create(8, bad.c_str()));
  synth.Shutdown();
  EXPECT_EQ(synth.ToneErrorLine(), 0);
}

TEST(SynthCreateTest, DestroyingASoundingEngineFreesEverything) {
  auto synth = test::SynthFromText(32, test::kBankText);
  ASSERT_NE(synth, nullptr);
  // Forty notes for 32 voices leave the pool used up and some voices stolen when the engine is
  // destroyed.
  for (int k = 0; k < 40; ++k) synth->ShortMessage(NoteOn(k % 16, 30 + k, 100));
  test::Render(*synth, 10);
  synth.reset();  // the sanitizer build reports anything left behind
}

class MixTest : public ::testing::Test {
 public:
  void SetUp() override {
    synth = test::SynthFromText(16, test::kBankText);
    ASSERT_NE(synth, nullptr);
  }
  void Send(uint32_t m) { synth->ShortMessage(m); }
  // Both controllers are squared and each product loses 7 bits. For 100 and 127: 10000 >> 7 = 78,
  // 16129 >> 7 = 126, and 78 * 126 >> 7 = 76. The largest gain is 124. Reference calls this
  // without a fixture, so it is public and static.
  static int32_t Gain(int volume, int expression) {
    return (((expression * expression) >> 7) * ((volume * volume) >> 7)) >> 7;
  }
  std::unique_ptr<FmSynth> synth;
};

TEST_F(MixTest, SingleVoicePeaks) {
  auto peak = test::SynthFromText(8, "qumbratone 0.7\ntone[0]{op[0]{tl(1)}}\ntonemap{tone[0]{tn(0)}}\n");
  ASSERT_NE(peak, nullptr);
  // Key 33 advances a little over five sine entries per sample, so over a
  // second the phase lands on the sine's peak and trough entries.
  const uint32_t step = test::RefIncrement(test::RefPitchIndex(33, 64, 64, 0), 1 << 20) & ~1023u;
  bool top = false, bottom = false;
  for (uint32_t n = 3, phase = 3 * step; n <= 44100; ++n, phase += step) {
    top |= phase >> 20 == 1024;
    bottom |= phase >> 20 == 3072;
  }
  // Checked before rendering: if the phase missed either entry, the exact extremes below could not
  // be reached.
  ASSERT_TRUE(top && bottom);

  peak->ShortMessage(NoteOn(0, 33, 127));
  std::vector<int32_t> sums;
  int32_t voiceMax = 0, voiceMin = 0;
  StereoSum max{0, 0}, min{0, 0};
  for (int n = 0; n < 44100; ++n) {
    StereoSum s = peak->RenderFrame();
    // The note is held for the whole second, so the list still has a front voice in each frame.
    const int32_t out = peak->activeVoices.Front()->output;
    voiceMax = std::max(voiceMax, out);
    voiceMin = std::min(voiceMin, out);
    max = {std::max(max.left, s.left), std::max(max.right, s.right)};
    min = {std::min(min.left, s.left), std::min(min.right, s.right)};
    sums.push_back(s.left);
    sums.push_back(s.right);
  }
  // Velocity 127 gives (127 * 127) >> 6 = 252 in this product.
  EXPECT_EQ(voiceMax, 16515072);         // ((252 * 2^16) >> 9) * 32768 >> 6
  // 16515072 >> 6 is 258048. Times the default gain 76 and shifted right by 7 that is 153216, and
  // 63 is the full pan weight.
  EXPECT_EQ(max.left, 63 * 153216);      // 9652608
  EXPECT_EQ(max.right, 9652608);
  EXPECT_EQ(voiceMin, -16515584);        // the trough is one sine unit deeper
  // Right shifts of negative values round down: -16515584 >> 6 is -258056, and -258056 * 76 >> 7
  // is -153220.75, taken as -153221.
  EXPECT_EQ(min.left, 63 * -153221);
  EXPECT_EQ(min.right, 63 * -153221);
  std::vector<int16_t> pcm(sums.size());
  ToPcm16(sums.data(), 44100, 6, pcm.data());
  EXPECT_EQ(*std::max_element(pcm.begin(), pcm.end()), 9426);  // 9652608 >> 10
  EXPECT_EQ(*std::min_element(pcm.begin(), pcm.end()), -9427);
}

TEST_F(MixTest, SilentWithoutVoices) {
  for (int n = 0; n < 100; ++n) {
    StereoSum s = synth->RenderFrame();
    ASSERT_EQ(s.left, 0);
    ASSERT_EQ(s.right, 0);
  }
}

TEST_F(MixTest, MelodicPanLaw) {
  for (int pan : {0, 1, 32, 63, 64, 65, 100, 126, 127}) {
    SCOPED_TRACE("pan " + std::to_string(pan));
    Send(Cc(2, 10, pan));
    Send(NoteOn(2, 60, 127));
    const FmVoice* v = synth->Channel(2).voices.Front();
    for (int n = 0; n < 500; ++n) {
      StereoSum s = synth->RenderFrame();
      // 76 is the gain of the default volume 100 and expression 127. The voice is read after
      // RenderFrame, so its output is the one just mixed.
      const int32_t m = ((v->output >> 6) * 76) >> 7;
      // Row 64 is used whatever the note, because a melodic voice counts as centred. The right
      // side reads the same row from the other end.
      ASSERT_EQ(s.left, Ref().pan[64][pan] * m) << "frame " << n;
      ASSERT_EQ(s.right, Ref().pan[64][127 - pan] * m) << "frame " << n;
      if (pan == 0) {
        ASSERT_EQ(s.right, 0);
      }
      if (pan == 127) {
        ASSERT_EQ(s.left, 0);
      }
      // Each side keeps its full weight of 63 up to the centre and past it on its own half, so at
      // pan 64 both are full and moving away just lowers the far side.
      if (pan <= 64) {
        ASSERT_EQ(s.left, 63 * m);
      }
      if (pan >= 64) {
        ASSERT_EQ(s.right, 63 * m);
      }
    }
    // Controller 120 is All Sound Off: it clears the channel so that Front() is the new note in
    // the next round.
    Send(Cc(2, 120, 0));
  }
}

TEST_F(MixTest, VolumeAndExpressionGain) {
  struct Case {
    int volume, expression;
    int32_t gain;
  };
  // Low settings can vanish in the shifts: 64 and 64 give 32 * 32 >> 7 = 8, and 1 and 1 give 0.
  const Case cases[] = {{100, 127, 76}, {127, 127, 124}, {90, 100, 38}, {64, 64, 8},
                        {0, 127, 0},    {127, 0, 0},     {1, 1, 0},     {127, 90, 62}};
  for (const Case& c : cases) {
    SCOPED_TRACE("volume " + std::to_string(c.volume) + " expression " + std::to_string(c.expression));
    ASSERT_EQ(Gain(c.volume, c.expression), c.gain);
    Send(Cc(4, 7, c.volume));
    Send(Cc(4, 11, c.expression));
    Send(NoteOn(4, 64, 110));
    const FmVoice* v = synth->Channel(4).voices.Front();
    for (int n = 0; n < 300; ++n) {
      StereoSum s = synth->RenderFrame();
      const int32_t m = ((v->output >> 6) * c.gain) >> 7;
      ASSERT_EQ(s.left, 63 * m) << "frame " << n;
      ASSERT_EQ(s.right, 63 * m) << "frame " << n;
    }
    Send(Cc(4, 120, 0));
  }
}

TEST_F(MixTest, MelodicVoicesAreSummedBeforeScaling) {
  Send(NoteOn(0, 60, 127));
  Send(NoteOn(0, 67, 101));
  Send(NoteOn(0, 72, 77));
  std::vector<FmVoice*> voices = test::Voices(synth->Channel(0).voices);
  ASSERT_EQ(voices.size(), 3u);
  for (int n = 0; n < 1000; ++n) {
    StereoSum s = synth->RenderFrame();
    // Adding first matters for the low bits: two outputs of 40 are each 0 after >> 6, but their
    // sum of 80 gives 1.
    const int32_t sum = voices[0]->output + voices[1]->output + voices[2]->output;
    ASSERT_EQ(s.left, 63 * (((sum >> 6) * 76) >> 7)) << "frame " << n;
  }
}

TEST_F(MixTest, SilentChannelStillRunsItsVoicesToTheirEnd) {
  for (int which : {7, 11}) {
    SCOPED_TRACE("controller " + std::to_string(which));
    Send(Cc(0, which, 0));
    Send(Program(0, 1));  // percussive, ends after its sustain time
    Send(NoteOn(0, 60, 127));
    const int life = test::SustainLifetime(test::RateForSeconds(0.001));
    bool voiceSounded = false;  // it runs; only the channel is silent
    // Frames 1 to life - 1 must still have an active voice, and the single frame after the loop
    // must end it. A channel at gain 0 may not skip its voices, or they would never give their
    // slots back.
    for (int n = 1; n < life; ++n) {
      StereoSum s = synth->RenderFrame();
      ASSERT_EQ(s.left, 0);
      ASSERT_EQ(s.right, 0);
      ASSERT_FALSE(synth->activeVoices.Empty()) << "frame " << n;
      voiceSounded |= synth->activeVoices.Front()->output != 0;
    }
    EXPECT_TRUE(voiceSounded);
    synth->RenderFrame();
    EXPECT_TRUE(synth->activeVoices.Empty());
    Send(Cc(0, 121, 0));
  }
}

TEST_F(MixTest, RhythmPanCombinesTheNoteAndTheChannel) {
  struct Case {
    int key;
    int voicePan;
    int channelPan;
  };
  const Case cases[] = {{40, 0, 64}, {36, 32, 64}, {54, 100, 10}, {46, 64, 127}, {40, 0, 0}, {52, 127, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE("drum key " + std::to_string(c.key) + " channel pan " + std::to_string(c.channelPan));
    Send(Cc(9, 10, c.channelPan));
    Send(NoteOn(9, c.key, 120));
    const FmVoice* v = synth->Channel(9).voices.Front();
    ASSERT_NE(v, nullptr);
    for (int n = 0; n < 400; ++n) {
      StereoSum s = synth->RenderFrame();
      // Once the voice has ended, v may no longer describe this note, so this check comes before
      // its output is read.
      if (synth->Channel(9).voices.Empty()) break;
      const int32_t o = v->output >> 6;
      // The note's pan picks the row and the channel's pan the column. For the right side both are
      // mirrored with 127 - pan.
      const int32_t l = Ref().pan[c.voicePan][c.channelPan] * o;
      const int32_t r = Ref().pan[127 - c.voicePan][127 - c.channelPan] * o;
      // Here the pan weight comes before the gain, and the 7 bits are dropped as 4 and then 3.
      // That rounds differently from the melodic mix, so the two formulas cannot be swapped.
      ASSERT_EQ(s.left, ((l >> 4) * 76) >> 3) << "frame " << n;
      ASSERT_EQ(s.right, ((r >> 4) * 76) >> 3) << "frame " << n;
    }
    Send(Cc(9, 120, 0));
  }
  // The worked case: a voice at pan 0 on a centred channel is heard on the left only.
  EXPECT_EQ(Ref().pan[0][64], 63);
  EXPECT_EQ(Ref().pan[127][63], 0);
}

TEST_F(MixTest, EndingVoiceContributesItsPreviousOutputOnce) {
  FmTone tone;
  tone.on = 1;
  tone.con = 1;
  tone.lpf = 16.0;
  tone.lfo = ToneLfo{0, 0, 0, 0, 0, 0};
  static_cast<OperatorParams&>(tone.op[0]) = test::SustainedParams();
  tone.op[0].con = 0;
  tone.op[0].st = kFull;  // the sustain falls to the floor in one sample
  // Hands the channel a tone built here, without the bank or a program change. The channel keeps
  // just the pointer, so the tone has to live as long as notes use it.
  synth->Channel(0).tone = &tone;
  Send(NoteOn(0, 69, 127));
  const FmVoice* v = synth->Channel(0).voices.Front();
  int32_t previous = 0;
  const int life = test::SustainLifetime(kFull);
  ASSERT_EQ(life, 6);
  for (int n = 1; n < life; ++n) {
    synth->RenderFrame();
    // Saved each frame because the voice is off the active list after the next one, and v should
    // not be read then.
    previous = v->output;
  }
  ASSERT_NE(previous, 0);
  // In its final frame the voice makes no new sample, and the mix takes the output of the frame
  // before once more. The frame after that is silent.
  StereoSum last = synth->RenderFrame();
  EXPECT_TRUE(synth->activeVoices.Empty());
  EXPECT_EQ(last.left, 63 * (((previous >> 6) * 76) >> 7));
  StereoSum after = synth->RenderFrame();
  EXPECT_EQ(after.left, 0);
}

TEST_F(MixTest, SwitchingStagesKeepsTheFilterState) {
  Send(NoteOn(0, 69, 127));
  // The cutoff is the controller value plus one, so 0 to 127 becomes 1 to 128.
  Send(Cc(0, 74, 50));   // cutoff 51
  // 100 >> 4 is 6, and the part above 4 is the mode: 2.
  Send(Cc(0, 71, 100));  // resonant, mode 2
  const FmVoice* v = synth->Channel(0).voices.Front();
  const FmChannel& ch = synth->Channel(0);
  for (int n = 0; n < 300; ++n) synth->RenderFrame();
  const int32_t velocity = ch.filterVelocityLeft;
  ASSERT_NE(velocity, 0);
  // Resonance 0 leaves a cutoff of 51, below the open value of 128, so the stage becomes one-pole
  // and not bypass.
  Send(Cc(0, 71, 0));  // one-pole from the resonant stage's output
  ASSERT_EQ(ch.filterStage, FilterStage::OnePole);
  for (int n = 0; n < 50; ++n) {
    // The one-pole stage has no memory besides the channel's last output, so it carries on from
    // the resonant stage's value without a jump.
    const int32_t before = ch.outputLeft;
    synth->RenderFrame();
    const int32_t input = 63 * (((v->output >> 6) * 76) >> 7);
    ASSERT_EQ(ch.outputLeft, before + ((input - before) >> 7) * 51) << "frame " << n;
    // The one-pole stage leaves the velocity alone, so it is still there when the resonant stage
    // returns.
    ASSERT_EQ(ch.filterVelocityLeft, velocity);
  }
  Send(Cc(0, 71, 100));  // back to resonant with the kept velocity
  const int32_t before = ch.outputLeft;
  synth->RenderFrame();
  const int32_t input = 63 * (((v->output >> 6) * 76) >> 7);
  // Uses the kept velocity and the output from before this frame. The factor 5 belongs to mode 2.
  // The division rounds toward zero, while the shift rounds down.
  const int32_t vel = velocity + (input - before) / 44100 - ((51 * velocity * 5 * 2) >> 13);
  EXPECT_EQ(ch.filterVelocityLeft, vel);
  // The output moves by the new velocity, not the old one. Its last factor is (44100 * 51) >> 7 =
  // 17571.
  EXPECT_EQ(ch.outputLeft, before + ((vel * 51) >> 7) * ((44100 * 51) >> 7));
}

// A whole render of one single-operator voice, computed here step by step
// from the unit definitions and compared sample by sample.
struct Scenario {
  const char* name;
  int channel;
  // The voice pan matters on channel 9 alone; other channels mix with the centred row.
  uint8_t key, velocity, voicePan;
  double lpf;
  ToneLfo lfo;
  int32_t mul, det, vs, ph;
  int coarse, fine, bendRange, bend;
  int modulation, volume, expression, pan;
  // Resonance is sent before cutoff, and -1 sends nothing, which leaves the filter as the channel
  // starts out.
  int resonance, cutoff;  // controller 71 and 74 values, -1 for none
  int frames;
};

// Works in 64 bits and in plain steps, so a value too large for the engine's 32 bits is noticed
// instead of wrapping the same way on both sides.
class Reference {
 public:
  explicit Reference(const Scenario& s) : s_(s) {}

  std::vector<StereoSum> Run() {
    const bool rhythm = s_.channel == 9;
    const uint32_t increment = test::RefIncrement(
        test::RefPitchIndex(s_.key, rhythm ? 64 : s_.coarse, rhythm ? 64 : s_.fine, s_.det), s_.mul);
    // Negative vs values are read as large unsigned ones, as GainFromOutputScale in the operator
    // test expects.
    const int64_t gain = (static_cast<uint32_t>(s_.vs) >> 14) + 1024;
    const int64_t vf = (s_.velocity * s_.velocity) >> 6;
    // The fraction is dropped. At 16 the smoothing below is off, since (d * 16) >> 4 is d itself.
    const int64_t lp = static_cast<int64_t>(s_.lpf);
    const int64_t g = MixTest::Gain(s_.volume, s_.expression);
    // In pitch index steps, 256 to a semitone: a range of 2 and a bend of -8192 give -512, two
    // semitones down.
    const int64_t bendOffset = (int64_t{s_.bendRange} * s_.bend) >> 5;
    const int64_t ceiling = s_.lfo.dpt >> 6;

    // Filter stage from controller 71, then 74.
    int64_t cutoff = 128, mode = 0;
    // Controller values up to 79 give no resonance. 85 gives mode 1, 100 gives mode 2 and 127
    // gives mode 3.
    if (s_.resonance >= 0 && (s_.resonance >> 4) > 4) mode = (s_.resonance >> 4) - 4;
    if (s_.cutoff >= 0) cutoff = s_.cutoff + 1;
    const bool resonant = mode != 0;
    // Bypass needs both the open cutoff and no resonance; a resonant channel at cutoff 128 is
    // still filtered.
    const bool bypass = !resonant && cutoff == 128;
    // The damping of each mode: a higher mode takes less from the velocity and so rings longer.
    const int64_t k = mode == 1 ? 10 : mode == 2 ? 5 : 2;

    uint32_t lfoPhase = 0, phase = static_cast<uint32_t>(s_.ph);
    int64_t counter = 0, fade = 0, output = 0;
    int lfoState = 0;
    int64_t outL = 0, outR = 0, velL = 0, velR = 0;
    std::vector<StereoSum> frames;
    for (int n = 1; n <= s_.frames; ++n) {
      // Voice: LFO, pitch factor, tremolo.
      lfoPhase += static_cast<uint32_t>(s_.lfo.spd);
      if (lfoState == 0) {
        // The counter has to pass dly, so the delay lasts dly + 1 samples and the fade first grows
        // in the sample after it.
        if (++counter > s_.lfo.dly) lfoState = 1;
      } else if (lfoState == 1) {
        fade += s_.lfo.fade;
        // Merely reaching the ceiling does not end the fade; it takes a step beyond it, which is
        // then cut back. With a ceiling of 0 the depth stays 0.
        if (fade > ceiling) {
          fade = ceiling;
          lfoState = 2;
        }
      }
      // The wheel adds to the tone's own depth and skips delay and fade. A dpt of 2^30 gives a
      // ceiling of 2^24 and a depth of 32768, and the wheel at 127 adds 32512.
      const int64_t d = (fade >> 9) + (int64_t{s_.modulation} << 8);
      const int64_t sine = Ref().sine[lfoPhase >> 20] >> 15;
      const int64_t vibrato = C((C(C((s_.lfo.pmd >> 15) * d) >> 15) * sine)) >> 22;
      // 32768 is unity: with no depth or no amd the carrier passes unchanged.
      const int64_t tremolo = (C(C(C((s_.lfo.amd >> 15) * d) >> 15) * sine) >> 15) + 32768;
      // Vibrato and bend are added as pitch index steps and turned into one factor, so the order
      // in which they act does not matter.
      const uint32_t factor = static_cast<uint32_t>(test::RefPitchFactor(static_cast<int32_t>(vibrato + bendOffset)));
      // Operator: the level is 0 in the one-sample hold, full afterwards.
      const int64_t level = n == 1 ? 0 : kFull;
      phase += (increment >> 10) * factor;
      const int64_t x = static_cast<uint32_t>(C((level >> 20) * gain)) >> 10;
      const int64_t amplitude = C(x * x) >> 12;
      const int64_t carrier = C((Ref().sine[phase >> 20] >> 14) * amplitude);
      const int64_t target = C(C(((vf * (carrier >> 8)) >> 9) * tremolo) >> 6);
      // Each sample goes lp sixteenths of the way to the target: 5 closes 5/16 of the gap. The
      // rounding down can leave a small gap open.
      output = C(output + ((C(target - output) * lp) >> 4));
      // Channel mix.
      int64_t inL, inR;
      if (s_.channel == 9) {
        const int64_t o = output >> 6;
        const int64_t l = C(Ref().pan[s_.voicePan][s_.pan] * o);
        const int64_t r = C(Ref().pan[127 - s_.voicePan][127 - s_.pan] * o);
        inL = C(((l >> 4) * g) >> 3);
        inR = C(((r >> 4) * g) >> 3);
      } else {
        const int64_t m = C(((output >> 6) * g) >> 7);
        inL = C(Ref().pan[64][s_.pan] * m);
        inR = C(Ref().pan[64][127 - s_.pan] * m);
      }
      // Left and right each keep their own output and velocity but share the stage settings.
      Filter(inL, outL, velL, bypass, resonant, cutoff, k);
      Filter(inR, outR, velR, bypass, resonant, cutoff, k);
      frames.push_back({static_cast<int32_t>(outL), static_cast<int32_t>(outR)});
    }
    return frames;
  }

  bool StayedInRange() const { return inRange_; }

 private:
  // Marks a value that leaves signed 32 bits: the scenario would then rely
  // on wrapping the engine does not promise.
  int64_t C(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) inRange_ = false;
    return v;
  }

  // Updates out and vel in place. The resonant branch takes the old out for the velocity and the
  // new velocity for out, so swapping its two lines changes the sound. The other branches leave
  // vel as it was.
  void Filter(int64_t in, int64_t& out, int64_t& vel, bool bypass, bool resonant, int64_t c, int64_t k) {
    if (bypass) {
      out = in;
    } else if (!resonant) {
      out = C(out + C(((in - out) >> 7) * c));
    } else {
      vel = C(vel + C(in - out) / 44100 - (C(C(C(c * vel) * k) * 2) >> 13));
      out = C(out + C(C((vel * c) >> 7) * ((44100 * c) >> 7)));
    }
  }

  // Held by reference, so the scenario has to outlive this object. GetParam's value does.
  const Scenario& s_;
  bool inRange_ = true;
};

class ReferenceRenderTest : public MixTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ReferenceRenderTest, MatchesSampleBySample) {
  const Scenario& s = GetParam();
  Reference reference(s);
  const std::vector<StereoSum> expected = reference.Run();
  // Checked before the engine is compared: a scenario that leaves 32 bits has no dependable
  // expected result.
  ASSERT_TRUE(reference.StayedInRange());

  FmTone tone;
  tone.on = 1;
  tone.con = 1;
  tone.lpf = s.lpf;
  tone.perc = 0;
  tone.lfo = s.lfo;
  static_cast<OperatorParams&>(tone.op[0]) = test::SustainedParams();
  tone.op[0].con = 0;
  tone.op[0].mul = s.mul;
  tone.op[0].det = s.det;
  tone.op[0].vs = s.vs;
  tone.op[0].ph = s.ph;

  const int ch = s.channel;
  // Controllers 101 and 100 choose a registered parameter and controller 6 sets it: 0 is the bend
  // range, 1 fine tune and 2 coarse tune. The high part stays 0, so 101 is sent once.
  Send(Cc(ch, 101, 0));
  Send(Cc(ch, 100, 0));
  Send(Cc(ch, 6, s.bendRange));
  Send(Cc(ch, 100, 1));
  Send(Cc(ch, 6, s.fine));
  Send(Cc(ch, 100, 2));
  Send(Cc(ch, 6, s.coarse));
  Send(test::Bend(ch, s.bend));
  Send(Cc(ch, 1, s.modulation));
  Send(Cc(ch, 7, s.volume));
  Send(Cc(ch, 11, s.expression));
  Send(Cc(ch, 10, s.pan));
  if (s.resonance >= 0) Send(Cc(ch, 71, s.resonance));
  if (s.cutoff >= 0) Send(Cc(ch, 74, s.cutoff));
  FmVoice* v = synth->AllocateVoice();
  // Started directly and not by a note-on, so the scenario can choose the voice pan and tone, even
  // on the rhythm channel, without a bank entry.
  ASSERT_TRUE(v->Start(&synth->Channel(ch), s.key, s.key, s.velocity, s.voicePan, &tone));

  bool sounded = false;
  for (int n = 0; n < s.frames; ++n) {
    StereoSum f = synth->RenderFrame();
    ASSERT_EQ(f.left, expected[n].left) << "frame " << n + 1;
    ASSERT_EQ(f.right, expected[n].right) << "frame " << n + 1;
    sounded |= f.left != 0 || f.right != 0;
  }
  // Guards against a scenario that matches just because both sides are silent.
  EXPECT_TRUE(sounded);
}

// A dpt of 0 keeps the fade at 0, so vibrato and tremolo appear in these scenarios just through
// the modulation wheel.
constexpr ToneLfo kNoDepth{0, 1902, 486957, 0, 107374182, 429496729};  // the defaults: dpt 0

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ReferenceRenderTest,
    ::testing::Values(
        Scenario{"Plain", 0, 69, 127, 64, 16, kNoDepth, 1 << 20, 0, 0, 0, 64, 64, 2, 0, 0, 100, 127, 64, -1, -1,
                 3000},
        Scenario{"Smoothed", 1, 40, 90, 64, 5, kNoDepth, 1 << 20, 0, 1 << 23, 1 << 30, 64, 64, 2, 0, 0, 100, 127,
                 64, -1, -1, 3000},
        Scenario{"WheelVibratoAndTremolo", 2, 60, 100, 64, 16, {0, 1902, 486957 * 3, 0, 107374182, 429496729},
                 1 << 20, 0, 0, 0, 64, 64, 2, 0, 100, 100, 127, 64, -1, -1, 20000},
        Scenario{"DelayedFadeIn", 3, 72, 127, 64, 12, {300, 335544, 486957 * 2, kFull, 1 << 26, kFull}, 1 << 20,
                 0, 0, 0, 64, 64, 2, 0, 0, 100, 127, 64, -1, -1, 20000},
        Scenario{"BendPanVolume", 4, 64, 110, 64, 16, kNoDepth, 1 << 20, 0, 0, 0, 64, 64, 7, -3000, 0, 90, 60,
                 20, -1, -1, 3000},
        Scenario{"TunedMultipleDetune", 5, 57, 127, 64, 16, kNoDepth, 3 << 20, -(1 << 28), 0, 0, 60, 100, 2, 0, 0,
                 100, 127, 64, -1, -1, 3000},
        Scenario{"OnePoleFilter", 6, 69, 127, 64, 16, kNoDepth, 1 << 20, 0, 0, 0, 64, 64, 2, 0, 0, 100, 127, 100,
                 -1, 30, 3000},
        Scenario{"ResonantMode2", 7, 45, 127, 64, 16, kNoDepth, 1 << 20, 0, 0, 0, 64, 64, 2, 0, 0, 100, 127, 64,
                 100, 50, 5000},
        Scenario{"ResonantMode3FullCutoff", 8, 50, 100, 64, 16, kNoDepth, 1 << 20, 0, 0, 0, 64, 64, 2, 0, 0, 80,
                 100, 40, 127, 127, 5000},
        Scenario{"ResonantMode1", 10, 60, 120, 64, 16, kNoDepth, 1 << 20, 0, 0, 0, 64, 64, 2, 0, 0, 100, 127, 64,
                 85, 90, 5000},
        Scenario{"RhythmVoicePan0", 9, 60, 127, 0, 16, kNoDepth, 1 << 20, 0, 0, 0, 64, 64, 2, 0, 0, 100, 127, 64,
                 -1, -1, 3000},
        Scenario{"RhythmMixedPan", 9, 48, 100, 100, 16, kNoDepth, 1 << 20, 0, 0, 0, 64, 64, 2, 0, 0, 110, 127, 30,
                 -1, -1, 3000},
        Scenario{"ExtremePitchClampsHigh", 11, 69, 127, 64, 16, {0, 1 << 24, 486957 * 9, kFull, 0, kFull}, 1 << 20,
                 0, 0, 0, 64, 64, 127, 8191, 127, 100, 127, 64, -1, -1, 10000},
        // The factor clamps to SemitoneTable[0] = 0: the phase stands still at its start.
        Scenario{"ExtremePitchClampsLow", 12, 69, 127, 64, 16, {0, 1 << 24, 486957 * 9, kFull, 0, kFull}, 1 << 20,
                 0, 0, 1 << 30, 64, 64, 127, -8192, 127, 100, 127, 64, -1, -1, 10000},
        Scenario{"QuietLowNote", 13, 21, 20, 64, 16, kNoDepth, 1 << 20, 0, 0, 0, 64, 64, 2, 0, 0, 100, 127, 64, -1,
                 -1, 3000}),
    test::CaseName());

// RenderFramesUntilSilent stops where frame-by-frame rendering, testing for
// a sounding voice after each frame, would: riffs of ending notes (played
// again and again, so that with replay the last ones end in recordings),
// then a tail taken in random chunks against one taken frame by frame.
struct SilentEndCase {
  const char* name;
  bool lanes;   // a lane path, else scalar
  bool replay;
  // Lets GoogleTest print the case by name rather than as raw bytes.
  friend void PrintTo(const SilentEndCase& c, std::ostream* os) { *os << c.name; }
};

class SilentEndTest : public ::testing::TestWithParam<SilentEndCase> {};

TEST_P(SilentEndTest, StopsAtTheFrameTheLastVoiceEnds) {
  const SilentEndCase c = GetParam();
  RenderPath path = RenderPath::Scalar;
  if (c.lanes) {
    // Listed widest first. Once a supported path is found, path is no longer Scalar and later
    // entries cannot replace it.
    for (RenderPath p : {RenderPath::Avx512, RenderPath::Avx2, RenderPath::Sse})
      if (path == RenderPath::Scalar && RenderPathSupported(p)) path = p;
    if (path == RenderPath::Scalar) GTEST_SKIP() << "this processor has no lane path";
  }
  // A fixed seed makes each run play the same trials.
  std::mt19937 rng(11);
  int silentInChunk = 0;  // tails that went silent short of their chunk's end
  uint64_t replayed = 0;
  for (int trial = 0; trial < 24; ++trial) {
    auto frameByFrame = test::SynthFromText(8, test::kBankText);
    auto chunked = test::SynthFromText(8, test::kBankText);
    ASSERT_TRUE(frameByFrame && chunked);
    // Both engines get the same path, replay setting and programs, so a difference can come just
    // from how the frames are asked for.
    for (FmSynth* s : {frameByFrame.get(), chunked.get()}) {
      ASSERT_TRUE(s->SetRenderPath(path));
      if (c.replay) {
        ASSERT_TRUE(s->EnableReplay(8u << 20));
      }
      constexpr int kPrograms[] = {1, 2, 5, 6};
      for (int ch = 0; ch < 4; ++ch) s->ShortMessage(Program(ch, kPrograms[ch]));
    }
    // Short notes ended by their release (tones 2 and 5 end at once, 6 after
    // 5 ms) or by themselves (tone 1), some on the rhythm channel.
    struct Note {
      int channel, key, start, length;
    };
    std::vector<Note> riff;
    for (int n = 0; n < 6; ++n)
      riff.push_back({static_cast<int>(rng() % 5), 50 + static_cast<int>(rng() % 4), static_cast<int>(rng() % 900),
                      1 + static_cast<int>(rng() % 600)});
    std::vector<std::pair<int, uint32_t>> events;
    // Notes start before frame 900 and last at most 600, so a pass has released its keys by frame
    // 1499, before the next begins at 1600.
    const int repeats = 1 + static_cast<int>(rng() % 5);
    for (int r = 0; r < repeats; ++r) {
      for (const Note& n : riff) {
        const int ch = n.channel == 4 ? 9 : n.channel;
        // The draw for the drum key happens on each repeat, so rhythm notes vary between passes
        // while melodic ones come back unchanged.
        const int key = ch == 9 ? (rng() % 2 ? 38 : 54) : n.key;
        events.push_back({r * 1600 + n.start, NoteOn(ch, key, 100)});
        events.push_back({r * 1600 + n.start + n.length, NoteOff(ch, key)});
      }
    }
    // Events on the same frame keep the order they were added in, so both engines get one
    // well-defined sequence.
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    int frame = 0;
    std::vector<int32_t> a(2 * 2000);
    std::vector<int32_t> b(a.size());
    for (const auto& [at, message] : events) {
      if (at > frame) {
        // The buffers hold 2000 frames. The riff comes back every 1600, so the gap between two
        // events stays below that and the limit does not shorten one.
        const auto n = static_cast<uint32_t>(std::min(at - frame, 2000));
        frameByFrame->RenderFrames(n, a.data());
        chunked->RenderFrames(n, b.data());
        frame += static_cast<int>(n);
      }
      frameByFrame->ShortMessage(message);
      chunked->ShortMessage(message);
    }

    // The tail: at most a second.
    std::vector<int32_t> expected;
    for (int f = 0; f < 44100; ++f) {
      const StereoSum sum = frameByFrame->RenderFrame();
      expected.push_back(sum.left);
      expected.push_back(sum.right);
      // Tested after the frame, so even an engine that is already silent yields one frame. The
      // chunked call has to do the same, hence done >= 1 below.
      if (frameByFrame->activeVoices.Empty()) break;
    }
    const bool ends = frameByFrame->activeVoices.Empty();
    std::vector<int32_t> got;
    for (;;) {
      const auto n = static_cast<uint32_t>(1 + rng() % 200);
      std::vector<int32_t> out(2 * n);
      const uint32_t done = chunked->RenderFramesUntilSilent(n, out.data());
      ASSERT_GE(done, 1u);
      ASSERT_LE(done, n);
      got.insert(got.end(), out.begin(), out.begin() + 2 * done);
      const bool silent = chunked->activeVoices.Empty();
      // A short count is allowed for silence and nothing else; with a voice still sounding the
      // whole chunk must be filled.
      ASSERT_TRUE(silent || done == n) << "stopped with a voice sounding";
      if (silent) {
        silentInChunk += done < n;
        break;
      }
      // Ends the loop when the voices never fall silent. If the other engine did stop, the extra
      // frames then show up in the size check.
      if (got.size() >= expected.size()) break;
    }
    // The last chunk may run past the one-second limit, where nothing was recorded to compare
    // with, so the surplus is cut. A tail that ended is not trimmed: its length is the result
    // under test.
    if (!ends && got.size() > expected.size()) got.resize(expected.size());
    ASSERT_EQ(got.size(), expected.size()) << "trial " << trial;
    ASSERT_EQ(got, expected) << "trial " << trial;
    replayed += chunked->Replay().ReplayedSamples();
  }
  if (c.replay) {
    // Without this the replay case could pass while no recording was ever played.
    EXPECT_GT(replayed, 0u);
  }
  // Makes sure that enough tails ended inside a chunk; a stop on a chunk's last frame would not
  // show an early return.
  EXPECT_GT(silentInChunk, 4);
}

INSTANTIATE_TEST_SUITE_P(Paths, SilentEndTest,
                         ::testing::Values(SilentEndCase{"Scalar", false, false}, SilentEndCase{"Lanes", true, false},
                                           SilentEndCase{"LanesReplaying", true, true}),
                         test::CaseName());

}  // namespace
}  // namespace qumbra
