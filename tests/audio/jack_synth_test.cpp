// The engine as a JACK client on a real server (dummy driver, 256-frame
// periods at 44100 Hz): a MIDI source client of the test writes events at
// known frames of one cycle, the synthesizer renders them in the same cycle,
// and a recorder client downstream keeps every frame with its frame time.
// The oracle is a second engine driven directly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/jack_synth.h"
#include "audio_test_util.h"
#include "jack_test_clients.h"
#include "platform/jack_client.h"
#include "support/jack_server_test.h"

namespace qumbra {
namespace {

constexpr uint32_t kPeriod = 256;  // the test server's period
constexpr int32_t kLevelShift = 6;
constexpr uint32_t kRecordFrames = 44100 * 30;

std::vector<uint8_t> NoteOnBytes(uint8_t key, uint8_t channel = 0) {
  return {static_cast<uint8_t>(0x90 | channel), key, 100};
}
const std::vector<uint8_t> kAllSoundOff = {0xB0, 120, 0};
// A note-off on channel 16 for a key nothing plays: counted, never heard.
const std::vector<uint8_t> kProbe = {0x8F, 1, 0};

class JackSynthOnServer : public test::JackServerTest {
 protected:
  static void SetUpTestSuite() { StartServer("synth"); }

  void SetUpOnServer() override {
    ASSERT_TRUE(synth.Create(24, kLevelShift, tones.c_str()));
    std::string error;
    ASSERT_TRUE(client.Open("qumbra", &error)) << error;
    ASSERT_EQ(client.SampleRate(), 44100u);
    ASSERT_EQ(client.BufferFrames(), kPeriod);
    ASSERT_TRUE(client.Activate(synth, &error)) << error;
    ASSERT_TRUE(source.Open());
    ASSERT_TRUE(recorder.Open());
    ASSERT_TRUE(source.Connect(source.PortName(), client.MidiInPortName()));
    ASSERT_TRUE(recorder.Connect(client.AudioPortName(0), recorder.PortName(0)));
    ASSERT_TRUE(recorder.Connect(client.AudioPortName(1), recorder.PortName(1)));
    ASSERT_TRUE(Connected()) << "the source's events never reached the synthesizer";
  }

  void TearDown() override {
    source.Close();
    recorder.Close();
    client.Close();
  }

  // Probes until a probe event arrives; then the recorder's connection,
  // made before, is in the graph too.
  bool Connected() {
    return test::WaitFor([&] {
      const uint32_t before = synth.MessagesApplied();
      uint32_t start = 0;
      if (!source.Send({{0, kProbe}}, &start)) return false;
      return test::WaitFor([&] { return synth.MessagesApplied() > before; }, std::chrono::milliseconds(200));
    });
  }

  // Records from the next cycle until at least frames frames are in.
  bool RecordFrom(uint32_t frames) {
    recorder.Restart();
    return test::WaitFor([&] { return recorder.Frames() >= frames; });
  }

  std::vector<int16_t> ReferenceNote(uint8_t key, uint32_t frames) {
    return test::ReferenceNote(tones.c_str(), key, frames, kLevelShift);
  }
  ::testing::AssertionResult MatchesReference(int64_t index, const std::vector<int16_t>& pcm) {
    return test::MatchesReference(recorder, index, pcm);
  }

