#include "player/sounding_notes.h"

#include <gtest/gtest.h>

namespace qumbra {
namespace {

TEST(SoundingNote, AttackMovesFromTheVelocityToFiveSixthsAndSettles) {
  SoundingNote n(0, 60, 120);
  EXPECT_FLOAT_EQ(n.level, 120.0f);
  EXPECT_FLOAT_EQ(n.targetLevel, 100.0f);
  n.UpdateDisplay(64);
  EXPECT_FLOAT_EQ(n.level, 110.0f);
  EXPECT_EQ(n.phase, SoundingNote::kAttack);
  n.UpdateDisplay(64);
  EXPECT_FLOAT_EQ(n.level, 100.0f);
  n.UpdateDisplay(5);  // past 128 ms
  EXPECT_EQ(n.phase, SoundingNote::kSustain);
  EXPECT_EQ(n.phaseTime, 0u);
  EXPECT_EQ(n.age, 133u);
  n.UpdateDisplay(500);
  EXPECT_FLOAT_EQ(n.level, 100.0f);
  EXPECT_FALSE(n.Finished());
}

TEST(SoundingNote, TargetIsWholeUnits) {
  EXPECT_FLOAT_EQ(SoundingNote(0, 60, 100).targetLevel, 83.0f);  // 10000 / 120
  EXPECT_FLOAT_EQ(SoundingNote(0, 60, 1).targetLevel, 0.0f);
}

TEST(SoundingNote, ReleaseFadesAThirdOfAUnitPerMillisecondDownToZero) {
  SoundingNote n(0, 60, 90);
  n.UpdateDisplay(200);
  ASSERT_EQ(n.phase, SoundingNote::kSustain);
  n.released = true;
  n.UpdateDisplay(30);
  EXPECT_EQ(n.phase, SoundingNote::kRelease);
  EXPECT_EQ(n.phaseTime, 0u);
  EXPECT_FLOAT_EQ(n.level, 90.0f - 30 * 0.33333334f);
  n.UpdateDisplay(300);
  EXPECT_FLOAT_EQ(n.level, 0.0f);
}

TEST(SoundingNoteList, NoteReleasedRightAfterItsStartIsGone505MsLater) {
  SoundingNoteList list;
  list.Add(3, 64, 100);
  list.Release(3, 64);
  list.Update(5);  // turns to release
  for (int ms = 5; ms < 505; ms += 5) {
    list.Update(5);
    ASSERT_EQ(list.Size(), 1u) << ms;
  }
  list.Update(5);
  EXPECT_EQ(list.Size(), 0u);
}

TEST(SoundingNoteList, WalksInStartOrderAndClears) {
  SoundingNoteList list;
  list.Add(0, 60, 1);
  list.Add(1, 62, 2);
  list.Add(0, 60, 3);
  list.Release(0, 60);
  std::vector<int> velocities;
  std::vector<bool> released;
  list.Walk([&](const SoundingNote& n) {
    velocities.push_back(n.velocity);
    released.push_back(n.released);
  });
  EXPECT_EQ(velocities, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(released, (std::vector<bool>{true, false, true}));
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
}

}  // namespace
}  // namespace qumbra
