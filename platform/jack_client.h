// A client of the JACK audio server: one MIDI input port, two audio output
// ports and a processor that JACK's real-time thread calls once per period.
// The server's rate and period, the xruns it reports, its going away, and
// the connections other synthesizers on JACK offer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace qumbra {

struct JackMidiEvent {
  uint32_t frame;  // within the period
  const uint8_t* bytes;
  uint32_t size;
};

// One process cycle as the processor sees it: valid only during the call.
class JackPeriod {
 public:
  JackPeriod(uint32_t frames, uint32_t startFrame, void* midiBuffer, float* left, float* right)
      : frames_(frames), startFrame_(startFrame), midi_(midiBuffer), left_(left), right_(right) {}

  uint32_t Frames() const { return frames_; }
  // The server's frame time of the period's first frame.
  uint32_t StartFrame() const { return startFrame_; }
  uint32_t MidiEventCount() const;
  // The events come in frame order; false past the last one.
  bool MidiEvent(uint32_t index, JackMidiEvent& event) const;
  float* Left() const { return left_; }
  float* Right() const { return right_; }

 private:
  uint32_t frames_;
  uint32_t startFrame_;
  void* midi_;
  float* left_;
  float* right_;
};

class JackProcessor {
 public:
  virtual ~JackProcessor() = default;
  // On JACK's real-time thread: must fill both outputs with period.Frames()
  // samples without allocating, locking, waiting or logging.
  virtual void Process(const JackPeriod& period) = 0;
};

class JackClient {
 public:
  JackClient() = default;
  ~JackClient() { Close(); }
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  // Opens a client under name (the server may add a suffix when the name is
  // taken) with the ports "midi_in", "out_left" and "out_right", never
  // starting a server. False with the reason in *error.
  bool Open(const char* name, std::string* error);
  // Starts calling processor once per period; it must outlive the client's
  // activity (Close or Deactivate).
  bool Activate(JackProcessor& processor, std::string* error);
  // No process call runs or will run once this returns.
  void Close();

  bool IsOpen() const { return client_ != nullptr; }
  const std::string& Name() const { return name_; }
  uint32_t SampleRate() const;
  uint32_t BufferFrames() const;
  // The server's estimate of the current frame time (any thread).
  uint32_t FrameTime() const;
  std::string MidiInPortName() const;
  std::string AudioPortName(int channel) const;  // 0 left, 1 right

  // Connects the MIDI output port named source, or else the first whose
  // name contains it, to the MIDI input.
  bool ConnectMidiFrom(const std::string& source, std::string* error);
  // Connects the outputs to the first two physical playback ports.
  bool ConnectAudioToPlayback(std::string* error);

  uint32_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }
  // The server shut down or dropped the client; the reason it gave.
  bool ServerGone() const { return gone_.load(std::memory_order_acquire); }
  std::string GoneReason() const;

  // Callback entries; public only for libjack's C callbacks.
  int OnProcess(uint32_t frames);
  void OnXrun() { xruns_.fetch_add(1, std::memory_order_relaxed); }
  void OnShutdown(const char* reason);

 private:
  void* client_ = nullptr;  // jack_client_t
  void* midiIn_ = nullptr;  // jack_port_t
  void* out_[2] = {nullptr, nullptr};
  JackProcessor* processor_ = nullptr;
  std::string name_;
  std::atomic<uint32_t> xruns_{0};
  std::atomic<bool> gone_{false};
  char reason_[256] = {};  // written once, before gone_ is set
};

}  // namespace qumbra
