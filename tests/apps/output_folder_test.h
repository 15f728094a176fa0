// A fixture for qumplay runs that write a file: a folder of the test's own
// with the tone file and a temporary folder the program is told to use, the
// names it holds afterwards, and a run a test left going killed at the end.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_file.h"

namespace qumbra::test {

class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;  // tones.dat and tmp/
  void TearDown() override;

  std::filesystem::path Folder() const { return std::filesystem::path(anchor_.Path()).parent_path(); }
  std::string Path(const std::string& name) const { return (Folder() / name).string(); }
  // qumplay in the offline mode (--render, --video) writing out, with the
  // folder's tone file and temporary folder; rest ends the command line.
  std::string Qumplay(const std::string& mode, const std::string& out, const std::string& rest) const;
  // Every name in the folder (and its temporary folder), sorted.
  static std::vector<std::string> Names(const std::filesystem::path& folder);
  std::vector<std::string> Names() const { return Names(Folder()); }
  // Waits until a name starting with a dot (a temporary) shows in the folder.
  static bool TemporaryAppears(const std::filesystem::path& folder);
  // Starts command and, once its temporary shows and settle more has
  // passed, sends it signal: it must end by that signal and leave the
  // folder as it found it.
  void ExpectSignalLeavesNothing(const std::string& command, int signal,
                                 std::chrono::milliseconds settle = std::chrono::milliseconds(0));

  TempFile anchor_{"", "anchor"};
  pid_t running_ = -1;  // killed if a test ends early
};

}  // namespace qumbra::test
