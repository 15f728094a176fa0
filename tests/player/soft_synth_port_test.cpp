// The software wavetable synthesizer port on a real FluidSynth with the
// system's GM SoundFont, rendered offline, and its choice from the settings.
#include "player/soft_synth_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "player/current_port.h"
#include "player/select_output.h"
#include "player_test_support.h"
#include "shell/settings.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

constexpr uint32_t kRate = 44100;
// The division cuts 44.1 down to 44 frames, so a nominal millisecond is slightly short: 50 of them
// are 2200 frames, or 49.9 ms of sound. Time windows near an event need a margin for this.
constexpr int kFramesPerMs = static_cast<int>(kRate / 1000);

// Packs a controller change with the status in the low byte and the data bytes above it: Cc(2, 32,
// 5) is 0x000520B2. Nothing is masked, so the channel must stay below 16 and the data bytes below
// 128.
uint32_t Cc(uint32_t channel, uint32_t controller, uint32_t value) {
  return (0xB0 | channel) | controller << 8 | value << 16;
}
// The velocity is fixed at 100, so NoteOn(0, 60) is 0x00643C90.
uint32_t NoteOn(uint32_t channel, uint32_t note) { return (0x90 | channel) | note << 8 | 100u << 16; }
uint32_t NoteOff(uint32_t channel, uint32_t note) { return (0x80 | channel) | note << 8; }
// A program change has a single data byte, so the third byte stays zero.
uint32_t Program(uint32_t channel, uint32_t program) { return (0xC0 | channel) | program << 8; }

// Interleaved stereo of the next ms milliseconds.
std::vector<int16_t> Render(SoftSynthPort& port, int ms) {
  // Two samples per frame: 300 ms take 2 * 44 * 300 = 26400 values.
  std::vector<int16_t> samples(2 * static_cast<size_t>(kFramesPerMs) * ms);
  // Each call renders one millisecond and writes 88 samples further on, so the synthesizer is
  // asked for many short blocks rather than one long one.
  for (int i = 0; i < ms; ++i) port.Synth().Render(&samples[2 * static_cast<size_t>(kFramesPerMs) * i], kFramesPerMs);
  return samples;
}

