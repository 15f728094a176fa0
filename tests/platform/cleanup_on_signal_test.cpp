#include "platform/cleanup_on_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_file.h"

namespace qumbra {
namespace {

struct SignalCase {
  int signal;
  bool ignoredAtStart;  // as nohup starts a program for SIGHUP
  bool forgotten;       // the program took the file back before the signal
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << sigabbrev_np(c.signal) << (c.ignoredAtStart ? " ignored" : "") << (c.forgotten ? " forgotten" : "");
}

class CleanupOnSignalTest : public testing::TestWithParam<SignalCase> {};

// In a child process, which the signal ends.
TEST_P(CleanupOnSignalTest, RemovesTheFileAndEndsByTheSignal) {
  const SignalCase& c = GetParam();
  test::TempFile file("partial", "out.wav.tmp");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As a program starts: libraries of this test program may have ignored
    // or blocked the signal (SIGPIPE) in the parent.
    signal(c.signal, c.ignoredAtStart ? SIG_IGN : SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, c.signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    if (!RemoveOnSignal(file.c_str())) _exit(2);
    if (c.forgotten) ForgetRemoveOnSignal();
    raise(c.signal);
    _exit(7);  // the signal was ignored
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (c.ignoredAtStart) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
  }
  EXPECT_EQ(std::filesystem::exists(file.Path()), c.ignoredAtStart || c.forgotten);
}

INSTANTIATE_TEST_SUITE_P(Signals, CleanupOnSignalTest,
                         testing::Values(SignalCase{SIGINT, false, false}, SignalCase{SIGTERM, false, false},
                                         SignalCase{SIGHUP, false, false}, SignalCase{SIGPIPE, false, false},
                                         SignalCase{SIGHUP, true, false}, SignalCase{SIGTERM, false, true}));

TEST(CleanupOnSignal, APathTooLongToKeepIsRefused) {
  EXPECT_FALSE(RemoveOnSignal(std::string(5000, 'a').c_str()));
}

}  // namespace
}  // namespace qumbra
