/*
 * Checks ToneBank through its public calls: tones are defined and found by number, map entries
 * lead from a program and two bank bytes to a tone, and drum sets are picked by program with set 0
 * as the fallback. Each fixture test starts with its own empty bank. Results are compared by
 * address, because map entries and drum notes point at the bank's tones.
 */
#include "tones/tone_bank.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_file.h"

namespace qumbra {
namespace {

class ToneBankTest : public testing::Test {
 protected:
  // A map entry for the program with these bank bytes, playing tone `tone`.
  void Map(uint8_t program, uint8_t msb, uint8_t lsb, const FmTone* tone) {
    // The program must be 0 to 127: AddMapEntry returns null above that, and its result is
    // dereferenced here.
    bank.AddMapEntry(program, msb, lsb)->tn = tone;
  }

  ToneBank bank;
};

TEST_F(ToneBankTest, FindToneSharesListsBy128) {
  FmTone* t72 = bank.DefineTone(72);
  FmTone* t200 = bank.DefineTone(200);  // list 200 mod 128 = 72
  EXPECT_EQ(bank.FindTone(72), t72);
  EXPECT_EQ(bank.FindTone(200), t200);
  EXPECT_EQ(t200->number, 200);
  EXPECT_EQ(bank.FindTone(73), nullptr);
}

// 200 + 256 = 456 and 200 - 256 = -56 both have the low byte 200, so both reach tone 200.
TEST_F(ToneBankTest, FindToneUsesTheLowEightBits) {
  FmTone* t200 = bank.DefineTone(200);
  EXPECT_EQ(bank.FindTone(200 + 256), t200);
  EXPECT_EQ(bank.FindTone(200 - 256), t200);
}

// A lookup for 300 is reduced to 44, which does not equal the stored number 300. A lookup for 44
// searches the same list (300 mod 128 = 44) and meets the same mismatch.
TEST_F(ToneBankTest, ToneNumberedAbove255CannotBeFound) {
  bank.DefineTone(300);
  EXPECT_EQ(bank.FindTone(300), nullptr);
  EXPECT_EQ(bank.FindTone(44), nullptr);
}

TEST_F(ToneBankTest, RedefinitionReplacesInPlace) {
  FmTone* first = bank.DefineTone(5);
  first->on = 4;
  first->CreateSections(2);
  FmTone* second = bank.DefineTone(5);
  EXPECT_EQ(bank.FindTone(5), second);
  EXPECT_EQ(second->on, 1);
  EXPECT_EQ(second->sn, 0);
  EXPECT_EQ(second, first);  // what referred to the first now sees the second
}

TEST_F(ToneBankTest, ToneForProgramNewestEntryWins) {
  const FmTone* a = bank.DefineTone(1);
  const FmTone* b = bank.DefineTone(2);
  Map(10, 0, 0, a);
  Map(10, 0, 0, b);
  EXPECT_EQ(bank.ToneForProgram(10, 0, 0), b);
}

// The general entry is added last, so age alone would pick it for 8/1; an exact match of the bank
// bytes outranks age.
TEST_F(ToneBankTest, ToneForProgramPrefersExactBankBytes) {
  const FmTone* general = bank.DefineTone(1);
  const FmTone* variation = bank.DefineTone(2);
  Map(10, 8, 1, variation);
  Map(10, 0, 0, general);
  EXPECT_EQ(bank.ToneForProgram(10, 8, 1), variation);
  EXPECT_EQ(bank.ToneForProgram(10, 8, 2), general);  // falls back to 0/0
  EXPECT_EQ(bank.ToneForProgram(11, 0, 0), nullptr);
}

TEST_F(ToneBankTest, OnlyAnotherBankGivesNone) {
  Map(3, 1, 0, bank.DefineTone(1));
  EXPECT_EQ(bank.ToneForProgram(3, 0, 0), nullptr);
}

// A null tone still counts as a match: the newest entry ends the search, and tone 1 behind it is
// not reached.
TEST_F(ToneBankTest, EntryWithoutToneHidesOlderOnes) {
  Map(5, 0, 0, bank.DefineTone(1));
  Map(5, 0, 0, nullptr);
  EXPECT_EQ(bank.ToneForProgram(5, 0, 0), nullptr);
}

TEST_F(ToneBankTest, ProgramsAbove127HaveNoMap) {
  EXPECT_EQ(bank.AddMapEntry(128, 0, 0), nullptr);
  EXPECT_EQ(bank.ToneForProgram(200, 0, 0), nullptr);
}

TEST_F(ToneBankTest, DrumSetForProgramFallsBackToSetZero) {
  EXPECT_EQ(bank.DrumSetForProgram(0), nullptr);
  EXPECT_EQ(bank.DrumSetForProgram(25), nullptr);
  DrumSet* room = bank.DefineDrumSet(8);
  EXPECT_EQ(bank.DrumSetForProgram(8), room);
  EXPECT_EQ(bank.DrumSetForProgram(25), nullptr);
  DrumSet* standard = bank.DefineDrumSet(0);
  EXPECT_EQ(bank.DrumSetForProgram(25), standard);
  EXPECT_EQ(bank.DrumSetForProgram(8), room);
  EXPECT_EQ(bank.DrumSetForProgram(200), standard);
  EXPECT_EQ(bank.DefineDrumSet(128), nullptr);
}

TEST_F(ToneBankTest, RedefinedDrumSetStartsFromDefaults) {
  DrumSet* set = bank.DefineDrumSet(0);
  set->note[36].pan = 1;
  set->note[36].tn = bank.DefineTone(1);
  EXPECT_EQ(bank.DefineDrumSet(0), set);
  EXPECT_EQ(set->note[36].pan, 64);
  EXPECT_EQ(set->note[36].sc, 60);
  EXPECT_EQ(set->note[36].alt, 128);
  EXPECT_EQ(set->note[36].tn, nullptr);
}

TEST_F(ToneBankTest, ClearEmptiesEverything) {
  Map(0, 0, 0, bank.DefineTone(1));
  bank.DefineDrumSet(0);
  // A text that fails leaves a nonzero error line, so that Clear has something to reset.
  const uint8_t bad[] = {'x'};
  EXPECT_FALSE(bank.LoadText(bad, sizeof bad));
  ASSERT_NE(bank.ErrorLine(), 0);
  bank.Clear();
  EXPECT_EQ(bank.FindTone(1), nullptr);
  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), nullptr);
  EXPECT_EQ(bank.DrumSetForProgram(0), nullptr);
  EXPECT_EQ(bank.ErrorLine(), 0);
}

