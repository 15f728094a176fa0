// All tones of one tone file, the program-to-tone map and the drum sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tones/fm_tone.h"

namespace qumbra {

struct DrumNote {
  const FmTone* tn = nullptr;  // tone for this key, or none
  uint8_t sc = 60;             // key the tone sounds at (pitch and section)
  uint8_t pan = 64;            // pan position of the voice, 64 = centre
  uint8_t alt = 128;           // key released when this note starts; >= 128 none
};

struct DrumSet {
  DrumNote note[128];
  void Reset() { for (DrumNote& n : note) n = DrumNote{}; }
};

struct ToneMapEntry {
  const FmTone* tn = nullptr;
  uint8_t bankMsb = 0;
  uint8_t bankLsb = 0;
};

class ToneBank {
 public:
  ToneBank() = default;
  ToneBank(const ToneBank&) = delete;
  ToneBank& operator=(const ToneBank&) = delete;

  void Clear();
  // Reads a tone definition file into the (empty) bank. On failure ErrorLine()
  // tells the line, 0 when there is none.
  bool Load(const char* fileName);
  // The same, from the bytes of a file already in memory.
  bool LoadText(const uint8_t* data, size_t size);
  int32_t ErrorLine() const { return errorLine_; }

  FmTone* FindTone(int32_t number) const;
  const FmTone* ToneForProgram(uint8_t program, uint8_t bankMsb, uint8_t bankLsb) const;
  const DrumSet* DrumSetForProgram(uint8_t program) const;

  // Used by the loader.
  FmTone* DefineTone(int32_t number);
  ToneMapEntry* AddMapEntry(uint8_t program, uint8_t bankMsb, uint8_t bankLsb);
  DrumSet* DefineDrumSet(uint8_t number);
  void FinishTones();

 private:
  std::vector<std::unique_ptr<FmTone>> tones_[128];    // tone n in list n mod 128
  std::vector<ToneMapEntry> map_[128];                 // per program, oldest first
  std::unique_ptr<DrumSet> drumSets_[128];
  int32_t errorLine_ = 0;
};

}  // namespace qumbra
