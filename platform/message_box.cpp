/*
 * Writes message texts to stderr and, in the default mode, passes them on to a system message box.
 * One mutex guards the mode, the held text and its count; PrintHeldLocked relies on its caller
 * holding it. In terminal mode the latest text stays unprinted until something flushes it, so a
 * final FlushMessageBoxes call is needed.
 */
#include "platform/message_box.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/system_message_box.h"

namespace qumbra {

namespace {

enum class Mode : uint8_t { kBoxes, kStderr, kTerminal };

// Messages come from the main thread and the player's timer thread.
std::mutex g_mutex;
Mode g_mode = Mode::kBoxes;
std::string g_held;      // the repeated message of the terminal modes
uint64_t g_heldCount = 0;

void PrintHeldLocked() {
  if (g_heldCount == 0) return;
  if (g_heldCount == 1)
    std::fprintf(stderr, "%s\n", g_held.c_str());
  else
    std::fprintf(stderr, "%s (%llu times)\n", g_held.c_str(), static_cast<unsigned long long>(g_heldCount));
  std::fflush(stderr);
  g_held.clear();
  g_heldCount = 0;
}

}  // namespace

void SetMessageBoxesToStderrOnly(bool stderrOnly) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PrintHeldLocked();
  g_mode = stderrOnly ? Mode::kStderr : Mode::kBoxes;
}

void SetMessageBoxesToTerminal() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Nothing to flush here: a text is held only in terminal mode, and leaving that mode prints it.
  g_mode = Mode::kTerminal;
}

void FlushMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  PrintHeldLocked();
}

void PrintErrorLine(const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PrintHeldLocked();
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  std::fflush(stderr);
}

void ShowMessageBox(const char* text) {
  if (text == nullptr) text = "";
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_mode == Mode::kTerminal) {
      // Sending A, A, B prints "A (2 times)" on the third call and leaves B held.
      if (g_heldCount > 0 && g_held == text) {
        ++g_heldCount;
      } else {
        PrintHeldLocked();
        g_held = text;
        g_heldCount = 1;
      }
      return;
    }
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (g_mode == Mode::kStderr) return;
  }
  // The lock is released by now, so other threads can still print while this call runs.
  ShowSystemMessageBox(text);
}

}  // namespace qumbra
