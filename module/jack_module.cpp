/*
 * Runs the synthesizer as a JACK client from the terminal. Run loads the tones, opens the client,
 * checks the rate and only then activates it with the synthesizer. After that one loop polls for a
 * signal, a lost server, a changed tone file and the next status line, each on its own interval.
 * The signal handler shares a single flag with that loop, and RunJackModule installs and removes
 * it around the run.
 */
#include "module/jack_module.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "audio/jack_synth.h"
#include "module/module_window.h"
#include "platform/jack_client.h"
#include "platform/terminal.h"

namespace qumbra {

namespace {

// A signal handler may safely write little more than a volatile sig_atomic_t, so it only sets this
// flag and the loop does the rest.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kStatusInterval = std::chrono::milliseconds(250);
constexpr auto kToneWatch = std::chrono::milliseconds(kToneWatchMs);

// Tries the most specific cause first: the file did not open, then a line in it is wrong, and
// otherwise the module itself could not be made.
void ReportToneProblem(const JackSynth& synth, const std::string& toneFile) {
  if (!synth.ToneOpenError().empty())
    std::fprintf(stderr, "cannot open tone file %s: %s\n", toneFile.c_str(), synth.ToneOpenError().c_str());
  else if (synth.ToneErrorLine() != 0)
    std::fprintf(stderr, "tone file error at line %d\n", synth.ToneErrorLine());
  else
    std::fprintf(stderr, "fms sound module create error\n");
}

// The error_code overload keeps a missing file from throwing. On failure time is still
// overwritten, so callers must go by the result.
bool ToneFileTime(const std::string& name, std::filesystem::file_time_type& time) {
  std::error_code ec;
  time = std::filesystem::last_write_time(name, ec);
  return !ec;
}

class StatusLine {
 public:
  explicit StatusLine(const JackClient& client) : client_(client), terminal_(StdoutIsTerminal()) {}

  // On a terminal redrawn in place; into a file or pipe one line whenever
  // the xrun count changes, so a log shows each.
  void Show(const JackSynth& synth, bool force = false) {
    const uint32_t xruns = client_.Xruns();
    // A pipe gets no line while the count stands still; force overrides this for the first line,
    // when both counts may be 0.
    if (!terminal_ && !force && xruns == shownXruns_) return;
    shownXruns_ = xruns;
    char text[160];
    std::snprintf(text, sizeof text, "Fms Module Working...  xruns %u  messages %u", xruns, synth.MessagesApplied());
    // The escape sequence erases to the end of the line, so a shorter text leaves nothing of a
    // longer one behind.
    if (terminal_)
      std::printf("\r%s\x1b[K", text);
    else
      std::printf("%s\n", text);
    // Without a newline the text could stay in stdout's buffer.
    std::fflush(stdout);
  }
  void End() {
    if (terminal_) std::printf("\n");
    std::fflush(stdout);
  }

 private:
  const JackClient& client_;
  bool terminal_;
  uint32_t shownXruns_ = 0;
};

int Run(const ModuleConfig& config, const JackModuleOptions& options) {
  JackSynth synth;
  JackClient client;  // after the synthesizer, so that it closes first
  if (!synth.Create(config.voices, config.levelShift, config.toneFile.c_str())) {
    ReportToneProblem(synth, config.toneFile);
    return 1;
  }
  std::string error;
  if (!client.Open("qumbra", &error)) {
    std::fprintf(stderr, "cannot start the JACK client: %s\n", error.c_str());
    return 1;
  }
  // Checked before Activate, so the synthesizer is never attached to a server at another rate.
  if (client.SampleRate() != kJackModuleRate) {
    std::fprintf(stderr, "the JACK server runs at %u Hz; the FM engine plays at %u Hz only: start the server at %u Hz\n",
                 client.SampleRate(), kJackModuleRate, kJackModuleRate);
    return 1;
  }
  if (!client.Activate(synth, &error)) {
    std::fprintf(stderr, "cannot start the JACK client: %s\n", error.c_str());
    return 1;
  }
  // A connection that fails leaves the ports for the user to connect.
  if (!options.connectMidi.empty() && !client.ConnectMidiFrom(options.connectMidi, &error))
    std::fprintf(stderr, "%s\n", error.c_str());
  if (options.connectAudio && !client.ConnectAudioToPlayback(&error)) std::fprintf(stderr, "%s\n", error.c_str());

  const uint32_t period = client.BufferFrames();
  // The period in milliseconds is frames over rate: 256 frames at 44100 Hz print as 5.8 ms.
  std::printf("JACK client %s: MIDI in %s, audio out %s %s, %u frames a period (%.1f ms) at %u Hz\n",
              client.Name().c_str(), client.MidiInPortName().c_str(), client.AudioPortName(0).c_str(),
              client.AudioPortName(1).c_str(), period, 1000.0 * period / kJackModuleRate, kJackModuleRate);

  std::filesystem::file_time_type toneTime{};
  // False when the file's time could not be read; the first time that can be read later then
  // counts as a change.
  bool hasToneTime = ToneFileTime(config.toneFile, toneTime);
  StatusLine status(client);
  status.Show(synth, true);
  auto now = std::chrono::steady_clock::now();
  auto nextStatus = now + kStatusInterval;
  auto nextWatch = now + kToneWatch;
  int result = 0;
  while (!interrupted) {
    if (client.ServerGone()) {
      status.End();
      std::fprintf(stderr, "the JACK server went away: %s\n", client.GoneReason().c_str());
      result = 1;
      break;
    }
    now = std::chrono::steady_clock::now();
    if (now >= nextWatch) {
      nextWatch = now + kToneWatch;
      synth.Collect();
      std::filesystem::file_time_type time;
      // Compared for difference, not for newer, so putting back an older file reloads too.
      if (ToneFileTime(config.toneFile, time) && (!hasToneTime || time != toneTime)) {
        // A file saved with an error keeps the bank that plays; the next
        // save is tried again.
        toneTime = time;
        // Time and flag are stored before the reload, so a faulty file is reported once per save
        // and not at every watch.
        hasToneTime = true;
        if (!synth.Reload(config.toneFile.c_str())) ReportToneProblem(synth, config.toneFile);
      }
    }
    if (now >= nextStatus) {
      nextStatus = now + kStatusInterval;
      status.Show(synth);
    }
    // Bounds the wait: a signal or a lost server is noticed within about 20 ms, plus the work of
    // one pass.
    std::this_thread::sleep_for(kPoll);
  }
  // The lost-server branch has already ended the line.
  if (result == 0) status.End();
  client.Close();
  return result;
}

}  // namespace

int RunJackModule(const ModuleConfig& config, const JackModuleOptions& options) {
  // Cleared so that a signal from an earlier run does not end this one at once.
  interrupted = 0;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  const int result = Run(config, options);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return result;
}

}  // namespace qumbra
