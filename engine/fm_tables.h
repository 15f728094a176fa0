// The engine's fixed rate, its four lookup tables and the two pitch formulas.
//
// Units: phase 2^32 = one cycle; pitch index 256 steps per semitone, 32768 =
// A4 (440 Hz); pitch factor 1024 = unity; sine entries 2^30 = +1.0.
#pragma once

#include <cstdint>

namespace qumbra {

inline constexpr int kSampleRate = 44100;  // frames per second, the only rate

// Process-wide, built once before the first engine (EnsureTables); engines
// on other threads (an audio callback, a plugin's other instance) read them
// while a new one is created.
extern int32_t SineTable[4096];       // one cycle, indexed by phase >> 20
extern int32_t SemitoneTable[256];    // 1024 * r^(k-128), entry 128 = 1024
extern int32_t FineTable[256];        // 1024 * r^(j/256), entry 0 = 1024
extern uint8_t PanTable[128][128];    // [row][column], 0..63

// Fills the tables (again): the same values every time.
void BuildTables();
// BuildTables the first time it is called in the process; thread-safe.
void EnsureTables();

// Pitch index for a key with the channel's coarse and fine tune (both 64 =
// none) and an operator detune (2^30 = one semitone), clamped to 0..65535.
int32_t NotePitchIndex(int32_t pitchKey, int32_t coarseTune, int32_t fineTune, int32_t det);

// Phase increment per sample for a pitch index and frequency multiple
// (2^20 = 1.0): 2^32 * 440 * 2^((i - 32768) / 3072) * mul / 44100.
uint32_t NoteIncrement(int32_t pitchIndex, int32_t mul);

// Run-time pitch factor for an offset in 1/256 semitone (1024 = unity); the
// index is clamped to the tables.
int32_t PitchFactor(int32_t offset);

}  // namespace qumbra
