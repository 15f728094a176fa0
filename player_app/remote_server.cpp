/*
 * Connects the local socket to the song, the sequencer and the window. Poll hands control_ to the
 * socket server, and control_ has this object as its target, so requests come back as Stop,
 * PlayFile or HandOver. Nothing is answered unless Listen succeeded and Poll keeps being called.
 */
#include "player_app/remote_server.h"

#include "player/sequencer.h"
#include "player/song.h"
#include "shell/window.h"

namespace qumbra {

RemoteServer::RemoteServer(Song& song, Sequencer& sequencer, Window& window)
    : song_(song), sequencer_(sequencer), window_(window) {}

RemoteServer::~RemoteServer() { Close(); }

bool RemoteServer::Listen(std::string* reason) {
  switch (server_.Open(kRemoteSocketName, RemoteControl::Limits(), reason)) {
    case LocalSocketServer::OpenResult::kListening:
      return true;
    case LocalSocketServer::OpenResult::kOtherRunning:
      if (reason != nullptr) *reason = "another player listens on " + server_.SocketPath();
      return false;
    default:
      return false;
  }
}

void RemoteServer::Poll(uint32_t nowMs) {
  if (server_.IsOpen()) server_.Poll(control_, nowMs);
}

void RemoteServer::Close() { server_.Close(); }

void RemoteServer::Stop() { sequencer_.Stop(); }

void RemoteServer::PlayFile(const std::string& path) {
  song_.Load(path.c_str());  // a failure leaves no song, and Play does nothing
  sequencer_.Play();
}

void RemoteServer::HandOver(const std::string& commandLine) {
  CopyData copy;
  // The size includes the terminator, so "a.mid" is sent as 6 bytes. The struct and its text are
  // only borrowed: a receiver has to copy what it keeps, as PlayerWindow does.
  copy.size = static_cast<uint32_t>(commandLine.size() + 1);
  copy.data = commandLine.c_str();
  window_.Dispatch(kWmCopyData, 0, reinterpret_cast<intptr_t>(&copy));
}

}  // namespace qumbra
