/*
 * Sends single requests to a running player over the local socket and turns each outcome into an
 * exit status or a yes or no. Both entry points encode a request, wait for the answer under the
 * same timeout and decode it. RunRemote reports every outcome, while HandOverToRunningPlayer stays
 * silent when no player runs, since its caller can then start one.
 */
#include "shell/remote_client.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/local_socket.h"
#include "shell/remote_control.h"

namespace qumbra {

namespace {

// Must match the prefix CarryOut tests for, space included, or relative paths would reach the
// player unresolved.
constexpr std::string_view kPlayFile = "playfile ";

// The player stands in its own folder: a relative path means the caller's.
std::string Absolute(const std::string& path) {
  // With an error code the call reports failure here rather than throwing, and the path then goes
  // out as given.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

}  // namespace

int RunRemote(const std::vector<std::string>& words) {
  std::string command;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) command += ' ';
    command += words[i];
  }
  // "playfile " alone stays so: the player stops and is left without a song.
  if (command.starts_with(kPlayFile) && command.size() > kPlayFile.size())
    command = std::string(kPlayFile) + Absolute(command.substr(kPlayFile.size()));

  std::string answer;
  std::string reason;
  switch (SendLocalRequest(kRemoteSocketName, EncodeExecuteRequest(kRemoteService, kRemoteService, command),
                           kRemoteAnswerTimeoutMs, answer, &reason)) {
    case LocalRequestResult::kNoServer:
      std::fputs("qumplay: no player is running\n", stderr);
      return 2;
    case LocalRequestResult::kFailed:
      std::fprintf(stderr, "qumplay: %s\n", reason.c_str());
      return 2;
    case LocalRequestResult::kAnswered:
      break;
  }
  const std::optional<RemoteAnswer> decoded = DecodeAnswer(answer);
  if (!decoded) {
    std::fputs("qumplay: the player's answer is not understood\n", stderr);
    return 2;
  }
  const bool acknowledged = *decoded == RemoteAnswer::kAcknowledged;
  std::puts(acknowledged ? "acknowledged" : "refused");
  std::fflush(stdout);
  return acknowledged ? 0 : 1;
}

bool HandOverToRunningPlayer(const std::string& absolutePath) {
  if (absolutePath.empty()) return LocalServerListening(kRemoteSocketName);
  std::string answer;
  std::string reason;
  switch (SendLocalRequest(kRemoteSocketName, EncodeHandOverRequest(absolutePath), kRemoteAnswerTimeoutMs, answer,
                           &reason)) {
    case LocalRequestResult::kNoServer:
      return false;
    // A failure alone does not tell whether a player runs, so the socket is probed before
    // deciding.
    case LocalRequestResult::kFailed:
      // A refused folder holds no player of ours; the player's own start
      // meets the same refusal and says so.
      if (!LocalServerListening(kRemoteSocketName)) return false;
      std::fprintf(stderr, "qumplay: the running player did not take %s: %s\n", absolutePath.c_str(), reason.c_str());
      return true;
    case LocalRequestResult::kAnswered:
      break;
  }
  // An answer that cannot be decoded is an empty optional, which differs from kAcknowledged and so
  // is reported as a refusal too. The result is still true, because something answered.
  if (DecodeAnswer(answer) != RemoteAnswer::kAcknowledged)
    std::fprintf(stderr, "qumplay: the running player refused %s\n", absolutePath.c_str());
  return true;
}

}  // namespace qumbra
