#include "shell/background_block_writer.h"

#include <cstring>
#include <system_error>
#include <utility>

namespace qumbra {

BackgroundBlockWriter::BackgroundBlockWriter(WriteBlock write, uint32_t blockFrames)
    : write_(std::move(write)), blockFrames_(blockFrames), samples_(kSlots * 2 * size_t{blockFrames}) {
  try {
    thread_ = std::thread([this] { WriteTaken(); });
  } catch (const std::system_error&) {
    // No thread: Put writes each block itself.
  }
}

BackgroundBlockWriter::~BackgroundBlockWriter() { Finish(); }

bool BackgroundBlockWriter::Put(const int16_t* samples, uint32_t frames) {
  if (frames > blockFrames_) return false;
  std::unique_lock<std::mutex> hold(lock_);
  if (!thread_.joinable()) {
    if (failed_ || finishing_) return false;
    failed_ = !write_(samples, frames);
    return !failed_;
  }
  callerWaits_ = true;
  changed_.wait(hold, [this] { return taken_ < kSlots || failed_; });
  callerWaits_ = false;
  if (failed_ || finishing_) return false;
  // The slot after the waiting ones is the caller's alone until it is
  // counted: the thread reads only those counted.
  const size_t slot = (first_ + taken_) % kSlots;
  hold.unlock();
  std::memcpy(Slot(slot), samples, size_t{frames} * 2 * sizeof(int16_t));
  frames_[slot] = frames;
  hold.lock();
  ++taken_;
  if (threadWaits_ && taken_ >= kWakeAt) changed_.notify_all();
  return true;
}

bool BackgroundBlockWriter::Finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  return !failed_;
}

void BackgroundBlockWriter::WriteTaken() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (taken_ == 0) {
      threadWaits_ = true;
      changed_.wait(hold, [this] { return taken_ >= kWakeAt || finishing_; });
      threadWaits_ = false;
    }
    if (taken_ == 0) return;  // finishing, and everything is written
    const size_t slot = first_;
    hold.unlock();
    const bool written = write_(Slot(slot), frames_[slot]);
    hold.lock();
    first_ = (first_ + 1) % kSlots;
    --taken_;
    if (!written) {
      failed_ = true;
      taken_ = 0;  // the rest is dropped: the output is lost anyway
    }
    if (callerWaits_ || !written) changed_.notify_all();
    if (!written) return;
  }
}

}  // namespace qumbra
