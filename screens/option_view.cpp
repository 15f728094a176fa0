/*
 * Builds the option screen from one table of rows and turns the rows back into a settings record.
 * Activate hooks up Update and Draw and copies the running indices into the rows; clicks on
 * choices then change only the rows. APPLY and SAVE each build a fresh record and hand it to the
 * OptionActions, so neither needs the other to be pressed first.
 */
#include "screens/option_view.h"

#include "gfx/panel_drawer.h"
#include "screens/option_actions.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"

namespace qumbra {

namespace {

constexpr int kHeading = -1;

struct RowLayout {
  const char* label;
  int32_t spacing;
  std::array<const char*, OptionRow::kMaxChoices> choices;  // up to the first null
  int byte;                                                 // of the settings, or kHeading
};

// The default's text ends in an apostrophe. The indented labels' two
// spaces are part of them.
constexpr RowLayout kRowLayouts[OptionView::kRows] = {
    {"OUTPUT:", 72, {"[MM-OUT]'", "[MS-SS]", "[QUMBRA]", "[NULL]"}, Settings::kOutput},
    {"MS-SS", 72, {}, kHeading},
    {"  SAMPLIN'RATE:", 72, {"[11025]", "[22050]'", "[44100]"}, Settings::kSamplingRate},
    {"  EFFECT:", 54, {"[NO]'", "[YES]"}, Settings::kEffect},
    {"QUMBRA", 72, {}, kHeading},
    {"  BUFFER-LEN:", 54, {"[50ms]", "[75ms]", "[100ms]'", "[150ms]", "[200ms]"}, Settings::kBufferLength},
    {"  VOICE:", 54, {"[8]", "[16]", "[24]'", "[32]", "[64]"}, Settings::kVoice},
    {"  LEVEL-SHIFT:", 54, {"[4]", "[5]", "[6]'", "[7]", "[8]"}, Settings::kLevelShift},
    {"DEF-MUTELV:", 36, {"[0]", "[2]", "[4]", "[6]'", "[8]", "[10]", "[12]"}, Settings::kMuteLevel},
    {"MOUSE-CURSOR:", 54, {"[NO]'", "[YES]"}, Settings::kMouseCursor},
    {"SLEEP(ACTIVE):", 54, {"[0ms]", "[1ms]'", "[2ms]", "[5ms]", "[10ms]"}, Settings::kSleepActive},
    {"SLEEP(NON-ACTIVE):", 54, {"[10ms]", "[20ms]", "[30ms]'", "[40ms]", "[50ms]"}, Settings::kSleepInactive},
    {"FPS-LIMIT:", 54, {"[60]'", "[80]", "[100]", "[120]", "[NULL]"}, Settings::kFpsLimit},
};

// DEF-MUTELV fills all seven places and has no null, so the size is tested before the entry is
// read.
size_t ChoiceCount(const RowLayout& row) {
  size_t n = 0;
  while (n < row.choices.size() && row.choices[n] != nullptr) ++n;
  return n;
}

}  // namespace

void OptionView::Init(const ScreenContext& context, const Settings& running) {
  context_ = &context;
  running_ = &running;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const RowLayout& layout = kRowLayouts[i];
    // Only the filled part of choices is passed, so a heading gets an empty span. Row 12 lands at
    // 96 + 16 x 12 = 288, above the buttons at 336.
    rows_[i].Init(context, layout.label, kRowX, kFirstRowY + kRowStep * static_cast<int32_t>(i), layout.spacing,
                  std::span<const char* const>(layout.choices.data(), ChoiceCount(layout)));
    // These lists belong to the view and are walked only from its Update and Draw, so the rows see
    // no clicks unless the view's hooks are called.
    updateList_.Append(rows_[i].updateHook);
    drawList_.Append(rows_[i].drawHook);
  }
  apply_.Init(context, kApplyX, kButtonY, "APPLY", &CallMember<OptionView, &OptionView::Apply>, this);
  save_.Init(context, kSaveX, kButtonY, "SAVE", &CallMember<OptionView, &OptionView::Save>, this);
  updateList_.Append(apply_.updateHook);
  drawList_.Append(apply_.drawHook);
  updateList_.Append(save_.updateHook);
  drawList_.Append(save_.drawHook);
}

void OptionView::Activate(ScreenSet& screens) {
  screens.SetViewHooks(&CallMember<OptionView, &OptionView::Update>, &CallMember<OptionView, &OptionView::Draw>, this);
  for (size_t i = 0; i < rows_.size(); ++i)
    if (kRowLayouts[i].byte != kHeading) rows_[i].Select(running_->Index(kRowLayouts[i].byte));
}

Settings OptionView::BuildRecord() const {
  Settings record;
  // A row's selected index is the byte itself: [100ms]' is choice 2 and stores 2 at kBufferLength.
  // Headings are skipped, as their -1 would index outside bytes.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (kRowLayouts[i].byte != kHeading) record.bytes[static_cast<size_t>(kRowLayouts[i].byte)] = rows_[i].Selected();
  return record;
}

void OptionView::Update() { updateList_.Walk(); }

void OptionView::Draw() {
  const Rect view = ScreenSet::kViewRect;
  const Rect header = ScreenSet::kHeaderRect;
  // Panels first, so that the rows and buttons come out on top of them.
  context_->panels->DrawPanel(view.left, view.top, view.right, view.bottom);
  context_->panels->DrawPanel(header.left, header.top, header.right, header.bottom);
  drawList_.Walk();
}

void OptionView::Apply() {
  if (context_->options != nullptr) context_->options->Apply(BuildRecord());
}

void OptionView::Save() {
  // The result is dropped; the rows stay as they are either way.
  if (context_->options != nullptr) (void)context_->options->Save(BuildRecord());
}

}  // namespace qumbra
