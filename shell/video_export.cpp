#include "shell/video_export.h"

#include <cstdio>
#include <filesystem>

#include "audio/wav_writer.h"
#include "gfx/dib_surface16.h"
#include "gfx/font_set.h"
#include "gfx/panel_drawer.h"
#include "gfx/surface16.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "platform/ttf_text_painter.h"
#include "platform/video_encoder.h"
#include "screens/instrument_names.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"
#include "shell/progress_line.h"
#include "shell/refuse.h"
#include "shell/settings.h"

namespace qumbra {

namespace {

constexpr int32_t kFrameWidth = 640;
constexpr int32_t kFrameHeight = 480;
constexpr uint64_t kSampleRate = 44100;
// Outside the frame: no control is hovered, and the pointer is not drawn.
constexpr int32_t kParkedPointer = -1000;
// The same bound as a WAV render (about 6.8 hours), so that a song stretched
// by a crawling tempo is refused at once rather than encoded for days.
constexpr uint64_t kMostFrames = WavWriter::kMaxDataBytes / 4;

// The player's drawing things, read from the data files.
struct Pictures {
  Surface16 sheet;
  DibSurface16 frame;
  PanelDrawer panels;
  FontSet fonts;
  InstrumentNames names;
  TtfTextPainter text;
  PointerState pointer;

  // The name of the file that could not be read, or null.
  const char* Load(const std::string& folder) {
    auto path = [&](const char* name) { return (std::filesystem::path(folder) / name).string(); };
    if (!sheet.Load(path("bmp.dat").c_str())) return "bmp.dat";
    if (!frame.Create(kFrameWidth, kFrameHeight) || !panels.Build(sheet, frame)) return "bmp.dat";
    if (fonts.Make(path("fnm.dat").c_str(), path("fsm.dat").c_str()) != nullptr) return "fnm.dat or fsm.dat";
    if (!names.Load(path("inst.dat").c_str())) return "inst.dat";
    text.Open();  // without the font the song texts are left out, as in the window
    pointer.Update(kParkedPointer, kParkedPointer, PointerLatches{});
    return nullptr;
  }
};

int Export(const VideoOptions& options) {
  const char* out = options.output.c_str();
  if (!VideoEncoder::KnownExtension(options.output))
    return Refuse("cannot write %s: not a video name (.mp4, .mkv or .webm)", out);
  if (options.fps != 30 && options.fps != 60) return Refuse("cannot write %s: 30 or 60 frames a second", out);
  if (options.scale < 1 || options.scale > 3) return Refuse("cannot write %s: scale 1, 2 or 3", out);
  OutputFile output;
  if (!output.Resolve(options.output)) return Refuse("cannot write %s: %s", out, output.Error().c_str());
  if (output.IsSameFileAs(options.render.song)) return Refuse("cannot write %s: it is the song", out);
  if (output.IsSameFileAs(options.render.toneFile)) return Refuse("cannot write %s: it is the tone file", out);

  OfflineRender render;
  const RenderResult loaded = render.Load(options.render);
  FlushMessageBoxes();  // the loader's messages before a long export
  if (loaded == RenderResult::ToneFileError) {
    if (!render.ToneOpenError().empty())
      return Refuse("cannot open tone file %s: %s", options.render.toneFile.c_str(), render.ToneOpenError().c_str());
    return Refuse("tone file error at line %d", render.ToneErrorLine());
  }
  if (loaded == RenderResult::SongError)
    return Refuse("cannot load %s: %s", options.render.song.c_str(), render.SongError().c_str());
  const std::optional<uint64_t> mostSamples = render.MostFrames(kMostFrames);
  if (!mostSamples) return Refuse("song too long for a video (over 6.8 hours): %s", options.render.song.c_str());

  Pictures pictures;
  if (const char* missing = pictures.Load(options.dataFolder)) return Refuse("cannot read %s", missing);
  if (!render.Start()) return Refuse("cannot load %s", options.render.song.c_str());
  ScreenContext context;
  context.frame = &pictures.frame;
  context.sheet = &pictures.sheet;
  context.panels = &pictures.panels;
  context.fonts = &pictures.fonts;
  context.pointer = &pictures.pointer;
  context.song = &render.PlayerSong();
  context.sequencer = render.PlayerSequencer();
  context.monitor = render.PlayerMonitor();
  context.names = &pictures.names;
  context.text = &pictures.text;
  ScreenSet screens;
  if (!screens.Init(context, Settings{})) return Refuse("cannot draw the screens");
  screens.SwitchTo(options.screen);

  // The temporary ends as the output does, for whoever looks into the folder.
  if (!output.Begin(".qumplay-", std::filesystem::path(options.output).extension().string()))
    return Refuse("cannot write %s: %s", out, output.Error().c_str());
  VideoEncoder encoder;
  if (!encoder.Open(output.TemporaryPath(), options.output, kFrameWidth, kFrameHeight, options.scale, options.fps))
    return Refuse("cannot write %s: %s", out, encoder.Error().c_str());

  const uint64_t samplesPerFrame = kSampleRate / static_cast<uint64_t>(options.fps);
  // The count is the most the song can take: its sound may fall silent
  // before the tail ends.
  ProgressLine progress((*mostSamples + samplesPerFrame - 1) / samplesPerFrame, options.fps, "frames");
  const FrameSink toEncoder = [&](const int16_t* samples, uint32_t frames) {
    return encoder.AddSamples(samples, frames);
  };
  const float frameFactor = 60.0f / static_cast<float>(options.fps);  // sixtieths of a second
  for (uint64_t k = 0;; ++k) {
    // The sound up to the picture's time, then the player as it is then.
    if (render.RenderUntil(k * samplesPerFrame, toEncoder) != RenderResult::Done) {
      progress.End();
      return Refuse("cannot write %s: %s", out, encoder.Error().c_str());
    }
    if (render.Ended()) break;  // the sound ended by this picture's time
    screens.Update(nullptr, frameFactor);
    screens.Draw();
    if (!encoder.AddFrame(pictures.frame.Pixels(), pictures.frame.Pitch())) {
      progress.End();
      return Refuse("cannot write %s: %s", out, encoder.Error().c_str());
    }
    progress.Update(k + 1);
  }
  progress.Finish(encoder.FramesAdded());
  if (!encoder.Finish()) return Refuse("cannot write %s: %s", out, encoder.Error().c_str());
  if (!output.Commit()) return Refuse("cannot write %s: %s", out, output.Error().c_str());
  return 0;
}

}  // namespace

int ExportVideo(const VideoOptions& options) {
  SetMessageBoxesToTerminal();
  const int status = Export(options);
  FlushMessageBoxes();
  return status;
}

}  // namespace qumbra
