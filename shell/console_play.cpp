/*
 * Both entry points send message boxes to the terminal, load the settings, put any output override
 * on top and let SelectOutput open the port. A failed open shows only as a changed output byte in
 * the settings, so each keeps the wanted byte beforehand and compares afterwards. Playing then
 * loads the song, starts the sequencer's clock and leaves the calling thread to poll for the
 * song's end or a signal while it prints the status. The signal handler and that loop share a
 * single flag. Shutdown runs from the sequencer to the port, since the sequencer is built on the
 * port.
 */
#include "shell/console_play.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/message_box.h"
#include "platform/periodic_timer.h"
#include "platform/terminal.h"
#include "platform/text_decode.h"
#include "player/current_port.h"
#include "player/internal_synth_port.h"
#include "player/midi_monitor.h"
#include "player/select_output.h"
#include "player/sequencer.h"
#include "player/soft_synth_port.h"
#include "player/song.h"
#include "shell/settings.h"

namespace qumbra {

namespace {

// A signal handler may portably write only a few kinds of object, this type among them; volatile
// makes the polling loops read it afresh on every pass.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

constexpr uint8_t kOutputSoftSynth = 1;      // the output settings' values for them
constexpr uint8_t kOutputInternalSynth = 2;

constexpr auto kStatusInterval = std::chrono::milliseconds(250);
// Bounds how late a signal or the song's end is noticed, since the loops look at both only between
// sleeps.
constexpr auto kPoll = std::chrono::milliseconds(20);
// After the last note a synthesizer still has its latency (at most
// 200 + 50 ms) and the releases to play out.
constexpr auto kSynthTail = std::chrono::milliseconds(1500);

// Minutes and seconds, rounded down, with no hours: 3725000 ms gives 3725 s and so "62:05".
// Negative times count as 0.
std::string Clock(int64_t ms) {
  if (ms < 0) ms = 0;
  int64_t seconds = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// The internal synthesizer on JACK adds its xrun count, or that the server
// went away.
std::string JackStatus(const CurrentPort& port) {
  const InternalSynthPort* synth = port.InternalSynth();
  if (synth == nullptr || !synth->OnJack()) return "";
  if (synth->JackServerGone()) return "JACK server gone  ";
  char text[32];
  std::snprintf(text, sizeof text, "xruns %u  ", synth->Xruns());
  return text;
}

std::string StatusLine(const Sequencer& sequencer, const Song& song, const CurrentPort& port,
                       const std::string& title) {
  // The tempo is in microseconds per quarter note: 500000 gives 120.00. A tempo of 0 shows as 0.00
  // instead of dividing by zero.
  double bpm = sequencer.Tempo() ? 60000000.0 / sequencer.Tempo() : 0.0;
  char text[160];
  std::snprintf(text, sizeof text, "%6s / %-6s bar %4u beat %2u  tempo %6.2f  ",
                Clock(sequencer.CurrentTimeMs()).c_str(), Clock(song.LengthMs()).c_str(),
                sequencer.CurrentBar() + 1, sequencer.CurrentBeat(), bpm);
  // The title is appended outside the fixed buffer, so a long one is not cut off.
  return text + JackStatus(port) + title;
}

// After the software synthesizer failed to open: why (no SoundFont, no
// audio driver), from a second attempt.
void ReportSoftSynthProblem(const Settings& settings) {
  SoftSynthPort probe;
  // If the second attempt succeeds there is no reason left to report, and nothing is printed.
  if (probe.Create(settings.SampleRateHz(), settings.Effects())) return;
  const std::string line = "software synthesizer: " + probe.Error();
  PrintErrorLine(line.c_str());
}

// After the internal synthesizer failed to open: why, when it was the tone
// file. An offline engine reads the file the same way without the sound
// output, so that a missing sound device is not taken for a tone problem.
void ReportToneFileProblem(const Settings& settings) {
  CurrentPort probe;
  const char* name = InternalSynthPort::kToneFileName;
  if (probe.OpenInternalSynthOffline(name, settings.Voices(), settings.LevelShiftValue())) return;
  InternalSynthPort* synth = probe.InternalSynth();
  if (synth == nullptr) return;
  char line[1024];
  if (!synth->Device().ToneOpenError().empty())
    std::snprintf(line, sizeof line, "cannot open tone file %s: %s", name, synth->Device().ToneOpenError().c_str());
  else if (synth->Device().ToneErrorLine() != 0)
    std::snprintf(line, sizeof line, "tone file error at line %d", synth->Device().ToneErrorLine());
  else
    return;
  PrintErrorLine(line);
}

int Play(const ConsoleOptions& options) {
  Settings settings;
  settings.Load();
  // The override changes only this copy in memory; nothing here saves it.
  if (options.output) settings.bytes[Settings::kOutput] = static_cast<uint8_t>(*options.output);

  // Destruction runs in reverse order, so the sequencer goes before the song, monitor and port it
  // refers to. Keep this order.
  CurrentPort port;
  MidiMonitor monitor(port);
  Song song;
  Sequencer sequencer(song, monitor, port);
  const uint8_t wanted = settings.bytes[Settings::kOutput];
  const bool internalSynth = settings.Index(Settings::kOutput) == kOutputInternalSynth;
  const bool softSynth = settings.Index(Settings::kOutput) == kOutputSoftSynth;
  SelectOutput(settings, port);  // "midiport create error" and the null port on failure
  const bool fellBack = settings.bytes[Settings::kOutput] != wanted;
  if (fellBack && internalSynth) ReportToneFileProblem(settings);
  if (fellBack && softSynth) ReportSoftSynthProblem(settings);
  // Tested after the reports, so the reason is printed even when the run ends here, before the
  // song is loaded.
  if (options.noFallback && fellBack) return kOutputUnavailable;

  const bool loaded = song.Load(options.song.c_str());
  FlushMessageBoxes();  // the loader's messages before the song plays
  if (!loaded) {
    const std::string line = "cannot load " + options.song + ": " + song.LoadError();
    PrintErrorLine(line.c_str());
    return 1;
  }
  if (!sequencer.StartClock(CreateSystemTimer())) {
    ShowMessageBox("midiplay create error");
    return 1;
  }

  // Cleared before the handlers go in, so a signal from an earlier run cannot end this one at
  // once.
  interrupted = 0;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  const bool terminal = StdoutIsTerminal();
  const std::string title = song.Title() ? ToTerminalText(song.Title()) : std::string();
  sequencer.Play();

  // Due immediately, so the first status appears without waiting out an interval.
  auto nextStatus = std::chrono::steady_clock::now();
  while (!interrupted && !sequencer.ReachedSongEnd()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= nextStatus) {
      std::string line = StatusLine(sequencer, song, port, title);
      // The return rewrites the same line and the escape sequence erases what a longer previous
      // status left behind. Redirected output gets a line per status instead.
      if (terminal)
        std::printf("\r%s\x1b[K", line.c_str());
      else
        std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      // Counted from now, not from the missed deadline, so a delayed pass is not followed by a
      // burst of status lines.
      nextStatus = now + kStatusInterval;
    }
    std::this_thread::sleep_for(kPoll);
  }
  if (terminal) std::printf("\n");

  sequencer.Stop();  // hold and sostenuto off, the sounding notes off
  // Only a song that ended by itself gets the tail; a signal skips it, or cuts it short within one
  // poll.
  if (!interrupted && (port.Kind() == kPortInternalSynth || port.Kind() == kPortSoftSynth)) {
    auto until = std::chrono::steady_clock::now() + kSynthTail;
    while (!interrupted && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kPoll);
  }
  sequencer.Shutdown();
  port.Release();
  // From here on Ctrl+C ends the process again, as no loop reads the flag any more.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return 0;
}

}  // namespace

std::optional<int> OutputSettingByName(const std::string& name) {
  std::string lower;
  // Folds only A to Z, independent of the locale: "MS-SS" becomes "ms-ss" and yields 1.
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "mm-out") return 0;
  if (lower == "ms-ss") return 1;
  if (lower == "qumbra") return 2;
  if (lower == "null") return 3;
  return std::nullopt;
}

int CheckOutput(const ConsoleOptions& options) {
  SetMessageBoxesToTerminal();
  Settings settings;
  settings.Load();
  if (options.output) settings.bytes[Settings::kOutput] = static_cast<uint8_t>(*options.output);
  const uint8_t wanted = settings.bytes[Settings::kOutput];
  CurrentPort port;
  SelectOutput(settings, port);
  port.Release();
  FlushMessageBoxes();
  // Compares raw bytes, as Play does, so a fallback counts as failure even though some port was
  // opened.
  return settings.bytes[Settings::kOutput] == wanted ? 0 : kOutputUnavailable;
}

int PlayInConsole(const ConsoleOptions& options) {
  SetMessageBoxesToTerminal();
  const int status = Play(options);
  // Play returns from several places; flushing here covers them all.
  FlushMessageBoxes();
  return status;
}

}  // namespace qumbra
