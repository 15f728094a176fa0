/*
 * Keeps tones, program map entries and drum sets, and answers lookups by number or program. The
 * bank owns the tones, while map entries and drum notes hold bare pointers to them, so redefining
 * a tone reuses its object and Clear empties all three stores together. FinishTones runs after a
 * load's definitions, over the tones of earlier loads too.
 */
#include "tones/tone_bank.h"

#include <algorithm>

namespace qumbra {

namespace {

// Going through unsigned keeps the index in 0..127 for a negative number too: -1 gives 127. Tones
// 72 and 200 share list 72.
constexpr uint32_t ListOf(int32_t number) { return static_cast<uint32_t>(number) % kToneLists; }

}  // namespace

void ToneBank::Clear() {
  for (auto& list : tones_) list.clear();
  for (auto& entries : map_) entries.clear();
  for (auto& set : drumSets_) set.reset();
  errorLine_ = 0;
  openError_.clear();
}

bool ToneBank::Empty() const {
  for (const auto& list : tones_) {
    if (!list.empty()) return false;
  }
  for (const auto& entries : map_) {
    if (!entries.empty()) return false;
  }
  for (const auto& set : drumSets_) {
    if (set) return false;
  }
  return true;
}

FmTone* ToneBank::FindTone(int32_t number) const {
  // 300 looks for tone 44, and -1 for tone 255.
  const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(number) & 0xFFu);
  for (const auto& tone : tones_[ListOf(k)]) {
    if (tone->number == k) return tone.get();
  }
  return nullptr;
}

const FmTone* ToneBank::ToneForProgram(uint8_t program, uint8_t bankMsb, uint8_t bankLsb) const {
  if (program >= kPrograms) return nullptr;
  const auto& entries = map_[program];
  const auto newestWith = [&](uint8_t msb, uint8_t lsb) {
    return std::find_if(entries.rbegin(), entries.rend(),
                        [&](const ToneMapEntry& e) { return e.bankMsb == msb && e.bankLsb == lsb; });
  };
  auto found = newestWith(bankMsb, bankLsb);
  // The fallback is for a missing entry only: one that matches but has no tone yields none,
  // without trying 0/0.
  if (found == entries.rend()) found = newestWith(0, 0);
  return found == entries.rend() ? nullptr : found->tn;
}

const DrumSet* ToneBank::DrumSetForProgram(uint8_t program) const {
  if (program < kDrumSets && drumSets_[program]) return drumSets_[program].get();
  return drumSets_[0].get();
}

FmTone* ToneBank::DefineTone(int32_t number) {
  auto& list = tones_[ListOf(number)];
  const auto same = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t->number == number; });
  std::unique_ptr<FmTone> tone;
  if (same == list.end()) {
    tone = std::make_unique<FmTone>();
  } else {
    // Taken out before the erase, which would otherwise destroy the object that map entries and
    // drum notes point to.
    tone = std::move(*same);
    list.erase(same);
    tone->ResetToDefaults();
  }
  tone->number = number;
  list.push_back(std::move(tone));
  return list.back().get();
}

ToneMapEntry* ToneBank::AddMapEntry(uint8_t program, uint8_t bankMsb, uint8_t bankLsb) {
  if (program >= kPrograms) return nullptr;
  ToneMapEntry& entry = map_[program].emplace_back();
  entry.bankMsb = bankMsb;
  entry.bankLsb = bankLsb;
  return &entry;
}

DrumSet* ToneBank::DefineDrumSet(uint8_t number) {
  if (number >= kDrumSets) return nullptr;
  // A set defined again keeps its object, so earlier pointers to it stay valid.
  if (!drumSets_[number]) drumSets_[number] = std::make_unique<DrumSet>();
  drumSets_[number]->Reset();
  return drumSets_[number].get();
}

void ToneBank::FinishTones() {
  for (auto& list : tones_) {
    for (auto& tone : list) tone->Finish();
  }
}

}  // namespace qumbra