TEST_F(ToneBankTest, FinishTonesFinishesEveryTone) {
  // 131 mod 128 = 3, so 3 and 131 share a list while 250 sits in list 122: finishing must reach
  // every tone of a list, not just its head.
  for (int n : {3, 131, 250}) bank.DefineTone(n)->op[0].dl = 1 << 30;
  bank.FinishTones();
  for (int n : {3, 131, 250}) EXPECT_EQ(bank.FindTone(n)->op[0].dl, 0) << n;  // capped at tl 0
}

// A sparse file: the bytes past the tone are a hole and cost no disk.
// Refused by its size, it is never read or tokenized.
TEST(ToneBankLoad, FileOverTheLimitIsRefusedWithItsReason) {
  test::TempFile file(test::Crlf("qumbratone 0.7\ntone[1]{on(2) con(1) op[0]{con(2) tl(1)} op[1]{mul(2) tl(0.5)}}\n"),
                      "large.dat");
  // One byte over the limit. The text in front would define tone 1, so its absence shows that
  // nothing was read.
  std::filesystem::resize_file(file.Path(), ToneBank::kMaxFileBytes + 1);
  ToneBank bank;
  EXPECT_FALSE(bank.Load(file.c_str()));
  EXPECT_EQ(bank.OpenError(), "larger than 16777216 bytes");  // 16 MB
  EXPECT_EQ(bank.FindTone(1), nullptr);
}

}  // namespace
}  // namespace qumbra
