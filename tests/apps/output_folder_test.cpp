/*
 * Runs a command in a folder of the test's own and checks that ending it by a signal leaves the
 * same names there. The names are listed first, then the command starts, and a dot-file showing up
 * is taken as proof that it has begun to write before the signal goes out. running_ holds the
 * process id while the child is not yet reaped, so that TearDown can kill and collect what a
 * failed assertion left behind.
 */
#include "output_folder_test.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "app_test_support.h"
#include "run_command.h"

namespace qumbra::test {

namespace fs = std::filesystem;

void OutputFolderTest::SetUp() {
  std::ofstream(Path("tones.dat"), std::ios::binary) << SmallToneFile();
  fs::create_directory(Path("tmp"));
}

void OutputFolderTest::TearDown() {
  if (running_ > 0) {
    kill(running_, SIGKILL);
    WaitForExit(running_);
  }
}

std::string OutputFolderTest::Qumplay(const std::string& mode, const std::string& out, const std::string& rest) const {
  return "env TMPDIR=" + Quote(Path("tmp")) + " " + QUMPLAY_PATH + " " + mode + " " + Quote(out) + " --tones " +
         Quote(Path("tones.dat")) + " " + rest;
}

std::vector<std::string> OutputFolderTest::Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

bool OutputFolderTest::TemporaryAppears(const fs::path& folder) {
  for (int i = 0; i < 1000; ++i) {
    // Not recursive: a dot-file inside tmp does not count.
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string()[0] == '.') return true;
    // 1000 rounds of 10 ms give a run about ten seconds to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void OutputFolderTest::ExpectSignalLeavesNothing(const std::string& command, int signal,
                                                 std::chrono::milliseconds settle) {
  const std::vector<std::string> before = Names();
  running_ = StartCommand(command);
  ASSERT_GT(running_, 0);
  ASSERT_TRUE(TemporaryAppears(Folder())) << "the run did not start";
  std::this_thread::sleep_for(settle);
  ASSERT_EQ(kill(running_, signal), 0);
  const int status = WaitForExit(running_);
  // The id is free for reuse once reaped, so TearDown must not signal it.
  running_ = -1;
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_EQ(Names(), before);
}

}  // namespace qumbra::test