// The largest magnitude between two times of a rendering, in ms.
int Peak(const std::vector<int16_t>& samples, int fromMs, int toMs) {
  // Stays 0 for an empty range, which would satisfy an upper bound but never a lower one.
  int peak = 0;
  // The end is clamped to the buffer, so a toMs past the rendering reads just what is there.
  // Widening to int before abs keeps -32768 representable as 32768.
  for (size_t i = 2 * static_cast<size_t>(kFramesPerMs) * fromMs;
       i < std::min(samples.size(), 2 * static_cast<size_t>(kFramesPerMs) * toMs); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return peak;
}

// The sum of squared samples, not divided by their number, so only windows of equal length can be
// compared. It adds up in double because one full-scale square is already about 2^30.
double Energy(const std::vector<int16_t>& samples, int fromMs, int toMs) {
  double sum = 0;
  for (size_t i = 2 * static_cast<size_t>(kFramesPerMs) * fromMs;
       i < std::min(samples.size(), 2 * static_cast<size_t>(kFramesPerMs) * toMs); ++i)
    sum += static_cast<double>(samples[i]) * samples[i];
  return sum;
}

// The first program of the SoundFont with a preset in bank 8 and the first
// without one.
std::array<int, 2> ProgramsWithAndWithoutBank8(const FluidSynth& synth) {
  // Indexed by program number, with every entry false until a bank 8 preset is met. Presets of
  // other banks are passed over, so "without" says nothing about where else the program exists.
  std::array<bool, 128> has{};
  for (const FluidPreset& p : synth.Presets())
    if (p.bank == 8) has[p.program] = true;
  const auto with = std::find(has.begin(), has.end(), true);
  const auto without = std::find(has.begin(), has.end(), false);
  // A search that finds nothing ends at has.end() and gives 128, which is no valid program.
  // Callers therefore check for a result below 128 before they send it.
  return {static_cast<int>(with - has.begin()), static_cast<int>(without - has.begin())};
}

class SoftSynthPortTest : public testing::Test {
 protected:
  // Effects are off here, which keeps the output dry. A fatal failure in SetUp makes GoogleTest
  // skip the test body, so no test runs on a port that did not open.
  void SetUp() override { ASSERT_TRUE(port.CreateOffline(kRate, false)) << port.Error(); }
  // The synthesizer's own clock, in milliseconds, which the tests compare with the time stamps of
  // waiting messages.
  uint32_t Now() { return port.Synth().NowMs(); }
  std::vector<TimedMessage> Waiting() { return port.Synth().Waiting(); }

  SoftSynthPort port;
};

TEST_F(SoftSynthPortTest, ANoteSoundsFiftyMillisecondsAfterItWasSent) {
  const uint32_t sent = Now();
  port.SendShort(NoteOn(0, 60));
  ASSERT_EQ(Waiting().size(), 1u);
  // The stamp is absolute: the clock at the time of sending plus the fixed delay of 50 ms.
  EXPECT_EQ(Waiting()[0].timeMs, sent + 50);
  const std::vector<int16_t> out = Render(port, 300);
  // Rendering starts at the time of sending, so the note is due at 50 in this buffer. The gap from
  // 48 to 52 is left unchecked because nominal milliseconds are not exact.
  EXPECT_LT(Peak(out, 0, 48), 8) << "dither only";
  EXPECT_GT(Peak(out, 52, 300), 1000);
}

TEST_F(SoftSynthPortTest, ANoteOffRightAfterItsNoteOnIsPushedAMillisecond) {
  const uint32_t sent = Now();
  port.SendShort(NoteOn(0, 64));
  // Without the push, note on and note off would both fall on sent + 50 and the note would have no
  // length.
  port.SendShort(NoteOff(0, 64));  // the same tick
  port.SendShort(NoteOn(1, 67));
  const std::vector<TimedMessage> waiting = Waiting();
  ASSERT_EQ(waiting.size(), 3u);
  EXPECT_EQ(waiting[0].timeMs, sent + 50);
  EXPECT_EQ(waiting[1].timeMs, sent + 51);
  // Only the note off moves. The list is in sending order, so the times read 50, 51, 50, and the
  // later message on another channel is not held back behind the pushed one.
  EXPECT_EQ(waiting[2].timeMs, sent + 50);
  std::vector<int16_t> out = Render(port, 200);
  EXPECT_GT(Peak(out, 50, 200), 1000) << "the short note sounds";
  // Later than a millisecond after its note on a note off keeps its time.
  port.SendShort(NoteOff(1, 67));
  // The 200 ms rendered above have emptied the queue, so this note off is the only message
  // waiting, and its note on lies 150 ms back.
  ASSERT_EQ(Waiting().size(), 1u);
  EXPECT_EQ(Waiting()[0].timeMs, Now() + 50);
}

TEST_F(SoftSynthPortTest, BankSelectLsbNeverReachesTheSynthesizer) {
  const int withBank8 = ProgramsWithAndWithoutBank8(port.Synth())[0];
  ASSERT_LT(withBank8, 128) << "the GM SoundFont has variations in bank 8";
  port.SendShort(Cc(2, 0, 8));
  port.SendShort(Cc(2, 32, 5));
  // The program must exist in bank 8, or the fallback to bank 0 would hide whether the bank select
  // was kept.
  port.SendShort(Program(2, static_cast<uint32_t>(withBank8)));
  // The mask drops the value byte and leaves status and controller, so a bank select LSB on
  // channel 2 is caught whatever value it carries: 0x000520B2 becomes 0x20B2.
  for (const TimedMessage& m : Waiting()) EXPECT_NE(m.packed & 0xFFFF, Cc(2, 32, 0)) << std::hex << m.packed;
  // 60 ms is more than the 50 ms delay, so everything sent so far has been applied when the state
  // is read.
  Render(port, 60);
  EXPECT_EQ(port.Synth().Controller(2, 32), 0);
  EXPECT_EQ(port.Synth().Controller(2, 0), 8);
  EXPECT_EQ(port.Synth().Bank(2), 8) << "the bank stays";
}

TEST_F(SoftSynthPortTest, AProgramMissingFromTheBankFallsBackToBankZero) {
  const auto [with, without] = ProgramsWithAndWithoutBank8(port.Synth());
  ASSERT_LT(with, 128) << "the GM SoundFont has variations in bank 8";
  struct Case {
    uint32_t channel, bank, program, bankAfter;
  };
  // Each case has its own channel, so all of them can be sent before a single rendering without
  // one bank or program overwriting another.
  const Case cases[] = {
      {0, 8, static_cast<uint32_t>(with), 8},
      {1, 8, static_cast<uint32_t>(without), 0},
      {2, 5, 0, 0},  // no bank 5 at all
      {3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    port.SendShort(Cc(c.channel, 0, c.bank));
    port.SendShort(Program(c.channel, c.program));
  }
  Render(port, 60);
  for (const Case& c : cases) {
    // The fallback must show in controller 0 as well as in the bank in use, while the program
    // number stays the one that was asked for.
    EXPECT_EQ(port.Synth().Controller(static_cast<int>(c.channel), 0), static_cast<int>(c.bankAfter))
        << "channel " << c.channel;
    EXPECT_EQ(port.Synth().Bank(static_cast<int>(c.channel)), static_cast<int>(c.bankAfter));
    EXPECT_EQ(port.Synth().Program(static_cast<int>(c.channel)), static_cast<int>(c.program));
  }
}

TEST_F(SoftSynthPortTest, TheFallbackPlaysTheCapitalTone) {
  // A second, separate synthesizer plays the same note from bank 0 as the reference.
  SoftSynthPort capital;
  ASSERT_TRUE(capital.CreateOffline(kRate, false));
  port.SendShort(Cc(0, 0, 5));
  capital.SendShort(Cc(0, 0, 0));
  // The bank selects went out before this loop because a program change picks its preset from the
  // bank already set on the channel.
  for (SoftSynthPort* p : {&port, &capital}) {
    p->SendShort(Program(0, 16));
    p->SendShort(NoteOn(0, 60));
  }
  const std::vector<int16_t> fallback = Render(port, 300);
  const std::vector<int16_t> expected = Render(capital, 300);
  // Two silent buffers would be equal too, so the reference must first be shown to sound.
  EXPECT_GT(Peak(expected, 50, 300), 1000);
  // Compared sample by sample. This holds only while both ports are created alike and receive the
  // same messages at the same point of their clocks.
  EXPECT_EQ(fallback, expected);
}

// One reset message with its framing bytes F0 and F7, and the class handed to the port along with
// it.
struct ResetCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t messageClass;
};

// The base fixture already derives from testing::Test, so only the parameter interface is added
// here; TestWithParam would bring in a second Test base.
class SoftSynthResetTest : public SoftSynthPortTest, public testing::WithParamInterface<ResetCase> {};

TEST_P(SoftSynthResetTest, ArrivesAsGsResetWithTheBendRangeOnEveryChannel) {
  const ResetCase& c = GetParam();
  port.SendShort(Cc(3, 7, 20));
  // Controllers 101 and 100 at zero select the pitch bend range, and data entry then sets it to 12
  // semitones. The value differs from 2, so the later check can tell a reset from no change.
  port.SendShort(Cc(2, 101, 0));
  port.SendShort(Cc(2, 100, 0));
  port.SendShort(Cc(2, 6, 12));
  Render(port, 60);
  ASSERT_EQ(port.Synth().PitchBendRange(2), 12);

  port.SendLong(LongMessage{c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.messageClass});
  const std::vector<TimedMessage> waiting = Waiting();
  // One reset, then four controllers for each of the 16 channels: 65 messages. Whichever reset
  // went in, the first one out must be the GS form.
  ASSERT_EQ(waiting.size(), 1u + 16u * 4u);
  const std::vector<uint8_t> gsReset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  EXPECT_EQ(std::vector<uint8_t>(waiting[0].sysEx, waiting[0].sysEx + waiting[0].sysExLength), gsReset);
  // The order within a channel matters: 101 and 100 choose the parameter before 6 and 38 write to
  // it. Channel 3, for example, takes entries 13 to 16.
  for (uint32_t ch = 0; ch < 16; ++ch) {
    EXPECT_EQ(waiting[1 + 4 * ch].packed, Cc(ch, 101, 0));
    EXPECT_EQ(waiting[2 + 4 * ch].packed, Cc(ch, 100, 0));
    EXPECT_EQ(waiting[3 + 4 * ch].packed, Cc(ch, 6, 2));
    EXPECT_EQ(waiting[4 + 4 * ch].packed, Cc(ch, 38, 0));
  }
  Render(port, 60);
  EXPECT_EQ(port.Synth().Controller(3, 7), 100) << "reset";
  for (int ch = 0; ch < 16; ++ch) {
    EXPECT_EQ(port.Synth().PitchBendRange(ch), 2);
    // Left on the bend range: a data entry alone sets it.
    port.SendShort(Cc(static_cast<uint32_t>(ch), 6, static_cast<uint32_t>(ch) % 12 + 1));
  }
  Render(port, 60);
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(port.Synth().PitchBendRange(ch), ch % 12 + 1) << "channel " << ch;
}

// The test names come from the name field, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoftSynthResetTest,
    testing::Values(
        ResetCase{"gm_system_on", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, kSysExGmSystemOn},
        ResetCase{"gs_reset", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, kSysExGsReset},
        ResetCase{"xg_system_on", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, kSysExXgSystemOn}),
    [](const testing::TestParamInfo<ResetCase>& p) { return p.param.name; });

