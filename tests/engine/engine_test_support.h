// Shared pieces of the engine tests: reference tables and pitch formulas
// computed here from their definitions (never read from the engine), MIDI
// message packing, engines made from tone-file text, and list helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fm_synth.h"
#include "support/temp_file.h"

namespace qumbra::test {

inline constexpr int32_t kFull = 1 << 30;    // level / depth 1.0
inline constexpr int32_t kUnityMul = 1 << 20;  // frequency multiple 1.0
inline constexpr int32_t kUnityMl = 1 << 24;   // modulation depth / gain 1.0

struct ReferenceTables {
  int32_t sine[4096];
  int32_t semitone[256];
  int32_t fine[256];
  uint8_t pan[128][128];
};

inline ReferenceTables MakeReferenceTables() {
  ReferenceTables t{};
  const double step = 0.0015339807878856412;  // 2 pi / 4096
  const double halfPi = 1.5707963267948966;
  for (int i = 0; i < 1024; ++i) {
    t.sine[i] = static_cast<int32_t>(1073741824.0 * std::sin(i * step));
    t.sine[1024 + i] = static_cast<int32_t>(1073741824.0 * std::sin(halfPi - i * step));
  }
  for (int i = 2048; i < 4096; ++i) t.sine[i] = -t.sine[i - 2048] - 1;
  const double r = 1.0594630943592953;
  for (int k = 0; k < 256; ++k) t.semitone[k] = static_cast<int32_t>(std::pow(r, k - 128) * 1024.0);
  for (int j = 0; j < 256; ++j) t.fine[j] = static_cast<int32_t>(std::pow(r, j * 0.00390625) * 1024.0);
  // Exact integer form: floor for the left half, 127 - ceil for the right.
  for (int j = 0; j < 128; ++j) {
    for (int k = 0; k < 128; ++k) {
      int f = k <= 63 ? (k * j) / 63 : 127 - ((127 - j) * (127 - k) + 62) / 63;
      t.pan[j][k] = static_cast<uint8_t>(f < 64 ? 63 : 127 - f);
    }
  }
  return t;
}

inline const ReferenceTables& Ref() {
  static const ReferenceTables tables = MakeReferenceTables();
  return tables;
}

// Pitch index at note-on, clamped into the tables.
inline int32_t RefPitchIndex(int32_t key, int32_t coarse, int32_t fine, int32_t det) {
  int64_t i = 256 * int64_t{key + coarse - 6} + 4 * int64_t{fine} + (det >> 22);
  return static_cast<int32_t>(std::clamp<int64_t>(i, 0, 65535));
}

inline uint32_t RefIncrement(int32_t index, int32_t mul) {
  int64_t p = int64_t{Ref().semitone[index >> 8]} * Ref().fine[index & 255];
  int64_t q = p * int64_t{mul} * 440;
  q /= 44100;
  return static_cast<uint32_t>(q >> 8);
}

inline int32_t RefPitchFactor(int32_t offset) {
  int32_t j = static_cast<int32_t>(std::clamp<int64_t>(int64_t{offset} + 32768, 0, 65535));
  return (Ref().fine[j & 255] * Ref().semitone[j >> 8]) >> 10;
}

// Part of the tone-file conversions: seconds to an envelope rate.
inline int32_t RateForSeconds(double seconds) {
  double v = seconds == 0 ? 1073741824.0 : 1073741824.0 / (seconds * 44100);
  if (seconds < 0) v = 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

// Short messages: status in bits 0-7, data 1 in 8-15, data 2 in 16-23.
inline constexpr uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2 = 0) {
  return status | (d1 << 8) | (d2 << 16);
}
inline constexpr uint32_t NoteOn(int ch, int key, int velocity) { return Msg(0x90u | ch, key, velocity); }
inline constexpr uint32_t NoteOff(int ch, int key, int velocity = 64) { return Msg(0x80u | ch, key, velocity); }
inline constexpr uint32_t Cc(int ch, int number, int value) { return Msg(0xB0u | ch, number, value); }
inline constexpr uint32_t Program(int ch, int program) { return Msg(0xC0u | ch, program); }
inline constexpr uint32_t Bend(int ch, int value) {
  return Msg(0xE0u | ch, static_cast<uint32_t>(value + 8192) & 127, static_cast<uint32_t>(value + 8192) >> 7);
}

// Names parameterised cases by their `name` field.
struct CaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& param) const {
    return param.param.name;
  }
};

inline SystemCommandBytes ResetAllCommand() { return {kResetAll, 0, 0, 0}; }
inline SystemCommandBytes DrumChannelCommand(uint8_t channel, uint8_t flag) {
  return {kSetDrumChannel, channel, flag, 0};
}

