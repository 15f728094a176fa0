// The other end of a JACK synthesizer in a test: a MIDI source that writes
// a prepared burst of events into one process cycle and remembers that
// cycle's frame time, and a recorder that keeps every frame of two audio
// inputs with the frame time of the first one and counts gaps between
// cycles. Both are JACK clients of the test on the test's server. The
// oracle for what they record is an engine driven directly.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/fm_synth.h"
#include "engine/pcm16.h"

namespace qumbra::test {

// Polls cond every 2 ms for up to timeout; generous waits on a loaded machine.
template <class Cond>
bool WaitFor(Cond cond, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class JackTestClient {
 public:
  ~JackTestClient() { Close(); }
  void Close() {
    if (client_ != nullptr) jack_client_close(client_);
    client_ = nullptr;
  }
  jack_client_t* Raw() const { return client_; }
  bool Connect(const std::string& from, const std::string& to) const {
    int rc = jack_connect(client_, from.c_str(), to.c_str());
    return rc == 0 || rc == EEXIST;
  }

 protected:
  bool OpenClient(const char* name) {
    jack_status_t status{};
    client_ = jack_client_open(name, JackNoStartServer, &status);
    return client_ != nullptr;
  }
  jack_client_t* client_ = nullptr;
};

struct TestMidiEvent {
  uint32_t frame;
  std::vector<uint8_t> bytes;
};

// Each closes its client before its own members go, so that no process
// call reaches them after.
class MidiSource : public JackTestClient {
 public:
  ~MidiSource() { Close(); }
  bool Open(const char* name = "test-source") {
    if (!OpenClient(name)) return false;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    return port_ != nullptr && jack_set_process_callback(client_, Entry, this) == 0 && jack_activate(client_) == 0;
  }
  std::string PortName() const { return jack_port_name(port_); }

  // Written whole into the next cycle; returns that cycle's start frame
  // time, or false when it did not go out within the wait.
  bool Send(std::vector<TestMidiEvent> events, uint32_t* cycleStart) {
    events_ = std::move(events);
    written_.store(false);
    armed_.store(true, std::memory_order_release);
    if (!WaitFor([&] { return written_.load(std::memory_order_acquire); })) return false;
    *cycleStart = cycleStart_;
    return failures_ == 0;
  }
  uint32_t Failures() const { return failures_; }

 private:
  static int Entry(jack_nframes_t frames, void* arg) { return static_cast<MidiSource*>(arg)->Process(frames); }
  int Process(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(port_, frames);
    jack_midi_clear_buffer(buffer);
    if (!armed_.load(std::memory_order_acquire)) return 0;
    failures_ = 0;
    for (const auto& e : events_)
      if (jack_midi_event_write(buffer, e.frame, e.bytes.data(), e.bytes.size()) != 0) ++failures_;
    cycleStart_ = jack_last_frame_time(client_);
    armed_.store(false);
    written_.store(true, std::memory_order_release);
    return 0;
  }

  jack_port_t* port_ = nullptr;
  std::vector<TestMidiEvent> events_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> written_{false};
  uint32_t cycleStart_ = 0;
  uint32_t failures_ = 0;
};

class AudioRecorder : public JackTestClient {
 public:
  explicit AudioRecorder(uint32_t capacityFrames) : left_(capacityFrames), right_(capacityFrames) {}
  ~AudioRecorder() { Close(); }

  bool Open(const char* name = "test-recorder") {
    if (!OpenClient(name)) return false;
    in_[0] = jack_port_register(client_, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    in_[1] = jack_port_register(client_, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    return in_[0] && in_[1] && jack_set_process_callback(client_, Entry, this) == 0 && jack_activate(client_) == 0;
  }
  std::string PortName(int channel) const { return jack_port_name(in_[channel]); }

  // Records from the next cycle on, over what was recorded before.
  void Restart() {
    recording_.store(false);
    WaitFor([&] { return !busy_.load(); });
    frames_.store(0);
    gaps_.store(0);
    recording_.store(true);
  }
  uint32_t Frames() const { return frames_.load(std::memory_order_acquire); }
  uint32_t FirstFrameTime() const { return firstFrame_; }
  // Cycles whose start did not follow the previous cycle's end.
  uint32_t Gaps() const { return gaps_.load(); }
  const std::vector<float>& Left() const { return left_; }
  const std::vector<float>& Right() const { return right_; }

  // The first recorded index at or after from with a sample that is not 0.
  int64_t FirstSound(uint32_t from = 0) const {
    for (uint32_t i = from; i < Frames(); ++i)
      if (left_[i] != 0.0f || right_[i] != 0.0f) return i;
    return -1;
  }

 private:
  static int Entry(jack_nframes_t frames, void* arg) { return static_cast<AudioRecorder*>(arg)->Process(frames); }
  int Process(jack_nframes_t frames) {
    busy_.store(true);
    if (recording_.load()) {
      auto* l = static_cast<const float*>(jack_port_get_buffer(in_[0], frames));
      auto* r = static_cast<const float*>(jack_port_get_buffer(in_[1], frames));
      const uint32_t start = jack_last_frame_time(client_);
      uint32_t at = frames_.load(std::memory_order_relaxed);
      if (at + frames > left_.size()) {
        busy_.store(false);
        return 0;  // full: the test has what it asked for
      }
      if (at == 0)
        firstFrame_ = start;
      else if (start != firstFrame_ + at)
        gaps_.fetch_add(1);
      for (uint32_t i = 0; i < frames; ++i, ++at) {
        left_[at] = l[i];
        right_[at] = r[i];
      }
      frames_.store(at, std::memory_order_release);
    }
    busy_.store(false);
    return 0;
  }

  jack_port_t* in_[2] = {nullptr, nullptr};
  std::vector<float> left_;
  std::vector<float> right_;
  std::atomic<bool> recording_{false};
  std::atomic<bool> busy_{false};
  std::atomic<uint32_t> frames_{0};
  std::atomic<uint32_t> gaps_{0};
  uint32_t firstFrame_ = 0;
};

// An engine's 16-bit output after a note-on (velocity 100, channel 1) at
// its frame 0, 24 voices.
inline std::vector<int16_t> ReferenceNote(const char* toneFile, uint8_t key, uint32_t frames, int32_t levelShift) {
  FmSynth reference;
  EXPECT_TRUE(reference.Create(24, toneFile));
  reference.ShortMessage(0x640090u | uint32_t{key} << 8);
  std::vector<int32_t> sums(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    StereoSum s = reference.RenderFrame();
    sums[2 * i] = s.left;
    sums[2 * i + 1] = s.right;
  }
  std::vector<int16_t> pcm(frames * 2);
  ToPcm16(sums.data(), frames, levelShift, pcm.data());
  return pcm;
}

// Recorded frames from index on against the reference, as 16-bit samples
// (float output skips the conversion's truncation: one step apart at most).
inline ::testing::AssertionResult MatchesReference(const AudioRecorder& recorder, int64_t index,
                                                   const std::vector<int16_t>& pcm) {
  const uint32_t frames = static_cast<uint32_t>(pcm.size() / 2);
  if (index < 0 || index + frames > recorder.Frames()) return ::testing::AssertionFailure() << "not recorded";
  for (uint32_t i = 0; i < frames; ++i) {
    const float got[2] = {recorder.Left()[index + i], recorder.Right()[index + i]};
    for (int c = 0; c < 2; ++c)
      if (std::fabs(got[c] * 32768.0f - pcm[2 * i + c]) > 1.0f)
        return ::testing::AssertionFailure() << "frame " << i << " channel " << c << ": " << got[c] * 32768.0f
                                             << " against " << pcm[2 * i + c];
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qumbra::test
