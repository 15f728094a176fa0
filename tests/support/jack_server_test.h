// A fixture for a test suite that shares one JACK server: the suite's
// SetUpTestSuite calls StartServer with a name of its own. A test is skipped
// where jackd is not installed and fails where the server did not start;
// set-up that needs the server goes in SetUpOnServer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/jack_server.h"

namespace qumbra::test {

class JackServerTest : public ::testing::Test {
 protected:
  static void StartServer(const std::string& tag) {
    if (!JackServer::Installed()) return;
    server_ = std::make_unique<JackServer>();
    ready_ = server_->Start(tag);
  }
  static void TearDownTestSuite() {
    server_.reset();  // and the next process's suite may run
    ready_ = false;
  }

  void SetUp() final {
    if (!JackServer::Installed()) GTEST_SKIP() << "jackd is not installed (scripts/setup installs it)";
    ASSERT_TRUE(ready_) << "jackd did not start";
    SetUpOnServer();
  }
  virtual void SetUpOnServer() {}

 private:
  // Suites run one after another: one server at a time serves them all.
  static inline std::unique_ptr<JackServer> server_;
  static inline bool ready_ = false;
};

}  // namespace qumbra::test
