// qumplay's two programs: the front program that renders to WAV links no
// desktop library (whose loading and symbol binding cost tens of
// milliseconds at every start), hands every other mode to qumplay-desktop
// beside it with the same arguments and working directory, and says so
// plainly when that program is missing.
#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "run_command.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

// The shared libraries an ELF64 executable names in its dynamic section
// (DT_NEEDED), read from the file itself.
std::vector<std::string> NeededLibraries(const std::string& path) {
  const std::string file = ReadFile(path);
  std::vector<std::string> needed;
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
      file[EI_CLASS] != ELFCLASS64)
    return needed;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  auto section = [&](size_t index) {
    Elf64_Shdr s{};
    const size_t at = header.e_shoff + index * sizeof(Elf64_Shdr);
    if (index < header.e_shnum && at + sizeof s <= file.size()) std::memcpy(&s, file.data() + at, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynamic = section(i);
    if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_offset + dynamic.sh_size > file.size()) continue;
    const Elf64_Shdr strings = section(dynamic.sh_link);
    for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      std::memcpy(&entry, file.data() + at, sizeof entry);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.sh_size)
        needed.emplace_back(file.c_str() + strings.sh_offset + entry.d_un.d_val);
    }
  }
  return needed;
}

TEST(LeanStart, TheFrontProgramLinksOnlyTheCAndCxxRuntimes) {
  std::set<std::string> allowed = {"libstdc++.so.6", "libm.so.6",       "libgcc_s.so.1",
                                   "libc.so.6",      "libpthread.so.0", "ld-linux-x86-64.so.2"};
#ifdef QUMBRA_SANITIZED_BUILD
  allowed.insert({"libasan.so.8", "libubsan.so.1"});
#endif
  const std::vector<std::string> lean = NeededLibraries(QUMPLAY_PATH);
  EXPECT_NE(std::find(lean.begin(), lean.end(), "libc.so.6"), lean.end()) << "no dynamic section read";
  for (const std::string& library : lean) EXPECT_TRUE(allowed.count(library)) << "qumplay needs " << library;
  // The desktop's libraries are there, in the program that needs them.
  const std::vector<std::string> full = NeededLibraries(QUMPLAY_DESKTOP_PATH);
  EXPECT_NE(std::find(full.begin(), full.end(), "libSDL2-2.0.so.0"), full.end());
}

// Help and usage errors come from one reader of the command line: the same
// text on the same stream and the same status, whichever program prints.
TEST(LeanStart, HelpAndUsageErrorsAreTheSameFromBothPrograms) {
  const char* lines[] = {"--help",
                         "-h --render x.flac",
                         "--voices 0 song.mid",
                         "--render",
                         "--render out.wav",
                         "--render out.flac a.mid b.mid",
                         "--video out.mp4 --scale 4 song.mid",
                         "--console --output speaker song.mid",
                         "--bogus"};
  for (const char* line : lines) {
    const CommandResult lean = RunCommand(std::string(QUMPLAY_PATH) + " " + line);
    const CommandResult full = RunCommand(std::string(QUMPLAY_DESKTOP_PATH) + " " + line);
    EXPECT_TRUE(lean.status == 0 || lean.status == 2) << line << ": " << lean.status;
    EXPECT_NE(lean.out + lean.err, "") << line;
    EXPECT_EQ(lean.status, full.status) << line;
    EXPECT_EQ(lean.out, full.out) << line;
    EXPECT_EQ(lean.err, full.err) << line;
  }
}

// A folder of the test's own, as an installation has it: the programs,
// the tone file and a song.
class LeanInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(QUMPLAY_PATH, Folder() / "qumplay");
    fs::copy_file(fs::path(QUMBRA_BIN_DIR) / "fmstone.dat", Folder() / "fmstone.dat");
    fs::create_directory(Work());
    std::ofstream(Work() / "song.mid", std::ios::binary) << OneNoteSong();
  }
  fs::path Folder() const { return fs::path(anchor_.Path()).parent_path(); }
  fs::path Work() const { return Folder() / "work"; }
  // qumplay run from Work(), so that relative paths name files there.
  CommandResult Run(const std::string& args) const {
    return RunCommand("cd " + Quote(Work().string()) + " && timeout 60 " + Quote((Folder() / "qumplay").string()) +
                      " " + args);
  }

  TempFile anchor_{"", "anchor"};
};

