/*
 * Owns the shared controls and the six views and runs them frame by frame. Init puts the controls
 * into an update and a draw list; the current view stays outside them, behind a hook pair that
 * SetViewHooks replaces. Update loads a handed file, takes a snapshot of the song position, then
 * polls the controls and the view. Draw shows that snapshot, so it belongs after Update.
 */
#include "screens/screen_set.h"

#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "screens/view.h"
#include "shell/settings.h"

namespace qumbra {

namespace {

constexpr const char* kMenuTexts[ScreenSet::kScreens] = {"KB.FULL",   "KB.HALF",   "KB.FLOW7",
                                                         "KB.FLOW12", "DRUM FLOW", "OPTION"};

struct KnobPlace {
  Knob::Kind kind;
  int32_t x;
  uint8_t defaultPosition;
};
constexpr int32_t kKnobY = 30;
// Flow speed starts at position 2 because its factor 1.0 is there; the other speed has 1.0 at 6.
// An entry's index is its index in knobs_, which kMuteLevelKnob relies on.
constexpr KnobPlace kKnobPlaces[ScreenSet::kKnobs] = {{Knob::Kind::kMuteLevel, 24, 6},
                                                      {Knob::Kind::kSpeed, 60, 6},
                                                      {Knob::Kind::kTranspose, 120, 6},
                                                      {Knob::Kind::kDisplayShift, 144, 6},
                                                      {Knob::Kind::kFlowSpeed, 180, 2}};

}  // namespace

ScreenSet::ScreenSet() = default;

// The controls' hooks leave the lists as they go; the lists, declared
// before the controls, go last.
ScreenSet::~ScreenSet() = default;

bool ScreenSet::Init(const ScreenContext& context, const Settings& settings) {
  if (!context.Complete()) return false;
  // The controls and views get the address of this copy, so the caller's ScreenContext may go, but
  // this object must stay where it is.
  context_ = context;
  const Surface16& sheet = *context_.sheet;

  statusPanel_.Init(context_);
  channelStrip_.Init(context_);
  fullKeyboard_.Init(context_);
  halfKeyboard_.Init(context_, scrollBar_);
  flow7_.Init(context_, scrollBar_, kFlow7Layout);
  flow12_.Init(context_, scrollBar_, kFlow12Layout);
  drumFlow_.Init(context_);
  option_.Init(context_, settings);

  // Insertion order is polling and drawing order.
  for (uint8_t c = 0; c < 16; ++c) {
    channelButtons_[c].Init(context_, c);
    updateList_.Append(channelButtons_[c].updateHook);
    drawList_.Append(channelButtons_[c].drawHook);
  }
  for (int32_t k = 0; k < kScreens; ++k) {
    menuButtons_[static_cast<size_t>(k)].Init(context_, *this, k, kMenuTexts[k]);
    updateList_.Append(menuButtons_[static_cast<size_t>(k)].updateHook);
    drawList_.Append(menuButtons_[static_cast<size_t>(k)].drawHook);
  }
  knobPictures_.Init(sheet);
  for (size_t k = 0; k < knobs_.size(); ++k) {
    const KnobPlace& place = kKnobPlaces[k];
    knobs_[k].Init(context_, knobPictures_, place.kind, place.x, kKnobY, place.defaultPosition);
    updateList_.Append(knobs_[k].updateHook);
    drawList_.Append(knobs_[k].drawHook);
  }
  // Overrides the table's 6 as position and default; a different level reaches the monitor at the
  // knob's first Update.
  knobs_[kMuteLevelKnob].SetValueAndDefault(settings.MuteLevelValue());
  playButton_.Init(context_, TransportButton::Kind::kPlay);
  stopButton_.Init(context_, TransportButton::Kind::kStop);
  updateList_.Append(playButton_.updateHook);
  drawList_.Append(playButton_.drawHook);
  updateList_.Append(stopButton_.updateHook);
  drawList_.Append(stopButton_.drawHook);

  scrollBarDrawer_.Build(sheet);  // without it the bar is not drawn, but still works
  scrollBar_.Init(context_, scrollBarDrawer_, kScrollX, kScrollY, kScrollLength, kScrollTotal, kScrollVisible,
                  kScrollDefault);
  // Last, as it activates a view and sets the screen on the channel buttons, which must be
  // initialised by then.
  SwitchTo(1);
  return true;
}

void ScreenSet::SwitchTo(uint8_t screen) {
  // Pressing OPTION while it is open therefore does not reload its rows.
  if (screen == screen_) return;
  screen_ = screen;
  if (screen < 1 || screen > kScreens) return;
  // The old view goes first, so what it detaches is gone before the new one attaches its own; at
  // the first switch there is none.
  if (view_ != nullptr) view_->Deactivate(*this);
  view_ = views_[screen - 1u];
  view_->Activate(*this);
  for (ChannelButton& button : channelButtons_) button.SetScreen(screen);
}

void ScreenSet::SetViewHooks(HookFunction update, HookFunction draw, void* object) {
  viewUpdate_.function = update;
  viewUpdate_.object = object;
  viewDraw_.function = draw;
  viewDraw_.object = object;
}

void ScreenSet::AttachScrollBar() {
  updateList_.Append(scrollBar_.updateHook);
  drawList_.Append(scrollBar_.drawHook);
}

void ScreenSet::DetachScrollBar() {
  HookList::Remove(scrollBar_.updateHook);
  HookList::Remove(scrollBar_.drawHook);
}

void ScreenSet::SetMuteLevelKnob(uint8_t value) { knobs_[kMuteLevelKnob].SetValueAndDefault(value); }

void ScreenSet::TakePosition() {
  const Sequencer& sequencer = *context_.sequencer;
  // A stopped sequencer counts as tick 0. The fraction is dropped below: 1234.9 gives 1234.
  const double tick = sequencer.Playing() ? sequencer.Position() : 0.0;
  // A position beyond 32 bits or not a number is no position a song reaches.
  position_.tick = tick >= 0.0 && tick < 4294967296.0 ? static_cast<uint32_t>(tick) : 0;
  position_.timeSignatureTick = sequencer.TimeSignatureTick();
  position_.timeSignatureCursor = sequencer.TimeSignatureCursor();
  position_.eventCursor = sequencer.EventCursor();
  position_.numerator = sequencer.Numerator();
  position_.denominatorPower = sequencer.DenominatorPower();
}

void ScreenSet::Update(const char* handedFile, float frameFactor) {
  if (context_.sequencer == nullptr) return;  // before Init
  if (handedFile != nullptr) {
    // Stopped before the load so that nothing plays while the song is replaced; after a failed
    // load it stays stopped.
    context_.sequencer->Stop();
    if (context_.song->Load(handedFile)) context_.sequencer->Play();
  }
  TakePosition();
  context_.monitor->SmoothFlowSpeed(frameFactor);
  // A press on OPTION switches in the middle of this walk, so the hook called after it is already
  // OptionView's.
  updateList_.Walk();
  viewUpdate_.Call();
}

void ScreenSet::Draw() {
  if (context_.frame == nullptr) return;  // before Init
  statusPanel_.Draw(position_);
  channelStrip_.Draw();
  drawList_.Walk();
  viewDraw_.Call();
}

}  // namespace qumbra
