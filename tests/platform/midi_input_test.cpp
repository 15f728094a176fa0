// MIDI input from real RtMidi ports on a JACK server started by the test:
// the port list, opening by index and what the callbacks receive.
#include "platform/midi_input.h"

#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/jack_server_test.h"
#include "scoped_env.h"

namespace qumbra {
namespace {

using Bytes = std::vector<uint8_t>;

// What the service thread hands on, as the device's users see it.
class RecordingMidiIn final : public MidiInDevice {
 public:
  // Release has to run in this destructor: by the time a base class destructor runs, lock_ and the
  // two vectors are already destroyed, and a callback still arriving would write into them.
  ~RecordingMidiIn() override { Release(); }
  static constexpr uint32_t kProbe = 0x0000008F;  // what Connected sends

  void OnShortMessage(uint32_t packed, uint32_t) override {
    std::lock_guard<std::mutex> hold(lock_);
    // A connection probe still in flight on a slow server is not the test's.
    if (packed != kProbe || !ignoreProbes_) shorts_.push_back(packed);
  }
  // While probes are not ignored they count as messages, which is how Connected notices the first
  // one. Afterwards they are dropped on arrival, so a late one cannot disturb a test's expected
  // list.
  void IgnoreProbes(bool ignore) {
    std::lock_guard<std::mutex> hold(lock_);
    ignoreProbes_ = ignore;
  }
  void OnLongMessage(const uint8_t* bytes, uint32_t length, uint32_t) override {
    std::lock_guard<std::mutex> hold(lock_);
    longs_.emplace_back(bytes, bytes + length);
  }
  // Hands out a copy made under the lock, so a test can inspect it while callbacks keep appending.
  std::vector<uint32_t> Shorts() {
    std::lock_guard<std::mutex> hold(lock_);
    return shorts_;
  }
  std::vector<Bytes> Longs() {
    std::lock_guard<std::mutex> hold(lock_);
    return longs_;
  }
  void Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    shorts_.clear();
    longs_.clear();
  }

 private:
  // Guards the flag and both lists, which the callbacks write and the test's thread reads.
  std::mutex lock_;
  bool ignoreProbes_ = false;
  std::vector<uint32_t> shorts_;
  std::vector<Bytes> longs_;
};

class JackMidiInput : public test::JackServerTest {
 protected:
  static void SetUpTestSuite() { StartServer("midi-in"); }

