/*
 * Draws a scrolled keyboard with notes falling toward it, for both key layouts. Init copies the
 * layout and cuts its pictures from the sheet; Activate stores the screen set, registers Draw and
 * attaches the scroll bar, which Deactivate detaches. Draw reads the bar's value once and passes
 * that offset to the background, the sounding notes and the coming notes, so the three stay
 * aligned within a frame. The background comes first because it overwrites the whole flow area.
 */
#include "screens/flow_view.h"

#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "screens/coming_notes.h"
#include "screens/flow_scale.h"
#include "screens/hook_list.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"
#include "screens/scroll_bar.h"
#include "screens/scrolled_view_drawing.h"
#include "screens/time_grid.h"

namespace qumbra {

namespace {

// Bit n is set when pitch class n is black: 0x54A >> 3 is odd, so D# is black, while 0x54A >> 4 is
// even, so E is white.
constexpr bool IsBlackKey(int32_t pitchClass) { return (0x54A >> pitchClass) & 1; }  // C#, D#, F#, G#, A#

// Six octave columns cover the 420-pixel view at any offset.
constexpr int32_t kOctaveColumns = 6;
constexpr int32_t kLaneAWidth = 36;  // C to E; F to B takes the other 48

}  // namespace

void FlowView::Init(const ScreenContext& context, const ScrollBar& scrollBar, const FlowLayout& layout) {
  context_ = &context;
  scrollBar_ = &scrollBar;
  layout_ = layout;
  const Surface16& sheet = *context.sheet;
  octave_ = SpriteRect::FromSheet(sheet, layout.sheetX, 0, kOctaveWidth, kKeyboardHeight);
  int32_t x = layout.sheetX;
  for (size_t i = 0; i < 12; ++i) {
    pressed_[i] = SpriteRect::FromSheet(sheet, x, kKeyboardHeight, layout.keyWidth[i], kKeyboardHeight);
    // Moving the origin left by the key's offset makes a picture drawn at the octave's left edge
    // land on its key, so callers need no offset. D#, for instance, lands 21 pixels in.
    pressed_[i].originX -= layout.keyOffset[i];
    // Steps by picture width, not by key offset: the pictures lie side by side in the sheet,
    // though the keys overlap within the octave.
    x += layout.keyWidth[i];
  }
  whiteNote_ = SpriteRect::FromSheet(sheet, layout.noteX, 0, layout.laneWidth, 4);
  blackNote_ = SpriteRect::FromSheet(sheet, layout.noteX, 4, layout.laneWidth, 4);
  // The upper half of the shared glow, cut at the lane's width.
  glow_ = SpriteRect::FromSheet(sheet, 448, 0, layout.laneWidth, 32);
  glow_.originY = layout.glowOriginY;
  // Single pixels beside the white-key view's falling notes.
  laneA_ = sheet.PixelAt(276, 8);
  laneB_ = sheet.PixelAt(277, 8);
  tick_ = sheet.PixelAt(276, 9);
  octaveLine_ = sheet.PixelAt(277, 9);
  for (int32_t i = 0; i < 3; ++i) separator_[static_cast<size_t>(i)] = sheet.PixelAt(278 + i, 8);
}

void FlowView::Activate(ScreenSet& screens) {
  screens_ = &screens;
  screens.SetViewHooks(nullptr, &CallMember<FlowView, &FlowView::Draw>, this);
  screens.AttachScrollBar();
}

void FlowView::Deactivate(ScreenSet& screens) { screens.DetachScrollBar(); }

void FlowView::Draw() {
  Surface16& frame = *context_->frame;
  const Rect view = ScreenSet::kViewRect;
  // Has to be a named local: it lives until Draw returns, so its constructor runs before the
  // painting and its destructor after it.
  const ScrolledViewDrawing drawing(*context_);

  const int32_t s = scrollBar_->Value();
  DrawBackground(s);
  DrawTimeGrid(*context_, screens_->Position(), view.left, view.right, tick_, octaveLine_);
  const int32_t y = FlowScale::kNowY - 4;  // the separator's rows 348-351
  frame.FillRect(Rect{view.left, y, view.right, y + 1}, separator_[0]);
  frame.FillRect(Rect{view.left, y + 1, view.right, y + 3}, separator_[1]);
  frame.FillRect(Rect{view.left, y + 3, view.right, y + 4}, separator_[2]);
  DrawSoundingNotes(s);
  DrawComingNotes(s);
}

void FlowView::DrawBackground(int32_t s) {
  Surface16& frame = *context_->frame;
  const Rect view = ScreenSet::kViewRect;
  // One row of lane stripes and the keyboard, then that row repeated down
  // the flow area by copying it onto the rows below, top row first.
  const int32_t r = -(s % kOctaveWidth);
  for (int32_t k = 0; k < kOctaveColumns; ++k) {
    const int32_t x = view.left + r + kOctaveWidth * k;
    frame.FillRect(Rect{x, view.top, x + kLaneAWidth, view.top + 1}, laneA_);
    frame.FillRect(Rect{x + kLaneAWidth, view.top, x + kOctaveWidth, view.top + 1}, laneB_);
    frame.FillRect(Rect{x, view.top, x + 1, view.top + 1}, octaveLine_);
    // Starts at 1 because the boundary at 0 is the octave line just drawn.
    for (int32_t j = 1; j <= layout_.laneLines; ++j) {
      const int32_t lx = x + layout_.laneWidth * j;
      frame.FillRect(Rect{lx, view.top, lx + 1, view.top + 1}, tick_);
    }
    octave_.DrawClipped(frame, x, FlowScale::kNowY);
  }
  // Source and target overlap by all but one row, so each row copied is the one just written. One
  // row less than the flow area keeps the copy from running into the keyboard.
  const int32_t width = view.right - view.left;
  SpriteRect::FromSheet(frame, view.left, view.top, width, FlowScale::kLookAhead - 1)
      .Draw(frame, view.left, view.top + 1);
}

void FlowView::DrawSoundingNotes(int32_t s) {
  Surface16& frame = *context_->frame;
  const MidiMonitor& monitor = *context_->monitor;
  const int32_t shift = monitor.displayShift;
  const int32_t left = ScreenSet::kViewRect.left;
  context_->sequencer->SoundingNotes().Walk([&](const SoundingNote& note) {
    if (!monitor.channels[note.channel & 15u].flowDisplay) return;
    const int32_t k = note.note + shift;
    // A negative k would give a negative remainder and so an index outside the arrays. There is no
    // upper test, as the clipped drawing cuts off keys beyond the view.
    if (k < 0) return;
    // For k = 63 and s = 100 the octave starts at 84 * 5 - 100 = 320 from the view's left. In the
    // white-key layout the D# picture then lands at 341, but its glow at the lane, 338.
    const int32_t octaveX = left + kOctaveWidth * (k / 12) - s;
    const auto p = static_cast<size_t>(k % 12);
    if (!note.released) pressed_[p].DrawKeyedClipped(frame, octaveX, FlowScale::kNowY);
    int32_t level = GlowLevel(note.Age());
    // The level falls from 16 to 8 in the first 96 ms and stays there while the key is held. On
    // release it follows the age again, so a note let go after 192 ms goes dark at once.
    if (!note.released && level < 8) level = 8;  // a held key keeps glowing
    glow_.DrawAddClipped(frame, octaveX + layout_.laneX[p], layout_.glowY, level);
  });
}

void FlowView::DrawComingNotes(int32_t s) {
  if (!context_->sequencer->Playing()) return;
  Surface16& frame = *context_->frame;
  const MidiMonitor& monitor = *context_->monitor;
  const Song& song = *context_->song;
  const int32_t shift = monitor.displayShift;
  const int32_t left = ScreenSet::kViewRect.left;
  const FlowScale scale(monitor.flowSpeed, song.Division());
  ForEachComingNote(song, screens_->Position(), scale, [&](const ChannelEvent& noteOn, int32_t d) {
    if (!monitor.channels[noteOn.Channel()].flowDisplay) return;
    const int32_t k = noteOn.Data1() + shift;
    if (k <= 0) return;
    const int32_t x = left + kOctaveWidth * (k / 12) + layout_.laneX[static_cast<size_t>(k % 12)] - s;
    (IsBlackKey(k % 12) ? blackNote_ : whiteNote_).DrawClipped(frame, x, FlowScale::kNoteBottomY - d);
  });
}

}  // namespace qumbra
