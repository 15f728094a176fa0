// qumplay --render: a song through the real player path (loader, events,
// sequencer clock step, internal synthesizer port, device queue, engine) on
// a virtual clock, written to a WAV file. Bit-exact and repeatable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qumbra {

struct RenderOptions {
  std::string output;                  // WAV path, or "-" for standard output
  std::string toneFile = "fmstone.dat";
  int32_t voices = 24;
  int32_t levelShift = 6;
  std::string song;                    // the Standard MIDI File
};

// Returns the exit status: 0, or 1 after one line on stderr. Nothing
// half-written is left under the output's name.
int RenderSong(const RenderOptions& options);

// Receives the rendered frames block by block (interleaved left, right);
// false stops the render.
using FrameSink = std::function<bool(const int16_t* samples, uint32_t frames)>;

enum class RenderResult { Done, ToneFileError, SongError, SinkStopped };

// The render itself, to any sink; options.output is not used. toneErrorLine
// receives the line of a tone file error.
RenderResult RenderSongTo(const RenderOptions& options, const FrameSink& sink, int32_t* toneErrorLine = nullptr);

}  // namespace qumbra
