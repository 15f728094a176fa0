// An input port of the system's MIDI service (ALSA sequencer, or JACK when
// no ALSA sequencer has ports): the port list with the ports' names,
// opening one port by index and the callback through which every message
// arrives. $QUMBRA_MIDI_API=alsa|jack forces one service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qumbra {

class MidiInDevice {
 public:
  // Longer system-exclusive messages are handed on in pieces of this size,
  // each on its own.
  static constexpr uint32_t kLongBufferBytes = 64;

  MidiInDevice();
  virtual ~MidiInDevice();
  MidiInDevice(const MidiInDevice&) = delete;
  MidiInDevice& operator=(const MidiInDevice&) = delete;

  // Releases what was there, then lists the input ports. False when the
  // system reports none (or no MIDI service can be reached).
  virtual bool Create();
  virtual void Release();
  // Closes, then opens port index of the list and starts input. False when
  // the index is outside the list or the port cannot be opened (gone since
  // the list was made, refused by the service).
  virtual bool Open(int32_t index);
  // No callback runs or will run once this returns.
  virtual void Close();

  // On the service's thread, once per message. Short messages are packed
  // (status in bits 0-7, data 1 in 8-15, data 2 in 16-23); system-exclusive
  // data comes whole from F0 to F7 when it fits kLongBufferBytes. driverTime
  // is the service's own stamp in ms (0 for the first message).
  virtual void OnShortMessage(uint32_t /*packed*/, uint32_t /*driverTime*/) {}
  virtual void OnLongMessage(const uint8_t* /*bytes*/, uint32_t /*length*/, uint32_t /*driverTime*/) {}

  // The number of ports listed, taken modulo 256.
  uint8_t Count() const { return static_cast<uint8_t>(names_.size()); }
  // The port's name, or "" outside the list.
  const char* Name(int32_t index) const;
  bool IsOpen() const;

  // The one device of the process, or none.
  static MidiInDevice* Current();

  // Service-thread entry; public only for the service's callback.
  void Receive(const unsigned char* bytes, size_t length, double deltaSeconds);

 private:
  struct Port;
  std::vector<std::string> names_;
  int api_ = 0;  // the service the list came from
  std::unique_ptr<Port> port_;
  double driverSeconds_ = 0.0;
};

}  // namespace qumbra
