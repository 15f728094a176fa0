// The Audio key of "module.ini": which sound output the module uses, with
// the default file (which has no such key) meaning SDL's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "module/module_config.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

// Each row pairs the text of a module.ini with what ReadConfig must leave in the config, so a new
// spelling or fault of the key needs only a new row.
struct AudioCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* file;
  ModuleAudio audio;
  // Expected writeDefault flag; the test never calls WriteDefaultConfig, so no file is replaced
  // here.
  bool rewritten;
  int32_t voices;  // what the walk still reads after the key
};

class AudioKey : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioKey, PicksTheOutputAndRewritesOnlyWhatItDoesNotKnow) {
  const AudioCase& c = GetParam();
  test::TempFile file(c.file, "module.ini");
  ModuleConfig config;
  config.ReadConfig(file.c_str());
  EXPECT_EQ(config.audio, c.audio);
  EXPECT_EQ(config.writeDefault, c.rewritten);
  EXPECT_EQ(config.voices, c.voices);
}

// Voice(30) after the key shows whether reading went on: Audio(alsa) sets the flag yet voices
// becomes 30, while Audio(1) leaves the default 24. In LaterGoodValueWins the flag ends false, so
// a valid Audio also clears the mark an earlier unknown word left.
INSTANTIATE_TEST_SUITE_P(
    ModuleIni, AudioKey,
    ::testing::Values(AudioCase{"DefaultFileMeansSdl", kDefaultModuleConfig, ModuleAudio::Sdl, false, 24},
                      AudioCase{"Jack", "Audio(jack) Voice(30)\r\n", ModuleAudio::Jack, false, 30},
                      AudioCase{"AnyCase", "AUDIO(Jack)\r\n", ModuleAudio::Jack, false, 24},
                      AudioCase{"Sdl", "Audio(sdl)\r\n", ModuleAudio::Sdl, false, 24},
                      AudioCase{"UnknownWordFallsBackToSdl", "Audio(alsa) Voice(30)\r\n", ModuleAudio::Sdl, true, 30},
                      AudioCase{"LaterGoodValueWins", "Audio(alsa) Audio(jack)\r\n", ModuleAudio::Jack, false, 24},
                      AudioCase{"NumberStopsTheWalk", "Audio(1) Voice(30)\r\n", ModuleAudio::Sdl, true, 24},
                      AudioCase{"UnclosedStopsTheWalk", "Audio(jack Voice(30)\r\n", ModuleAudio::Sdl, true, 24}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qumbra
