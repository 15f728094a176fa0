// The benchmarks' tone file: programs 2, 4 and 6 play tones of that many
// operators; program 7 plays six in three modulator-carrier pairs, each
// modulator fed back, the bank's commonest shape (the lanes have a kernel
// copy for it). Every tone sustains (st 0) and never ends; the LFO runs with
// full depth for vibrato. Written to a temporary file while it is used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace qumbra::bench {

constexpr const char* kSustainedTones =
    "qumbratone 0.7\r\n"
    "tone[2]{on(2) con(1) lfo{dpt(1) spd(5.5)}\r\n"
    "  op[0]{con(2) tl(1) rt1(-1)} op[1]{mul(2) tl(0.6)}}\r\n"
    "tone[4]{on(4) con(5) lfo{dpt(1) spd(5.5)}\r\n"
    "  op[0]{con(2) tl(1) rt1(-1)} op[1]{mul(3) tl(0.5)}\r\n"
    "  op[2]{con(8) tl(1) rt1(-1)} op[3]{con(8) mul(1.5) tl(0.4)}}\r\n"
    "tone[6]{on(6) con(33) lfo{dpt(1) spd(5.5)}\r\n"
    "  op[0]{con(2) tl(1) rt1(-1)} op[1]{con(4) mul(2) tl(0.7)} op[2]{con(8) mul(3) tl(0.6)}\r\n"
    "  op[3]{con(16) mul(4) tl(0.5)} op[4]{con(16) mul(0.5) tl(0.4)} op[5]{det(0.1) tl(1) rt1(-1)}}\r\n"
    "tone[7]{on(6) con(42) lfo{dpt(1) spd(5.5)}\r\n"
    "  op[0]{con(1) mul(2) tl(0.6)} op[1]{con(1) tl(1) rt1(-1)} op[2]{con(4) mul(3) tl(0.5)}\r\n"
    "  op[3]{con(4) tl(1) rt1(-1)} op[4]{con(16) mul(1.5) tl(0.4)} op[5]{con(16) tl(1) rt1(-1)}}\r\n"
    "tonemap{tone[2]{tn(2)} tone[4]{tn(4)} tone[6]{tn(6)} tone[7]{tn(7)}}\r\n";

class SustainedToneFile {
 public:
  SustainedToneFile() {
    path_ = (std::filesystem::temp_directory_path() /
             ("qumbra-bench-" + std::to_string(std::random_device{}()) + ".dat"))
                .string();
    std::ofstream(path_, std::ios::binary) << kSustainedTones;
  }
  ~SustainedToneFile() { std::remove(path_.c_str()); }
  SustainedToneFile(const SustainedToneFile&) = delete;
  SustainedToneFile& operator=(const SustainedToneFile&) = delete;
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string path_;
};

// A channel message packed as the engine takes it: status, then data bytes.
inline uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2 = 0) { return status | (d1 << 8) | (d2 << 16); }

}  // namespace qumbra::bench
