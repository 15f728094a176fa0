// Removes one file when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the program,
// so that an interrupted or cut-off run leaves no temporary file behind. The
// program then ends by that same signal (a shell reports 128 + signal). A
// signal the program was started with ignored (nohup) stays ignored.
#pragma once

namespace qumbra {

// Registers the file, replacing any earlier one; installs the handlers on
// the first call. False, with nothing registered, when the path is too long
// to keep.
bool RemoveOnSignal(const char* path);
// The file is the caller's again (renamed, or removed by the caller).
void ForgetRemoveOnSignal();

}  // namespace qumbra
