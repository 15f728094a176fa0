// A looping output buffer of two halves, refilled half by half by the
// stream's own high-priority thread: whenever the device starts playing one
// half, the thread fills the other through the virtual Fill.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace qumbra {

class AudioOutput;
class SoundDevice;

class SoundStream {
 public:
  SoundStream() = default;
  // Closes the base part only: a derived stream whose Fill uses its own
  // members must Close (or Stop) in its own destructor, before they go.
  virtual ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // Needs the open process-wide SoundDevice with the same format. The
  // buffer holds two halves of HalfSizeFor(...) bytes each; false when the
  // half comes out 0 (below 20 ms), bufferMs exceeds kMaxBufferMs or another
  // stream is open on the device.
  virtual bool Open(int32_t channels, int32_t rate, int32_t bits, uint32_t bufferMs);
  // Stops, releases the buffer and leaves the device to the next stream.
  virtual void Close();
  // Stops a running thread first, then starts a new one: Prefill, playback,
  // then one Refill per half played. False when not open or no thread.
  virtual bool Start();
  // Ends the thread and playback; nothing when no thread was started.
  // Called from inside Fill it only asks the thread to end after it.
  virtual void Stop();
  // Refill(0), before playback starts.
  virtual void Prefill();
  // Locks half 0 or 1, fills it and hands it back to the device. When the
  // device holds the half (the refill came too late) the refill is skipped.
  // Fill returning false stops playback and ends the thread.
  virtual void Refill(int32_t half);
  // Writes the samples of one half; false ends the stream. Runs on the
  // stream's thread. The base writes nothing and returns true.
  virtual bool Fill(void* data, uint32_t bytes);

  bool IsOpen() const { return buffer_ != nullptr; }
  // True from Start until Stop, or until Fill returned false.
  bool Running() const { return running_.load(std::memory_order_acquire); }
  uint32_t HalfSize() const { return halfSize_; }

  // Bytes per half for bufferMs: the buffer length rounded down to whole
  // 20-ms steps of 16-bit stereo at 44100 Hz (3528 bytes).
  static uint64_t HalfSizeFor(int32_t channels, int32_t rate, int32_t bits, uint32_t bufferMs);
  static constexpr uint32_t kHalfStep = 3528;   // 44100 x 4 bytes x 20 ms
  static constexpr uint32_t kMaxBufferMs = 60000;

 private:
  // Who holds a half: the device reads it, the thread writes it.
  enum HalfState : uint8_t {
    kDrained,  // played; the thread may lock it
    kLocked,   // the thread is writing it
    kReady,    // filled; waiting for the device
    kPlaying,  // the device is reading it
  };
  // Signals from the device and the owner to the thread.
  static constexpr uint32_t kFirstHalf = 1;   // the device entered half 0: refill half 1
  static constexpr uint32_t kSecondHalf = 2;  // the device entered half 1: refill half 0
  static constexpr uint32_t kStop = 4;

  static void Pull(void* self, uint8_t* out, uint32_t bytes);
  void EnterHalf(int half);  // device thread
  void Run();
  void ResetHalves();
  bool OnOwnThread() const;

  SoundDevice* device_ = nullptr;
  AudioOutput* output_ = nullptr;
  std::unique_ptr<std::byte[]> buffer_;
  uint32_t halfSize_ = 0;
  uint8_t silence_ = 0;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> signals_{0};
  std::atomic<uint8_t> state_[2] = {kDrained, kDrained};
  // The device thread's own: where it reads, and which halves it holds.
  uint32_t readPos_ = 0;
  bool owned_[2] = {false, false};
};

}  // namespace qumbra
