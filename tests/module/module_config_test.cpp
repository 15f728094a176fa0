// "module.ini" read as the module reads it: defaults, clamps, the walk that
// stops at a broken key, and the default file that replaces what was unclean.
#include "module/module_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/full_disk.h"
#include "support/folder_listing.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

using test::Listing;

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
        ConfigCase{"UnclosedComment", "Voice(30) /* open\r\n", kDefaultTone, 1, 24, 6, 100, true},
        // Saved by editors on other systems: read as cleanly as CR LF.
        ConfigCase{"LfLineEnds", "// mine\nMidiIn(2)\nToneFile(my.dat)\nVoice(30)\n", "my.dat", 2, 30, 6, 100,
                   false},
        ConfigCase{"CrLineEnds", "MidiIn(2)\rToneFile(my.dat)\rVoice(30)", "my.dat", 2, 30, 6, 100, false},
        ConfigCase{"ByteOrderMark", "\xEF\xBB\xBF" "Voice(30)\r\n", kDefaultTone, 1, 30, 6, 100, false},
        ConfigCase{"LfWithBrokenValue", "MidiIn(2)\nVoice(500)\n", kDefaultTone, 2, 128, 6, 100, true}),
    [](const ::testing::TestParamInfo<ConfigCase>& p) { return std::string(p.param.name); });

TEST(ModuleConfig, DefaultFileCannotBeWrittenIsNoFailure) {
  ModuleConfig config;
  testing::internal::CaptureStderr();
  config.WriteDefaultConfig("/nonexistent-folder/module.ini");  // nothing to crash
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot rewrite /nonexistent-folder/module.ini: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/module.ini"));
}

class ModuleIniRewrite : public ::testing::Test {
 protected:
  test::TempFile anchor_{"", "anchor"};
  const std::filesystem::path folder_ = std::filesystem::path(anchor_.Path()).parent_path() / "d";
  const std::string ini_ = (folder_ / "module.ini").string();
  const std::string bak_ = ini_ + ".bak";
  void SetUp() override { std::filesystem::create_directory(folder_); }
  // What start-up does.
  void StartUp() {
    ModuleConfig config;
    config.ReadConfig(ini_.c_str());
    if (config.writeDefault) config.WriteDefaultConfig(ini_.c_str());
  }
};

