/*
 * Paints the drum screen in layers on each Draw: panels and lanes, then the beat grid, the kit
 * picture, the separator rows above it, the glows and last the falling notes, so that later layers
 * lie on top. Init cuts the pictures and colours out of the sheet and has to come first; Activate
 * then stores the screen set, whose position the grid and the falling notes read, and registers
 * Draw as a hook. Glows and falling notes both turn a key into a lane through one table built at
 * compile time, and skip keys that have no lane.
 */
#include "screens/drum_flow_view.h"

#include "gfx/panel_drawer.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "screens/coming_notes.h"
#include "screens/flow_scale.h"
#include "screens/hook_list.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"
#include "screens/time_grid.h"

namespace qumbra {

namespace {

constexpr Pixel16 kLightSeparator = 0x6318;
constexpr Pixel16 kDarkSeparator = 0x4210;
constexpr Pixel16 kBeatColour = 0x294A;
constexpr Pixel16 kBarColour = 0x5294;

// General MIDI percussion keys by lane: crash 1; closed and open hi-hat;
// snares; bass drums; high toms; low and low-mid toms; floor toms; ride,
// Chinese, ride bell, splash, crash 2, ride 2.
struct KeyLane {
  uint8_t key;
  int8_t lane;
};
// Entries may stand in any order, because MakeLaneOfKey stores by key; a key listed twice would
// take its later lane. A key of 128 or more would index past the table and fail to compile.
constexpr KeyLane kKeyLanes[] = {{49, 0}, {42, 1}, {46, 1}, {38, 2}, {40, 2}, {35, 3}, {36, 3},
                                 {48, 4}, {50, 4}, {45, 5}, {47, 5}, {41, 6}, {43, 6}, {51, 7},
                                 {52, 7}, {53, 7}, {55, 7}, {57, 7}, {59, 7}};

constexpr std::array<int8_t, 128> MakeLaneOfKey() {
  std::array<int8_t, 128> lanes{};
  // Zero is a real lane, the crash's, so the zeroed array has to be filled with -1 first or
  // unlisted keys would fall there.
  for (auto& lane : lanes) lane = -1;
  for (const KeyLane& k : kKeyLanes) lanes[k.key] = k.lane;
  return lanes;
}
constexpr std::array<int8_t, 128> kLaneOfKey = MakeLaneOfKey();

}  // namespace

// Crash, hi-hat, snare, bass drum, three toms, ride; the ride's falling
// note is the crash's.
const std::array<DrumFlowView::Lane, DrumFlowView::kLanes> DrumFlowView::kLaneTable{{
    {.left = 102, .width = 32, .noteStrip = 0, .colour = 0, .separator = kLightSeparator},
    {.left = 134, .width = 24, .noteStrip = 1, .colour = 0, .separator = kLightSeparator},
    {.left = 158, .width = 24, .noteStrip = 2, .colour = 1, .separator = kDarkSeparator},
    {.left = 182, .width = 32, .noteStrip = 3, .colour = 2, .separator = kLightSeparator},
    {.left = 214, .width = 24, .noteStrip = 4, .colour = 3, .separator = kLightSeparator},
    {.left = 238, .width = 24, .noteStrip = 5, .colour = 4, .separator = kDarkSeparator},
    {.left = 262, .width = 24, .noteStrip = 6, .colour = 5, .separator = kDarkSeparator},
    {.left = 286, .width = 32, .noteStrip = 0, .colour = 0, .separator = kLightSeparator},
}};

// The key is a full byte, so 128-255 must not reach the table. Key 46 gives lane 1; key 44 is not
// listed and gives -1, which callers must test for before using the result as an index.
int32_t DrumFlowView::LaneOfKey(uint8_t key) { return key < 128 ? kLaneOfKey[key] : -1; }

void DrumFlowView::Init(const ScreenContext& context) {
  context_ = &context;
  const Surface16& sheet = *context.sheet;
  kit_ = SpriteRect::FromSheet(sheet, 224, 64, kLanesRight - kLanesLeft, 32);  // as wide as the lanes
  for (size_t i = 0; i < kLanes; ++i) {
    const Lane& lane = kLaneTable[i];
    // Strips are four rows apart: strip 6 starts at sheet row 64 + 4 * 6 = 88. The cut takes the
    // lane's own width, so a note fills its lane exactly.
    notes_[i] = SpriteRect::FromSheet(sheet, 440, 64 + 4 * lane.noteStrip, lane.width, 4);
    glows_[i] = SpriteRect::FromSheet(sheet, 448, 0, lane.width, 64);
    glows_[i].originY = 32;  // drawn at the kit's top: rows 320-383
  }
  for (int32_t i = 0; i < 6; ++i) laneColours_[static_cast<size_t>(i)] = sheet.PixelAt(464 + i, 68);
  for (int32_t i = 0; i < 3; ++i) separator_[static_cast<size_t>(i)] = sheet.PixelAt(278 + i, 8);
}

void DrumFlowView::Activate(ScreenSet& screens) {
  screens_ = &screens;
  screens.SetViewHooks(nullptr, &CallMember<DrumFlowView, &DrumFlowView::Draw>, this);
}

void DrumFlowView::Draw() {
  Surface16& frame = *context_->frame;
  const PanelDrawer& panels = *context_->panels;
  const Rect view = ScreenSet::kViewRect;
  const Rect header = ScreenSet::kHeaderRect;
  const int32_t left = view.left;
  // Repainted on each draw because the newest falling notes reach above the view; this clears what
  // the previous frame left there.
  panels.DrawPanel(header.left, header.top, header.right, header.bottom);
  const Rect savedClip = frame.Clip();
  frame.SetClip(view);

  // Painted before the lanes, since the first lane's separator starts one pixel to its left, on
  // this panel.
  panels.DrawPanel(left, view.top, left + kLanesLeft, view.bottom);
  DrawLanes();
  panels.DrawPanel(left + kLanesRight, view.top, view.right, view.bottom);
  // Lanes bring only their left separator, so the last lane's right edge is closed here. It covers
  // pixels 317 and 318 from the view's left, the second of them on the right panel, and so has to
  // follow that panel.
  frame.FillRect(Rect{left + kLanesRight - 1, view.top, left + kLanesRight + 1, view.bottom}, kLightSeparator);
  DrawTimeGrid(*context_, screens_->Position(), left + kLanesLeft, left + kLanesRight, kBeatColour, kBarColour);
  kit_.Draw(frame, left + kLanesLeft, FlowScale::kNowY);
  const int32_t y = FlowScale::kNowY - 4;  // the separator's rows 348-351
  const int32_t x0 = left + kLanesLeft;
  const int32_t x1 = left + kLanesRight;
  frame.FillRect(Rect{x0, y, x1, y + 1}, separator_[0]);
  frame.FillRect(Rect{x0, y + 1, x1, y + 3}, separator_[1]);
  frame.FillRect(Rect{x0, y + 3, x1, y + 4}, separator_[2]);
  DrawGlows();
  DrawComingNotes();
  frame.SetClip(savedClip);
}

void DrumFlowView::DrawLanes() {
  Surface16& frame = *context_->frame;
  const Rect view = ScreenSet::kViewRect;
  for (const Lane& lane : kLaneTable) {
    const int32_t x = view.left + lane.left;
    frame.FillRect(Rect{x, view.top, x + lane.width, FlowScale::kNowY}, laneColours_[static_cast<size_t>(lane.colour)]);
    // The separator's first pixel lies on the previous lane, so lanes must be painted from left to
    // right, as the table lists them; otherwise the neighbour's fill would cover half of it.
    frame.FillRect(Rect{x - 1, view.top, x + 1, view.bottom}, lane.separator);
  }
}

void DrumFlowView::DrawGlows() {
  Surface16& frame = *context_->frame;
  const MidiMonitor& monitor = *context_->monitor;
  const int32_t left = ScreenSet::kViewRect.left;
  context_->sequencer->SoundingNotes().Walk([&](const SoundingNote& note) {
    const uint32_t age = note.Age();
    // Only the age counts here, not whether the note is still held: the level is 16 at the
    // note-on, 8 after 96 ms, and from 192 ms on nothing is drawn.
    if (age >= static_cast<uint32_t>(kGlowMs) || !monitor.channels[note.channel & 15u].drumFlowDisplay) return;
    const int32_t lane = LaneOfKey(note.note);
    if (lane < 0) return;
    const auto i = static_cast<size_t>(lane);
    glows_[i].DrawAddClipped(frame, left + kLaneTable[i].left, FlowScale::kNowY, GlowLevel(age));
  });
}

void DrumFlowView::DrawComingNotes() {
  if (!context_->sequencer->Playing()) return;
  Surface16& frame = *context_->frame;
  const MidiMonitor& monitor = *context_->monitor;
  const Song& song = *context_->song;
  const int32_t left = ScreenSet::kViewRect.left;
  // At 48 pixels per quarter and a division of 480, a note 240 ticks ahead has d = 24 and is drawn
  // at y 348 - 24 = 324. When due, d is 0 and it covers rows 348-351.
  const FlowScale scale(monitor.flowSpeed, song.Division());
  ForEachComingNote(song, screens_->Position(), scale, [&](const ChannelEvent& noteOn, int32_t d) {
    if (!monitor.channels[noteOn.Channel()].drumFlowDisplay) return;
    const int32_t lane = LaneOfKey(noteOn.Data1());
    if (lane < 0) return;
    const auto i = static_cast<size_t>(lane);
    // Unclipped: a note just entering pokes into the header.
    notes_[i].Draw(frame, left + kLaneTable[i].left, FlowScale::kNoteBottomY - d);
  });
}

}  // namespace qumbra