TEST_F(SoftSynthPortTest, OtherSystemExclusiveMessagesGoAsTheyAre) {
  const uint8_t xgParameter[] = {0xF0, 0x43, 0x10, 0x4C, 0x08, 0x00, 0x07, 0x00, 0xF7};
  port.SendLong(LongMessage{xgParameter, sizeof xgParameter, kSysExOther});
  const std::vector<TimedMessage> waiting = Waiting();
  // Exactly one message: the bend range controllers that accompany a reset must not follow an
  // ordinary message.
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(waiting[0].sysEx, waiting[0].sysEx + waiting[0].sysExLength),
            std::vector<uint8_t>(std::begin(xgParameter), std::end(xgParameter)));
  Render(port, 60);
}

TEST_F(SoftSynthPortTest, GsRhythmPartMessagesMakeDrumAndMelodicChannels) {
  struct Case {
    uint8_t part, mode;
    int channel, bank;
  };
  // The cases share one port, so the order counts: the last one turns channel 1 back from the drum
  // part the first one made it.
  const Case cases[] = {{0x2, 1, 1, kFluidDrumBank}, {0xB, 2, 11, kFluidDrumBank}, {0x0, 0, 9, 0}, {0x2, 0, 1, 0}};
  for (const Case& c : cases) {
    const uint8_t address = static_cast<uint8_t>(0x10 | c.part);
    // The Roland checksum brings the sum of address and data to a multiple of 128. Part 2 in mode
    // 1 gives 64 + 18 + 21 + 1 = 104, so the byte is 24. The outer modulo turns 128 into 0.
    const uint8_t sum = static_cast<uint8_t>((128 - (0x40 + address + 0x15 + c.mode) % 128) % 128);
    const uint8_t bytes[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, address, 0x15, c.mode, sum, 0xF7};
    // GS numbers its parts apart from the channels: part 0 is channel 9, parts 1 to 9 are channels
    // 0 to 8, and parts 10 to 15 match their channels.
    const int channel = c.part == 0 ? 9 : c.part <= 9 ? c.part - 1 : c.part;
    // The class carries the channel as an offset from the on or off base, so it has to agree with
    // the part in the address byte.
    const uint8_t messageClass =
        static_cast<uint8_t>((c.mode != 0 ? kSysExRhythmPartOn : kSysExRhythmPartOff) + channel);
    port.SendLong(LongMessage{bytes, sizeof bytes, messageClass});
    Render(port, 60);
    EXPECT_EQ(port.Synth().Bank(c.channel), c.bank) << "part " << int(c.part) << " mode " << int(c.mode);
  }
}

