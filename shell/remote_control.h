// Remote control of the running player by the user's other processes: a
// second start hands its command line over, and a client executes "stop" or
// "playfile PATH" on the service and topic "TMIDI", the name remote-control
// tools for MIDI players address. One request per connection; the transport
// is the local socket's, the reading and the commands here are plain code.
//
// A request is a frame: its body's length (2 bytes, big-endian), then
//   "execute" NUL service NUL topic NUL command
//   "handover" NUL command-line
// The answer is "ACK" or "NAK".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_socket.h"

namespace qumbra {

inline constexpr const char* kRemoteSocketName = "qumplay";
inline constexpr std::string_view kRemoteService = "TMIDI";  // service and topic both
inline constexpr size_t kMaxRemoteCommandBytes = 255;        // the longest execute command
inline constexpr size_t kMaxHandOverBytes = 4096;            // a path as long as the system allows
inline constexpr size_t kMaxRemoteNameBytes = 255;           // service and topic names
// The longest body: "handover", its NUL and the longest command line.
inline constexpr size_t kMaxRemoteBodyBytes = 8 + 1 + kMaxHandOverBytes;
inline constexpr size_t kMaxRemoteRequestBytes = 2 + kMaxRemoteBodyBytes;

// What the player does when told; the frame loop implements it.
class RemoteTarget {
 public:
  virtual ~RemoteTarget() = default;
  virtual void Stop() = 0;
  // Loads the file and plays it (the player is stopped already). A load
  // failure leaves the player without a song and is not reported.
  virtual void PlayFile(const std::string& path) = 0;
  // A second start's command line, already absolute: it becomes the file
  // name (at most 255 characters) and the latch of the window, which the
  // next frame plays.
  virtual void HandOver(const std::string& commandLine) = 0;
};

enum class RemoteAnswer { kAcknowledged, kRefused };

std::string EncodeExecuteRequest(std::string_view service, std::string_view topic, std::string_view command);
std::string EncodeHandOverRequest(std::string_view commandLine);
std::string_view EncodeAnswer(RemoteAnswer answer);
// Nothing for bytes that are neither answer.
std::optional<RemoteAnswer> DecodeAnswer(std::string_view bytes);

// A request as read, viewing the bytes it was read from.
struct RemoteRequest {
  enum class Kind { kExecute, kHandOver };
  Kind kind = Kind::kExecute;
  std::string_view service;  // execute only
  std::string_view topic;    // execute only
  std::string_view payload;  // the command, or the command line
  size_t frameBytes = 0;     // the request's whole length in the bytes
};

enum class RequestRead { kIncomplete, kComplete, kMalformed };

// Reads the first frame of the bytes received so far. kMalformed as soon as
// the bytes can no longer become a request; bytes after the frame are not
// looked at.
RequestRead ReadRemoteRequest(std::string_view received, RemoteRequest& request);

// Carries a request out on the target. An execute needs service and topic
// "TMIDI" exactly (case matters) and a command of at most 255 bytes:
// "stop" stops; "playfile " and the rest stops, then plays the rest;
// anything else is refused. A hand-over needs a command line of 1 to 4096
// bytes. Nothing is called for a refused request.
RemoteAnswer CarryOut(const RemoteRequest& request, RemoteTarget& target);

// The local socket's handler: reads, carries out, answers.
class RemoteControl final : public LocalRequestHandler {
 public:
  explicit RemoteControl(RemoteTarget& target) : target_(target) {}
  bool Respond(std::string_view received, std::string& answer) override;

  // The local socket's limits for these requests.
  static LocalServerLimits Limits();

 private:
  RemoteTarget& target_;
};

}  // namespace qumbra
