// What the screens draw on and read from, made once at start-up and handed
// to every control and view: the frame, the sheet and fonts, the pointer of
// this frame and the player's song, sequencer and monitor.
#pragma once

namespace qumbra {

class Surface16;
class PanelDrawer;
struct FontSet;
class PointerState;
class Song;
class Sequencer;
class MidiMonitor;
class InstrumentNames;
class TextPainter;
class OptionActions;

struct ScreenContext {
  Surface16* frame = nullptr;  // 640 x 480
  const Surface16* sheet = nullptr;
  const PanelDrawer* panels = nullptr;  // drawing into frame
  const FontSet* fonts = nullptr;
  const PointerState* pointer = nullptr;
  Song* song = nullptr;
  Sequencer* sequencer = nullptr;
  MidiMonitor* monitor = nullptr;
  const InstrumentNames* names = nullptr;
  TextPainter* text = nullptr;  // the song texts
  OptionActions* options = nullptr;  // the option screen's APPLY and SAVE; without it they do nothing

  bool Complete() const {
    return frame != nullptr && sheet != nullptr && panels != nullptr && fonts != nullptr && pointer != nullptr &&
           song != nullptr && sequencer != nullptr && monitor != nullptr && names != nullptr && text != nullptr;
  }
};

}  // namespace qumbra
