// Modal message boxes without owner window, with the system's texts. The
// same line always goes to stderr, so the programs stay usable without a
// display.
#pragma once

namespace qumbra {

void ShowMessageBox(const char* text);
// Terminal modes (--console, --render): stderr only, never a window.
void SetMessageBoxesToStderrOnly(bool stderrOnly);

}  // namespace qumbra
