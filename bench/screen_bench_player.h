// The player as the benchmarks that draw the screens build it: a song on
// the null output, stepped by hand on a virtual clock, and the screen set
// drawing into the 640 x 480 frame from the project's data files.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/dib_surface16.h"
#include "gfx/font_set.h"
#include "gfx/panel_drawer.h"
#include "gfx/surface16.h"
#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "screens/instrument_names.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"
#include "screens/text_painter.h"
#include "shell/settings.h"

struct ScreenBenchPlayer {
  qumbra::VirtualClock clock;
  qumbra::CurrentPort port{clock};
  qumbra::MidiMonitor monitor{port};
  qumbra::Song song;
  qumbra::Sequencer sequencer{song, monitor, port};
  qumbra::Surface16 sheet;
  qumbra::DibSurface16 frame;
  qumbra::PanelDrawer panels;
  qumbra::FontSet fonts;
  qumbra::InstrumentNames names;
  qumbra::PointerState pointer;
  qumbra::Settings settings;
  qumbra::ScreenContext context;
  qumbra::ScreenSet screens;

  static std::string Data(const char* name) { return std::string(QUMBRA_DATA_DIR "/") + name; }

  // Loads the song and the data files and starts the manual clock; false
  // with the reason in problem.
  bool Open(const char* songPath, qumbra::TextPainter& text, std::string& problem) {
    port.OpenNull();
    if (!song.Load(songPath)) return (problem = "cannot load " + std::string(songPath)), false;
    if (!sheet.Load(Data("bmp.dat").c_str()) || !frame.Create(640, 480) || !panels.Build(sheet, frame) ||
        fonts.Make(Data("fnm.dat").c_str(), Data("fsm.dat").c_str()) != nullptr ||
        !names.Load(Data("inst.dat").c_str()))
      return (problem = "cannot read the data files"), false;
    context = {&frame, &sheet, &panels, &fonts, &pointer, &song, &sequencer, &monitor, &names, &text};
    if (!screens.Init(context, settings)) return (problem = "screen set create error"), false;
    sequencer.StartManualClock();
    return true;
  }

  // The clock (ms) on by steps of the sequencer's period; a song that ends
  // plays again from the start.
  void Step(uint32_t& ms, uint32_t steps) {
    for (uint32_t i = 0; i < steps; ++i) {
      ms += qumbra::Sequencer::kPeriodMs;
      clock.Set(ms);
      if (sequencer.ClockStep()) sequencer.Play();
    }
  }
};
