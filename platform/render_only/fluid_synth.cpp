// No FluidSynth in this program: it never opens.
#include "platform/fluid_synth.h"

namespace qumbra {

// Has no members, since no method here creates one.
struct FluidSynth::Objects {};

std::string FindGmSoundFont() { return {}; }

FluidSynth::FluidSynth() = default;
FluidSynth::~FluidSynth() = default;

// Stores the reason and returns false, so a failing step can end in one statement.
bool FluidSynth::Fail(const std::string& why) {
  error_ = why;
  return false;
}

bool FluidSynth::Open(uint32_t, bool, Audio) { return Fail("FluidSynth is not part of this program"); }
void FluidSynth::Close() { objects_.reset(); }
uint32_t FluidSynth::NowMs() const { return 0; }
void FluidSynth::ScheduleShort(uint32_t, uint32_t) {}
void FluidSynth::ScheduleSysEx(uint32_t, const uint8_t*, uint32_t) {}
// Leaves the caller's buffer as it was: not even silence is written, so samples already there
// stay.
void FluidSynth::Render(int16_t*, int) {}
int FluidSynth::Controller(int, int) const { return 0; }
int FluidSynth::PitchBendRange(int) const { return 0; }
int FluidSynth::Bank(int) const { return 0; }
int FluidSynth::Program(int) const { return 0; }

}  // namespace qumbra
