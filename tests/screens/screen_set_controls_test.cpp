// The controls of the screen set driven through real frames: menu, knobs,
// channel buttons and the transport buttons.
#include <gtest/gtest.h>

#include <cstring>

#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "screens/knob.h"
#include "screens_test_support.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

// Index k counts the menu buttons from the left, 64 pixels each, and button k opens screen k + 1.
constexpr const char* kMenu[] = {"KB.FULL", "KB.HALF", "KB.FLOW7", "KB.FLOW12", "DRUM FLOW", "OPTION"};

int32_t ChannelButtonX() { return 10; }
// A point inside the button of channel index c, counted from 0: index 2 gives y = 110, index 15
// gives 370.
int32_t ChannelButtonY(int c) { return 70 + 20 * c; }

TEST(ScreenSetMenu, StartsOnTheFullKeyboardAndSwitchesOnAPress) {
  ScreensRig rig;
  EXPECT_EQ(rig.screens.CurrentScreen(), 1);
  // No step names the screen already shown, starting from screen 1, so every press here has to
  // cause a change.
  for (int k : {4, 1, 5, 2, 3, 0}) {
    rig.Click(64 * k + 10, 8);
    EXPECT_EQ(rig.screens.CurrentScreen(), k + 1) << kMenu[k];
  }
}

TEST(ScreenSetMenu, ButtonPicturesAndCentredTexts) {
  ScreensRig rig;
  rig.Frame(64 * 3 + 20, 8);  // over KB.FLOW12, on screen 1
  for (int k = 0; k < 6; ++k) {
    // Rows 0-2 lie above the text.
    const int32_t sheetY = k == 0 ? 160 : k == 3 ? 144 : 128;
    // Sheet rows 128, 144 and 160 hold the normal, hovered and pressed pictures. Button 0 belongs
    // to the current screen and so is drawn pressed, and button 3 lies under the pointer.
    EXPECT_TRUE(SameArea(rig.frame, 64 * k, 0, rig.sheet, 0, sheetY, 64, 3)) << kMenu[k];
    const auto length = static_cast<int32_t>(std::strlen(kMenu[k]));
    // Glyphs are 6 pixels wide, so half a text is length x 3: KB.FULL has 7 characters and starts
    // 32 - 21 = 11 pixels into its button.
    EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnmbl, 64 * k + 32 - length * 3, 4, kMenu[k]));
  }
}

TEST(ScreenSetMenu, PressOfTheCurrentScreenChangesNothing) {
  ScreensRig rig;
  rig.Click(64 + 10, 8);
  ASSERT_EQ(rig.screens.CurrentScreen(), 2);
  const View* view = rig.screens.CurrentView();
  rig.Idle(300, 300);
  // The frame is drawn over by later calls, so its pixels are copied. Idling at the same point
  // before and after the click keeps hover pictures from making a difference.
  std::vector<Pixel16> before(rig.frame.Pixels(), rig.frame.Pixels() + 640 * 480);
  rig.Click(64 + 10, 8);
  rig.Idle(300, 300);
  EXPECT_EQ(rig.screens.CurrentScreen(), 2);
  EXPECT_EQ(rig.screens.CurrentView(), view);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), rig.frame.Pixels()));
}

TEST(ScreenSetMenu, ScreensOutsideOneToSixSelectNoView) {
  ScreensRig rig;
  const View* view = rig.screens.CurrentView();
  // The number is taken as it is, but the former view stays selected, and a frame must still run
  // in that state.
  rig.screens.SwitchTo(7);
  EXPECT_EQ(rig.screens.CurrentScreen(), 7);
  EXPECT_EQ(rig.screens.CurrentView(), view);
  rig.Idle();
  rig.screens.SwitchTo(2);
  EXPECT_EQ(rig.screens.CurrentScreen(), 2);
  EXPECT_NE(rig.screens.CurrentView(), view);
}