  test::TempFile tones{test::SoundingToneFile(), "tone.dat"};
  JackSynth synth;
  JackClient client;
  test::MidiSource source;
  test::AudioRecorder recorder{kRecordFrames};
};

// Each note is heard from exactly the frame of its event, in the cycle the
// event was written: the sound leaves with the period in which the event
// came in, so the latency from input to playback is that one period.
TEST_F(JackSynthOnServer, ANoteSoundsFromTheFrameOfItsEventInTheSameCycle) {
  const std::vector<int16_t> reference = ReferenceNote(69, 512);
  for (uint32_t offset : {0u, 1u, 100u, 255u}) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(RecordFrom(4 * kPeriod));
    uint32_t cycle = 0;
    ASSERT_TRUE(source.Send({{offset, NoteOnBytes(69)}}, &cycle));
    ASSERT_TRUE(test::WaitFor([&] { return recorder.Frames() >= cycle - recorder.FirstFrameTime() + 4 * kPeriod; }));
    EXPECT_EQ(recorder.Gaps(), 0u);
    const int64_t at = static_cast<int64_t>(cycle - recorder.FirstFrameTime()) + offset;
    const int64_t heard = recorder.FirstSound();
    EXPECT_GE(heard, at);  // nothing before the event's frame
    EXPECT_LE(heard, at + 2);  // the envelope's hold sample, as offline
    EXPECT_TRUE(MatchesReference(at, reference));
    ASSERT_TRUE(source.Send({{0, kAllSoundOff}}, &cycle));
  }
}

// Messages from other threads play one period after their frame-time stamp,
// at that very frame.
TEST_F(JackSynthOnServer, ASentMessagePlaysOnePeriodAfterItsStamp) {
  const std::vector<int16_t> reference = ReferenceNote(60, 512);
  ASSERT_TRUE(RecordFrom(4 * kPeriod));
  // Stamped well ahead, so a late cycle on a loaded machine cannot make it late.
  const uint32_t stamp = recorder.FirstFrameTime() + recorder.Frames() + 20 * kPeriod + 37;
  synth.SendShortMessage(stamp, 0x643C90u);
  const int64_t at = static_cast<int64_t>(stamp + kPeriod - recorder.FirstFrameTime());
  ASSERT_TRUE(test::WaitFor([&] { return recorder.Frames() >= at + 1024; }));
  EXPECT_EQ(recorder.Gaps(), 0u);
  const int64_t heard = recorder.FirstSound();
  EXPECT_GE(heard, at);
  EXPECT_LE(heard, at + 2);
  EXPECT_TRUE(MatchesReference(at, reference));
}

// 1,000 events in one cycle all reach the engine: 999 controllers on the
// channels 2-16, spread over the period in frame order, then a note on
// channel 1 at the period's last frame, which sounds from that frame.
TEST_F(JackSynthOnServer, ABurstOfAThousandEventsInOnePeriodKeepsEveryEvent) {
  constexpr uint8_t kControllers[] = {1, 7, 10, 11, 64, 71, 74};
  std::vector<test::TestMidiEvent> burst;
  for (uint32_t i = 0; i < 999; ++i)
    burst.push_back({i * (kPeriod - 1) / 999,
                     {static_cast<uint8_t>(0xB1 + i % 15), kControllers[i % 7], static_cast<uint8_t>(i % 128)}});
  burst.push_back({kPeriod - 1, NoteOnBytes(69)});
  ASSERT_TRUE(RecordFrom(4 * kPeriod));
  const uint32_t before = synth.MessagesApplied();
  uint32_t cycle = 0;
  ASSERT_TRUE(source.Send(burst, &cycle)) << source.Failures() << " events did not fit the port's buffer";
  ASSERT_TRUE(test::WaitFor([&] { return recorder.Frames() >= cycle - recorder.FirstFrameTime() + 4 * kPeriod; }));
  EXPECT_EQ(synth.MessagesApplied() - before, 1000u);
  EXPECT_EQ(recorder.Gaps(), 0u);
  const int64_t last = static_cast<int64_t>(cycle - recorder.FirstFrameTime()) + kPeriod - 1;
  EXPECT_GE(recorder.FirstSound(), last);
  EXPECT_TRUE(MatchesReference(last, ReferenceNote(69, 512)));
}

// Tone banks handed over again and again while 24 voices sound: every cycle
// arrives on time, no xrun is counted, and each new bank plays.
TEST_F(JackSynthOnServer, ReloadingTheBankUnderLoadNeverCostsAPeriod) {
  test::TempFile octaveUp{test::Crlf("qumbratone 0.7\n"
                                     "tone[1]{on(1) con(1) op[0]{ph(0.25) al(1) tl(1) rt1(0.05) mul(2)}}\n"
                                     "tonemap{tone[0]{tn(1)}}\n"),
                          "tone.dat"};
  std::vector<test::TestMidiEvent> chord;
  for (uint8_t i = 0; i < 24; ++i) chord.push_back({i, NoteOnBytes(static_cast<uint8_t>(40 + i), i % 8)});
  ASSERT_TRUE(RecordFrom(4 * kPeriod));
  const uint32_t xruns = client.Xruns();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    uint32_t cycle = 0;
    ASSERT_TRUE(source.Send(chord, &cycle));
    ASSERT_TRUE(synth.Reload(round % 2 == 0 ? octaveUp.c_str() : tones.c_str()));
    ASSERT_TRUE(test::WaitFor([&] { return !synth.ReloadPending(); }));
    synth.Collect();
  }
  ASSERT_TRUE(RecordFrom(8 * kPeriod));
  uint32_t cycle = 0;
  ASSERT_TRUE(source.Send({{0, NoteOnBytes(69)}}, &cycle));
  ASSERT_TRUE(test::WaitFor([&] { return recorder.Frames() >= cycle - recorder.FirstFrameTime() + 4 * kPeriod; }));
  EXPECT_EQ(client.Xruns(), xruns);
  EXPECT_EQ(recorder.Gaps(), 0u);
  // The last bank handed over is the plain one: the note matches it.
  EXPECT_TRUE(MatchesReference(cycle - recorder.FirstFrameTime(), ReferenceNote(69, 512)));
}

TEST_F(JackSynthOnServer, ABrokenToneFileKeepsThePlayingBank) {
  test::TempFile broken{test::Crlf("qumbratone 0.7\ntone[1]{con(64)}\n"), "tone.dat"};
  EXPECT_FALSE(synth.Reload(broken.c_str()));
  EXPECT_EQ(synth.ToneErrorLine(), 2);
  EXPECT_FALSE(synth.ReloadPending());
  ASSERT_TRUE(RecordFrom(4 * kPeriod));
  uint32_t cycle = 0;
  ASSERT_TRUE(source.Send({{10, NoteOnBytes(69)}}, &cycle));
  ASSERT_TRUE(test::WaitFor([&] { return recorder.Frames() >= cycle - recorder.FirstFrameTime() + 4 * kPeriod; }));
  EXPECT_TRUE(MatchesReference(cycle - recorder.FirstFrameTime() + 10, ReferenceNote(69, 512)));
}

}  // namespace
}  // namespace qumbra
