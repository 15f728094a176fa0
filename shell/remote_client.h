// The other end of the player's remote control: `qumplay --remote COMMAND...`
// and the hand-over by a second start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qumbra {

// How long a client waits for the running player's answer; the player
// answers within a frame.
inline constexpr uint32_t kRemoteAnswerTimeoutMs = 5000;

// Joins the words with spaces into one command and executes it on the
// running player: "stop", "playfile PATH" (PATH made absolute against the
// current directory), anything else as it is, for the player to refuse.
// Prints "acknowledged" or "refused" on standard output and returns 0 or 1;
// 2, with the reason on standard error, when no player runs or none answers.
int RunRemote(const std::vector<std::string>& words);

// A second start's hand-over: gives the absolute path to the running player,
// or, with an empty path, only looks for one. True when a player runs, so
// the caller must not start another; a player that did not take the path
// is reported on standard error.
bool HandOverToRunningPlayer(const std::string& absolutePath);

}  // namespace qumbra
