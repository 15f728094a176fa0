// Writes the render's blocks of frames on a thread of its own, so that the
// time the file system (or an encoder) takes overlaps the rendering instead
// of adding to it. The blocks are written whole and in order; after a write
// fails no more are taken.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qumbra {

class BackgroundBlockWriter {
 public:
  // Writes one block (interleaved left, right); false when it failed.
  using WriteBlock = std::function<bool(const int16_t* samples, uint32_t frames)>;

  // write runs on the writer's thread, or on the caller's when no thread
  // can be started. Blocks are at most blockFrames frames.
  BackgroundBlockWriter(WriteBlock write, uint32_t blockFrames);
  ~BackgroundBlockWriter();  // Finish, if not done
  BackgroundBlockWriter(const BackgroundBlockWriter&) = delete;
  BackgroundBlockWriter& operator=(const BackgroundBlockWriter&) = delete;

  // Copies the block for the thread, first waiting while every slot waits to
  // be written. False, with nothing taken, once a write has failed (or when
  // the block is larger than blockFrames).
  bool Put(const int16_t* samples, uint32_t frames);
  // Waits until every block taken is written and ends the thread. False when
  // a write failed.
  bool Finish();

 private:
  // Enough to ride out a slow write (a file system flushing) without
  // holding up the render, few enough to stay small: 16 blocks of 4410
  // frames are 282 KB.
  static constexpr size_t kSlots = 16;
  // The thread is woken for this many blocks at a time, not for each: a
  // wake-up is a system call and, in a virtual machine, costs as much as a
  // write.
  static constexpr size_t kWakeAt = kSlots / 2;

  void WriteTaken();
  int16_t* Slot(size_t slot) { return samples_.data() + slot * 2 * size_t{blockFrames_}; }

  WriteBlock write_;
  uint32_t blockFrames_;
  std::vector<int16_t> samples_;       // kSlots blocks, one after another
  std::array<uint32_t, kSlots> frames_{};  // of each slot's block

  std::mutex lock_;  // guards what follows
  std::condition_variable changed_;
  size_t first_ = 0;  // the slot of the oldest block not yet written
  size_t taken_ = 0;  // blocks waiting, from first_ on
  bool finishing_ = false;
  bool failed_ = false;
  bool threadWaits_ = false;  // for blocks
  bool callerWaits_ = false;  // for a free slot
  std::thread thread_;
};

}  // namespace qumbra
