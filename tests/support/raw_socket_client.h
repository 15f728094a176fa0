// A raw client of the player's local socket, for tests that play a badly
// behaved peer: connect without waiting, send exactly the bytes given.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

namespace qumbra::test {

// An owned descriptor, closed when it goes.
struct Fd {
  explicit Fd(int value = -1) : fd(value) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int fd;
};

// A client connected without waiting; fd -1 on failure.
inline Fd ConnectTo(const std::string& path) {
  Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return Fd();
  return client;
}

inline void SendAll(const Fd& client, std::string_view bytes) {
  ASSERT_EQ(::send(client.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

}  // namespace qumbra::test