// A FIFO would block the read (waiting for a writer) and the rewrite
// (waiting for a reader) for ever: both refuse it at once, and it stays.
TEST_F(ModuleIniRewrite, FifoIsNeitherWaitedOnNorReplaced) {
  ASSERT_EQ(::mkfifo(ini_.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  StartUp();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot rewrite " + ini_ + ": not a regular file\n");
  EXPECT_TRUE(std::filesystem::is_fifo(ini_));
  EXPECT_FALSE(std::filesystem::exists(bak_));
}

// The default file rewritten once more (by a later start-up or a second
// call) must not push the user's file out of the backup.
TEST_F(ModuleIniRewrite, SecondRewriteKeepsTheBackupOfTheUsersFile) {
  std::ofstream(ini_, std::ios::binary) << "Voice(30) #\r\n";
  StartUp();
  ModuleConfig().WriteDefaultConfig(ini_.c_str());
  EXPECT_EQ(ReadAll(ini_), kDefaultModuleConfig);
  EXPECT_EQ(ReadAll(bak_), "Voice(30) #\r\n");
  // A newer file of the user's is the newer backup.
  std::ofstream(ini_, std::ios::binary | std::ios::trunc) << "Voice(500)\r\n";
  StartUp();
  EXPECT_EQ(ReadAll(bak_), "Voice(500)\r\n");
  EXPECT_EQ(Listing(folder_), "module.ini module.ini.bak");
}

TEST_F(ModuleIniRewrite, DefaultFileMakesNoBackup) {
  std::ofstream(ini_, std::ios::binary) << kDefaultModuleConfig;
  ModuleConfig().WriteDefaultConfig(ini_.c_str());
  EXPECT_EQ(ReadAll(ini_), kDefaultModuleConfig);
  EXPECT_EQ(Listing(folder_), "module.ini");
}

// Not a copy that a full disk could cut short: the user's file itself.
TEST_F(ModuleIniRewrite, BackupIsTheUsersFileItself) {
  std::ofstream(ini_, std::ios::binary) << "Voice(500)\r\n";
  const auto before = std::filesystem::hard_link_count(ini_);
  struct stat old {};
  ASSERT_EQ(::stat(ini_.c_str(), &old), 0);
  StartUp();
  struct stat backup {};
  ASSERT_EQ(::stat(bak_.c_str(), &backup), 0);
  EXPECT_EQ(backup.st_ino, old.st_ino);
  EXPECT_EQ(std::filesystem::hard_link_count(bak_), before);
}

// A module.ini that links elsewhere (a folder of dotfiles) stays a link.
TEST_F(ModuleIniRewrite, SymbolicLinkStaysALink) {
  std::filesystem::create_directory(folder_ / "conf");
  std::ofstream(folder_ / "conf" / "qumbra.ini", std::ios::binary) << "Voice(500)\r\n";
  std::filesystem::create_symlink("conf/qumbra.ini", ini_);
  StartUp();
  EXPECT_TRUE(std::filesystem::is_symlink(ini_));
  EXPECT_EQ(ReadAll((folder_ / "conf" / "qumbra.ini").string()), kDefaultModuleConfig);
  EXPECT_EQ(ReadAll((folder_ / "conf" / "qumbra.ini.bak").string()), "Voice(500)\r\n");
}

// Two ways to run out of room: a real full disk (a tiny tmpfs, where
// mounting is allowed) and a file size limit (everywhere).
struct FullDiskCase {
  const char* name;
  bool (*before)(const std::string& folder);  // before the files are written
  bool (*after)(const std::string& folder);   // after them
  const char* reason;
  const char* files;  // what the folder holds afterwards
};

class FullDisk : public ModuleIniRewrite, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, KeepsTheUsersFileAndItsBackupAndSaysWhy) {
  const FullDiskCase& c = GetParam();
  const std::string mine = "Voice(30) #\r\n";  // to be rewritten
  const std::string older = "the backup of an older file\r\n";
  // The checks run in the child: a tmpfs is seen by it alone.
  const test::ChildRun run = test::RunInChild([&] {
    if (!c.before(folder_.string())) return test::kNoFullDisk;
    std::ofstream(ini_, std::ios::binary) << mine;
    std::ofstream(bak_, std::ios::binary) << older;
    if (!c.after(folder_.string())) return test::kNoFullDisk;
    StartUp();
    std::fprintf(stderr, "module.ini %s, .bak %s, files: %s\n", ReadAll(ini_) == mine ? "kept" : "lost",
                 ReadAll(bak_) == older ? "kept" : "lost", Listing(folder_).c_str());
    return 0;
  });
  if (run.status == test::kNoFullDisk) GTEST_SKIP() << "this disk cannot be filled here (mounting needs root)";
  ASSERT_EQ(run.status, 0) << run.errorText;
  EXPECT_EQ(run.errorText, "cannot rewrite " + ini_ + ": " + c.reason + "\nmodule.ini kept, .bak kept, files: " +
                               c.files + "\n");
}

bool Nothing(const std::string&) { return true; }
bool LimitFileSize(const std::string&) { return test::LimitFileSize(16); }  // bytes: less than the defaults

INSTANTIATE_TEST_SUITE_P(
    ModuleIni, FullDisk,
    ::testing::Values(FullDiskCase{"Tmpfs", test::MountSmallDisk, test::FillDisk, "No space left on device",
                                   "filler module.ini module.ini.bak"},
                      FullDiskCase{"FileSizeLimit", Nothing, LimitFileSize, "File too large", "module.ini module.ini.bak"}),
    [](const ::testing::TestParamInfo<FullDiskCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qumbra
