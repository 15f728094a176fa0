// The JACK process callback allocates nothing: the global allocation
// functions count what a thread allocates or frees while its flag is on,
// and the synthesizer's processing runs with the flag on inside JACK's own
// real-time thread on a real server, through port events, sent messages,
// system commands and bank hand-overs.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

#include "audio/jack_synth.h"
#include "audio/jack_test_clients.h"
#include "platform/jack_client.h"
#include "support/counting_allocator.h"
#include "support/jack_server.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

using test::AllocationCounter;

// Adds both counters, so a single comparison with zero covers allocations and frees.
long Counted() { return AllocationCounter::allocations + AllocationCounter::frees; }

// The synthesizer's processing with the counter on for JACK's thread.
class CountedProcessor final : public JackProcessor {
 public:
  explicit CountedProcessor(JackSynth& synth) : synth_(synth) {}
  void Process(const JackPeriod& period) override {
    // The flag is on just around the synthesizer's call, so nothing else done on this thread is
    // counted.
    AllocationCounter::thisThread = true;
    synth_.Process(period);
    AllocationCounter::thisThread = false;
    // Raised after the synthesizer returns, so a higher number means finished periods.
    periods.fetch_add(1);
  }
  std::atomic<long> periods{0};

 private:
  JackSynth& synth_;
};

TEST(JackCallback, TheCounterSeesAllocationsOnTheThreadThatCounts) {
  AllocationCounter::Reset();
  AllocationCounter::thisThread = true;
  // One allocation and one free make 2. This shows that a zero in the next test comes from a
  // counter that works.
  auto* p = new (std::nothrow) int[3];
  delete[] p;
  AllocationCounter::thisThread = false;
  EXPECT_EQ(Counted(), 2);
}

TEST(JackCallback, ProcessingPeriodsAllocatesNothing) {
  if (!test::JackServer::Installed()) GTEST_SKIP() << "jackd is not installed (scripts/setup installs it)";
  test::JackServer server;
  ASSERT_TRUE(server.Start("alloc"));
  test::TempFile tones{test::Crlf("qumbratone 0.7\n"
                                  "tone[0]{on(2) con(1) op[0]{con(2) tl(1) rt1(0.2)} op[1]{mul(2) tl(0.5)}\n"
                                  "  lfo{dpt(1) spd(6)}}\n"
                                  "tonemap{tone[0]{tn(0)}}\n"),
                       "tone.dat"};
  JackSynth synth;
  ASSERT_TRUE(synth.Create(24, 6, tones.c_str()));
  // Holds a reference to synth, and the client declared after it is destroyed first, so both
  // outlive the client.
  CountedProcessor processor(synth);
  JackClient client;
  std::string error;
  ASSERT_TRUE(client.Open("qumbra", &error)) << error;
  test::MidiSource source;
  ASSERT_TRUE(source.Open());
  // Reset comes before activation so that the very first period counts too.
  AllocationCounter::Reset();
  ASSERT_TRUE(client.Activate(processor, &error)) << error;
  ASSERT_TRUE(source.Connect(source.PortName(), client.MidiInPortName()));
  // Offers a note-off for key 1 until one is applied, so the rounds start with a working
  // connection.
  ASSERT_TRUE(test::WaitFor([&] {
    uint32_t cycle = 0;
    return source.Send({{0, {0x8F, 1, 0}}}, &cycle) && synth.MessagesApplied() > 0;
  }));

  // Eleven bytes, sent in round 4 alone, so an event longer than three bytes also passes through
  // the callback.
  const std::vector<uint8_t> gsReset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  for (int round = 0; round < 8; ++round) {
    std::vector<test::TestMidiEvent> events;
    // Offsets rise through 0, 3, 7, 10 up to 220, then 250 and 255, because JACK takes a period's
    // events in time order.
    for (uint8_t i = 0; i < 32; ++i) {
      events.push_back({i * 7u, {static_cast<uint8_t>(0x90 | i % 16), static_cast<uint8_t>(36 + i), 100}});
      events.push_back({i * 7u + 3, {static_cast<uint8_t>(0xE0 | i % 16), 0, static_cast<uint8_t>(i * 4)}});
    }
    events.push_back({250, {0xB0, 64, 127}});
    if (round == 4) events.push_back({255, gsReset});
    uint32_t cycle = 0;
    ASSERT_TRUE(source.Send(events, &cycle));
    // Status sits in the low byte and key 36 in the next: channel index 2 gives 0x2482.
    for (uint8_t i = 0; i < 16; ++i) synth.SendShortMessage(client.FrameTime(), (0x80u | i) | 36u << 8);
    synth.SendSystemCommand(client.FrameTime(), {kSetDrumChannel, 9, 1, 0});
    // Rounds 0, 3 and 6 swap the bank while notes sound, and wait until the hand-over is done.
    if (round % 3 == 0) {
      ASSERT_TRUE(synth.Reload(tones.c_str()));
      ASSERT_TRUE(test::WaitFor([&] { return !synth.ReloadPending(); }));
    }
  }
  // Twenty more periods let the last round's messages be processed while counting goes on.
  const long periods = processor.periods.load();
  ASSERT_TRUE(test::WaitFor([&] { return processor.periods.load() > periods + 20; }));
  client.Close();
  source.Close();
  // A round sends 32 note-ons, 32 bends and one pedal message, 65 in all, so the bound is 520. It
  // rules out a zero count from a callback that had no work.
  EXPECT_GT(synth.MessagesApplied(), 8u * 65u);
  EXPECT_EQ(Counted(), 0) << "allocations or frees in the process callback";
}

}  // namespace
}  // namespace qumbra