TEST(SoftSynthEffectsTest, ReverbAndChorusLeaveATailOnlyWhenOn) {
  double tail[2] = {};
  for (int effects = 0; effects < 2; ++effects) {
    // A new port for each round, so no tail or setting of the dry run reaches the run with
    // effects.
    SoftSynthPort port;
    ASSERT_TRUE(port.CreateOffline(kRate, effects != 0));
    port.SendShort(NoteOn(9, 38));  // a snare: short and dry
    port.SendShort(NoteOff(9, 38));
    const std::vector<int16_t> out = Render(port, 800);
    EXPECT_GT(Peak(out, 50, 300), 1000);
    tail[effects] = Energy(out, 400, 800);  // the dry snare has died away: dither alone, about 6000
  }
  // Both windows are 400 ms long, so the energies compare directly. The factor of ten keeps dither
  // alone from passing as a tail.
  EXPECT_GT(tail[1], 10 * tail[0]) << "off " << tail[0] << ", on " << tail[1];
}

// One environment for opening the port, and whether the port should open in it.
struct CreateCase {
  const char* name;
  const char* soundFont;  // $QUMPLAY_SOUNDFONT; none: the system's
  const char* driver;     // $QUMPLAY_FLUID_DRIVER
  bool opens;
};

class SoftSynthSelectTest : public testing::TestWithParam<CreateCase> {
 protected:
  // Sends error messages to stderr, where the test can capture them, instead of opening a dialog.
  void SetUp() override { SetMessageBoxesToStderrOnly(true); }
};

