// The offline render's frames against an engine of their own: every message
// the render sends (its tap) applied to a scalar engine at the frame the
// render applied it, one frame at a time, and the render's end rule (the
// first frame after the song's end step that leaves no voice sounding, at
// most two seconds on) applied frame by frame. The render itself runs in
// blocks up to the next clock step and, after the end, in engine blocks whose
// last voice ends somewhere inside, and it replays notes heard before; its
// samples and its length must come out the same. So must a render handed on
// in strides of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "audio/synth_device.h"
#include "engine/fm_synth.h"
#include "engine/pcm16.h"
#include "player/song.h"
#include "shell/offline_render.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

const fs::path kBank = fs::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "fmstone.dat";

uint64_t FirstFrameAt(uint64_t ms) {
  uint64_t i = ms * 441 / 10;
  while (10 * i / 441 < ms) ++i;
  return i;
}

struct Sent {
  uint64_t frame;
  std::vector<uint8_t> bytes;
};

// A few notes on random programs and drums; the last ones released a tick or
// two before the end, so that their releases ring past the song's end and end
// anywhere within a millisecond. held: the pedal stays down from the start.
std::string TailSong(uint32_t seed, bool held) {
  std::mt19937 rng(seed);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::string events;
  uint32_t now = 0;
  auto at = [&](uint32_t tick, std::string message) {
    events += VarLen(tick - now) + message;
    now = tick;
  };
  for (uint8_t ch = 0; ch < 4; ++ch) at(0, {static_cast<char>(0xC0 | ch), static_cast<char>(below(128))});
  if (held) at(0, {'\xB0', 64, 127});
  struct Note {
    uint32_t on, off;
    uint8_t channel, key;
  };
  std::vector<Note> notes;
  const uint32_t end = 300 + below(200);
  for (int n = 0; n < 8; ++n) {
    const uint8_t channel = n % 4 == 3 ? 9 : static_cast<uint8_t>(below(4));
    const uint8_t key = static_cast<uint8_t>(channel == 9 ? 35 + below(20) : 40 + below(40));
    const uint32_t on = below(end - 50);
    const uint32_t off = n < 5 ? end - below(3) : on + 1 + below(end - on - 1);
    notes.push_back({on, off, channel, key});
  }
  struct Timed {
    uint32_t tick;
    std::string message;
  };
  std::vector<Timed> timed;
  for (const Note& n : notes) {
    timed.push_back({n.on, {static_cast<char>(0x90 | n.channel), static_cast<char>(n.key), 100}});
    timed.push_back({n.off, {static_cast<char>(0x80 | n.channel), static_cast<char>(n.key), 0}});
  }
  std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
  for (const Timed& t : timed) at(t.tick, t.message);
  at(end, std::string("\xFF\x01\x00", 3));  // an empty text at the end tick, which the end of track follows
  return OneTrackSong(500, events);  // 1 tick = 1 ms at the default tempo
}

// The render's own frames and what it sent, at which frame.
std::vector<int16_t> RenderOf(const std::string& song, std::vector<Sent>* sent) {
  OfflineRender render;
  RenderOptions options;
  options.toneFile = kBank.string();
  options.song = song;
  EXPECT_EQ(render.Load(options), RenderResult::Done);
  std::vector<int16_t> out;
  EXPECT_EQ(render.Render([&](const int16_t* s, uint32_t frames) {
    out.insert(out.end(), s, s + 2 * size_t{frames});
    return true;
  }, [&](uint64_t frame, const uint8_t* bytes, uint32_t length) { sent->push_back({frame, {bytes, bytes + length}}); }),
            RenderResult::Done);
  return out;
}

