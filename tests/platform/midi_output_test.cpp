// MIDI output against a real JACK server on its dummy driver, started by
// the test, and real RtMidi input ports on it.
#include "platform/midi_output.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "support/jack_server_test.h"

namespace qumbra {
namespace {

using test::ScopedEnv;

using Bytes = std::vector<unsigned char>;

// One JACK server for the suite, under a name of its own. JACK fails when
// two clients of the same name open at the same moment, even on different
// servers, and every process of this test binary opens its output under
// the binary's name: the suites of parallel test processes take turns.
class JackMidiOutput : public test::JackServerTest {
 protected:
  static void SetUpTestSuite() { StartServer("platform"); }

  static void TearDownTestSuite() {
    JackServerTest::TearDownTestSuite();
    // Only now, with no server and so no process cycle left: RtMidi's JACK
    // input unregisters its port while its client is active, and a cycle
    // under way then crashes inside libjack (seen on loaded machines).
    sinks_.clear();
  }

  static std::string Unique(const char* name) { return std::string(name) + "-" + std::to_string(getpid()); }

  // A virtual MIDI input on the server, as another program would offer it;
  // it stays until the suite ends.
  static RtMidiIn* OpenSink(const std::string& client, const std::string& port) {
    auto in = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, client);
    in->ignoreTypes(false, false, false);
    in->openVirtualPort(port);
    sinks_.push_back(std::move(in));
    return sinks_.back().get();
  }

  // The next message at the sink, or none after a generous wait.
  static Bytes Receive(RtMidiIn& in) {
    Bytes message;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      in.getMessage(&message);
      if (!message.empty()) return message;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return message;
  }

  // What arrives after send(). A server that misses cycles on a loaded
  // machine can drop an event; what these tests check is which bytes go
  // out, so a send that brought nothing within 3 s is made once more.
  template <class Send>
  static Bytes ReceiveAfter(RtMidiIn& in, Send send) {
    send();
    Bytes got = ReceiveNothingFor(in, std::chrono::seconds(3));
    if (!got.empty()) return got;
    send();
    return Receive(in);
  }

  // The server may run its cycles late on a loaded machine, and the new
  // connection only counts from a later cycle: probe until the sink hears.
  static bool Connected(MidiOutput& out, RtMidiIn& in) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Bytes message;
    while (std::chrono::steady_clock::now() < deadline) {
      out.SendShort(0xFE);  // active sensing
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      in.getMessage(&message);
      if (!message.empty()) {
        while (!ReceiveNothingFor(in, std::chrono::milliseconds(100)).empty()) {
        }
        return true;
      }
    }
    return false;
  }

  static Bytes ReceiveNothingFor(RtMidiIn& in, std::chrono::milliseconds span) {
    Bytes message;
    auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline && message.empty()) {
      in.getMessage(&message);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return message;
  }

  static inline std::vector<std::unique_ptr<RtMidiIn>> sinks_;
};

// First of the suite: the sinks of the tests after it stay until the end.
TEST_F(JackMidiOutput, WithoutANameTakesTheFirstPortThatIsNotThisProgramsOwn) {
  ScopedEnv wanted("QUMPLAY_MIDI_OUT", nullptr);
  // A port of this program's own client comes first and must be passed over.
  auto own = OpenSink(program_invocation_short_name, "loopback");
  EXPECT_EQ(OpenMidiOutput(), nullptr);  // nothing else is there yet
  auto other = OpenSink(Unique("synth"), "qumbra-sink-first");
  auto out = OpenMidiOutput();
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(Connected(*out, *other));
  EXPECT_EQ(ReceiveAfter(*other, [&] { out->SendShort(0x00643C90); }), (Bytes{0x90, 0x3C, 0x64}));
  EXPECT_TRUE(ReceiveNothingFor(*own, std::chrono::milliseconds(100)).empty());
}

struct ShortCase {
  uint32_t packed;
  Bytes sent;
};

