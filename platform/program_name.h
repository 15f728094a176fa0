// qumplay-desktop runs under the front program's name: qumplay execs it for
// the window and the other modes, and the desktop should see what it saw
// when qumplay was one executable (a launcher's window class, the process
// name in ps and top, the name of the sound stream in a mixer).
#pragma once

namespace qumbra {

// The process (thread) name, and the window class and audio application
// name SDL gives the desktop unless the user's environment names others.
// Before any thread and before SDL starts.
void PresentAs(const char* name);

}  // namespace qumbra