TEST(ScreenSetMenu, APressShorterThanAFrameDoesNotSwitch) {
  ScreensRig rig;
  // Both latches in one frame give the left state -1 and no 2, so the menu sees a release without
  // a press.
  rig.Frame(64 * 2 + 5, 5, PointerLatches{.leftDown = true, .leftUp = true});
  EXPECT_EQ(rig.screens.CurrentScreen(), 1);
}

struct KnobCase {
  const char* name;
  int knob;
  int32_t x;  // centre
  int dx, dy;
  uint8_t expected;
};

// The steps are (dx - dy) / 10 with the remainder dropped toward zero, added to the starting
// position and clamped to 0..12. So 35 right turns 6 into 9, 19 left is one step and not two, and
// 400 down would be 40 steps but stops at 0. Once begun, a drag counts wherever the pointer goes.
TEST(ScreenSetKnobs, DragTurnsTenPixelsAStepAndClamps) {
  const KnobCase cases[] = {
      {"35 right from 6", ScreenSet::kSpeedKnob, 60, 35, 0, 9},
      {"100 up from 2", ScreenSet::kFlowSpeedKnob, 180, 0, -100, 12},
      {"9 right is no step", ScreenSet::kTransposeKnob, 120, 9, 0, 6},
      {"19 left is one step down", ScreenSet::kDisplayShiftKnob, 144, -19, 0, 5},
      {"up and left cancel", ScreenSet::kSpeedKnob, 60, -30, -30, 6},
      {"far down clamps at 0", ScreenSet::kMuteLevelKnob, 24, 0, 400, 0},
      {"right and down cancel far outside the box", ScreenSet::kTransposeKnob, 120, 200, 200, 6},
      {"down and right far off the strip", ScreenSet::kTransposeKnob, 120, 60, 0, 12},
  };
  for (const KnobCase& c : cases) {
    ScreensRig rig;
    rig.Drag(c.x, 30, c.x + c.dx, 30 + c.dy);
    EXPECT_EQ(rig.screens.KnobAt(c.knob).Position(), c.expected) << c.name;
    EXPECT_FALSE(rig.screens.KnobAt(c.knob).Dragging()) << c.name;
  }
}

TEST(ScreenSetKnobs, DragStartsOnlyInsideTheHitBox) {
  ScreensRig rig;
  rig.Drag(60 + 6, 30, 60 + 56, 30);  // x + 6 is outside
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kSpeedKnob).Position(), 6);
  // The hit box reaches from 6 pixels before the centre to 5 after it. This drag covers x = 54 to
  // 104, which is 50 pixels or five steps, from 6 to 11.
  rig.Drag(60 - 6, 30 - 6, 60 + 44, 30 - 6);  // top-left corner is inside
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kSpeedKnob).Position(), 11);
}

TEST(ScreenSetKnobs, RightReleaseOverTheKnobRestoresTheDefault) {
  // The settings' level becomes the default of the mute knob, so 10 tells a restored default apart
  // from the usual 6. Dragging 50 pixels down then takes it to 5.
  ScreensRig rig(10);
  rig.Drag(24, 30, 24, 30 + 50);
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kMuteLevelKnob).Position(), 5);
  rig.RightClick(70, 30);  // another knob's box: not this one
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kMuteLevelKnob).Position(), 5);
  rig.RightClick(24, 30);
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kMuteLevelKnob).Position(), 10);
  rig.Drag(180, 30, 230, 30);
  rig.RightClick(180, 30);
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kFlowSpeedKnob).Position(), 2);
}

