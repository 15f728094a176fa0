/*
 * Redraws one line on stderr from counts the caller passes in, timed by a steady clock. Update and
 * Finish both draw through Show, which stamps the time Update's throttle reads and sets the flag
 * that lets End write its newline only once per drawn line.
 */
#include "shell/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "platform/terminal.h"

namespace qumbra {

ProgressLine::ProgressLine(uint64_t total, double unitsPerSecond, const char* unitName)
    : shown_(StderrIsTerminal()),
      total_(total),
      unitsPerSecond_(unitsPerSecond),
      unitName_(unitName),
      start_(Clock::now()),
      last_(start_) {}

void ProgressLine::Update(uint64_t done) {
  if (!shown_ || Clock::now() - last_ < std::chrono::milliseconds(250)) return;
  Show(done, total_);
}

void ProgressLine::Finish(uint64_t done) {
  if (!shown_) return;
  Show(done, done);
  End();
}

void ProgressLine::End() {
  if (drawn_) std::fputc('\n', stderr);
  drawn_ = false;
}

void ProgressLine::Show(uint64_t done, uint64_t total) {
  last_ = Clock::now();
  const double seconds = std::chrono::duration<double>(last_ - start_).count();
  // Units become seconds of song, then are divided by elapsed seconds: 1260 frames at 60 a second
  // are 21 s, so after 2 s the speed is 10.5x.
  const double speed = seconds > 0.0 ? static_cast<double>(done) / unitsPerSecond_ / seconds : 0.0;
  // Finish(0) passes a total of 0, which counts as 100 instead of dividing by zero.
  const auto percent = static_cast<unsigned>(total == 0 ? 100 : std::min<uint64_t>(100, done * 100 / total));
  if (unitName_ != nullptr)
    std::fprintf(stderr, "\r%4u%%  %llu/%llu %s  %.1fx real time ", percent, static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total), unitName_, speed);
  else
    std::fprintf(stderr, "\r%4u%%  %.1fx real time ", percent, speed);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace qumbra
