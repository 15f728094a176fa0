// Priority for the threads whose lateness is audible: the sound refill and
// the sequencer's timer.
#pragma once

namespace qumbra {

enum class ThreadPriority {
  Normal,    // nothing could be raised
  Raised,    // a lower nice value than the default
  Realtime,  // SCHED_FIFO
};

// Raises the calling thread as far as the process may: SCHED_FIFO at
// kRealtimePriority when permitted, else the lowest nice value that
// RLIMIT_NICE allows. Failures leave the thread as it was.
ThreadPriority RaiseCurrentThreadPriority();

// Above every normal thread, which is what keeps the refills ahead of the
// drawing loops, yet below audio servers and the kernel's own real-time
// threads (50 and up), so a long render cannot starve them.
inline constexpr int kRealtimePriority = 20;

}  // namespace qumbra
