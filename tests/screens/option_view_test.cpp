// The OPTION screen on real frames: its rows, choices and colours at their
// places, clicks on the choices, and APPLY and SAVE carried out by the real
// settings code on the player's own objects.
#include "screens/option_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "audio/frame_timer.h"
#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/sequencer.h"
#include "screens/option_actions.h"
#include "screens_test_support.h"
#include "shell/settings_apply.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

using Bytes = std::array<uint8_t, Settings::kSize>;

struct ExpectedRow {
  const char* label;
  int32_t spacing;
  std::vector<const char*> choices;  // none: a heading
};

// Row i at (220, 96 + 16 i); choice k at x = 348 + k x spacing.
const ExpectedRow kRows[13] = {
    {"OUTPUT:", 72, {"[MM-OUT]'", "[MS-SS]", "[QUMBRA]", "[NULL]"}},
    {"MS-SS", 72, {}},
    {"  SAMPLIN'RATE:", 72, {"[11025]", "[22050]'", "[44100]"}},
    {"  EFFECT:", 54, {"[NO]'", "[YES]"}},
    {"QUMBRA", 72, {}},
    {"  BUFFER-LEN:", 54, {"[50ms]", "[75ms]", "[100ms]'", "[150ms]", "[200ms]"}},
    {"  VOICE:", 54, {"[8]", "[16]", "[24]'", "[32]", "[64]"}},
    {"  LEVEL-SHIFT:", 54, {"[4]", "[5]", "[6]'", "[7]", "[8]"}},
    {"DEF-MUTELV:", 36, {"[0]", "[2]", "[4]", "[6]'", "[8]", "[10]", "[12]"}},
    {"MOUSE-CURSOR:", 54, {"[NO]'", "[YES]"}},
    {"SLEEP(ACTIVE):", 54, {"[0ms]", "[1ms]'", "[2ms]", "[5ms]", "[10ms]"}},
    {"SLEEP(NON-ACTIVE):", 54, {"[10ms]", "[20ms]", "[30ms]'", "[40ms]", "[50ms]"}},
    {"FPS-LIMIT:", 54, {"[60]'", "[80]", "[100]", "[120]", "[NULL]"}},
};
// The settings byte of each row; -1 for the headings.
constexpr int kByteOfRow[13] = {0, -1, 1, 2, -1, 3, 4, 5, 6, 7, 8, 9, 10};

int32_t RowY(int row) { return 96 + 16 * row; }
int32_t ChoiceX(int row, int k) { return 220 + 128 + k * kRows[row].spacing; }
int32_t TextWidth(const char* text) { return 6 * static_cast<int32_t>(std::strlen(text)); }

constexpr Rect kApply{326, 336, 390, 352};
constexpr Rect kSave{454, 336, 518, 352};
constexpr int32_t kAway = 600;  // a pointer position over nothing: (600, 470)

void EnterOptions(ScreensRig& rig) {
  rig.Click(64 * 5 + 10, 8);
  ASSERT_EQ(rig.screens.CurrentScreen(), 6);
  rig.Idle();
}

const OptionView& Options(const ScreensRig& rig) {
  EXPECT_EQ(rig.screens.CurrentScreen(), 6);
  return *dynamic_cast<const OptionView*>(rig.screens.CurrentView());
}

Bytes Record(const ScreensRig& rig) { return Options(rig).BuildRecord().bytes; }

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes b{};
  if (got.size() != b.size()) return Bytes{0xFF};
  std::copy(got.begin(), got.end(), b.begin());
  return b;
}

// Each choice of each row in the colour its state asks for: green when
// selected (by the settings index of its byte), else light while the
// pointer is inside its text, else normal.
void ExpectRows(const ScreensRig& rig, const Bytes& selected, int32_t px, int32_t py) {
  for (int row = 0; row < 13; ++row) {
    EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 220, RowY(row), kRows[row].label));
    for (size_t k = 0; k < kRows[row].choices.size(); ++k) {
      const char* text = kRows[row].choices[k];
      const int32_t x = ChoiceX(row, static_cast<int>(k));
      const bool inside = px >= x && px < x + TextWidth(text) && py >= RowY(row) && py < RowY(row) + 8;
      const bool chosen = selected[static_cast<size_t>(kByteOfRow[row])] == k;
      const BitmapFont& font = chosen ? rig.fonts.txnmbr : inside ? rig.fonts.txnmlt : rig.fonts.txnm;
      EXPECT_TRUE(ShowsText(rig.frame, font, x, RowY(row), text)) << "row " << row << " " << text;
    }
  }
}

