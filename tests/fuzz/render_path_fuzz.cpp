// Arbitrary bytes as tones and a stream of messages between frames, played
// on one engine per render path in lockstep: every lane path must give the
// per-voice path's sums and voice states on every frame, and so must the last
// one replaying notes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/fm_synth.h"
#include "engine/render_path.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/input_file.h"
#include "tones/fm_tone.h"

using qumbra::fuzz::Check;

namespace {

// The bank only gives the drum channel its notes and the programs a tone;
// the fuzzed tones are set on the channels directly.
constexpr char kBank[] =
    "qumbratone 0.7\n"
    "tone[0]{on(2) con(1) op[0]{con(2) tl(1) st(0.2)} op[1]{tl(0.5)}}\n"
    "tone[1]{perc(1) op[0]{tl(1) st(0.01)}}\n"
    "tonemap{tone[0]{tn(0)} tone[1]{tn(1)}}\n"
    "drumset[0]{note[36]{tn(1) sc(48) pan(20)} note[38]{tn(0) alt(36)} note[42]{tn(1) pan(127)}}\n";

constexpr int kTones = 4;
// Keeps an execution well under a second with the sanitizers.
constexpr int kMostFrames = 20000;

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t I32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return static_cast<int32_t>(v);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void ReadParams(Bytes& in, qumbra::OperatorParams& p) {
  qumbra::OperatorParams unused{};
  qumbra::ForEachParam(p, unused, [&](int32_t& value, int32_t&) { value = in.I32(); });
}

// Any values the tone structure holds once Finish has ordered the levels.
std::unique_ptr<qumbra::FmTone> ReadTone(Bytes& in) {
  auto tone = std::make_unique<qumbra::FmTone>();
  tone->on = in.U8() % 8;
  tone->con = in.U8() % 64;
  tone->perc = in.U8() & 1;
  tone->lpf = in.U8() % 17;
  tone->lfo = {in.I32(), in.I32(), in.I32(), in.I32(), in.I32(), in.I32()};
  for (qumbra::ToneOperator& op : tone->op) {
    op.con = in.U8() % 64;
    ReadParams(in, op);
  }
  const uint8_t sections = in.U8() % 3;
  if (sections) {
    tone->CreateSections(sections);
    for (uint8_t s = 0; s < sections; ++s) {
      tone->sections[s].sc = in.U8() % 128;
      for (qumbra::SectionOperator& op : tone->sections[s].op) ReadParams(in, op.value);
    }
  }
  tone->Finish();
  return tone;
}

bool SameVoices(const qumbra::FmSynth& a, const qumbra::FmSynth& b) {
  a.SyncVoices();
  b.SyncVoices();
  std::vector<const qumbra::FmVoice*> va, vb;
  a.activeVoices.ForEach([&](qumbra::FmVoice* v) { va.push_back(v); return true; });
  b.activeVoices.ForEach([&](qumbra::FmVoice* v) { vb.push_back(v); return true; });
  if (va.size() != vb.size()) return false;
  for (size_t i = 0; i < va.size(); ++i) {
    const qumbra::FmVoice& x = *va[i];
    const qumbra::FmVoice& y = *vb[i];
    if (x.key != y.key || x.output != y.output || x.finishedCarriers != y.finishedCarriers) return false;
    for (uint32_t k = 0; k < x.operatorCount; ++k) {
      const qumbra::FmOperator& p = x.op[k];
      const qumbra::FmOperator& q = y.op[k];
      if (p.state != q.state || p.level != q.level || p.phase != q.phase || p.output != q.output ||
          p.holdCounter != q.holdCounter)
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* bank = qumbra::fuzz::WriteInputFile(reinterpret_cast<const uint8_t*>(kBank),
                                                         sizeof kBank - 1, "render-path-bank.dat");
  Bytes in(data, size);
  const int32_t voices = 1 + in.U8() % 32;
  std::vector<std::unique_ptr<qumbra::FmSynth>> synths;
  for (qumbra::RenderPath path : {qumbra::RenderPath::Scalar, qumbra::RenderPath::Sse, qumbra::RenderPath::Avx2,
                                   qumbra::RenderPath::Avx512}) {
    if (!qumbra::RenderPathSupported(path)) continue;
    auto synth = std::make_unique<qumbra::FmSynth>();
    Check(synth->Create(voices, bank) && synth->SetRenderPath(path));
    synths.push_back(std::move(synth));
  }
  // The last lane path once more, replaying notes in little room.
  if (synths.size() > 1) {
    auto synth = std::make_unique<qumbra::FmSynth>();
    Check(synth->Create(voices, bank) && synth->SetRenderPath(synths.back()->Path()) &&
          synth->EnableReplay(size_t{1} << 20));
    synths.push_back(std::move(synth));
  }
  std::unique_ptr<qumbra::FmTone> tones[kTones];
  for (auto& tone : tones) tone = ReadTone(in);
  for (int ch = 0; ch < 16; ++ch)
    for (auto& s : synths) s->Channel(ch).tone = tones[ch % kTones].get();

  int frames = 0;
  while (frames < kMostFrames) {
    // Each step: a message (or a system command, or a tone for a channel),
    // then up to 255 frames.
    const uint8_t kind = in.U8();
    const uint32_t message = in.U8() | (uint32_t{in.U8()} << 8) | (uint32_t{in.U8()} << 16);
    for (auto& s : synths) {
      if (kind % 16 == 0)
        s->SystemCommand({static_cast<uint8_t>(message & 3), static_cast<uint8_t>((message >> 8) % 17),
                          static_cast<uint8_t>(message >> 16), 0});
      else if (kind % 16 == 1)
        s->Channel((message >> 8) & 15).tone = tones[message % kTones].get();
      else
        s->ShortMessage(message);
    }
    // The reference frame by frame, the lane paths in one block (which
    // they split into their own blocks) or, on odd runs, frame by frame too.
    const int run = in.Empty() ? 2000 : 1 + in.U8();
    std::vector<int32_t> reference(2 * static_cast<size_t>(run));
    std::vector<int32_t> block(2 * static_cast<size_t>(run));
    for (int n = 0; n < run; ++n) {
      const qumbra::StereoSum sum = synths[0]->RenderFrame();
      reference[2 * n] = sum.left;
      reference[2 * n + 1] = sum.right;
    }
    for (size_t i = 1; i < synths.size(); ++i) {
      if (run % 2 == 0) {
        synths[i]->RenderFrames(static_cast<uint32_t>(run), block.data());
      } else {
        for (int n = 0; n < run; ++n) {
          const qumbra::StereoSum sum = synths[i]->RenderFrame();
          block[2 * n] = sum.left;
          block[2 * n + 1] = sum.right;
        }
      }
      Check(block == reference);
    }
    frames += run;
    for (size_t i = 1; i < synths.size(); ++i) Check(SameVoices(*synths[0], *synths[i]));
    if (in.Empty()) break;
  }
  return 0;
}
