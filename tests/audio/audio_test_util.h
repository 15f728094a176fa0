// What the audio tests share: a tone file that sounds at once, a sound
// device on a chosen SDL driver, and the thread count of the process.
#pragma once

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../platform/scoped_env.h"
#include "audio/sound_device.h"
#include "support/temp_file.h"

namespace qumbra::test {

// Program 0 plays tone 1: one operator, full level from the first attack
// step, held while the key is down; the quarter-cycle phase makes its first
// samples loud rather than near the sine's zero.
inline std::string SoundingToneFile() {
  return Crlf(
      "qumbratone 0.7\n"
      "tone[1]{on(1) con(1) op[0]{ph(0.25) al(1) tl(1) rt1(0.05)}}\n"
      "tonemap{tone[0]{tn(1)}}\n");
}

// Opens the device on one SDL audio driver ("disk" writes to diskFile).
class DeviceOnDriver {
 public:
  explicit DeviceOnDriver(const char* driver, const char* diskFile = nullptr)
      : driver_("SDL_AUDIODRIVER", driver), file_("SDL_DISKAUDIOFILE", diskFile) {}
  bool Open() { return device.Open(2, 44100, 16); }

 private:
  ScopedEnv driver_;
  ScopedEnv file_;

 public:
  SoundDevice device;  // closed before the environment is restored
};

// A raw file of 16-bit samples, as SDL's disk driver writes them.
inline std::vector<int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

inline int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// The thread count once it is expected, or what it is after 2 s: a joined
// thread leaves the count a moment after the join returns (seen under load).
inline int ThreadCountOnceAt(int expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int count = ThreadCount();
  while (count != expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = ThreadCount();
  }
  return count;
}

}  // namespace qumbra::test
