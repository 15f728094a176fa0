// Replayed notes give the live render's samples to the bit: a riff of notes
// on random tones, some doubled in unison on a second channel, played again
// and again, some repeats changed (another release age or velocity, the bend
// or the wheel mid-note, the pedal, all notes off, resets), through an engine
// that replays beside one that renders everything live, each cutting the
// frames between messages into blocks of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/block_source.h"
#include "engine/render_path.h"
#include "engine_test_support.h"
#include "random_tone.h"

namespace qumbra {
namespace {

RenderPath LanePath() {
  for (RenderPath path : {RenderPath::Avx512, RenderPath::Avx2, RenderPath::Sse})
    if (RenderPathSupported(path)) return path;
  return RenderPath::Scalar;
}

struct Timed {
  int frame;
  uint32_t message;
  bool operator<(const Timed& other) const { return frame < other.frame; }
};

struct ReplayCase {
  const char* name;
  uint32_t seed;
  int32_t voices;
  size_t bytes;  // the replaying engine's room
  int repeats;
  bool inputs;  // bend, wheel and pedal in the repeats
  friend void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }
};

class VoiceReplayTest : public ::testing::TestWithParam<ReplayCase> {
 protected:
  void SetUp() override {
    path_ = LanePath();
    if (path_ == RenderPath::Scalar) GTEST_SKIP() << "this processor has no lane path";
    live_ = test::SynthFromText(GetParam().voices, test::kBankText);
    replay_ = test::SynthFromText(GetParam().voices, test::kBankText);
    ASSERT_TRUE(live_ && replay_);
    ASSERT_TRUE(live_->SetRenderPath(path_));
    ASSERT_TRUE(replay_->SetRenderPath(path_));
    ASSERT_TRUE(replay_->EnableReplay(GetParam().bytes));
  }

  template <class F>
  void Each(F f) {
    f(*live_);
    f(*replay_);
  }

  // frames frames on both, each in random blocks; false at the first difference.
  bool Render(int first, int frames) {
    std::vector<int32_t> a(2 * static_cast<size_t>(frames));
    std::vector<int32_t> b(a.size());
    for (auto [synth, out] : {std::pair{live_.get(), a.data()}, std::pair{replay_.get(), b.data()}}) {
      for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, 1 + static_cast<int>(blocks_() % 150));
        synth->RenderFrames(static_cast<uint32_t>(n), out + 2 * done);
        done += n;
      }
    }
    const auto diff = std::mismatch(a.begin(), a.end(), b.begin());
    if (diff.first == a.end()) return true;
    ADD_FAILURE() << "replay differs at frame " << first + (diff.first - a.begin()) / 2;
    return false;
  }

  // The voices' running fields, rebuilt for those that replay.
  bool SameVoices(int frame) {
    Each([](FmSynth& s) { s.SyncVoices(); });
    const std::vector<FmVoice*> a = test::Voices(live_->activeVoices);
    const std::vector<FmVoice*> b = test::Voices(replay_->activeVoices);
    bool same = a.size() == b.size();
    for (size_t v = 0; same && v < a.size(); ++v) {
      same = a[v]->key == b[v]->key && a[v]->output == b[v]->output &&
             a[v]->finishedCarriers == b[v]->finishedCarriers && a[v]->lfoPhase == b[v]->lfoPhase &&
             a[v]->lfoFadeLevel == b[v]->lfoFadeLevel;
      for (uint32_t k = 0; same && k < a[v]->operatorCount; ++k) {
        const FmOperator& x = a[v]->op[k];
        const FmOperator& y = b[v]->op[k];
        same = x.state == y.state && x.level == y.level && x.phase == y.phase && x.output == y.output &&
               x.holdCounter == y.holdCounter;
      }
    }
    if (!same) ADD_FAILURE() << "voices differ at frame " << frame;
    return same;
  }

  RenderPath path_ = RenderPath::Scalar;
  std::unique_ptr<FmSynth> live_;
  std::unique_ptr<FmSynth> replay_;
  std::mt19937 blocks_{7};
};

