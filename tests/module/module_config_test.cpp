// "module.ini" read as the module reads it: defaults, clamps, the walk that
// stops at a broken key, and the default file that replaces what was unclean.
#include "module/module_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/temp_file.h"

namespace qumbra {
namespace {

struct ConfigCase {
  const char* name;
  std::optional<std::string> file;  // none: no module.ini at all
  std::string toneFile;
  int32_t midiIn, voices, levelShift, bufferMs;
  bool rewritten;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ConfigTable : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigTable, ReadsClampsAndRewritesOnlyWhatWasUnclean) {
  const ConfigCase& c = GetParam();
  test::TempFile folder("", "anchor");
  const std::string path = (std::filesystem::path(folder.Path()).parent_path() / "module.ini").string();
  if (c.file) std::ofstream(path, std::ios::binary) << *c.file;

  ModuleConfig config;
  config.voices = 99;  // ReadConfig starts from the defaults, not from this
  config.ReadConfig(path.c_str());
  EXPECT_EQ(config.toneFile, c.toneFile);
  EXPECT_EQ(config.midiIn, c.midiIn);
  EXPECT_EQ(config.voices, c.voices);
  EXPECT_EQ(config.levelShift, c.levelShift);
  EXPECT_EQ(config.bufferMs, c.bufferMs);
  EXPECT_EQ(config.writeDefault, c.rewritten);

  // What the module does next at start-up.
  if (config.writeDefault) config.WriteDefaultConfig(path.c_str());
  EXPECT_EQ(ReadAll(path), c.rewritten ? std::string(kDefaultModuleConfig) : *c.file);
  // What the user had written is never lost: a replaced file stays as .bak.
  EXPECT_EQ(std::filesystem::exists(path + ".bak"), c.rewritten && c.file.has_value());
  if (c.rewritten && c.file) {
    EXPECT_EQ(ReadAll(path + ".bak"), *c.file);
  }
}

const std::string kDefaultTone = "tone.dat";

INSTANTIATE_TEST_SUITE_P(
    ModuleIni, ConfigTable,
    ::testing::Values(
        ConfigCase{"Missing", std::nullopt, kDefaultTone, 1, 24, 6, 100, true},
        ConfigCase{"VoiceAboveRange", "Voice(500)\r\n", kDefaultTone, 1, 128, 6, 100, true},
        ConfigCase{"ToneFileOnlyWithComment", "// my bank\r\nToneFile(my.dat)\r\n", "my.dat", 1, 24, 6, 100,
                   false},
        ConfigCase{"BufLenNotAnInteger", "BufLen(1.5)\r\n", kDefaultTone, 1, 24, 6, 50, true},
        ConfigCase{"MidiInThree", "MidiIn(3)\r\n", kDefaultTone, 3, 24, 6, 100, false},
        ConfigCase{"AllKeysAnyCase", "midiin(2) TONEFILE(sub/x-1.dat) buflen(4000) VOICE(1) lvshift(16)\r\n",
                   "sub/x-1.dat", 2, 1, 16, 4000, false},
        ConfigCase{"LaterKeyWins", "Voice(10)\r\nVoice(20)\r\n", kDefaultTone, 1, 20, 6, 100, false},
        ConfigCase{"StrayTokensSkipped", "hello 12 ) ( Voice(30) [x]\r\n", kDefaultTone, 1, 30, 6, 100, false},
        ConfigCase{"LowValuesClamped", "MidiIn(0) BufLen(49) Voice(0) LvShift(-3)\r\n", kDefaultTone, 1, 1, 1, 50,
                   true},
        ConfigCase{"HighValuesClamped", "BufLen(4001) LvShift(17)\r\n", kDefaultTone, 1, 24, 16, 4000, true},
        // The walk stops at the broken key and keeps what it had read.
        ConfigCase{"MissingParen", "Voice(30)\r\nLvShift 3\r\nBufLen(200)\r\n", kDefaultTone, 1, 30, 6, 100, true},
        ConfigCase{"ToneFileNotAWord", "Voice(30) ToneFile(12) BufLen(200)\r\n", kDefaultTone, 1, 30, 6, 100,
                   true},
        ConfigCase{"EndsInsideKey", "Voice(30) BufLen(", kDefaultTone, 1, 30, 6, 100, true},
        // No token list at all: every default.
        ConfigCase{"UntokenizableByte", "Voice(30) #\r\n", kDefaultTone, 1, 24, 6, 100, true},
        ConfigCase{"UnclosedComment", "Voice(30) /* open\r\n", kDefaultTone, 1, 24, 6, 100, true}),
    [](const ::testing::TestParamInfo<ConfigCase>& p) { return std::string(p.param.name); });

TEST(ModuleConfig, DefaultFileCannotBeWrittenIsNoFailure) {
  ModuleConfig config;
  config.WriteDefaultConfig("/nonexistent-folder/module.ini");  // nothing to see, nothing to crash
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/module.ini"));
}

}  // namespace
}  // namespace qumbra
