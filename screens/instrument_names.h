// The 128 General MIDI program names the channel strip shows, one line each
// of "inst.dat".
#pragma once

#include <array>
#include <string>

namespace qumbra {

class InstrumentNames {
 public:
  static constexpr int kCount = 128;

  // Lines end at a carriage return, which is skipped with the byte after it
  // (the line feed). Lines missing at the end are empty names. False, with
  // every name empty, when the file cannot be read.
  bool Load(const char* fileName);

  // Empty for a program outside 0-127.
  const std::string& Name(int program) const;

 private:
  std::array<std::string, kCount> names_;
};

}  // namespace qumbra
