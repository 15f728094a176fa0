// APPLY in the running player reaches the frame timer, the pointer and the
// mute-level knob; SAVE writes the edited record into "setting.dat".
#include "player_app/settings_actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/frame_timer.h"
#include "player_app/pointer.h"
#include "screens/screens_test_support.h"
#include "shell/settings.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

TEST(SettingsActionsTest, ApplyReachesTheFrameRateThePointerAndTheMuteLevel) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  test::ScreensRig rig;
  FrameTimer timer;
  ASSERT_TRUE(timer.Init());
  Pointer pointer;
  pointer.ShowSystem(false);
  SettingsActions actions(timer, pointer, rig.screens);

  Settings edited = CurrentSettings();  // the same output: the port stays
  edited.bytes[Settings::kFpsLimit] = 2;     // 100 frames a second
  edited.bytes[Settings::kMouseCursor] = 1;  // the system pointer shown
  edited.bytes[Settings::kMuteLevel] = 5;    // 10
  actions.Apply(edited);
  EXPECT_EQ(CurrentSettings().bytes, edited.bytes);
  EXPECT_DOUBLE_EQ(timer.TargetRate(), 100.0);
  EXPECT_FALSE(pointer.SystemHidden());
  pointer.Update(10, 10, true, {});
  EXPECT_FALSE(pointer.SystemHidden()) << "wanted: it stays over the window";
  rig.Idle();  // the knob takes its new value in the next frame
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kMuteLevelKnob).Position(), 10);
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kMuteLevelKnob).DefaultPosition(), 10);

  edited.bytes[Settings::kFpsLimit] = 4;  // no limit
  edited.bytes[Settings::kMouseCursor] = 0;
  actions.Apply(edited);
  EXPECT_DOUBLE_EQ(timer.TargetRate(), 0.0);
  pointer.Update(10, 10, true, {});
  EXPECT_TRUE(pointer.SystemHidden());
}

TEST(SettingsActionsTest, SaveWritesTheEditedRecordBesideTheProgram) {
  test::TempFile anchor("", "anchor");
  const fs::path folder = fs::path(anchor.Path()).parent_path();
  const fs::path before = fs::current_path();
  ASSERT_EQ(chdir(folder.c_str()), 0);
  FrameTimer timer;
  Pointer pointer;
  ScreenSet screens;
  SettingsActions actions(timer, pointer, screens);
  Settings edited;
  edited.bytes[Settings::kVoice] = 4;
  const bool saved = actions.Save(edited);
  std::ifstream file(folder / Settings::kFileName, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  fs::remove(folder / Settings::kFileName);
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_TRUE(saved);
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(edited.bytes.data()), Settings::kSize));
}

}  // namespace
}  // namespace qumbra
