#include "platform/cleanup_on_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace qumbra {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Read by the handler: the path is complete whenever armed is set.
char g_path[PATH_MAX];
volatile sig_atomic_t g_armed = 0;
bool g_installed = false;

extern "C" void RemoveAndDie(int signal) {
  if (g_armed) ::unlink(g_path);  // async-signal-safe, as is all of this
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  // Blocked while the handler runs: ends the program as it returns.
  ::raise(signal);
}

void InstallHandlers() {
  struct sigaction action = {};
  action.sa_handler = RemoveAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);  // one removal at a time
  for (int signal : kSignals) {
    struct sigaction old = {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

bool RemoveOnSignal(const char* path) {
  g_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const size_t length = std::strlen(path);
  if (length >= sizeof g_path) return false;
  std::memcpy(g_path, path, length + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_armed = 1;
  if (!g_installed) {
    InstallHandlers();
    g_installed = true;
  }
  return true;
}

void ForgetRemoveOnSignal() {
  g_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace qumbra