TEST(OptionView, FrameShowsTheRowsPanelsAndButtons) {
  ScreensRig rig;
  EnterOptions(rig);
  ExpectRows(rig, Settings().bytes, kAway, 470);
  // No more choices than those, and as many as the settings byte has.
  for (int row = 0; row < 13; ++row) {
    const auto count = static_cast<int32_t>(kRows[row].choices.size());
    EXPECT_EQ(Options(rig).Row(row).ChoiceCount(), count) << kRows[row].label;
    if (kByteOfRow[row] >= 0) {
      EXPECT_EQ(Settings::Choices(kByteOfRow[row]), count) << kRows[row].label;
    }
  }
  // Two panels: the header and one over the whole view area, each with its title strip.
  for (int32_t r = 0; r < 8; ++r) {
    EXPECT_EQ(rig.frame.PixelAt(300, 44 + r), rig.sheet.PixelAt(0, r));
    EXPECT_EQ(rig.frame.PixelAt(300, 64 + r), rig.sheet.PixelAt(0, r));
  }
  EXPECT_EQ(rig.frame.PixelAt(250, 60), rig.panels.BodyColour());
  EXPECT_EQ(rig.frame.PixelAt(230, 370), rig.panels.BodyColour());
  EXPECT_EQ(rig.frame.PixelAt(600, 200), rig.panels.BodyColour());
  // The menu's normal picture (rows 0-3 lie above the text), texts centred.
  EXPECT_TRUE(SameArea(rig.frame, kApply.left, kApply.top, rig.sheet, 0, 128, 64, 4));
  EXPECT_TRUE(SameArea(rig.frame, kSave.left, kSave.top, rig.sheet, 0, 128, 64, 4));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnmbl, 326 + 32 - 15, 340, "APPLY"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnmbl, 454 + 32 - 12, 340, "SAVE"));
  // Under the pointer.
  rig.Frame(kSave.left, kSave.bottom - 1);
  EXPECT_TRUE(SameArea(rig.frame, kSave.left, kSave.top, rig.sheet, 0, 144, 64, 4));
  EXPECT_TRUE(SameArea(rig.frame, kApply.left, kApply.top, rig.sheet, 0, 128, 64, 4));
}

TEST(OptionView, ChoiceUnderThePointerIsLightUnlessSelected) {
  ScreensRig rig;
  EnterOptions(rig);
  const Bytes defaults = Settings().bytes;
  const struct {
    int32_t x, y;
  } places[] = {
      {ChoiceX(5, 4), RowY(5)},                                 // first pixel of "[200ms]"
      {ChoiceX(5, 4) + TextWidth("[200ms]") - 1, RowY(5) + 7},  // its last
      {ChoiceX(5, 4) + TextWidth("[200ms]"), RowY(5)},          // just past it: none
      {ChoiceX(8, 3) + 2, RowY(8) + 2},                         // the selected "[6]'": stays green
      {ChoiceX(0, 1) + 10, RowY(0) + 3},
  };
  for (const auto& p : places) {
    rig.Frame(p.x, p.y);
    ExpectRows(rig, defaults, p.x, p.y);
  }
}

