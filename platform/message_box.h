// Modal message boxes without owner window, with the system's texts. The
// same line always goes to stderr, so the programs stay usable without a
// display.
#pragma once

namespace qumbra {

void ShowMessageBox(const char* text);
// Stderr only, never a window; each message at once (tests, tools).
void SetMessageBoxesToStderrOnly(bool stderrOnly);
// The terminal modes (--render, --console): stderr only, never a window,
// and a message repeated back to back is held and printed once with its
// count ("unexpected (100000 times)") when a different one comes or at
// FlushMessageBoxes. Left by SetMessageBoxesToStderrOnly, which flushes.
void SetMessageBoxesToTerminal();
// Prints the held message, if any.
void FlushMessageBoxes();
// A line for stderr alone, never a box; a held message goes first, so the
// lines keep their order.
void PrintErrorLine(const char* text);

}  // namespace qumbra