TEST(ScreenSetKnobs, ActionsReachTheMonitorAndSequencer) {
  ScreensRig rig(10);
  MidiMonitor& monitor = rig.player.monitor;
  rig.Idle();
  EXPECT_EQ(monitor.muteLevel, 10);  // the settings' level, applied in the first frame
  EXPECT_FLOAT_EQ(monitor.speed, 1.0f);
  EXPECT_EQ(monitor.flowSpeedTarget, 64);  // 1.0 x 64
  rig.Drag(60, 30, 95, 30);                // speed 9: 2.0
  // Position 6 means no transposition, so 20 pixels left, two steps down to position 4, give -2.
  // The display shift counts from the same middle.
  rig.Drag(120, 30, 100, 30);              // transpose -2
  rig.Drag(144, 30, 174, 30);              // display shift +3
  rig.Drag(180, 30, 180, 0);               // flow speed 5: 1.7
  rig.Drag(24, 30, 24, 100);               // mute level 3
  rig.Idle();
  EXPECT_FLOAT_EQ(monitor.speed, 2.0f);
  EXPECT_EQ(monitor.transpose, -2);
  EXPECT_EQ(monitor.displayShift, 3);
  // The fraction is dropped, not rounded: 109 would be wrong here.
  EXPECT_EQ(monitor.flowSpeedTarget, 108);  // 1.7 x 64 = 108.8
  EXPECT_EQ(monitor.muteLevel, 3);
  // This moves the knob and its default at once, but the monitor's level follows only when the
  // next frame is run.
  rig.screens.SetMuteLevelKnob(8);
  EXPECT_EQ(monitor.muteLevel, 3);  // in the next frame
  rig.Idle();
  EXPECT_EQ(monitor.muteLevel, 8);
  EXPECT_EQ(rig.screens.KnobAt(ScreenSet::kMuteLevelKnob).DefaultPosition(), 8);
}

TEST(ScreenSetKnobs, AMuteLevelOfSixFromTheSettingsSendsNothing) {
  ScreensRig rig(6);
  rig.player.monitor.SetMute(3, true);
  // Empties the recorder, so that what is found at the end can come only from the two idle frames.
  rig.player.recorder->Take();
  rig.player.monitor.muteLevel = 4;  // changed behind the knob's back
  rig.Idle();
  rig.Idle();
  EXPECT_EQ(rig.player.monitor.muteLevel, 4);
  EXPECT_TRUE(rig.player.recorder->Take().empty());
}

TEST(ScreenSetKnobs, PictureAndValueText) {
  ScreensRig rig;
  rig.Drag(60, 30, 95, 30);  // 9
  rig.Idle();
  // The sheet has one 12 x 12 picture per position, 12 pixels apart from x = 40, so position 9
  // starts at 148. Row 104 holds the normal pictures and row 116 the lit ones.
  EXPECT_TRUE(ShowsKeyed(rig.frame, 54, 24, rig.sheet, 40 + 12 * 9, 104, 12, 12));
  // The text starts 4 pixels per character to the left of the knob's centre + 6: "2.0" at 54 here,
  // and below, for the knob at 24, "6" at 26 and "12" at 22.
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 66 - 12, 37, "2.0"));
  rig.Frame(180, 30);  // hovering lights it
  EXPECT_TRUE(ShowsKeyed(rig.frame, 174, 24, rig.sheet, 40 + 12 * 2, 116, 12, 12));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 186 - 12, 37, "1.0"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 126 - 4, 37, "0"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 30 - 4, 37, "6"));
  rig.Drag(24, 30, 84, 30);  // 6 + 6
  rig.Idle();
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 30 - 8, 37, "12"));
}

TEST(ScreenSetChannelButtons, ClickTogglesMuteAndSendsTheScaledVolume) {
  // On these screens a channel button mutes; on the flow screens 3 to 5 it chooses what is shown
  // instead.
  for (int screen : {1, 2, 6}) {
    ScreensRig rig;
    rig.screens.SwitchTo(static_cast<uint8_t>(screen));
    rig.player.recorder->Take();
    rig.Click(ChannelButtonX(), ChannelButtonY(2));
    EXPECT_TRUE(rig.player.monitor.channels[2].muted) << screen;
    // Muting lowers the channel volume, controller 7, to the mute level's share of 12 instead of
    // silencing the channel, and unmuting sends the full volume again.
    EXPECT_EQ(rig.player.recorder->TakeShorts(), std::vector<uint32_t>{Msg(0xB2, 7, 50)}) << screen;  // 100 x 6 / 12
    rig.Click(ChannelButtonX(), ChannelButtonY(2));
    EXPECT_FALSE(rig.player.monitor.channels[2].muted);
    EXPECT_EQ(rig.player.recorder->TakeShorts(), std::vector<uint32_t>{Msg(0xB2, 7, 100)});
  }
}