TEST_F(JackMidiOutput, ShortMessagesSendAsManyBytesAsTheirStatusCallsFor) {
  auto sink = OpenSink(Unique("probe"), "qumbra-sink-short");
  ScopedEnv wanted("QUMPLAY_MIDI_OUT", "QUMBRA-SINK-SHORT");  // case-insensitive part of the name
  auto out = OpenMidiOutput();  // ALSA has no sequencer here: JACK is the fall-back
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(Connected(*out, *sink));
  // Bits above the message's length carry junk that must not go out.
  const std::vector<ShortCase> cases = {
      {0x00643C90, {0x90, 0x3C, 0x64}},  // note-on
      {0x00403C80, {0x80, 0x3C, 0x40}},  // note-off
      {0x00207FA1, {0xA1, 0x7F, 0x20}},  // key pressure
      {0x006407B2, {0xB2, 0x07, 0x64}},  // control change
      {0x00FF10C5, {0xC5, 0x10}},        // program change
      {0x00FF40D9, {0xD9, 0x40}},        // channel pressure
      {0x004000EF, {0xEF, 0x00, 0x40}},  // pitch bend
      {0x00FF23F1, {0xF1, 0x23}},        // time-code quarter frame
      {0x002010F2, {0xF2, 0x10, 0x20}},  // song position
      {0x00FF05F3, {0xF3, 0x05}},        // song select
      {0x00FFFFF6, {0xF6}},              // tune request
      {0x00FFFFF8, {0xF8}},              // timing clock
      {0x00FFFFFA, {0xFA}},              // start
      {0x00FFFFFC, {0xFC}},              // stop
  };
  for (const ShortCase& c : cases) {
    EXPECT_EQ(ReceiveAfter(*sink, [&] { out->SendShort(c.packed); }), c.sent) << std::hex << c.packed;
  }
}

TEST_F(JackMidiOutput, DataBytesAndSysExDelimitersAreNotShortMessages) {
  auto sink = OpenSink(Unique("probe"), "qumbra-sink-invalid");
  ScopedEnv wanted("QUMPLAY_MIDI_OUT", "qumbra-sink-invalid");
  auto out = OpenMidiOutput();
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(Connected(*out, *sink));
  out->SendShort(0x00403C);  // running status has no meaning here
  out->SendShort(0x0000F0);
  out->SendShort(0x0000F7);
  // Then a real one, which must come first.
  EXPECT_EQ(ReceiveAfter(*sink, [&] { out->SendShort(0x00643C90); }), (Bytes{0x90, 0x3C, 0x64}));
}

TEST_F(JackMidiOutput, SystemExclusiveArrivesByteForByte) {
  auto sink = OpenSink(Unique("probe"), "qumbra-sink-sysex");
  ScopedEnv wanted("QUMPLAY_MIDI_OUT", "sink-sysex");
  auto out = OpenMidiOutput();
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(Connected(*out, *sink));
  Bytes gsReset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  EXPECT_EQ(ReceiveAfter(*sink, [&] { out->SendLong(gsReset.data(), static_cast<uint32_t>(gsReset.size())); }),
            gsReset);
  // A long one (a bulk dump), from a buffer freed at once.
  auto dump = std::make_unique<Bytes>();
  dump->push_back(0xF0);
  for (int i = 0; i < 1000; ++i) dump->push_back(static_cast<unsigned char>(i % 128));
  dump->push_back(0xF7);
  Bytes expected = *dump;
  EXPECT_EQ(ReceiveAfter(*sink,
                         [&] {
                           if (!dump) dump = std::make_unique<Bytes>(expected);  // a second send
                           out->SendLong(dump->data(), static_cast<uint32_t>(dump->size()));
                           dump.reset();
                         }),
            expected);
  out->SendLong(nullptr, 5);  // nothing to send
  out->SendLong(expected.data(), 0);
  EXPECT_TRUE(ReceiveNothingFor(*sink, std::chrono::milliseconds(100)).empty());
}

TEST_F(JackMidiOutput, ANameThatMatchesNoPortOpensNothing) {
  ASSERT_NE(OpenSink(Unique("probe"), "qumbra-sink-present"), nullptr);  // a port that does not match
  ScopedEnv wanted("QUMPLAY_MIDI_OUT", "no-such-port");
  EXPECT_EQ(OpenMidiOutput(), nullptr);
}

TEST_F(JackMidiOutput, TheApiSettingForcesOne) {
  ASSERT_NE(OpenSink(Unique("probe"), "qumbra-sink-api"), nullptr);
  ScopedEnv wanted("QUMPLAY_MIDI_OUT", "qumbra-sink-api");
  {
    ScopedEnv api("QUMBRA_MIDI_API", "jack");
    EXPECT_NE(OpenMidiOutput(), nullptr);
  }
  {
    // The port exists only on JACK; forced to ALSA there is none (and no
    // exception or abort when ALSA has no sequencer at all).
    ScopedEnv api("QUMBRA_MIDI_API", "alsa");
    EXPECT_EQ(OpenMidiOutput(), nullptr);
  }
}

// No server at all: none, quietly.
TEST(MidiOutput, WithoutAnyMidiServiceOpensNothing) {
  ScopedEnv server("JACK_DEFAULT_SERVER", "qumbra-no-such-server");
  ScopedEnv noStart("JACK_NO_START_SERVER", "1");
  ScopedEnv wanted("QUMPLAY_MIDI_OUT", "qumbra-nothing-here");
  ::testing::internal::CaptureStderr();
  auto out = OpenMidiOutput();
  std::string noise = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(noise, "");
}

}  // namespace
}  // namespace qumbra
