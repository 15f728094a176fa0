// The running player's end of the remote control: listens on the user's
// socket from start-up to exit, and once per frame answers whoever asked,
// on the main thread. "stop" and "playfile" act at once; a second start's
// hand-over arrives in the window as WM_COPYDATA.
#pragma once

#include <cstdint>
#include <string>

#include "platform/local_socket.h"
#include "shell/remote_control.h"

namespace qumbra {

class Sequencer;
class Song;
class Window;

class RemoteServer final : public RemoteTarget {
 public:
  RemoteServer(Song& song, Sequencer& sequencer, Window& window);
  ~RemoteServer() override;

  // False, with the reason, when the socket cannot be made or another
  // player already listens on it.
  bool Listen(std::string* reason = nullptr);
  // Never blocks.
  void Poll(uint32_t nowMs);
  void Close();
  bool IsListening() const { return server_.IsOpen(); }

  // What the requests do.
  void Stop() override;
  void PlayFile(const std::string& path) override;
  void HandOver(const std::string& commandLine) override;

 private:
  Song& song_;
  Sequencer& sequencer_;
  Window& window_;
  LocalSocketServer server_;
  RemoteControl control_{*this};
};

}  // namespace qumbra