TEST(ScreenSetChannelButtons, DoubleClickLeavesExactlyThatChannelUnmuted) {
  ScreensRig rig;
  rig.Click(ChannelButtonX(), ChannelButtonY(7));  // muted before: the double click's own toggle is overridden
  rig.player.recorder->Take();
  rig.DoubleClick(ChannelButtonX(), ChannelButtonY(4));
  for (int c = 0; c < 16; ++c) EXPECT_EQ(rig.player.monitor.channels[c].muted, c != 4) << c;
  // The first click mutes 4 and the second unmutes it; then one send for
  // each channel the selection mutes, in channel order (7 already was).
  std::vector<uint32_t> expected = {Msg(0xB4, 7, 50), Msg(0xB4, 7, 100)};
  for (int c = 0; c < 16; ++c)
    if (c != 4 && c != 7) expected.push_back(Msg(0xB0 | c, 7, 50));
  EXPECT_EQ(rig.player.recorder->TakeShorts(), expected);
  // A right click unmutes all sixteen channels, not just the one under the pointer.
  rig.RightClick(ChannelButtonX(), ChannelButtonY(12));
  for (int c = 0; c < 16; ++c) EXPECT_FALSE(rig.player.monitor.channels[c].muted) << c;
}

TEST(ScreenSetChannelButtons, FlowAndDrumFlowScreensPickWhatIsShown) {
  for (int screen : {3, 4}) {
    ScreensRig rig;
    rig.screens.SwitchTo(static_cast<uint8_t>(screen));
    auto shown = [&rig](int c) { return rig.player.monitor.channels[c].flowDisplay.Load(); };
    // Channels 0 to 3 are shown at first, so a click on 8 adds a channel and a click on 0 takes
    // one away.
    rig.Click(ChannelButtonX(), ChannelButtonY(8));
    EXPECT_TRUE(shown(8));
    rig.Click(ChannelButtonX(), ChannelButtonY(0));
    EXPECT_FALSE(shown(0));
    rig.DoubleClick(ChannelButtonX(), ChannelButtonY(11));
    for (int c = 0; c < 16; ++c) EXPECT_EQ(shown(c), c == 11) << screen << ", " << c;
    // The right click returns to that first set of four rather than showing all channels.
    rig.RightClick(ChannelButtonX(), ChannelButtonY(11));
    for (int c = 0; c < 16; ++c) EXPECT_EQ(shown(c), c < 4) << screen << ", " << c;
    for (int c = 0; c < 16; ++c) EXPECT_FALSE(rig.player.monitor.channels[c].muted);
  }
  ScreensRig rig;
  rig.screens.SwitchTo(5);
  auto shown = [&rig](int c) { return rig.player.monitor.channels[c].drumFlowDisplay.Load(); };
  // Only index 9, MIDI's usual drum channel 10, is shown at first. This click adds 3, so the
  // double click on 6 has to clear both 3 and 9.
  rig.Click(ChannelButtonX(), ChannelButtonY(3));
  rig.DoubleClick(ChannelButtonX(), ChannelButtonY(6));
  for (int c = 0; c < 16; ++c) EXPECT_EQ(shown(c), c == 6) << c;
  rig.RightClick(ChannelButtonX(), ChannelButtonY(0));
  for (int c = 0; c < 16; ++c) EXPECT_EQ(shown(c), c == 9) << c;
  EXPECT_TRUE(rig.player.recorder->Take().empty());  // showing is no message
}

