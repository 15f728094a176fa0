// Tone files for the plugin's tests.
#pragma once

#include <string>

#include "support/temp_file.h"

namespace qumbra::test {

// One plain sine for program 0: a bank that sounds unlike the GM bank.
inline std::string SineBank() { return Crlf("qumbratone 0.7\ntone[0]{op[0]{tl(1)}}\ntonemap{tone[0]{tn(0)}}\n"); }

// Fails on its third line.
inline std::string BrokenBank() { return Crlf("qumbratone 0.7\ntone[0]{on(1)\nfoo(1)}\n"); }

inline std::string DefaultBank() { return std::string(QUMBRA_LV2_BUNDLE) + "/fmstone.dat"; }

}  // namespace qumbra::test