TEST(OptionView, PressAnywhereOnAChoicesTextSelectsItAndNothingElseDoes) {
  const struct {
    const char* name;
    int32_t x, y;
    int byte;  // -1: nothing changes
    uint8_t index;
  } cases[] = {
      {"first pixel", ChoiceX(0, 2), RowY(0), 0, 2},
      {"last pixel", ChoiceX(0, 3) + TextWidth("[NULL]") - 1, RowY(0) + 7, 0, 3},
      {"the apostrophe", ChoiceX(5, 2) + TextWidth("[100ms]'") - 1, RowY(5), 3, 2},
      {"mute level 12", ChoiceX(8, 6) + 5, RowY(8) + 4, 6, 6},
      {"frame rate no limit", ChoiceX(12, 4) + 1, RowY(12) + 1, 10, 4},
      {"sampling rate", ChoiceX(2, 2), RowY(2), 1, 2},
      {"effect", ChoiceX(3, 1), RowY(3), 2, 1},
      {"voices", ChoiceX(6, 0), RowY(6), 4, 0},
      {"level shift", ChoiceX(7, 4), RowY(7), 5, 4},
      {"mouse cursor", ChoiceX(9, 1), RowY(9), 7, 1},
      {"sleep active", ChoiceX(10, 0), RowY(10), 8, 0},
      {"sleep inactive", ChoiceX(11, 4), RowY(11), 9, 4},
      {"gap after a text", ChoiceX(5, 0) + TextWidth("[50ms]"), RowY(5), -1, 0},
      {"gap before the next", ChoiceX(5, 1) - 1, RowY(5) + 4, -1, 0},
      {"below a text", ChoiceX(5, 1), RowY(5) + 8, -1, 0},
      {"above a text", ChoiceX(9, 1), RowY(9) - 1, -1, 0},
      {"a label", 230, RowY(5) + 3, -1, 0},
      {"heading MS-SS where a choice would be", ChoiceX(1, 0) + 3, RowY(1) + 3, -1, 0},
      {"heading QUMBRA", 225, RowY(4) + 3, -1, 0},
      {"heading QUMBRA's right", ChoiceX(4, 1) + 3, RowY(4) + 3, -1, 0},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    EnterOptions(rig);
    Bytes want = Settings().bytes;
    if (c.byte >= 0) want[static_cast<size_t>(c.byte)] = c.index;
    rig.Click(c.x, c.y);
    EXPECT_EQ(Record(rig), want) << c.name;
    rig.Idle();
    ExpectRows(rig, want, kAway, 470);
  }
}

TEST(OptionView, HeldButtonsAndMovesOntoChoicesSelectNothing) {
  ScreensRig rig;
  EnterOptions(rig);
  // Down elsewhere, then held across choices and released on one.
  rig.Drag(300, 320, ChoiceX(0, 3) + 3, RowY(0) + 3);
  EXPECT_EQ(Record(rig), Settings().bytes);
  // The right button selects nothing.
  rig.RightClick(ChoiceX(0, 3) + 3, RowY(0) + 3);
  EXPECT_EQ(Record(rig), Settings().bytes);
}

// Entering the screen (after start-up, or again after leaving it) shows
// the running settings; edits neither applied nor saved are gone.
TEST(OptionView, ActivateShowsTheRunningSettings) {
  TempFile file(std::string{2, 0, 1, 4, 0, 4, 5, 1, 0, 4, 3}, "setting.dat");
  ScreensRig rig;
  rig.settings.Load(file.c_str());
  ASSERT_TRUE(rig.screens.Init(rig.context, rig.settings));  // start-up reads the file first
  EnterOptions(rig);
  const Bytes loaded = {2, 0, 1, 4, 0, 4, 5, 1, 0, 4, 3};
  const OptionView& view = Options(rig);
  EXPECT_EQ(Record(rig), loaded);
  ExpectRows(rig, loaded, kAway, 470);
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnmbr, ChoiceX(8, 5), RowY(8), "[10]"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnmbr, ChoiceX(9, 1), RowY(9), "[YES]"));
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kMuteLevelKnob).Position(), 10);

  rig.Click(ChoiceX(9, 0), RowY(9));
  rig.Click(ChoiceX(0, 3), RowY(0));
  rig.Click(10, 8);  // KB.FULL
  ASSERT_EQ(rig.screens.CurrentScreen(), 1);
  EXPECT_EQ(view.BuildRecord().bytes[7], 0);  // kept while away...
  EnterOptions(rig);
  EXPECT_EQ(Record(rig), loaded);  // ...and reloaded on return
  // A byte out of range shows its default.
  rig.settings.bytes[Settings::kVoice] = 9;
  rig.Click(10, 8);
  EnterOptions(rig);
  EXPECT_EQ(Record(rig)[Settings::kVoice], 2);
}

