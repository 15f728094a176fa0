#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(MessageBox, TheDummyVideoDriverMeansNoWindow) {
  SetMessageBoxesToStderrOnly(false);
  ScopedEnv display("DISPLAY", ":0");
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  EXPECT_EQ(ShowAndCapture("dsound create error"), "dsound create error\n");
}

}  // namespace
}  // namespace qumbra