// A small bank: program n plays tone n (0-6); drum set 0 and drum set 3.
inline constexpr std::string_view kBankText = R"(qumbratone 0.7
// 0: sustained; a released note keeps sounding (rt1 0)
tone[0]{op[0]{tl(1) rt1(-1)}}
// 1: percussive, ends after its 1 ms sustain time
tone[1]{perc(1) op[0]{tl(1) st(0.001)}}
// 2: two operators, operator 1 modulating the carrier
tone[2]{on(2) con(1) op[0]{con(2) tl(1) rt1(-1)} op[1]{tl(1)}}
// 3 and 4: never sound
tone[3]{con(0)}
tone[4]{on(0)}
// 5: three carriers
tone[5]{on(3) con(7) op[0]{tl(1) rt1(-1)} op[1]{tl(1) rt1(-1)} op[2]{tl(1) rt1(-1)}}
// 6: a short release
tone[6]{op[0]{tl(1) rt1(0.005)}}
tonemap{
  tone[0]{tn(0)} tone[1]{tn(1)} tone[2]{tn(2)} tone[3]{tn(3)}
  tone[4]{tn(4)} tone[5]{tn(5)} tone[6]{tn(6)}
}
drumset[0]{
  note[36]{tn(0) sc(48) pan(32)}
  note[38]{tn(1)}
  note[40]{tn(0) pan(0)}
  note[42]{tn(0) alt(46)}
  note[44]{tn(0) alt(44)}
  note[46]{tn(0)}
  note[50]{tn(0) sc(255)}
  note[51]{tn(0) pan(200)}
  note[52]{tn(0) pan(127)}
  note[54]{tn(6) pan(100)}
}
drumset[3]{note[36]{tn(5)}}
)";

// An engine created from tone-file text (CR LF added); null when Create fails.
inline std::unique_ptr<FmSynth> SynthFromText(int32_t voices, std::string_view text) {
  TempFile file(Crlf(text), "tone.dat");
  auto synth = std::make_unique<FmSynth>();
  if (!synth->Create(voices, file.c_str())) return nullptr;
  return synth;
}

template <class Tag>
std::vector<FmVoice*> Voices(const IntrusiveList<FmVoice, Tag>& list) {
  std::vector<FmVoice*> out;
  list.ForEach([&](FmVoice* v) {
    out.push_back(v);
    return true;
  });
  return out;
}

template <class Tag>
std::vector<uint32_t> Keys(const IntrusiveList<FmVoice, Tag>& list) {
  std::vector<uint32_t> out;
  list.ForEach([&](FmVoice* v) {
    out.push_back(v->key);
    return true;
  });
  return out;
}

template <class Tag>
size_t Count(const IntrusiveList<FmVoice, Tag>& list) {
  size_t n = 0;
  list.ForEach([&](FmVoice*) {
    ++n;
    return true;
  });
  return n;
}

inline std::vector<StereoSum> Render(FmSynth& synth, int frames) {
  std::vector<StereoSum> out(frames);
  for (auto& f : out) f = synth.RenderFrame();
  return out;
}

// Operator values of a carrier that jumps to full level after the one-sample
// hold and stays there (sustain rate 0); a release never ends (rt1 0).
inline OperatorParams SustainedParams() {
  OperatorParams p{};
  p.mul = kUnityMul;
  p.ml = kUnityMl;
  p.at1 = p.at2 = p.dt1 = p.dt2 = kFull;
  p.st = 0;
  p.rt1 = 0;
  p.rt2 = kFull;
  p.il = 0;
  p.al = p.tl = p.dl = p.sl = kFull;
  p.rl = 0;
  return p;
}

// Samples for which a carrier with SustainedParams but a sustain rate st
// lives: hold, attack 1, attack 2, decay 1, decay 2 (one sample each), then
// ceil(2^30 / st) sustain samples, the last of which reaches Done.
inline int SustainLifetime(int32_t st) { return 5 + static_cast<int>((int64_t{kFull} + st - 1) / st); }

}  // namespace qumbra::test

namespace qumbra {
inline void PrintTo(FilterStage s, std::ostream* os) {
  const char* names[] = {"Bypass", "OnePole", "Resonant"};
  *os << names[static_cast<int>(s) % 3];
}
inline void PrintTo(EnvelopeState s, std::ostream* os) {
  const char* names[] = {"Hold",  "Attack1",       "Attack2",       "Decay1",   "Decay2",  "Sustain",
                         "Done", "ReleaseDecay1", "ReleaseDecay2", "Release1", "Release2"};
  *os << (static_cast<int>(s) < 11 ? names[static_cast<int>(s)] : "?");
}
inline void PrintTo(LfoState s, std::ostream* os) {
  const char* names[] = {"Delay", "Fade", "Steady"};
  *os << (static_cast<int>(s) < 3 ? names[static_cast<int>(s)] : "?");
}
}  // namespace qumbra
