#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qumbra {

ThreadPriority RaiseCurrentThreadPriority() {
  int maxFifo = sched_get_priority_max(SCHED_FIFO);
  if (maxFifo > 0) {
    sched_param param{};
    param.sched_priority = std::min(kRealtimePriority, maxFifo);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return ThreadPriority::Realtime;
  }
  // Nice values are per thread on Linux (the thread id as PRIO_PROCESS).
  // RLIMIT_NICE allows 20 - limit; root may go to -20 whatever the limit.
  const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
  int lowest = -20;
  rlimit limit{};
  if (geteuid() != 0 && getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    lowest = 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
  errno = 0;
  int current = getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return ThreadPriority::Normal;
  if (lowest < current && setpriority(PRIO_PROCESS, tid, lowest) == 0) return ThreadPriority::Raised;
  return ThreadPriority::Normal;
}

}  // namespace qumbra
