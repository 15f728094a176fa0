// Shared pieces of the bank checks: where the committed files lie, and one
// engine per test process over the committed player's bank.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tools/bank/probe/bank_probe.h"

namespace qumbra::test {

inline std::string SourcePath(const std::string& relative) {
  return std::string(QUMBRA_SOURCE_DIR) + "/" + relative;
}

inline std::string BankPath() { return SourcePath("data/fmstone.dat"); }

// The committed bank, loaded once; every render resets it first.
inline bank::Renderer& Bank() {
  static bank::Renderer renderer;
  static const bool loaded = renderer.Load(BankPath());
  EXPECT_TRUE(loaded) << BankPath() << " does not load, line " << renderer.ErrorLine();
  return renderer;
}

}  // namespace qumbra::test