// What the player does for the two buttons, on the rig's own objects: the
// rig's settings are the running ones.
class PlayerOptions final : public OptionActions {
 public:
  PlayerOptions(ScreensRig& rig, std::string path) : path_(std::move(path)) {
    targets.current = &rig.settings;
    targets.sequencer = &rig.player.sequencer;
    targets.port = &rig.player.port;
    targets.frameTimer = &timer;
    targets.showSystemPointer = [this](bool shown) { pointerShown = shown; };
    targets.setMuteLevelKnob = [&rig](uint8_t level) { rig.screens.SetMuteLevelKnob(level); };
    rig.context.options = this;
    EXPECT_TRUE(rig.screens.Init(rig.context, rig.settings));
  }
  void Apply(const Settings& edited) override {
    ++applies;
    ApplySettings(edited, targets);
  }
  bool Save(const Settings& edited) override {
    ++saves;
    return edited.Save(path_.c_str(), &reason);
  }

  VirtualClock clock;
  FrameTimer timer{clock};
  SettingsApplyTargets targets;
  std::optional<bool> pointerShown;
  std::string reason;
  int applies = 0;
  int saves = 0;

 private:
  std::string path_;
};

TEST(OptionView, SaveWritesTheEditedRecordOnlyAndApplyMakesItRunning) {
  TempFile file(std::string(11, '\0'), "setting.dat");
  ScreensRig rig;
  PlayerOptions options(rig, file.Path());
  EnterOptions(rig);
  const Bytes running = rig.settings.bytes;
  rig.Click(ChoiceX(9, 1), RowY(9));    // MOUSE-CURSOR [YES]
  rig.Click(ChoiceX(8, 0), RowY(8));    // DEF-MUTELV [0]
  rig.Click(ChoiceX(12, 2), RowY(12));  // FPS-LIMIT [100]
  Bytes edited = running;
  edited[7] = 1;
  edited[6] = 0;
  edited[10] = 2;

  rig.Click(kSave.left + 1, kSave.top + 1);
  EXPECT_EQ(options.saves, 1);
  EXPECT_EQ(ReadBytes(file.Path()), edited);
  EXPECT_EQ(rig.settings.bytes, running);  // the file alone
  EXPECT_EQ(options.applies, 0);
  EXPECT_FALSE(options.pointerShown.has_value());
  EXPECT_EQ(options.timer.TargetRate(), 60.0);
  // Leaving and entering again: the running settings; the next start reads the file.
  rig.Click(64 + 10, 8);
  EnterOptions(rig);
  EXPECT_EQ(Record(rig), running);
  Settings nextStart;
  nextStart.Load(file.c_str());
  EXPECT_EQ(nextStart.bytes, edited);

  rig.Click(ChoiceX(9, 1), RowY(9));
  rig.Click(ChoiceX(8, 0), RowY(8));
  rig.Click(ChoiceX(12, 2), RowY(12));
  rig.Frame(kApply.right - 1, kApply.bottom - 1, PointerLatches{.leftDown = true});
  // At once, in the frame of the press.
  EXPECT_EQ(options.applies, 1);
  EXPECT_EQ(options.pointerShown, true);
  EXPECT_EQ(rig.settings.bytes, edited);
  EXPECT_EQ(options.timer.TargetRate(), 100.0);
  rig.Frame(kApply.right - 1, kApply.bottom - 1, PointerLatches{.leftUp = true});
  rig.Idle();
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kMuteLevelKnob).Position(), 0);
  EXPECT_EQ(options.saves, 1);
}

TEST(OptionView, ApplyOfAnotherOutputStopsPlaybackAndOpensIt) {
  TempFile file("", "setting.dat");
  ScreensRig rig;
  PlayerOptions options(rig, file.Path());
  ASSERT_TRUE(rig.LoadShortSong());
  rig.player.sequencer.Play();
  const MidiPort* before = rig.player.port.Port();
  EnterOptions(rig);
  rig.Click(ChoiceX(2, 0), RowY(2));  // a sampling rate: MIDI-OUT stays
  rig.Click(kApply.left, kApply.top);
  EXPECT_EQ(rig.player.port.Port(), before);
  EXPECT_TRUE(rig.player.sequencer.Playing());
  EXPECT_EQ(rig.settings.bytes[Settings::kSamplingRate], 0);

  rig.Click(ChoiceX(0, 3), RowY(0));  // [NULL]
  rig.Click(kApply.left, kApply.top);
  EXPECT_EQ(options.applies, 2);
  EXPECT_EQ(rig.player.sequencer.GetState(), Sequencer::kStopped);
  EXPECT_EQ(rig.player.port.Kind(), kPortNull);
  EXPECT_EQ(rig.settings.bytes[Settings::kOutput], 3);
}