TEST_F(LeanInstall, AWavRenderNeedsNoFullProgramTheOtherModesSayItIsMissing) {
  const CommandResult wav = Run("--render out.wav song.mid");
  EXPECT_EQ(wav.status, 0) << wav.err;
  EXPECT_TRUE(ParseWav(ReadFile((Work() / "out.wav").string())).valid);

  const std::string missing = (Folder() / "qumplay-desktop").string();
  for (const char* args : {"--render out.flac song.mid", "--check-output --output null",
                           "--console --output null song.mid", "--remote stop", "song.mid"}) {
    const CommandResult r = Run(args);
    EXPECT_EQ(r.status, 127) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, "qumplay: cannot start " + missing + ": No such file or directory\n") << args;
  }
  EXPECT_FALSE(fs::exists(Work() / "out.flac"));
}

TEST_F(LeanInstall, TheOtherModesRunInTheFullProgramWithTheCallersPaths) {
  fs::copy_file(QUMPLAY_DESKTOP_PATH, Folder() / "qumplay-desktop");
  const CommandResult check = Run("--check-output --output null");
  EXPECT_EQ(check.status, 0) << check.err;
  // A relative output and song, resolved in the caller's folder after the
  // handover; the FLAC holds what the WAV render does.
  const CommandResult flac = Run("--render out.flac song.mid");
  EXPECT_EQ(flac.status, 0) << flac.err;
  EXPECT_EQ(ReadFile((Work() / "out.flac").string()).substr(0, 4), "fLaC");
  const CommandResult console = Run("--console --output null song.mid");
  EXPECT_EQ(console.status, 0) << console.err;
  EXPECT_NE(console.out.find("tempo"), std::string::npos) << console.out;
  // The full program's own failures keep their status and words.
  const CommandResult gone = Run("--console --output null gone.mid");
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find((Work() / "gone.mid").string()), std::string::npos) << gone.err;
}

// The handed-over mode runs in the same process, now qumplay-desktop's
// image, under the name the user started.
TEST_F(LeanInstall, TheFullProgramRunsInTheSameProcessUnderTheFrontProgramsName) {
  fs::copy_file(QUMPLAY_DESKTOP_PATH, Folder() / "qumplay-desktop");
  std::ofstream(Work() / "long.mid", std::ios::binary)
      << OneTrackSong(500, std::string("\x00\x90\x45\x64", 4) + VarLen(20000) + std::string("\x80\x45\x00", 3));
  const pid_t pid = StartCommand("env -C " + Quote(Work().string()) + " " + Quote((Folder() / "qumplay").string()) +
                                 " --console --output null long.mid");
  ASSERT_GT(pid, 0);
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  std::string image;
  std::string name;
  // Until the exec has happened and the program has named itself.
  for (int i = 0; i < 500 && (image.find("qumplay-desktop") == std::string::npos || name != "qumplay\n"); ++i) {
    usleep(10000);
    image = fs::read_symlink(proc + "/exe", ec).string();
    name = ReadFile(proc + "/comm");
  }
  kill(pid, SIGINT);
  const int status = WaitForExit(pid);
  EXPECT_EQ(image, (Folder() / "qumplay-desktop").string());
  EXPECT_EQ(name, "qumplay\n");
  EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
}

// The lean program's render is the full program's, sample for sample: the
// platform it links in place of the desktop's changes nothing on the way.
TEST(LeanStart, BothProgramsRenderTheSameWav) {
  const std::string song = (fs::path(SHARED_MIDI_DIR) / "freedoom-d_e4m4.mid").string();
  TempFile lean("", "lean.wav");
  TempFile full("", "full.wav");
  ASSERT_EQ(RunCommand(std::string(QUMPLAY_PATH) + " --render " + Quote(lean.Path()) + " " + Quote(song)).status, 0);
  ASSERT_EQ(RunCommand(std::string(QUMPLAY_DESKTOP_PATH) + " --render " + Quote(full.Path()) + " " + Quote(song)).status,
            0);
  const std::string leanBytes = ReadFile(lean.Path());
  EXPECT_TRUE(ParseWav(leanBytes).valid);
  EXPECT_GT(ParseWav(leanBytes).Frames(), 44100u);
  EXPECT_TRUE(leanBytes == ReadFile(full.Path())) << "the renders differ";
}

}  // namespace
}  // namespace qumbra::test
