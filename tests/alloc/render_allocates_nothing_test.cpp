// Proves that producing sound allocates nothing: every global allocation and
// deallocation function is replaced by a counting one, and the engine is
// driven through rendering, every kind of MIDI message, both system commands
// and the PCM conversion while the counter is on, on every render path.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/fm_synth.h"
#include "engine/pcm16.h"
#include "engine/render_path.h"
#include "support/counting_allocator.h"
#include "support/temp_file.h"

namespace {

std::atomic<bool>& counting = qumbra::test::AllocationCounter::everyThread;
std::atomic<long>& allocations = qumbra::test::AllocationCounter::allocations;
std::atomic<long>& deallocations = qumbra::test::AllocationCounter::frees;

}  // namespace

namespace qumbra {
namespace {

struct Counts {
  long allocations;
  long deallocations;
};

// Runs f with the counter on; nothing else (no test assertion) may run inside.
template <class F>
Counts Counted(F f) {
  allocations = 0;
  deallocations = 0;
  counting = true;
  f();
  counting = false;
  return {allocations.load(), deallocations.load()};
}

void* volatile escape = nullptr;  // keeps the harness check's allocations from being elided

TEST(AllocationCounterTest, SeesEveryForm) {
  struct alignas(128) Wide {
    char bytes[128];
  };
  Counts c = Counted([] {
    int* one = new int(1);
    escape = one;
    delete one;
    int* many = new int[7];
    escape = many;
    delete[] many;
    Wide* wide = new Wide;
    escape = wide;
    delete wide;
    Wide* wides = new Wide[2];
    escape = wides;
    delete[] wides;
    int* quiet = new (std::nothrow) int(2);
    escape = quiet;
    delete quiet;
    Wide* quietWide = new (std::nothrow) Wide;
    escape = quietWide;
    delete quietWide;
  });
  EXPECT_EQ(c.allocations, 6);
  EXPECT_EQ(c.deallocations, 6);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(escape) % 128, 0u);
}

constexpr const char* kTones = R"(qumbratone 0.7
tone[0]{on(2) con(1) op[0]{con(2) tl(1) rt1(0.2)} op[1]{mul(2) tl(0.5)}
  lfo{dpt(1) spd(6)}}
tone[1]{perc(1) op[0]{tl(1) st(0.05)}}
tone[2]{on(6) con(33) lpf(0.5)
  op[0]{con(2) tl(1)} op[1]{con(4) tl(0.7)} op[2]{con(8) tl(0.6)}
  op[3]{con(16) tl(0.5)} op[4]{con(16) tl(0.4)} op[5]{tl(1) rt1(-1)}
  sn(2) sec[0]{sc(40) op[0]{tl(0.5)}} sec[1]{sc(80)}}
tone[3]{on(4) con(15) op[0]{tl(1) st(0.01)} op[1]{tl(1) st(0.02)} op[2]{tl(1)} op[3]{tl(1) rt1(-1)}}
tonemap{tone[0]{tn(0)} tone[1]{tn(1)} tone[2]{tn(2)} tone[3]{tn(3)}}
drumset[0]{note[36]{tn(1) sc(40)} note[42]{tn(0) alt(46) pan(20)} note[46]{tn(0) pan(110)}
  note[38]{tn(3) pan(200)}}
)";

uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2 = 0) { return status | (d1 << 8) | (d2 << 16); }

class RenderAllocatesNothingTest : public ::testing::TestWithParam<RenderPath> {
 protected:
  void SetUp() override {
    if (!RenderPathSupported(GetParam())) GTEST_SKIP() << "this processor lacks the path";
    test::TempFile file(test::Crlf(kTones), "tone.dat");
    synth = std::make_unique<FmSynth>();
    ASSERT_TRUE(synth->Create(16, file.c_str()));
    ASSERT_TRUE(synth->SetRenderPath(GetParam()));
    sums.resize(2 * kBlock);
    pcm.resize(2 * kBlock);
  }

  void RenderBlock() {
    for (uint32_t i = 0; i < kBlock; ++i) {
      StereoSum s = synth->RenderFrame();
      sums[2 * i] = s.left;
      sums[2 * i + 1] = s.right;
    }
  }

  static constexpr uint32_t kBlock = 882;
  std::unique_ptr<FmSynth> synth;
  std::vector<int32_t> sums;
  std::vector<int16_t> pcm;
};