TEST(OptionView, ButtonHeldWhileThePointerMovesAwayStaysPressedAndActsOnce) {
  TempFile file("", "setting.dat");
  ScreensRig rig;
  PlayerOptions options(rig, file.Path());
  EnterOptions(rig);
  const Rect buttons[] = {kApply, kSave};
  for (const Rect& b : buttons) {
    const OptionButton& button = b == kApply ? Options(rig).ApplyButton() : Options(rig).SaveButton();
    rig.Frame(b.left + 20, b.top + 8, PointerLatches{.leftDown = true});
    EXPECT_TRUE(button.Pressed());
    for (const auto& [x, y] : {std::pair{b.left + 40, b.top + 20}, std::pair{100, 100}, std::pair{630, 470}}) {
      rig.Frame(x, y);
      EXPECT_TRUE(button.Pressed()) << button.Text() << " at " << x << ", " << y;
      EXPECT_TRUE(SameArea(rig.frame, b.left, b.top, rig.sheet, 0, 160, 64, 4)) << button.Text();
    }
    rig.Frame(630, 470, PointerLatches{.leftUp = true});
    EXPECT_FALSE(button.Pressed());
    EXPECT_TRUE(SameArea(rig.frame, b.left, b.top, rig.sheet, 0, 128, 64, 4)) << button.Text();
  }
  EXPECT_EQ(options.applies, 1);
  EXPECT_EQ(options.saves, 1);
  // Down elsewhere and held onto a button: neither pressed nor acting.
  rig.Drag(300, 320, kApply.left + 5, kApply.top + 5);
  rig.Frame(kApply.left + 5, kApply.top + 5);
  EXPECT_FALSE(Options(rig).ApplyButton().Pressed());
  EXPECT_EQ(options.applies, 1);
  // Each click acts once more; one just outside does not.
  rig.Click(kApply.right, kApply.top);
  rig.Click(kApply.left, kApply.bottom);
  EXPECT_EQ(options.applies, 1);
  rig.Click(kApply.left, kApply.top);
  rig.Click(kApply.left, kApply.top);
  EXPECT_EQ(options.applies, 3);
}

// A save that fails changes nothing else and tells the player why.
TEST(OptionView, SaveIntoAFolderThatIsGoneGivesTheReason) {
  TempFile anchor("", "anchor");
  ScreensRig rig;
  PlayerOptions options(rig, (std::filesystem::path(anchor.Path()).parent_path() / "gone" / "setting.dat").string());
  EnterOptions(rig);
  const Bytes running = rig.settings.bytes;
  rig.Click(ChoiceX(0, 2), RowY(0));
  rig.Click(kSave.left, kSave.top);
  EXPECT_EQ(options.saves, 1);
  EXPECT_EQ(options.reason, "No such file or directory");
  EXPECT_EQ(rig.settings.bytes, running);
  EXPECT_EQ(Record(rig)[0], 2);  // the edit stays on the screen
}

// Without the player's actions the buttons press but do nothing.
TEST(OptionView, WithoutActionsTheButtonsDoNothing) {
  ScreensRig rig;
  EnterOptions(rig);
  const Bytes running = rig.settings.bytes;
  rig.Click(ChoiceX(0, 3), RowY(0));
  rig.Frame(kApply.left, kApply.top, PointerLatches{.leftDown = true});
  EXPECT_TRUE(Options(rig).ApplyButton().Pressed());
  rig.Frame(kApply.left, kApply.top, PointerLatches{.leftUp = true});
  rig.Click(kSave.left, kSave.top);
  EXPECT_EQ(rig.settings.bytes, running);
  EXPECT_EQ(Record(rig)[0], 3);
}

}  // namespace
}  // namespace qumbra::test