// The same messages at the same frames, through a scalar engine frame by frame.
std::vector<int16_t> ReferenceOf(const std::vector<Sent>& sent, uint64_t stopFrame, uint64_t lastFrame) {
  FmSynth synth;
  EXPECT_TRUE(synth.Create(24, kBank.c_str()));
  EXPECT_TRUE(synth.SetRenderPath(RenderPath::Scalar));
  std::vector<int16_t> out;
  size_t next = 0;
  for (uint64_t frame = 0;; ++frame) {
    for (; next < sent.size() && sent[next].frame == frame; ++next) {
      const std::vector<uint8_t>& b = sent[next].bytes;
      if (b[0] == 0xF0) {
        synth.SystemCommand(SystemCommandFromSysEx(b.data(), static_cast<uint32_t>(b.size())));
      } else {
        uint32_t packed = 0;
        for (size_t i = 0; i < b.size() && i < 3; ++i) packed |= uint32_t{b[i]} << (8 * i);
        synth.ShortMessage(packed);
      }
    }
    const bool waiting = next < sent.size();
    if (frame >= stopFrame && (frame >= lastFrame || (!waiting && synth.activeVoices.Empty()))) break;
    const StereoSum sum = synth.RenderFrame();
    const int32_t sums[2] = {sum.left, sum.right};
    int16_t pcm[2];
    ToPcm16(sums, 1, 6, pcm);
    out.insert(out.end(), pcm, pcm + 2);
  }
  return out;
}

TEST(RenderTailTest, FramesAndLengthMatchAFrameByFrameEngine) {
  if (!fs::exists(kBank)) GTEST_SKIP() << "no tone bank at " << kBank;
  int ringing = 0, atStop = 0, atLimit = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    for (bool held : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << (held ? ", pedal held" : ""));
      TempFile song(TailSong(seed, held), "tail.mid");
      Song loaded;
      ASSERT_TRUE(loaded.Load(song.c_str()));
      const uint64_t stopMs = 5 * (loaded.EndTick() / 5 + 1);  // the step that passes the end tick
      std::vector<Sent> sent;
      const std::vector<int16_t> rendered = RenderOf(song.Path(), &sent);
      const std::vector<int16_t> reference = ReferenceOf(sent, FirstFrameAt(stopMs), FirstFrameAt(stopMs + 2000));
      ASSERT_EQ(rendered.size(), reference.size());
      const auto diff = std::mismatch(rendered.begin(), rendered.end(), reference.begin());
      EXPECT_TRUE(diff.first == rendered.end()) << "differs at frame " << (diff.first - rendered.begin()) / 2;
      const uint64_t frames = rendered.size() / 2;
      if (frames > FirstFrameAt(stopMs) && frames < FirstFrameAt(stopMs + 2000)) ++ringing;
      if (frames == FirstFrameAt(stopMs)) ++atStop;
      if (frames == FirstFrameAt(stopMs + 2000)) ++atLimit;
    }
  }
  // Most songs end while their last release rings out past the end step;
  // some end at the step itself, some at the tail's limit.
  EXPECT_GE(ringing, 8);
  EXPECT_GE(atStop, 1);
  EXPECT_GE(atLimit, 1);
}

// Handed on in strides of any size, the render gives the same frames.
TEST(RenderTailTest, StridesGiveTheWholeRender) {
  if (!fs::exists(kBank)) GTEST_SKIP() << "no tone bank at " << kBank;
  TempFile song(TailSong(3, false), "tail.mid");
  std::vector<Sent> sent;
  const std::vector<int16_t> whole = RenderOf(song.Path(), &sent);
  for (uint64_t stride : {uint64_t{1}, uint64_t{7}, uint64_t{44}, uint64_t{441}, uint64_t{4409}, uint64_t{100000}}) {
    SCOPED_TRACE(stride);
    OfflineRender render;
    RenderOptions options;
    options.toneFile = kBank.string();
    options.song = song.Path();
    ASSERT_EQ(render.Load(options), RenderResult::Done);
    ASSERT_TRUE(render.Start());
    std::vector<int16_t> out;
    for (uint64_t k = 1; !render.Ended(); ++k) {
      ASSERT_EQ(render.RenderUntil(k * stride, [&](const int16_t* s, uint32_t frames) {
        out.insert(out.end(), s, s + 2 * size_t{frames});
        return true;
      }),
                RenderResult::Done);
      ASSERT_LE(render.FramesDone(), k * stride);
      ASSERT_LT(k, 10000000u);
    }
    EXPECT_TRUE(out == whole);
  }
}

}  // namespace
}  // namespace qumbra::test
