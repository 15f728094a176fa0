/*
 * Checks what messages print to standard error in each mode by capturing that stream around the
 * calls. In stderr-only mode, and where no window can be shown, a message comes out at once as one
 * line. In terminal mode it is held back and counted until a different message, a line from
 * PrintErrorLine, a flush or leaving the mode prints it. The mode is shared by the whole process,
 * so each test sets the one it needs first and ends with SetMessageBoxesToStderrOnly(false) in
 * force.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scoped_env.h"

namespace qumbra {
namespace {

using test::ScopedEnv;

std::string ShowAndCapture(const char* text) {
  ::testing::internal::CaptureStderr();
  ShowMessageBox(text);
  return ::testing::internal::GetCapturedStderr();
}

TEST(MessageBox, StderrOnlyWritesTheTextAsOneLine) {
  SetMessageBoxesToStderrOnly(true);
  EXPECT_EQ(ShowAndCapture("midiport create error"), "midiport create error\n");
  EXPECT_EQ(ShowAndCapture("tone file error at line 12"), "tone file error at line 12\n");
  SetMessageBoxesToStderrOnly(false);
}

// Without a display the box cannot be shown: the line alone, at once.
TEST(MessageBox, WithoutADisplayWritesTheLineAndReturns) {
  SetMessageBoxesToStderrOnly(false);
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(ShowAndCapture("unexpected"), "unexpected\n");
}

TEST(MessageBox, AnUnreachableDisplayDoesNotBlock) {
  SetMessageBoxesToStderrOnly(false);
  ScopedEnv display("DISPLAY", ":4711");  // no such server
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(ShowAndCapture("main window create error"), "main window create error\n");
}

// Captures what a sequence of messages prints, up to and with the flush.
std::string TerminalLines(const std::vector<const char*>& messages) {
  SetMessageBoxesToTerminal();
  ::testing::internal::CaptureStderr();
  for (const char* text : messages) {
    if (text == nullptr) {
      PrintErrorLine("a line of the program's own");
    } else {
      ShowMessageBox(text);
    }
  }
  // Has to come before the capture ends, or the last message, still held, would be missing from
  // the result.
  FlushMessageBoxes();
  std::string err = ::testing::internal::GetCapturedStderr();
  SetMessageBoxesToStderrOnly(false);
  return err;
}

TEST(MessageBox, TerminalModesCollapseRepeatsIntoOneLineWithTheirCount) {
  struct Case {
    std::vector<const char*> messages;  // null: PrintErrorLine
    const char* printed;
  };
  // In the third case "b" ends the run of two; the count then starts over, so the last "a" is a
  // run of one and is printed without a number.
  const Case cases[] = {
      {{"unexpected"}, "unexpected\n"},
      {{"unexpected", "unexpected"}, "unexpected (2 times)\n"},
      {{"a", "a", "b", "a"}, "a (2 times)\nb\na\n"},
      // The program's own lines stay in order with the held message.
      {{"unexpected", "unexpected", nullptr, "unexpected"},
       "unexpected (2 times)\na line of the program's own\nunexpected\n"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalLines(c.messages), c.printed);
}

TEST(MessageBox, AHundredThousandRepeatsWaitForTheFlush) {
  SetMessageBoxesToTerminal();
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 100000; ++i) ShowMessageBox("unexpected");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  FlushMessageBoxes();
  FlushMessageBoxes();  // nothing is held any more
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "unexpected (100000 times)\n");
  SetMessageBoxesToStderrOnly(false);
}

TEST(MessageBox, LeavingTerminalModePrintsWhatIsHeld) {
  SetMessageBoxesToTerminal();
  // Shown before the capture starts, so finding it in the captured text proves that it was held
  // until the mode changed.
  ShowMessageBox("midiport create error");
  ::testing::internal::CaptureStderr();
  SetMessageBoxesToStderrOnly(true);
  ShowMessageBox("unexpected");
  ShowMessageBox("unexpected");  // each at once again
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "midiport create error\nunexpected\nunexpected\n");
  SetMessageBoxesToStderrOnly(false);
}

TEST(MessageBox, TheDummyVideoDriverMeansNoWindow) {
  SetMessageBoxesToStderrOnly(false);
  // A display is named here, so the driver setting alone has to keep the window away.
  ScopedEnv display("DISPLAY", ":0");
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  EXPECT_EQ(ShowAndCapture("dsound create error"), "dsound create error\n");
}

}  // namespace
}  // namespace qumbra
