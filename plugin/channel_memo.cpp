/*
 * Remembers the last value of each controller, program and bend per channel, with a flag that
 * tells a value that was sent from one that never was. Replay turns only the flagged values back
 * into messages, so the engine keeps its own defaults for the rest. The order of replay matters,
 * because data entry depends on the selectors and a program change on the bank.
 */
#include "plugin/channel_memo.h"

#include <cstring>

namespace qumbra {

namespace {

// Controllers that select or write parameters, or act at once: replayed
// separately, or not at all.
bool IsReplayedAsIs(int number) {
  if (number == 6 || number == 38) return false;    // data entry
  if (number >= 96 && number <= 101) return false;  // increments and selectors
  return number < 120;                              // mode messages act at once
}

uint32_t Controller(int channel, int number, int value) {
  // Status in the low byte, then number and value: channel 2, controller 7, value 100 gives
  // 0x6407B2.
  return static_cast<uint32_t>(0xB0 | channel) | static_cast<uint32_t>(number) << 8 |
         static_cast<uint32_t>(value) << 16;
}

}  // namespace

void ChannelMemo::Clear() { std::memset(channels_, 0, sizeof channels_); }

void ChannelMemo::ForgetResetControllers(Channel& c) {
  // The controllers that reset-all-controllers puts back to their defaults.
  for (int number : {1, 7, 10, 11, 64, 71, 74}) c.controllerSet[number] = false;
  for (bool& set : c.tuningSet) set = false;
  c.bendSet = false;
}

void ChannelMemo::ShortMessage(uint32_t packed) {
  const uint8_t status = packed & 0xFF;
  const uint8_t data1 = (packed >> 8) & 0x7F;
  const uint8_t data2 = (packed >> 16) & 0x7F;
  Channel& c = channels_[status & 15];
  switch (status & 0xF0) {
    case 0xB0:
      if (data1 == 121) {
        ForgetResetControllers(c);
        return;
      }
      // Data entry belongs to whatever parameter is selected at this moment, so it is filed by
      // parameter: 101 = 0, 100 = 0, 6 = 12 stores 12 in tuning[0]. After an NRPN selector it must
      // not count as a tuning.
      if (data1 == 6 && c.rpnSelected && c.controller[101] == 0 && c.controller[100] < kTunings) {
        c.tuning[c.controller[100]] = data2;
        c.tuningSet[c.controller[100]] = true;
      }
      if (data1 == 98 || data1 == 99) c.rpnSelected = false;
      if (data1 == 100 || data1 == 101) c.rpnSelected = true;
      c.controller[data1] = data2;
      c.controllerSet[data1] = true;
      break;
    case 0xC0:
      c.program = data1;
      c.programSet = true;
      break;
    case 0xE0:
      // The mask keeps the status byte and seven bits of each data byte, so Replay can send the
      // value as it is.
      c.bend = packed & 0x7F7FFF;
      c.bendSet = true;
      break;
    default: break;
  }
}

void ChannelMemo::SystemCommand(const SystemCommandBytes& command) {
  if (command[0] == kResetAll) Clear();
  if (command[0] == kSetDrumChannel && command[1] < 16) {
    channels_[command[1]].rhythm = command[2] != 0;
    channels_[command[1]].rhythmSet = true;
  }
}

void ChannelMemo::Replay(FmSynth& engine) const {
  for (int ch = 0; ch < 16; ++ch) {
    const Channel& c = channels_[ch];
    if (c.rhythmSet)
      engine.SystemCommand({kSetDrumChannel, static_cast<uint8_t>(ch), static_cast<uint8_t>(c.rhythm ? 1 : 0), 0});
    // Ascending order sends the bank controllers 0 and 32 here, ahead of the program change below
    // that makes use of them.
    for (int number = 0; number < 128; ++number)
      if (c.controllerSet[number] && IsReplayedAsIs(number))
        engine.ShortMessage(Controller(ch, number, c.controller[number]));
    for (int rpn = 0; rpn < kTunings; ++rpn) {
      if (!c.tuningSet[rpn]) continue;
      // Each tuning needs its own selection before the data entry, which overwrites the engine's
      // selectors; that is why they are restored afterwards.
      engine.ShortMessage(Controller(ch, 101, 0));
      engine.ShortMessage(Controller(ch, 100, rpn));
      engine.ShortMessage(Controller(ch, 6, c.tuning[rpn]));
    }
    // The selectors as they were, the kind written last going last.
    const int order[2][2] = {{99, 98}, {101, 100}};
    // With an RPN written last, 99 and 98 go first, then 101 and 100, so a later data entry
    // reaches the same parameter as before.
    for (int kind : {c.rpnSelected ? 0 : 1, c.rpnSelected ? 1 : 0})
      for (int number : order[kind])
        if (c.controllerSet[number]) engine.ShortMessage(Controller(ch, number, c.controller[number]));
    if (c.programSet) engine.ShortMessage(static_cast<uint32_t>(0xC0 | ch) | static_cast<uint32_t>(c.program) << 8);
    if (c.bendSet) engine.ShortMessage(static_cast<uint32_t>(0xE0 | ch) | c.bend);
  }
}

}  // namespace qumbra
