// The offline modes' progress on standard error: "  42%  1260/3000 frames
// 8.5x real time", redrawn in place at most four times a second, and only
// when standard error is a terminal (a log or a pipe gets none of it).
#pragma once

#include <chrono>
#include <cstdint>

namespace qumbra {

class ProgressLine {
 public:
  // total: the most units the work can take (the line says 100% at the
  // end whatever it took); unitsPerSecond: units in a second of the song;
  // unitName: shown with the count ("frames"), or null for no count.
  ProgressLine(uint64_t total, double unitsPerSecond, const char* unitName);

  void Update(uint64_t done);
  // All done: the line with the real count, ended.
  void Finish(uint64_t done);
  // Ends a drawn line, so that a message starts on a fresh one.
  void End();

 private:
  using Clock = std::chrono::steady_clock;
  void Show(uint64_t done, uint64_t total);

  bool shown_;
  bool drawn_ = false;
  uint64_t total_;
  double unitsPerSecond_;
  const char* unitName_;
  Clock::time_point start_;
  Clock::time_point last_;
};

}  // namespace qumbra