  static std::unique_ptr<RtMidiOut> Source(const std::string& client) {
    auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, client);
    out->openVirtualPort("out");
    return out;
  }
  static void Send(RtMidiOut& out, Bytes bytes) {
    std::vector<unsigned char> message(bytes.begin(), bytes.end());
    out.sendMessage(&message);
  }
  // Polls about every 10 ms and returns as soon as the condition holds; false means 20 s went by
  // without it.
  template <class Done>
  static bool WaitFor(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // A new connection counts from a later cycle: probe until one arrives.
  static bool Connected(RtMidiOut& out, RecordingMidiIn& in) {
    in.IgnoreProbes(false);
    bool heard = WaitFor([&] {
      // Packs to 0x0000008F, the value of kProbe: status in the low byte and both data bytes zero.
      Send(out, {0x8F, 0x00, 0x00});
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return !in.Shorts().empty();
    });
    // Ignoring comes before forgetting. The other way round, a probe landing between the two calls
    // would be recorded after the clearing and stay in the list.
    in.IgnoreProbes(true);
    in.Forget();
    return heard;
  }

  // A fixture member, so the setting is in place before a test body creates its first device.
  test::ScopedEnv api_{"QUMBRA_MIDI_API", "jack"};
};

TEST_F(JackMidiInput, ListsPortsAndOpensOnlyListedOnes) {
  RecordingMidiIn none;
  EXPECT_FALSE(none.Create()) << "no port yet";
  EXPECT_EQ(none.Count(), 0);
  EXPECT_STREQ(none.Name(0), "");
  EXPECT_FALSE(none.Open(0));

  // The sources are locals and go away with the test, so they add no ports to the lists other
  // tests check.
  auto a = Source("src-a");
  auto b = Source("src-b");
  RecordingMidiIn in;
  ASSERT_TRUE(in.Create());
  ASSERT_EQ(in.Count(), 2);
  EXPECT_STREQ(in.Name(0), "src-a:out");
  EXPECT_STREQ(in.Name(1), "src-b:out");
  // One past the end and -1 both give an empty string, not null, and Open refuses the same two
  // indexes without leaving the device open.
  EXPECT_STREQ(in.Name(2), "");
  EXPECT_STREQ(in.Name(-1), "");
  EXPECT_FALSE(in.Open(-1));
  EXPECT_FALSE(in.Open(2));
  EXPECT_FALSE(in.IsOpen());
  EXPECT_TRUE(in.Open(1));
  EXPECT_TRUE(in.IsOpen());
  in.Close();
  EXPECT_FALSE(in.IsOpen());
  in.Release();
  EXPECT_EQ(in.Count(), 0);
}

TEST_F(JackMidiInput, ShortMessagesArrivePackedAndSysExInPortSizedPieces) {
  auto src = Source("src-msgs");
  RecordingMidiIn in;
  ASSERT_TRUE(in.Create());
  ASSERT_TRUE(in.Open(0));
  ASSERT_TRUE(Connected(*src, in));

  Send(*src, {0x90, 0x3C, 0x64});
  Send(*src, {0xC5, 0x10});
  Send(*src, {0xFE});  // active sensing: dropped by the port
  Send(*src, {0xF8});  // timing clock: dropped by the port
  Send(*src, {0xE1, 0x00, 0x40});
  const Bytes rhythm = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x10, 0x15, 0x02, 0x19, 0xF7};
  Send(*src, rhythm);
  // 200 bytes make three pieces of 64 and a last one of 8. The filler 0x11 is below 0x80, so it is
  // valid SysEx data.
  Bytes big(200, 0x11);
  big.front() = 0xF0;
  big.back() = 0xF7;
  Send(*src, big);
  Send(*src, {0x80, 0x3C, 0x00});  // the end marker

  // Six short messages were sent and two are dropped, which leaves four. The fourth was sent last,
  // so once it is here the SysEx pieces sent before it are expected to be complete too.
  ASSERT_TRUE(WaitFor([&] { return in.Shorts().size() >= 4; })) << in.Shorts().size();
  // The first data byte sits in bits 8 to 15 and the second in bits 16 to 23: 90 3C 64 becomes
  // 0x00643C90. The two-byte C5 10 leaves the upper place zero.
  EXPECT_EQ(in.Shorts(), (std::vector<uint32_t>{0x00643C90, 0x000010C5, 0x004000E1, 0x00003C80}));
  std::vector<Bytes> longs = in.Longs();
  ASSERT_EQ(longs.size(), 5u);
  EXPECT_EQ(longs[0], rhythm);
  EXPECT_EQ(longs[1], Bytes(big.begin(), big.begin() + 64));
  EXPECT_EQ(longs[2], Bytes(big.begin() + 64, big.begin() + 128));
  EXPECT_EQ(longs[3], Bytes(big.begin() + 128, big.begin() + 192));
  EXPECT_EQ(longs[4], Bytes(big.begin() + 192, big.end()));
}

TEST_F(JackMidiInput, NothingArrivesAfterClose) {
  auto src = Source("src-close");
  RecordingMidiIn in;
  ASSERT_TRUE(in.Create());
  ASSERT_TRUE(in.Open(0));
  ASSERT_TRUE(Connected(*src, in));
  in.Close();
  for (int i = 0; i < 20; ++i) {
    // Differs from the probe, so RecordingMidiIn would record it if it still came through.
    Send(*src, {0x90, 0x40, 0x40});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(in.Shorts().empty());
  // And it opens again.
  ASSERT_TRUE(in.Open(0));
  EXPECT_TRUE(Connected(*src, in));
}

}  // namespace
}  // namespace qumbra