TEST_P(RenderAllocatesNothingTest, RenderingOnItsOwn) {
  Counts c = Counted([this] {
    for (int block = 0; block < 10; ++block) RenderBlock();
  });
  EXPECT_EQ(c.allocations, 0);
  EXPECT_EQ(c.deallocations, 0);
}

TEST_P(RenderAllocatesNothingTest, MessagesCommandsRenderingAndConversion) {
  long frames = 0;
  Counts c = Counted([&] {
    auto render = [&] {
      RenderBlock();
      frames += kBlock;
    };
    // Programs (one unmapped), then more notes than voices: note-ons steal.
    for (uint32_t ch = 0; ch < 16; ++ch) synth->ShortMessage(Msg(0xC0 | ch, ch % 5));
    for (uint32_t k = 0; k < 40; ++k) synth->ShortMessage(Msg(0x90 | (k % 16), 40 + k, 100));
    render();
    // Drum notes with cut-off keys and an out-of-range pan.
    for (uint32_t key : {46u, 42u, 36u, 38u, 46u}) synth->ShortMessage(Msg(0x99, key, 110));
    render();
    // Note-offs, a velocity-0 note-on, re-strikes and the pedal.
    synth->ShortMessage(Msg(0xB0, 64, 127));
    for (uint32_t k = 0; k < 16; ++k) synth->ShortMessage(Msg(0x80 | (k % 16), 40 + k, 0));
    synth->ShortMessage(Msg(0x91, 41, 0));
    synth->ShortMessage(Msg(0x92, 42, 90));
    synth->ShortMessage(Msg(0x92, 42, 90));
    render();
    synth->ShortMessage(Msg(0xB0, 64, 0));
    // Controllers, registered and non-registered parameters, bend.
    const uint32_t ccs[][2] = {{1, 100}, {7, 90},  {10, 0},   {11, 80},  {71, 100}, {74, 40},  {101, 0},
                               {100, 0}, {6, 12},  {100, 1},  {6, 30},   {100, 2},  {6, 70},   {99, 1},
                               {98, 32}, {6, 60},  {98, 33},  {6, 120},  {101, 127}, {100, 127}, {6, 5},
                               {38, 3},  {0, 1},   {32, 2},   {91, 40}};
    for (uint32_t ch = 0; ch < 16; ++ch) {
      for (const auto& cc : ccs) synth->ShortMessage(Msg(0xB0 | ch, cc[0], cc[1]));
      synth->ShortMessage(Msg(0xE0 | ch, ch * 7, 64 + ch));
    }
    render();
    synth->ShortMessage(Msg(0xB3, 123, 0));  // all notes off
    synth->ShortMessage(Msg(0xB4, 120, 0));  // all sound off
    synth->ShortMessage(Msg(0xB5, 121, 0));  // reset controllers
    synth->ShortMessage(Msg(0xA0, 60, 10));  // ignored statuses
    synth->ShortMessage(Msg(0xD0, 10));
    synth->ShortMessage(Msg(0xF8, 0));
    synth->ShortMessage(Msg(0x90, 0xC0, 0xFF));  // data bytes of 128 and more
    render();
    // System commands.
    synth->SystemCommand({kSetDrumChannel, 0, 1, 0});
    synth->SystemCommand({kSetDrumChannel, 200, 1, 0});
    synth->ShortMessage(Msg(0x90, 42, 100));
    render();
    synth->SystemCommand({kResetAll, 0, 0, 0});
    for (uint32_t k = 0; k < 20; ++k) synth->ShortMessage(Msg(0x90 | (k % 16), 60 + k, 127));
    for (int block = 0; block < 5; ++block) render();
    // Conversion on every path.
    ToPcm16(sums.data(), kBlock, 6, pcm.data());
    ToPcm16Portable(sums.data(), kBlock, 6, pcm.data());
    ToPcm16Sse2(sums.data(), kBlock, 6, pcm.data());
  });
  EXPECT_EQ(c.allocations, 0);
  EXPECT_EQ(c.deallocations, 0);
  EXPECT_EQ(frames, 11L * kBlock);
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderAllocatesNothingTest,
                         ::testing::Values(RenderPath::Scalar, RenderPath::Sse, RenderPath::Avx2, RenderPath::Avx512),
                         [](const ::testing::TestParamInfo<RenderPath>& param) {
                           return std::string(RenderPathName(param.param));
                         });

}  // namespace
}  // namespace qumbra
