/*
 * Plays notes through the synth into interleaved 16-bit stereo and takes loudness and pitch from
 * such buffers. A single note is a phrase of one entry; a phrase resets the engine, becomes a
 * time-sorted list of MIDI messages, and rendering then alternates with sending whatever has
 * fallen due. The measurements keep no state and work on finished buffers, the pitch search on the
 * mono mix. Positions and lengths count frames, so a sample index is twice the frame, plus one for
 * the right channel.
 */
#include "tools/bank/probe/bank_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/pcm16.h"

namespace qumbra::bank {

namespace {

// Packs a short message with the status in the lowest byte: Msg(0x90, 60, 100) gives 0x643C90.
// Nothing is masked, so a data value above 255 would spill into the next byte.
constexpr uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2 = 0) {
  return status | (d1 << 8) | (d2 << 16);
}

int Frames(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// Sounding ranges of the 128 programs, low and high key.
constexpr KeyRange kRanges[128] = {
    // Piano
    {21, 108}, {21, 108}, {21, 108}, {21, 108}, {28, 103}, {28, 103}, {29, 89}, {29, 96},
    // Chromatic percussion
    {60, 108}, {72, 108}, {60, 96}, {53, 89}, {45, 96}, {65, 108}, {60, 77}, {48, 96},
    // Organ
    {36, 96}, {36, 96}, {36, 96}, {24, 108}, {36, 96}, {53, 89}, {60, 84}, {53, 89},
    // Guitar
    {40, 83}, {40, 88}, {40, 88}, {40, 88}, {40, 76}, {40, 88}, {40, 88}, {52, 88},
    // Bass
    {28, 55}, {28, 67}, {28, 67}, {28, 67}, {28, 67}, {28, 67}, {24, 72}, {24, 72},
    // Strings
    {55, 103}, {48, 91}, {36, 76}, {28, 55}, {28, 96}, {28, 96}, {23, 103}, {36, 57},
    // Ensemble
    {28, 96}, {28, 96}, {28, 96}, {28, 96}, {48, 79}, {48, 79}, {48, 84}, {36, 84},
    // Brass
    {52, 84}, {40, 72}, {28, 58}, {52, 82}, {41, 77}, {36, 96}, {24, 96}, {24, 96},
    // Reed
    {56, 87}, {49, 81}, {44, 76}, {36, 69}, {58, 91}, {52, 81}, {34, 72}, {50, 91},
    // Pipe
    {74, 108}, {60, 96}, {60, 96}, {60, 96}, {60, 84}, {55, 84}, {60, 96}, {60, 84},
    // Synth lead
    {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {28, 84},
    // Synth pad
    {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96},
    // Synth effects
    {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96},
    // Ethnic
    {48, 77}, {48, 84}, {50, 79}, {55, 84}, {48, 79}, {57, 77}, {55, 96}, {60, 84},
    // Percussive
    {72, 96}, {60, 84}, {52, 76}, {60, 84}, {36, 60}, {36, 72}, {36, 72}, {36, 96},
    // Sound effects
    {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96}, {36, 96},
};

}  // namespace

// The mask keeps the index inside the table for any int: 128 reads entry 0 and -1 reads entry 127.
KeyRange ProgramRange(int program) { return kRanges[program & 127]; }

int LoudnessKey(int program) {
  const KeyRange r = ProgramRange(program);
  if (r.high - r.low < 24) return (r.low + r.high) / 2;
  return std::clamp(60, r.low + 12, r.high - 12);
}

double KeyHz(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }

double Cents(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

bool Renderer::Load(const std::string& toneFile, int voices) {
  return synth_.Create(voices, toneFile.c_str());
}

void Renderer::Reset() { synth_.SystemCommand({kResetAll, 0, 0, 0}); }

// Appends to pcm without clearing it, so successive calls build one continuous render. The last
// block may be short: 1000 frames go as 882 and then 118.
void Renderer::RenderInto(std::vector<int16_t>& pcm, int frames, int levelShift) {
  // Whole blocks of 882 frames as the sound stream converts them.
  constexpr int kBlock = 882;
  std::vector<int32_t> sums(2 * kBlock);
  std::vector<int16_t> block(2 * kBlock);
  for (int done = 0; done < frames; done += kBlock) {
    const int n = std::min(kBlock, frames - done);
    for (int i = 0; i < n; ++i) {
      const StereoSum s = synth_.RenderFrame();
      sums[2 * i] = s.left;
      sums[2 * i + 1] = s.right;
    }
    ToPcm16(sums.data(), static_cast<uint32_t>(n), levelShift, block.data());
    pcm.insert(pcm.end(), block.begin(), block.begin() + 2 * n);
  }
}

std::vector<int16_t> Renderer::Note(int program, int key, int velocity, double hold, double length) {
  return Phrase(program, {{key, 0.0, hold, velocity}}, length);
}

std::vector<int16_t> Renderer::Phrase(int program, const std::vector<PhraseNote>& notes, double length) {
  Reset();
  const uint32_t ch = program < 0 ? kDrumChannel : 0;
  // Sent after the reset and before any note, so the first note already sounds with this program.
  // Drums get no program change.
  if (program >= 0) synth_.ShortMessage(Msg(0xC0 | ch, static_cast<uint32_t>(program)));

  struct Event {
    int frame;
    uint32_t message;
  };
  std::vector<Event> events;
  for (const PhraseNote& n : notes) {
    const uint32_t key = static_cast<uint32_t>(n.key);
    events.push_back({Frames(n.start), Msg(0x90 | ch, key, static_cast<uint32_t>(n.velocity))});
    events.push_back({Frames(n.start + n.length), Msg(0x80 | ch, key, 64)});
  }
  // Note-offs before note-ons on the same frame, so a repeated key restarts.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.frame != b.frame) return a.frame < b.frame;
    // Masking off the channel leaves 0x80 for note-off and 0x90 for note-on, so the smaller value
    // sorts first.
    return (a.message & 0xF0) < (b.message & 0xF0);
  });

  std::vector<int16_t> pcm;
  const int total = Frames(length);
  pcm.reserve(2 * static_cast<size_t>(total));
  int frame = 0;
  size_t next = 0;
  // Sends everything due at this frame, then renders up to the next event or the end. Events still
  // waiting lie beyond the current frame, so each pass advances. Events at or after the total are
  // not sent, which leaves a note held past the end without its note-off.
  while (frame < total) {
    while (next < events.size() && events[next].frame <= frame) synth_.ShortMessage(events[next++].message);
    int until = total;
    if (next < events.size()) until = std::min(until, events[next].frame);
    RenderInto(pcm, until - frame);
    frame = until;
  }
  return pcm;
}

// Averages over the samples of both channels. The stretch is trimmed to the buffer, and an empty
// or silent one gives -200 instead of the logarithm of zero.
double RmsDb(const std::vector<int16_t>& stereo, int first, int count) {
  const size_t begin = 2 * static_cast<size_t>(std::max(first, 0));
  const size_t end = std::min(stereo.size(), begin + 2 * static_cast<size_t>(std::max(count, 0)));
  if (end <= begin) return -200.0;
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  const double rms = std::sqrt(sum / static_cast<double>(end - begin));
  return rms > 0 ? 20.0 * std::log10(rms / 32768.0) : -200.0;
}

double LoudestWindowDb(const std::vector<int16_t>& stereo, int first, int count, int window, int step) {
  const int total = static_cast<int>(stereo.size() / 2);
  first = std::clamp(first, 0, total);
  const int end = first + std::clamp(count, 0, total - first);
  if (window <= 0 || step <= 0 || end - first < window) return RmsDb(stereo, first, end - first);
  // A running sum of squares over the window's frames; integers, so sliding adds no error.
  auto energy = [&](int frame) {
    const int64_t l = stereo[2 * static_cast<size_t>(frame)], r = stereo[2 * static_cast<size_t>(frame) + 1];
    return l * l + r * r;
  };
  int64_t sum = 0;
  for (int i = first; i < first + window; ++i) sum += energy(i);
  int64_t loudest = sum;
  for (int start = first + step; start + window <= end; start += step) {
    // Moves the window one step: the frames before the new start leave and as many enter at the
    // far end. With a window of 17640 and a step of 441, the first move drops frames 0..440 and
    // adds 17640..18080.
    for (int i = start - step; i < start; ++i) sum += energy(i + window) - energy(i);
    loudest = std::max(loudest, sum);
  }
  const double rms = std::sqrt(static_cast<double>(loudest) / (2.0 * window));
  return rms > 0 ? 20.0 * std::log10(rms / 32768.0) : -200.0;
}

double MomentaryDb(const std::vector<int16_t>& stereo) {
  return LoudestWindowDb(stereo, 0, Frames(kMomentarySpan), kMomentaryWindow, kMomentaryStep);
}

int Peak(const std::vector<int16_t>& stereo) {
  int peak = 0;
  // Widened to int before abs, so -32768 yields 32768.
  for (int16_t s : stereo) peak = std::max(peak, std::abs(int{s}));
  return peak;
}

std::vector<double> Mono(const std::vector<int16_t>& stereo) {
  std::vector<double> mono(stereo.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (static_cast<double>(stereo[2 * i]) + stereo[2 * i + 1]);
  return mono;
}

std::optional<double> FundamentalHz(const std::vector<double>& x, int first, int length,
                                    double minHz, double maxHz) {
  const int maxLag = static_cast<int>(std::ceil(kRate / minHz)) + 1;
  const int minLag = std::max(2, static_cast<int>(std::floor(kRate / maxHz)));
  // Leaves room for the largest shift: the last read, s[window - 1 + maxLag + 1], is exactly
  // sample length - 1. The check below also wants the window to cover at least maxLag samples.
  const int window = length - maxLag - 1;
  if (first < 0 || window < maxLag || static_cast<size_t>(first + length) > x.size()) return std::nullopt;
  const double* s = x.data() + first;

  // n(tau) = 2 sum x[i] x[i+tau] / sum (x[i]^2 + x[i+tau]^2) over one window:
  // 1 for a lag of exactly one period, near 0 for unrelated signals.
  double energy0 = 0;
  for (int i = 0; i < window; ++i) energy0 += s[i] * s[i];
  if (energy0 <= 0) return std::nullopt;
  // Holds lags up to maxLag + 1, so the parabola below has a right neighbour for every accepted
  // peak.
  std::vector<double> n(static_cast<size_t>(maxLag) + 2, 0.0);
  double energyLag = energy0;  // sum of x[i + tau]^2, slid along with tau
  for (int tau = 1; tau <= maxLag + 1; ++tau) {
    energyLag += s[window + tau - 1] * s[window + tau - 1] - s[tau - 1] * s[tau - 1];
    double r = 0;
    for (int i = 0; i < window; ++i) r += s[i] * s[i + tau];
    const double m = energy0 + energyLag;
    n[tau] = m > 0 ? 2.0 * r / m : 0.0;
  }

  // One candidate per positive lobe after the first negative stretch: the
  // lobe around lag 0 says nothing about the period.
  struct Peak {
    int lag;
    double value;
  };
  std::vector<Peak> peaks;
  int tau = 1;
  while (tau <= maxLag && n[tau] > 0) ++tau;
  while (tau <= maxLag) {
    while (tau <= maxLag && n[tau] <= 0) ++tau;
    Peak best{0, 0.0};
    while (tau <= maxLag && n[tau] > 0) {
      if (n[tau] > best.value) best = {tau, n[tau]};
      ++tau;
    }
    // A lobe still rising at maxLag is cut off there and has no true peak, so that lag is refused.
    // A lag of 0, meaning no further lobe was found, fails the lower bound.
    if (best.lag >= minLag && best.lag < maxLag) peaks.push_back(best);
  }
  if (peaks.empty()) return std::nullopt;
  double top = 0;
  for (const Peak& p : peaks) top = std::max(top, p.value);
  if (top < 0.5) return std::nullopt;
  // Peaks are in order of lag, and multiples of the period score about as high as the period
  // itself. With 0.97 at lag 100 and 0.99 at lag 200 the threshold is 0.891, so lag 100 wins and
  // the result is near 441 Hz, not an octave lower.
  for (const Peak& p : peaks) {
    if (p.value < 0.9 * top) continue;
    const double a = n[p.lag - 1], b = n[p.lag], c = n[p.lag + 1];
    const double denom = a - 2 * b + c;
    // Offset of the parabola's top from the middle point: 0.90, 0.98, 0.94 give -0.02 / -0.12,
    // about 0.17 of a sample towards the higher side.
    const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0.0;
    return kRate / (p.lag + std::clamp(shift, -0.5, 0.5));
  }
  return std::nullopt;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& stereo) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // Writes bytes by shifting, so the file is little-endian whatever the host's byte order.
  auto u32 = [&](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  const uint32_t bytes = static_cast<uint32_t>(stereo.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (int16_t s : stereo) u16(static_cast<uint16_t>(s));
  return std::fclose(f) == 0;
}

}  // namespace qumbra::bank
