/*
 * Encodes and parses the request frames and decides what a request may do to the player. On the
 * receiving side Respond passes the bytes to ReadRemoteRequest, which checks the framing and
 * splits the body, and then to CarryOut, which checks the contents and calls the target. The
 * parsed fields are views into the received bytes, so those must stay alive and unchanged until
 * CarryOut returns; the target gets its own strings.
 */
#include "shell/remote_control.h"

#include <cstdint>

namespace qumbra {

namespace {

constexpr std::string_view kExecuteKind = "execute";
constexpr std::string_view kHandOverKind = "handover";
constexpr std::string_view kAck = "ACK";
constexpr std::string_view kNak = "NAK";
constexpr std::string_view kPlayFile = "playfile ";

std::string Frame(std::string_view body) {
  // A body too long for the length field is sent as a length no reader
  // accepts, so it is refused rather than read as a shorter request.
  const size_t length = body.size() <= kMaxRemoteBodyBytes ? body.size() : 0xFFFF;
  std::string frame;
  frame.reserve(2 + body.size());
  // High byte first: a body of 300 bytes is sent as 01 2C.
  frame += static_cast<char>(length >> 8);
  frame += static_cast<char>(length & 0xFF);
  frame += body;
  return frame;
}

// Takes the field up to the next NUL off the front of rest; false when there is no NUL.
bool TakeField(std::string_view& rest, std::string_view& field) {
  const size_t end = rest.find('\0');
  if (end == std::string_view::npos) return false;
  field = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

}  // namespace

std::string EncodeExecuteRequest(std::string_view service, std::string_view topic, std::string_view command) {
  std::string body;
  // The 3 counts the NULs after kind, service and topic; the command has none, as the frame length
  // ends it.
  body.reserve(kExecuteKind.size() + service.size() + topic.size() + command.size() + 3);
  body.append(kExecuteKind).append(1, '\0');
  body.append(service).append(1, '\0');
  body.append(topic).append(1, '\0');
  body.append(command);
  return Frame(body);
}

std::string EncodeHandOverRequest(std::string_view commandLine) {
  std::string body;
  body.reserve(kHandOverKind.size() + 1 + commandLine.size());
  body.append(kHandOverKind).append(1, '\0').append(commandLine);
  return Frame(body);
}

std::string_view EncodeAnswer(RemoteAnswer answer) { return answer == RemoteAnswer::kAcknowledged ? kAck : kNak; }

std::optional<RemoteAnswer> DecodeAnswer(std::string_view bytes) {
  if (bytes == kAck) return RemoteAnswer::kAcknowledged;
  if (bytes == kNak) return RemoteAnswer::kRefused;
  return std::nullopt;
}

RequestRead ReadRemoteRequest(std::string_view received, RemoteRequest& request) {
  if (received.size() < 2) return RequestRead::kIncomplete;
  // Each byte goes through uint8_t first, since a plain char of 0x80 or more may be negative and
  // would widen to a huge length.
  const size_t length = static_cast<size_t>(static_cast<uint8_t>(received[0])) << 8 | static_cast<uint8_t>(received[1]);
  // Tested before the body has arrived, so an excessive length is refused from its two bytes
  // instead of being waited for.
  if (length > kMaxRemoteBodyBytes) return RequestRead::kMalformed;
  if (received.size() < 2 + length) return RequestRead::kIncomplete;

  std::string_view rest = received.substr(2, length);
  std::string_view kind;
  if (!TakeField(rest, kind)) return RequestRead::kMalformed;
  // Clears what an earlier call left. The malformed returns below can leave the request partly
  // filled, so its fields count only after kComplete.
  request = {};
  request.frameBytes = 2 + length;
  if (kind == kHandOverKind) {
    request.kind = RemoteRequest::Kind::kHandOver;
    request.payload = rest;
    return RequestRead::kComplete;
  }
  if (kind != kExecuteKind) return RequestRead::kMalformed;
  request.kind = RemoteRequest::Kind::kExecute;
  if (!TakeField(rest, request.service) || !TakeField(rest, request.topic)) return RequestRead::kMalformed;
  if (request.service.size() > kMaxRemoteNameBytes || request.topic.size() > kMaxRemoteNameBytes)
    return RequestRead::kMalformed;
  request.payload = rest;
  return RequestRead::kComplete;
}

RemoteAnswer CarryOut(const RemoteRequest& request, RemoteTarget& target) {
  const std::string_view payload = request.payload;
  // A NUL cannot come from a command line and would cut a path short.
  if (payload.find('\0') != std::string_view::npos) return RemoteAnswer::kRefused;
  if (request.kind == RemoteRequest::Kind::kHandOver) {
    if (payload.empty() || payload.size() > kMaxHandOverBytes) return RemoteAnswer::kRefused;
    target.HandOver(std::string(payload));
    return RemoteAnswer::kAcknowledged;
  }
  if (request.service != kRemoteService || request.topic != kRemoteService) return RemoteAnswer::kRefused;
  // A longer command cut to 255 bytes could name another file: it is
  // refused whole.
  if (payload.size() > kMaxRemoteCommandBytes) return RemoteAnswer::kRefused;
  if (payload == "stop") {
    target.Stop();
    return RemoteAnswer::kAcknowledged;
  }
  // The prefix is 9 bytes, so "playfile /a.mid" plays "/a.mid", and the bare prefix stops the
  // player and passes an empty path. Stop comes first because PlayFile expects a stopped player.
  if (payload.starts_with(kPlayFile)) {
    target.Stop();
    target.PlayFile(std::string(payload.substr(kPlayFile.size())));
    return RemoteAnswer::kAcknowledged;
  }
  return RemoteAnswer::kRefused;
}

// False means the frame is not complete yet, with answer left untouched. Parsing restarts from the
// first byte on each call, so received must hold everything so far, not just the newest piece.
bool RemoteControl::Respond(std::string_view received, std::string& answer) {
  RemoteRequest request;
  switch (ReadRemoteRequest(received, request)) {
    case RequestRead::kIncomplete:
      return false;
    case RequestRead::kMalformed:
      answer = EncodeAnswer(RemoteAnswer::kRefused);
      return true;
    case RequestRead::kComplete:
      break;
  }
  answer = EncodeAnswer(CarryOut(request, target_));
  return true;
}

LocalServerLimits RemoteControl::Limits() {
  LocalServerLimits limits;
  // The hand-over sets this bound, 2 + 8 + 1 + 4096 = 4107 bytes; an execute request with all its
  // parts at their limits takes only 777.
  limits.maxRequestBytes = kMaxRemoteRequestBytes;
  return limits;
}

}  // namespace qumbra
