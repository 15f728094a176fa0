// All tones of one tone file, the program-to-tone map and the drum sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tones/fm_tone.h"

namespace qumbra {

inline constexpr int kToneLists = 128;  // a tone numbered n lies in list n mod 128
inline constexpr int kPrograms = 128;   // MIDI programs 0..127
inline constexpr int kDrumSets = 128;   // drum-set slots 0..127
inline constexpr int kDrumKeys = 128;   // MIDI keys 0..127

struct DrumNote {
  const FmTone* tn = nullptr;  // tone for this key, or none
  uint8_t sc = 60;             // key the tone sounds at (pitch and section)
  uint8_t pan = 64;            // pan position of the voice, 64 = centre
  uint8_t alt = 128;           // key released when this note starts; >= 128 none
};

struct DrumSet {
  DrumNote note[kDrumKeys];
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

  // Discards every tone, map entry and drum set; ErrorLine() becomes 0.
  void Clear();
  // No tone, map entry or drum set.
  bool Empty() const;
  // Reads a tone definition file into the (empty) bank. On failure ErrorLine()
  // tells the line, 0 when there is none. A file that does not read as
  // tokens (a byte no token holds, an unclosed comment) leaves the bank as it
  // was; after any other error what was read before it stays, and every tone
  // is finished, success or not.
  // Defined with the parser, in tone_parser.cpp.
  bool Load(const char* fileName);
  // Tone files are small (the General MIDI bank is under 300 KB); a larger
  // one than this is refused unread.
  static constexpr uint64_t kMaxFileBytes = 16u << 20;
  // Why Load could not read the file (FileImage's words); empty otherwise.
  const std::string& OpenError() const { return openError_; }
  // The same, from the bytes of a file already in memory.
  bool LoadText(const uint8_t* data, size_t size);
  int32_t ErrorLine() const { return errorLine_; }

  // The first tone in list k mod 128 numbered k, k being the low 8 bits.
  FmTone* FindTone(int32_t number) const;
  // The newest map entry of the program with these bank bytes, else the
  // newest with 0/0; its tone, which may be none.
  const FmTone* ToneForProgram(uint8_t program, uint8_t bankMsb, uint8_t bankLsb) const;
  // The program's drum set, else drum set 0, else none.
  const DrumSet* DrumSetForProgram(uint8_t program) const;

  // Used by the loader.
  // A tone at its defaults, numbered `number`, at the end of its list. A tone
  // with the same number is replaced: its object is reset and moved to the
  // end, so map entries and drum notes that named it follow the new
  // definition instead of dangling.
  FmTone* DefineTone(int32_t number);
  // A new entry ahead of the program's earlier ones, with no tone; none for a
  // program above 127. Valid until the next AddMapEntry.
  ToneMapEntry* AddMapEntry(uint8_t program, uint8_t bankMsb, uint8_t bankLsb);
  // Drum set `number` (created if need be) with every note at its defaults;
  // none for a number above 127.
  DrumSet* DefineDrumSet(uint8_t number);
  void FinishTones();

 private:
  std::vector<std::unique_ptr<FmTone>> tones_[kToneLists];  // in order of definition
  std::vector<ToneMapEntry> map_[kPrograms];                 // per program, oldest first
  std::unique_ptr<DrumSet> drumSets_[kDrumSets];
  int32_t errorLine_ = 0;
  std::string openError_;
};

}  // namespace qumbra
