// A dense General MIDI passage at forte: sixteen channels of chords, lines
// and drums through the bank must stay clear of clipping at level shift 6.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bank_test_support.h"

namespace qumbra {
namespace {

using bank::kRate;

struct Event {
  double time;
  uint32_t message;
};

constexpr uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2 = 0) { return status | (d1 << 8) | (d2 << 16); }

class Passage {
 public:
  void Note(int ch, int key, double start, double length, int velocity) {
    const uint32_t c = static_cast<uint32_t>(ch), k = static_cast<uint32_t>(key);
    events_.push_back({start, Msg(0x90 | c, k, static_cast<uint32_t>(velocity))});
    events_.push_back({start + length, Msg(0x80 | c, k, 64)});
  }
  void Chord(int ch, const std::vector<int>& keys, double start, double length, int velocity,
             double strum = 0.0) {
    for (size_t i = 0; i < keys.size(); ++i) Note(ch, keys[i], start + strum * static_cast<double>(i), length, velocity);
  }
  void Setup(int ch, int program) {
    const uint32_t c = static_cast<uint32_t>(ch);
    events_.push_back({0.0, Msg(0xB0 | c, 7, 127)});
    events_.push_back({0.0, Msg(0xB0 | c, 11, 127)});
    if (ch != 9) events_.push_back({0.0, Msg(0xC0 | c, static_cast<uint32_t>(program))});
  }
  std::vector<Event> Sorted() const {
    std::vector<Event> e = events_;
    std::stable_sort(e.begin(), e.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    return e;
  }

 private:
  std::vector<Event> events_;
};

// Four chords at 120 beats a minute, two beats each, over C, A minor, F and
// G, with every channel busy as a full General MIDI arrangement at its
// loudest: piano and guitar chords, organ, strings, choir, pad and synth
// strings holding chords, brass stabs, bass, four melody lines and a kit
// ending in a fill; velocities around 110, volume and expression at full,
// everything in the centre, some forty voices sounding at once.
std::vector<Event> DenseForte() {
  Passage p;
  const int programs[16] = {0, 4, 16, 25, 29, 33, 48, 52, 61, 0, 56, 65, 73, 81, 89, 50};
  for (int ch = 0; ch < 16; ++ch) p.Setup(ch, programs[ch]);
  const double beat = 0.5;
  const int roots[4] = {36, 45, 41, 43};  // C2 A2 F2 G2
  const std::vector<int> triads[4] = {{60, 64, 67}, {57, 60, 64}, {57, 60, 65}, {55, 59, 62}};
  const int melody[8] = {76, 79, 72, 76, 69, 72, 79, 74};
  for (int c = 0; c < 4; ++c) {
    const double t0 = 2 * c * beat;
    const std::vector<int>& tr = triads[c];
    const int root = roots[c];
    p.Chord(0, {tr[0] - 12, tr[0], tr[1], tr[2]}, t0, 0.95, 110);                   // piano
    p.Chord(1, {tr[0] + 12, tr[1] + 12, tr[2] + 12}, t0 + 0.75, 0.2, 104);           // electric piano
    p.Chord(8, {tr[0], tr[1], tr[2]}, t0, 0.3, 114);                                 // brass stabs
    p.Chord(8, {tr[0], tr[1], tr[2]}, t0 + 0.75, 0.2, 110);
    p.Chord(2, tr, t0, 2 * beat, 110);                                               // organ
    p.Chord(6, {tr[0] - 12, tr[0], tr[1], tr[2]}, t0, 2 * beat, 110);                // strings
    p.Chord(7, tr, t0, 2 * beat, 110);                                               // choir
    p.Chord(14, tr, t0, 2 * beat, 110);                                              // pad
    p.Chord(15, {tr[1] + 12, tr[2] + 12, tr[0] + 24}, t0, 2 * beat, 110);            // synth strings
    p.Note(9, 49, t0, 0.1, 120);                                                     // crash
    for (int q = 0; q < 2; ++q) {
      const double t = t0 + q * beat;
      const int v = q ? 106 : 110;
      p.Chord(3, {root + 12, root + 19, tr[0], tr[1]}, t, 0.4, v, 0.008);           // guitar strum
      p.Note(10, melody[2 * c + q], t, 0.48, 112);                                   // trumpet
      p.Note(13, melody[2 * c + q] + 12, t, 0.48, 108);                              // lead
      p.Note(9, q ? 38 : 36, t, 0.1, 118);                                           // kick, snare
      for (int e = 0; e < 2; ++e) {
        const double te = t + e * 0.25;
        p.Chord(4, {root + 12, root + 19}, te, 0.22, v);                             // power chords
        p.Note(5, root + (e ? 12 : 0), te, 0.22, 112);                               // bass
        p.Note(11, tr[(q + e) % 3] + 7, te, 0.24, 104);                              // sax
        p.Note(12, tr[(q + e + 1) % 3] + 24, te, 0.24, 104);                         // flute
        p.Note(9, 42, te, 0.05, e ? 96 : 112);                                       // closed hat
      }
    }
  }
  const int fill[8] = {50, 50, 48, 48, 47, 45, 43, 41};
  for (int i = 0; i < 8; ++i) p.Note(9, fill[i], 3.0 + i * 0.125, 0.1, 116);
  p.Note(9, 49, 4.0, 0.1, 124);
  p.Note(9, 36, 4.0, 0.1, 124);
  return p.Sorted();
}

TEST(BankMix, DenseForteClipsInAtMostOneSampleInTenThousand) {
  bank::Renderer& r = test::Bank();
  r.Reset();
  const std::vector<Event> events = DenseForte();
  const int total = static_cast<int>(4.6 * kRate);  // four chords and the last crash
  std::vector<int16_t> pcm;
  pcm.reserve(2 * static_cast<size_t>(total));
  size_t next = 0;
  int frame = 0;
  size_t mostVoices = 0;
  while (frame < total) {
    while (next < events.size() && events[next].time * kRate <= frame) r.Synth().ShortMessage(events[next++].message);
    int until = total;
    if (next < events.size()) until = std::min(until, static_cast<int>(std::ceil(events[next].time * kRate)));
    r.RenderInto(pcm, std::max(until - frame, 1));
    frame = static_cast<int>(pcm.size() / 2);
    size_t sounding = 0;
    r.Synth().activeVoices.ForEach([&](FmVoice*) {
      ++sounding;
      return true;
    });
    mostVoices = std::max(mostVoices, sounding);
  }
  size_t clipped = 0;
  for (int16_t s : pcm) clipped += (s == 32767 || s == -32768);
  const double rate = static_cast<double>(clipped) / static_cast<double>(pcm.size());
  const double rms = bank::RmsDb(pcm, 0, total);
  std::printf("dense forte passage: %zu of %zu samples clipped (%.4f %%), RMS %.2f dBFS, peak %d, "
              "up to %zu voices\n", clipped, pcm.size(), 100.0 * rate, rms, bank::Peak(pcm), mostVoices);
  EXPECT_LE(rate, 1e-4);
  // And it is a full mix, not one kept clean by being quiet.
  EXPECT_GT(rms, -20.0);
}

}  // namespace
}  // namespace qumbra
