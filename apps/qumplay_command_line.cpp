/*
 * Turns the argument list into one QumplayCommand in two steps: a loop reads the options in order,
 * then the checks after it use the final mode and song, wherever these stood on the line. A
 * missing or bad option value leaves through Usage, which returns a command with exitStatus set,
 * so a caller must test that field before using the rest. Paths are made absolute last, once the
 * mode tells which of them matter.
 */
#include "apps/qumplay_command_line.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qumbra {

namespace {

constexpr const char* kUsage =
    "usage: qumplay --render OUT.wav|.flac|.ogg|.opus|.mp3 [--tones FILE] [--voices N] [--level-shift S] FILE.mid\n"
    "       qumplay --video OUT.mp4|.mkv|.webm [--screen kb-full|kb-half|kb-flow7|kb-flow12|drum-flow]\n"
    "               [--fps 30|60] [--scale 1|2|3] [--tones FILE] [--voices N] [--level-shift S] FILE.mid\n"
    "       qumplay --console [--output qumbra|mm-out|ms-ss|null] [--no-fallback] FILE.mid\n"
    "       qumplay --check-output [--output qumbra|mm-out|ms-ss|null]\n"
    "       qumplay --remote stop | playfile FILE.mid\n"
    "       qumplay [--scale 1-4] [FILE.mid]\n";

// Starts from a fresh command, so options read before the end don't reach the caller.
QumplayCommand Ended(int status) {
  QumplayCommand command;
  command.exitStatus = status;
  return command;
}

QumplayCommand Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "qumplay: %s\n", problem);
  std::fputs(kUsage, stderr);
  return Ended(2);
}

// Takes an optional minus and decimal digits only; "30fps" or "+5" is refused, not read in part.
std::optional<int> ParseInt(std::string_view text, int low, int high) {
  // Nine characters hold at most 999999999, so the digit loop cannot overflow a 32-bit int.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  size_t i = text[0] == '-' ? 1 : 0;
  // A lone "-" has no digits and would otherwise come out as 0.
  if (i == text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (text[0] == '-') value = -value;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Command-line paths name files relative to where the user stands; the
// program moves to its own folder before it opens its data files. A path
// given in double quotes (as a desktop's launcher may pass it) loses them.
std::string Absolute(std::string path) {
  // The size test keeps a single quote character from counting as both the opening and the closing
  // one.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // When the path cannot be resolved it is returned as given, and opening it reports the trouble
  // later.
  return ec ? path : absolute.string();
}

}  // namespace

QumplayCommand ReadQumplayCommandLine(int argc, char* const argv[]) {
  using Mode = QumplayCommand::Mode;
  QumplayCommand command;
  RenderOptions& render = command.render;
  VideoOptions& video = command.video;
  ConsoleOptions& console = command.console;
  std::optional<std::string> tones;
  std::string song;

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Steps i past the value, so the loop doesn't read it again as an option or song. Whatever
    // follows is taken, even another option: "--tones --fps" names a tone file "--fps".
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--remote") {
      // The rest of the line is one command for the running player.
      QumplayCommand remote;
      remote.mode = Mode::Remote;
      // The words after --remote are passed on unread, and options before it are dropped with the
      // old command.
      remote.remote.assign(argv + i + 1, argv + argc);
      return remote;
    } else if (arg == "--render") {
      const char* out = value();
      if (!out) return Usage("--render needs an output file");
      command.mode = Mode::Render;
      render.output = out;
    } else if (arg == "--video") {
      const char* out = value();
      if (!out) return Usage("--video needs an output file");
      command.mode = Mode::Video;
      video.output = out;
    } else if (arg == "--screen") {
      const char* name = value();
      constexpr const char* kScreens[] = {"kb-full", "kb-half", "kb-flow7", "kb-flow12", "drum-flow"};
      // 0 stands for no match, since names are stored as index plus one: "kb-flow7" at index 2
      // gives 3. A missing name skips the loop and ends in the same error.
      video.screen = 0;
      for (uint8_t s = 0; s < 5 && name; ++s)
        if (std::string_view(name) == kScreens[s]) video.screen = static_cast<uint8_t>(s + 1);
      if (video.screen == 0) return Usage("--screen takes kb-full, kb-half, kb-flow7, kb-flow12 or drum-flow");
    } else if (arg == "--fps") {
      const char* text = value();
      auto fps = text ? ParseInt(text, 30, 60) : std::nullopt;
      // ParseInt's range still lets 45 through, so the two rates are tested by value.
      if (!fps || (*fps != 30 && *fps != 60)) return Usage("--fps takes 30 or 60");
      video.fps = *fps;
    } else if (arg == "--console") {
      command.mode = Mode::Console;
    } else if (arg == "--check-output") {
      command.mode = Mode::CheckOutput;  // whether the output opens here: exit 0, or 3
    } else if (arg == "--tones") {
      const char* file = value();
      if (!file) return Usage("--tones needs a file");
      tones = file;
    } else if (arg == "--voices") {
      const char* text = value();
      auto voices = text ? ParseInt(text, 1, 255) : std::nullopt;
      if (!voices) return Usage("--voices takes 1 to 255");
      render.voices = *voices;
    } else if (arg == "--level-shift") {
      const char* text = value();
      auto shift = text ? ParseInt(text, 0, 16) : std::nullopt;
      if (!shift) return Usage("--level-shift takes 0 to 16");
      render.levelShift = *shift;
    } else if (arg == "--output") {
      const char* name = value();
      auto output = name ? OutputSettingByName(name) : std::nullopt;
      if (!output) return Usage("--output takes qumbra, mm-out, ms-ss or null");
      console.output = output;
    } else if (arg == "--scale") {
      const char* text = value();
      auto scale = text ? ParseInt(text, 1, 4) : std::nullopt;
      if (!scale) return Usage("--scale takes 1 to 4 (1 to 3 for a video)");
      command.windowScale = *scale;
      // The mode may not be known yet, so both fields get the scale; 4 is refused for a video
      // after the loop.
      video.scale = *scale;
    } else if (arg == "--no-fallback") {
      console.noFallback = true;  // exit 3 instead of playing through the null port
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return Ended(0);
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      // Only a double dash is caught here; "-x.mid" goes on to be taken as the song.
      return Usage(("unknown option " + std::string(arg)).c_str());
    } else if (song.empty()) {
      song = std::string(arg);
    } else {
      return Usage("one song at a time");
    }
  }
  if (command.mode == Mode::Video && video.scale > 3) return Usage("--scale takes 1, 2 or 3 for a video");
  if (command.mode == Mode::CheckOutput) return command;
  if (command.mode == Mode::Window) {
    if (!song.empty()) command.windowSong = Absolute(song);
    return command;
  }
  if (song.empty()) return Usage("no song given");

  song = Absolute(song);
  if (tones) tones = Absolute(*tones);
  // "-" means standard output and must stay as it is; made absolute, it would name a file.
  if (command.mode == Mode::Render && render.output != "-") render.output = Absolute(render.output);
  if (command.mode == Mode::Video) video.output = Absolute(video.output);
  render.song = song;
  if (tones) render.toneFile = *tones;
  // Copied only now, so that the video also gets the song, tone file, voices and level shift.
  video.render = render;
  console.song = song;
  return command;
}

}  // namespace qumbra