TEST_P(VoiceReplayTest, ReplayedNotesGiveTheLiveSamples) {
  const ReplayCase c = GetParam();
  std::mt19937 rng(c.seed);
  std::vector<std::unique_ptr<FmTone>> tones;
  for (int ch = 0; ch < 16; ++ch) {
    tones.push_back(test::RandomTone(rng));
    const FmTone* tone = tones.back().get();
    Each([&](FmSynth& s) { s.Channel(ch).tone = tone; });
  }
  // Channels 6 to 8 double 0 to 2 on their tones: notes in unison.
  for (int ch = 6; ch < 9; ++ch) Each([&](FmSynth& s) { s.Channel(ch).tone = s.Channel(ch - 6).tone; });
  Each([](FmSynth& s) {
    s.SystemCommand(test::DrumChannelCommand(9, 1));
    s.ShortMessage(test::Program(9, 3));
    s.ShortMessage(test::Cc(9, 10, 20));
  });

  // The riff: notes on a few channels and keys, three lengths, two velocities.
  struct Note {
    int channel, key, velocity, start, length;
    bool doubled;  // also on channel + 6, at the same time
  };
  constexpr int kRiffFrames = 6000;
  std::vector<Note> riff;
  for (int n = 0; n < 14; ++n) {
    const int channel = n % 5 == 4 ? 9 : static_cast<int>(rng() % 6);
    const int key = channel == 9 ? 36 : 48 + static_cast<int>(rng() % 5) * 3;
    constexpr int kLengths[] = {300, 1200, 4000};
    riff.push_back(Note{channel, key, rng() % 3 ? 100 : 64, static_cast<int>(rng() % kRiffFrames),
                        kLengths[rng() % 3], channel < 3 && rng() % 2 == 0});
  }

  std::vector<Timed> events;
  for (int r = 0; r < c.repeats; ++r) {
    const int base = r * kRiffFrames;
    for (Note note : riff) {
      if (rng() % 6 == 0) note.length += 1 + static_cast<int>(rng() % 200);  // released at another age
      if (rng() % 8 == 0) note.velocity = 1 + static_cast<int>(rng() % 127);
      events.push_back({base + note.start, test::NoteOn(note.channel, note.key, note.velocity)});
      events.push_back({base + note.start + note.length, test::NoteOff(note.channel, note.key)});
      if (note.doubled) {
        // Released together, or now and then a little later.
        const int length = note.length + (rng() % 4 == 0 ? static_cast<int>(rng() % 100) : 0);
        events.push_back({base + note.start, test::NoteOn(note.channel + 6, note.key, note.velocity)});
        events.push_back({base + note.start + length, test::NoteOff(note.channel + 6, note.key)});
      }
    }
    const int at = base + static_cast<int>(rng() % kRiffFrames);
    const int ch = static_cast<int>(rng() % 6);
    if (c.inputs && rng() % 3 == 0) {
      events.push_back({at, test::Bend(ch, static_cast<int>(rng() % 16384) - 8192)});
      events.push_back({at + 700, test::Bend(ch, 0)});
    }
    if (c.inputs && rng() % 3 == 0) {
      events.push_back({at, test::Cc(ch, 1, static_cast<int>(rng() % 128))});
      events.push_back({at + 900, test::Cc(ch, 1, 0)});
    }
    if (c.inputs && rng() % 4 == 0) {
      events.push_back({at, test::Cc(ch, 64, 127)});
      events.push_back({at + 2000, test::Cc(ch, 64, 0)});
    }
    if (rng() % 12 == 0) events.push_back({at, test::Cc(ch, 123, 0)});
  }
  std::stable_sort(events.begin(), events.end());

  int frame = 0;
  int checks = 0;
  for (size_t e = 0; e < events.size();) {
    const int next = events[e].frame;
    if (next > frame) {
      if (!Render(frame, next - frame)) return;
      frame = next;
      if (++checks % 40 == 0 && !SameVoices(frame)) return;
    }
    for (; e < events.size() && events[e].frame == frame; ++e)
      Each([&](FmSynth& s) { s.ShortMessage(events[e].message); });
    if (rng() % 400 == 0) Each([](FmSynth& s) { s.SystemCommand(test::ResetAllCommand()); });
  }
  if (!Render(frame, 4 * 44100)) return;  // the tails
  SameVoices(frame);
  // The replaying engine did replay: this compared recordings, not two live renders.
  EXPECT_GT(replay_->Replay().ReplayedSamples(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceReplayTest,
                         ::testing::Values(ReplayCase{"AmpleRoom", 1, 24, 64u << 20, 40, false},
                                           ReplayCase{"BendWheelAndPedal", 2, 24, 64u << 20, 40, true},
                                           ReplayCase{"FewVoicesStolenOften", 3, 4, 64u << 20, 40, true},
                                           ReplayCase{"ManyVoices", 4, 100, 64u << 20, 30, true},
                                           // Room for a few chunks and snapshots only: recordings
                                           // freeze mid-note and rebuilding steps far.
                                           ReplayCase{"RoomRunsOut", 5, 24, 96u << 10, 40, true}),
                         test::CaseName());

// Switching to the scalar path and back while notes replay keeps the samples.
TEST(VoiceReplaySwitchTest, PathChangesWhileReplayingKeepTheSamples) {
  const RenderPath lanes = LanePath();
  if (lanes == RenderPath::Scalar) GTEST_SKIP() << "this processor has no lane path";
  auto live = test::SynthFromText(24, test::kBankText);
  auto replay = test::SynthFromText(24, test::kBankText);
  ASSERT_TRUE(live->SetRenderPath(lanes) && replay->SetRenderPath(lanes));
  ASSERT_TRUE(replay->EnableReplay(16u << 20));
  EXPECT_FALSE(live->SetRenderPath(RenderPath::Scalar) && live->EnableReplay(1u << 20))
      << "replay is for the lane paths";
  ASSERT_TRUE(live->SetRenderPath(lanes));
  for (FmSynth* s : {live.get(), replay.get()}) s->ShortMessage(test::Program(0, 5));
  for (int bar = 0; bar < 12; ++bar) {
    for (FmSynth* s : {live.get(), replay.get()}) s->ShortMessage(test::NoteOn(0, 60, 100));
    if (bar == 6) {
      ASSERT_TRUE(replay->SetRenderPath(RenderPath::Scalar));
    }
    if (bar == 8) {
      ASSERT_TRUE(replay->SetRenderPath(lanes) && replay->EnableReplay(16u << 20));
    }
    for (int f = 0; f < 3000; ++f) ASSERT_EQ(live->RenderFrame().left, replay->RenderFrame().left) << bar << ":" << f;
    for (FmSynth* s : {live.get(), replay.get()}) s->ShortMessage(test::NoteOff(0, 60));
    for (int f = 0; f < 3000; ++f) ASSERT_EQ(live->RenderFrame().left, replay->RenderFrame().left) << bar << ":" << f;
  }
  EXPECT_GT(replay->Replay().ReplayedSamples(), 0u);
}

// Recording only goes on while replay pays for it. Phrases of notes that are
// each played twice, one right after the other, are recorded the second time
// and never played back: recording stops once the free stretch is used up.
// Early phrases played again then replay alone, which empties the lanes;
// that pays for recording again, and new phrases played four times over
// are recorded and replay. The samples stay the live render's throughout.
TEST(VoiceReplayPolicyTest, RecordsOnlyWhileReplayPays) {
  const RenderPath lanes = LanePath();
  if (lanes == RenderPath::Scalar) GTEST_SKIP() << "this processor has no lane path";
  constexpr int32_t kVoices = 48;
  auto live = test::SynthFromText(kVoices, test::kBankText);
  auto replay = test::SynthFromText(kVoices, test::kBankText);
  ASSERT_TRUE(live->SetRenderPath(lanes) && replay->SetRenderPath(lanes));
  ASSERT_TRUE(replay->EnableReplay(64u << 20));
  const VoiceReplay& r = replay->Replay();

  // A phrase: 12 notes of the short-release tone on channels 0-3, each at a
  // key and velocity no other phrase has (velocities from 64 on give
  // different factors), at random starts and lengths within kPhraseFrames.
  constexpr int kPhraseFrames = 6000;
  struct Note {
    int channel, key, velocity, start, length;
  };
  std::mt19937 rng(11);
  int made = 0;
  auto phrase = [&] {
    std::vector<Note> notes;
    for (int n = 0; n < 12; ++n, ++made) {
      const int start = static_cast<int>(rng() % 2000);
      notes.push_back(Note{n % 4, 24 + made % 72, 64 + made / 72 % 64, start,
                           1000 + static_cast<int>(rng() % (kPhraseFrames - 1000 - start))});
    }
    return notes;
  };
  std::vector<int32_t> a(2 * kPhraseFrames);
  std::vector<int32_t> b(a.size());
  std::mt19937 blocks(3);
  int frame = 0;
  // One phrase on both engines, in random blocks, compared frame by frame.
  auto play = [&](const std::vector<Note>& notes) {
    std::vector<Timed> events;
    for (const Note& n : notes) {
      events.push_back({n.start, test::NoteOn(n.channel, n.key, n.velocity)});
      events.push_back({n.start + n.length, test::NoteOff(n.channel, n.key)});
    }
    std::stable_sort(events.begin(), events.end());
    for (int f = 0, e = 0; f < kPhraseFrames;) {
      for (; e < static_cast<int>(events.size()) && events[e].frame == f; ++e)
        for (FmSynth* s : {live.get(), replay.get()}) s->ShortMessage(events[e].message);
      const int next = e < static_cast<int>(events.size()) ? events[e].frame : kPhraseFrames;
      const int n = std::min(next - f, 1 + static_cast<int>(blocks() % 300));
      live->RenderFrames(static_cast<uint32_t>(n), a.data());
      replay->RenderFrames(static_cast<uint32_t>(n), b.data());
      const auto diff = std::mismatch(a.begin(), a.begin() + 2 * n, b.begin());
      if (diff.first != a.begin() + 2 * n) {
        ADD_FAILURE() << "replay differs at frame " << frame + f + (diff.first - a.begin()) / 2;
        return false;
      }
      f += n;
    }
    frame += kPhraseFrames;
    return true;
  };
  for (FmSynth* s : {live.get(), replay.get()})
    for (int ch = 0; ch < 4; ++ch) s->ShortMessage(test::Program(ch, 6));

  // Twice each, until well past the free stretch.
  std::vector<std::vector<Note>> heard;
  while (r.RecordedSamples() < VoiceReplay::kFreeRecording || heard.size() < 40) {
    heard.push_back(phrase());
    for (int time = 0; time < 2; ++time)
      if (!play(heard.back())) return;
    ASSERT_LT(heard.size(), 400u) << "recording never reaches the free stretch";
  }
  for (int more = 0; more < 10; ++more) {
    heard.push_back(phrase());
    for (int time = 0; time < 2; ++time)
      if (!play(heard.back())) return;
  }
  EXPECT_EQ(r.SavedWork(), 0u) << "nothing replayed yet";
  EXPECT_FALSE(r.Recording());
  // Recorders stop at the first block once the free stretch is used up.
  const uint64_t stopped = r.RecordedSamples();
  EXPECT_GE(stopped, VoiceReplay::kFreeRecording);
  EXPECT_LE(stopped, VoiceReplay::kFreeRecording + uint64_t{kVoices} * VoiceLanes::kBlockFrames);

  // The first phrases again: they replay, alone in the lanes.
  const uint64_t replayedBefore = r.ReplayedSamples();
  for (int p = 0; p < 8 && !r.Recording(); ++p)
    if (!play(heard[p])) return;
  EXPECT_GT(r.ReplayedSamples(), replayedBefore);
  EXPECT_GT(r.SavedWork(), 0u);
  EXPECT_TRUE(r.Recording()) << "replays that pay let recording go on";

  // New phrases four times each: recorded the second time, replayed after.
  for (int p = 0; p < 4; ++p) {
    heard.push_back(phrase());
    for (int time = 0; time < 4; ++time)
      if (!play(heard.back())) return;
  }
  EXPECT_GT(r.RecordedSamples(), stopped + 100000);
  EXPECT_LE(r.RecordedSamples(), VoiceReplay::kFreeRecording + VoiceReplay::kRecordedPerSaved * r.SavedWork() +
                                     uint64_t{kVoices} * VoiceLanes::kBlockFrames);
}

// Replay's room comes from the source it is given, as one block that goes
// back to it when replay stops; a source with nothing to give leaves every
// note live, with the same samples.
class CountingBlocks final : public BlockSource {
 public:
  explicit CountingBlocks(bool grants) : grants_(grants) {}
  void* Allocate(size_t bytes) override {
    ++asked;
    if (!grants_) return nullptr;
    given.push_back({HeapBlocks().Allocate(bytes), bytes});
    return given.back().block;
  }
  void Free(void* block, size_t bytes) override {
    freed.push_back({block, bytes});
    HeapBlocks().Free(block, bytes);
  }
  struct Block {
    void* block;
    size_t bytes;
    bool operator==(const Block&) const = default;
  };
  int asked = 0;
  std::vector<Block> given;
  std::vector<Block> freed;

 private:
  bool grants_;
};

TEST(VoiceReplayBlockTest, TheRoomComesFromTheSourceAndGoesBack) {
  const RenderPath lanes = LanePath();
  if (lanes == RenderPath::Scalar) GTEST_SKIP() << "this processor has no lane path";
  for (bool grants : {true, false}) {
    SCOPED_TRACE(grants ? "granted" : "refused");
    CountingBlocks source(grants);
    auto live = test::SynthFromText(24, test::kBankText);
    auto replay = test::SynthFromText(24, test::kBankText);
    ASSERT_TRUE(live->SetRenderPath(lanes) && replay->SetRenderPath(lanes));
    EXPECT_TRUE(replay->EnableReplay(16u << 20, source));
    EXPECT_EQ(replay->Replay().On(), grants);
    ASSERT_EQ(source.asked, 1);
    for (FmSynth* s : {live.get(), replay.get()}) s->ShortMessage(test::Program(0, 5));
    for (int bar = 0; bar < 6; ++bar) {
      for (FmSynth* s : {live.get(), replay.get()}) s->ShortMessage(test::NoteOn(0, 60, 100));
      for (int f = 0; f < 3000; ++f) ASSERT_EQ(live->RenderFrame().left, replay->RenderFrame().left) << bar << ":" << f;
      for (FmSynth* s : {live.get(), replay.get()}) s->ShortMessage(test::NoteOff(0, 60));
      for (int f = 0; f < 3000; ++f) ASSERT_EQ(live->RenderFrame().left, replay->RenderFrame().left) << bar << ":" << f;
    }
    EXPECT_EQ(replay->Replay().ReplayedSamples() > 0, grants);
    if (!grants) {
      EXPECT_TRUE(source.freed.empty());
      continue;
    }
    ASSERT_EQ(source.given.size(), 1u);
    EXPECT_GE(source.given[0].bytes, size_t{12} << 20) << "the block holds the whole room";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(source.given[0].block) % 64, 0u);
    // Switched off, then on again and left to the engine's end: each block back once, as given.
    EXPECT_TRUE(replay->EnableReplay(0, source));
    EXPECT_EQ(source.freed, source.given);
    EXPECT_TRUE(replay->EnableReplay(16u << 20, source));
    replay.reset();
    EXPECT_EQ(source.freed, source.given);
    EXPECT_EQ(source.given.size(), 2u);
  }
}

// The source hears of each 2 MB stretch of the block before the engine
// first writes there, so that it can ready the stretch's pages (huge ones,
// where they come cheaply): stretches from 2 MB boundaries of the block, each
// heard of once, and not a byte written outside them.
class WatchingBlocks final : public BlockSource {
 public:
  static constexpr unsigned char kUnwritten = 0xA5;
  void* Allocate(size_t bytes) override {
    block = static_cast<unsigned char*>(HeapBlocks().Allocate(bytes));
    size = bytes;
    std::memset(block, kUnwritten, bytes);
    return block;
  }
  void Free(void* at, size_t bytes) override { HeapBlocks().Free(at, bytes); }
  void WillFill(void* at, size_t bytes) override {
    auto* from = static_cast<unsigned char*>(at);
    fills.push_back({static_cast<size_t>(from - block), bytes});
    untouched = untouched && std::all_of(from, from + bytes, [](unsigned char c) { return c == kUnwritten; });
  }
  unsigned char* block = nullptr;
  size_t size = 0;
  std::vector<std::pair<size_t, size_t>> fills;  // offset, bytes
  bool untouched = true;
};

TEST(VoiceReplayBlockTest, TheSourceHearsOfEachStretchBeforeItIsFilled) {
  const RenderPath lanes = LanePath();
  if (lanes == RenderPath::Scalar) GTEST_SKIP() << "this processor has no lane path";
  WatchingBlocks source;
  auto synth = test::SynthFromText(24, test::kBankText);
  ASSERT_TRUE(synth->SetRenderPath(lanes));
  ASSERT_TRUE(synth->EnableReplay(64u << 20, source));
  synth->ShortMessage(test::Program(0, 5));
  // A chord of 16 keys three times: recorded the second time, replayed the third.
  for (int time = 0; time < 3; ++time) {
    for (uint32_t key = 40; key < 56; ++key) synth->ShortMessage(test::NoteOn(0, key, 100));
    for (int f = 0; f < 20000; ++f) synth->RenderFrame();
    for (uint32_t key = 40; key < 56; ++key) synth->ShortMessage(test::NoteOff(0, key));
    for (int f = 0; f < 20000; ++f) synth->RenderFrame();
  }
  const VoiceReplay& replay = synth->Replay();
  ASSERT_GT(replay.RecordedSamples(), uint64_t{1} << 19) << "more than one stretch recorded";
  EXPECT_GT(replay.ReplayedSamples(), 0u);
  constexpr size_t kSpan = size_t{2} << 20;
  std::vector<bool> heard(source.size, false);
  size_t announced = 0;
  size_t twice = 0;
  for (const auto& [offset, bytes] : source.fills) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(offset % kSpan, 0u);
    ASSERT_GT(bytes, 0u);
    ASSERT_LE(bytes, kSpan);
    ASSERT_LE(offset + bytes, source.size);
    for (size_t i = offset; i < offset + bytes; ++i) {
      twice += heard[i];
      heard[i] = true;
    }
    announced += bytes;
  }
  EXPECT_EQ(twice, 0u) << "bytes heard of twice";
  EXPECT_GE(announced, replay.RecordedSamples() * sizeof(int32_t));
  EXPECT_TRUE(source.untouched) << "no stretch was written before the source heard of it";
  size_t outside = 0;
  for (size_t i = 0; i < source.size; ++i) outside += !heard[i] && source.block[i] != WatchingBlocks::kUnwritten;
  EXPECT_EQ(outside, 0u) << "bytes written where the source never heard of";
}

}  // namespace
}  // namespace qumbra