TEST(ScreenSetChannelButtons, LabelColourShowsStateAndPointer) {
  ScreensRig rig;
  rig.Click(ChannelButtonX(), ChannelButtonY(1));  // channel 2 muted
  rig.Frame(ChannelButtonX(), ChannelButtonY(5));  // over channel 6
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 3, 69, "A01"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnmdk, 3, 89, "A02"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnmlt, 3, 169, "A06"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 3, 369, "A16"));
  // The dark label now means "not shown" instead of "muted": A01 turns dark here although it was
  // never muted.
  rig.screens.SwitchTo(5);  // only channel 10 shown in the drum flow
  rig.Idle();
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnmdk, 3, 69, "A01"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 3, 249, "A10"));
}

TEST(ScreenSetTransport, PlayPausesAndResumesAndStopStops) {
  ScreensRig rig;
  Sequencer& sequencer = rig.player.sequencer;
  // x = 250 lies in the play button, 240 to 263, and x = 230 in the stop button, 224 to 239.
  rig.Click(250, 428);
  EXPECT_EQ(sequencer.GetState(), Sequencer::kNoSong);  // nothing without a song
  EXPECT_TRUE(rig.player.recorder->Take().empty());
  ASSERT_TRUE(rig.LoadShortSong());
  ASSERT_EQ(sequencer.GetState(), Sequencer::kStopped);
  rig.Click(250, 428);
  EXPECT_EQ(sequencer.GetState(), Sequencer::kPlaying);
  rig.player.Steps(10);
  rig.Click(250, 428);
  EXPECT_EQ(sequencer.GetState(), Sequencer::kPaused);
  rig.Click(250, 428);
  EXPECT_EQ(sequencer.GetState(), Sequencer::kPlaying);
  rig.Click(230, 428);
  EXPECT_EQ(sequencer.GetState(), Sequencer::kStopped);
}

// Rows 128, 144 and 160 are again normal, hovered and pressed. Unlike APPLY and SAVE on the option
// screen, a transport button loses its press as soon as the pointer leaves it, and only a new
// press brings it back.
TEST(ScreenSetTransport, PressedWhileHeldInsideOnly) {
  ScreensRig rig;
  const int32_t stopSheetX = 112;
  rig.Idle();
  EXPECT_TRUE(SameArea(rig.frame, 224, 420, rig.sheet, stopSheetX, 128, 16, 16));
  rig.Frame(230, 428);
  EXPECT_TRUE(SameArea(rig.frame, 224, 420, rig.sheet, stopSheetX, 144, 16, 16));
  rig.Frame(230, 428, PointerLatches{.leftDown = true});
  EXPECT_TRUE(SameArea(rig.frame, 224, 420, rig.sheet, stopSheetX, 160, 16, 16));
  rig.Frame(231, 429);
  EXPECT_TRUE(SameArea(rig.frame, 224, 420, rig.sheet, stopSheetX, 160, 16, 16));
  rig.Frame(250, 429);  // left it: the play button is only under the pointer
  EXPECT_TRUE(SameArea(rig.frame, 224, 420, rig.sheet, stopSheetX, 128, 16, 16));
  EXPECT_TRUE(SameArea(rig.frame, 240, 420, rig.sheet, 128, 144, 24, 16));
  rig.Frame(230, 428);  // back, still held: pressed no more
  EXPECT_TRUE(SameArea(rig.frame, 224, 420, rig.sheet, stopSheetX, 144, 16, 16));
}

TEST(ScreenSetUpdate, AHandedFileIsLoadedAndPlayed) {
  ScreensRig rig;
  TempFile file(Smf(96, {Ev(0, {0x90, 64, 90}) + Ev(96, {0x80, 64, 0})}), "handed.mid");
  rig.Frame(300, 300, {}, file.c_str());
  EXPECT_TRUE(rig.player.song.Loaded());
  EXPECT_EQ(rig.player.sequencer.GetState(), Sequencer::kPlaying);
  // A file that cannot be loaded still costs the current song: playback ends in the state without
  // a song and does not go on with the old one.
  rig.Frame(300, 300, {}, "/nonexistent/none.mid");
  EXPECT_FALSE(rig.player.song.Loaded());
  EXPECT_EQ(rig.player.sequencer.GetState(), Sequencer::kNoSong);
}

}  // namespace
}  // namespace qumbra::test
