// Reads arbitrary bytes as a remote-control request and carries it out on a
// target that records its calls: the answer comes once a frame is whole, a
// read frame encodes back to its own bytes, and only the commands that may
// reach the player do, with exactly their payload. Then the bytes, cut in
// three, go through the encoder and back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/remote_control.h"

namespace {

using qumbra::RemoteAnswer;
using qumbra::RemoteRequest;
using qumbra::RequestRead;

// Stops the run so that the fuzzer records the input.
void Check(bool holds) {
  if (!holds) std::abort();
}

// For a stop the text stays empty.
struct Call {
  char what;  // 'S'top, 'P'layFile, 'H'andOver
  std::string text;
};

// Carries nothing out: each override appends one entry, so the vector keeps the order of the calls
// and a stop before a play can be told from one after it.
class Recording final : public qumbra::RemoteTarget {
 public:
  void Stop() override { calls.push_back({'S', {}}); }
  void PlayFile(const std::string& path) override { calls.push_back({'P', path}); }
  void HandOver(const std::string& commandLine) override { calls.push_back({'H', commandLine}); }
  std::vector<Call> calls;
};

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Works out from the request alone which calls are due and compares them with the recorded ones.
// The request must have been read as complete.
void CheckCarriedOut(const RemoteRequest& request, bool acknowledged, const std::vector<Call>& calls) {
  Check(acknowledged == !calls.empty());
  if (request.kind == RemoteRequest::Kind::kHandOver) {
    // A command line that is empty, too long or holds a NUL must cause no call and no
    // acknowledgement. Service and topic play no part here.
    const bool takes = !request.payload.empty() && request.payload.size() <= qumbra::kMaxHandOverBytes &&
                       !HasNul(request.payload);
    Check(acknowledged == takes);
    if (takes) Check(calls.size() == 1 && calls[0].what == 'H' && calls[0].text == request.payload);
    return;
  }
  const std::string_view command = request.payload;
  // The size limit counts the whole command, "playfile " included, not the path alone.
  const bool addressed = request.service == "TMIDI" && request.topic == "TMIDI" &&
                         command.size() <= qumbra::kMaxRemoteCommandBytes && !HasNul(command);
  if (addressed && command == "stop") {
    Check(calls.size() == 1 && calls[0].what == 'S');
  } else if (addressed && command.starts_with("playfile ")) {
    // A play is a stop first, then the file. The prefix is 9 characters with its space, so
    // "playfile a.mid" must give the path "a.mid".
    Check(calls.size() == 2 && calls[0].what == 'S' && calls[1].what == 'P' && calls[1].text == command.substr(9));
  } else {
    Check(calls.empty());
  }
}

void CheckRoundTrip(std::string_view bytes) {
  // Two cut points from the first bytes, the rest split there.
  if (bytes.size() < 2) return;
  // Through uint8_t, since a negative char would turn into a huge size_t. Bytes 2 and 1 followed
  // by "abcd" give service "ab", topic "c" and payload "d".
  const size_t a = static_cast<uint8_t>(bytes[0]);
  const size_t b = static_cast<uint8_t>(bytes[1]);
  std::string_view rest = bytes.substr(2);
  const std::string_view service = rest.substr(0, a);
  // substr stops at the end of the text, so the piece may be shorter than a. Removing more than
  // the view holds is undefined, hence the size really taken.
  rest.remove_prefix(service.size());
  const std::string_view topic = rest.substr(0, b);
  rest.remove_prefix(topic.size());

  RemoteRequest read;
  const std::string execute = qumbra::EncodeExecuteRequest(service, topic, rest);
  const RequestRead status = qumbra::ReadRemoteRequest(execute, read);
  if (HasNul(service) || HasNul(topic) || execute.size() > qumbra::kMaxRemoteRequestBytes) {
    // With a NUL in a name the read may fail or complete with other names; only getting both names
    // back unchanged is wrong.
    Check(status == RequestRead::kMalformed || read.service != service || read.topic != topic);
  } else {
    Check(status == RequestRead::kComplete && read.kind == RemoteRequest::Kind::kExecute);
    Check(read.service == service && read.topic == topic && read.payload == rest);
    Check(read.frameBytes == execute.size());
  }

  // Here the whole input is the payload, the two cut bytes included, and a NUL in it must survive.
  const std::string handOver = qumbra::EncodeHandOverRequest(bytes);
  if (handOver.size() > qumbra::kMaxRemoteRequestBytes) {
    Check(qumbra::ReadRemoteRequest(handOver, read) == RequestRead::kMalformed);
  } else {
    Check(qumbra::ReadRemoteRequest(handOver, read) == RequestRead::kComplete);
    Check(read.kind == RemoteRequest::Kind::kHandOver && read.payload == bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Recording target;
  qumbra::RemoteControl control(target);
  std::string answer;
  const bool answered = control.Respond(bytes, answer);

  RemoteRequest request;
  const RequestRead status = qumbra::ReadRemoteRequest(bytes, request);
  Check(answered == (status != RequestRead::kIncomplete));
  if (!answered) {
    Check(target.calls.empty() && answer.empty());
  } else {
    const auto decoded = qumbra::DecodeAnswer(answer);
    Check(decoded.has_value());
    const bool acknowledged = decoded == RemoteAnswer::kAcknowledged;
    if (status == RequestRead::kMalformed) {
      Check(!acknowledged && target.calls.empty());
    } else {
      // The lower bound keeps frameBytes - 1 below from wrapping. Bytes may follow the frame, so
      // the comparison takes only the frame's own.
      Check(request.frameBytes >= 2 && request.frameBytes <= bytes.size());
      Check(request.frameBytes <= qumbra::kMaxRemoteRequestBytes);
      const std::string again = request.kind == RemoteRequest::Kind::kHandOver
                                    ? qumbra::EncodeHandOverRequest(request.payload)
                                    : qumbra::EncodeExecuteRequest(request.service, request.topic, request.payload);
      Check(again == bytes.substr(0, request.frameBytes));
      RemoteRequest shorter;
      // One byte less must still read as incomplete, so the reader cannot report a frame longer
      // than it needs.
      Check(qumbra::ReadRemoteRequest(bytes.substr(0, request.frameBytes - 1), shorter) == RequestRead::kIncomplete);
      CheckCarriedOut(request, acknowledged, target.calls);
    }
  }
  CheckRoundTrip(bytes);
  return 0;
}
