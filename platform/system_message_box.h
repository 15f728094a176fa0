// The desktop's modal box behind ShowMessageBox (platform/message_box.h),
// which has put the line on stderr already. Apart so that a program
// without a window links the message lines without the window system
// (platform/render_only/ shows no box).
#pragma once

namespace qumbra {

// Shows text in a box without owner window when a display is reachable;
// nothing otherwise.
void ShowSystemMessageBox(const char* text);

}  // namespace qumbra