TEST_P(SoftSynthSelectTest, OutputOneOpensItOrFallsBackToNull) {
  const CreateCase& c = GetParam();
  test::TempFile out("", "fluid.raw");
  test::EnvSetting font("QUMPLAY_SOUNDFONT", c.soundFont);
  test::EnvSetting driver("QUMPLAY_FLUID_DRIVER", c.driver);
  test::EnvSetting file("QUMPLAY_FLUID_FILE", out.c_str());
  Settings settings;
  // Output 1 is the software synthesizer. The byte is read again below because a failed open
  // rewrites it.
  settings.bytes[Settings::kOutput] = 1;
  CurrentPort port;
  testing::internal::CaptureStderr();
  SelectOutput(settings, port);
  const std::string err = testing::internal::GetCapturedStderr();
  // Compares two truth values: the message must appear when opening fails and must be absent when
  // it succeeds.
  EXPECT_EQ(err.find("midiport create error") != std::string::npos, !c.opens) << err;
  EXPECT_EQ(port.Kind(), c.opens ? kPortSoftSynth : kPortNull);
  // A failure changes the setting as well as the port, so the two agree afterwards.
  EXPECT_EQ(settings.bytes[Settings::kOutput], c.opens ? 1 : Settings::kOutputNull);
  port.SendShort(NoteOn(0, 60));  // whichever port it is
  port.Release();
}

// The two failing cases stop at different points: one has no SoundFont to load, the other has the
// system's SoundFont but an unknown driver.
INSTANTIATE_TEST_SUITE_P(Cases, SoftSynthSelectTest,
                         testing::Values(CreateCase{"file_driver", nullptr, "file", true},
                                         CreateCase{"no_soundfont", "/nonexistent/gm.sf2", "file", false},
                                         CreateCase{"no_audio_driver", nullptr, "qumbra-no-such-driver", false}),
                         [](const testing::TestParamInfo<CreateCase>& p) { return p.param.name; });

// The sequencer's thread and the main thread send at once while FluidSynth's
// audio thread takes the messages.
TEST(SoftSynthThreadsTest, SendsFromTwoThreadsWhileItPlaysAllArriveInOrder) {
  test::TempFile out("", "fluid.raw");
  test::EnvSetting driver("QUMPLAY_FLUID_DRIVER", "file");
  test::EnvSetting file("QUMPLAY_FLUID_FILE", out.c_str());
  SoftSynthPort port;
  ASSERT_TRUE(port.Create(22050, true)) << port.Error();
  // Volume climbs to 127 while pan falls to 0, so a last message that is lost or overtaken leaves
  // a different final value. Each channel belongs to one thread, which makes the order on it well
  // defined.
  auto ramp = [&port](uint32_t firstChannel) {
    for (uint32_t value = 0; value < 128; ++value)
      for (uint32_t ch = firstChannel; ch < firstChannel + 8; ++ch) {
        port.SendShort(Cc(ch, 7, value));
        port.SendShort(Cc(ch, 10, 127 - value));
      }
  };
  std::thread other(ramp, 8);  // 4096 messages in all
  ramp(0);
  // Joined before the wait below, so that an empty queue means the messages were taken and not
  // that some are still to be sent.
  other.join();
  // 50 ms ahead, then an audio period or two; a loaded machine may take longer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Polls until the queue is empty or three seconds have passed. Running out of time is not a
  // failure in itself; the controller checks decide.
  while (std::chrono::steady_clock::now() < deadline && !port.Synth().Waiting().empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the last one popped is applied
  for (int ch = 0; ch < 16; ++ch) {
    EXPECT_EQ(port.Synth().Controller(ch, 7), 127) << "channel " << ch;
    EXPECT_EQ(port.Synth().Controller(ch, 10), 0) << "channel " << ch;
  }
  port.Close();
}

TEST(SoftSynthCreateTest, AFailedPortStaysCurrentAndTakesEverything) {
  test::EnvSetting font("QUMPLAY_SOUNDFONT", "/nonexistent/gm.sf2");
  CurrentPort port;
  EXPECT_FALSE(port.OpenSoftSynth(22050, true));
  // Opening reports failure yet leaves the synthesizer port in place. Falling back to the null
  // port is done by SelectOutput, which this test does not call.
  EXPECT_EQ(port.Kind(), kPortSoftSynth);
  ASSERT_NE(port.Port(), nullptr);
  // The concrete type is needed to read the error text and the queue.
  auto* synth = dynamic_cast<SoftSynthPort*>(port.Port());
  ASSERT_NE(synth, nullptr);
  EXPECT_NE(synth->Error().find("/nonexistent/gm.sf2"), std::string::npos) << synth->Error();
  const uint8_t reset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  port.SendShort(NoteOn(0, 60));
  port.SendShort(Program(0, 3));
  port.SendLong(LongMessage{reset, sizeof reset, kSysExGmSystemOn});
  // A working port would have queued the note, the program change and 65 messages for the reset. A
  // failed one must accept the calls and keep nothing.
  EXPECT_TRUE(synth->Synth().Waiting().empty());
}

}  // namespace
}  // namespace qumbra
