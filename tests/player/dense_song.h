// A large, busy Standard MIDI File made in memory, for the loader's speed
// and for checking that a faster loader builds the very same song: 16 tracks
// of dense notes under running status (note-offs as 8n and as 9n velocity
// 0), controllers the monitor shows and others, program changes, pitch
// bends, channel pressure, delta times of one to three bytes, and in
// between texts, lyrics, markers, tempo and time-signature changes and
// system-exclusive messages (a GS reset among them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qumbra::test {

class DenseSongWriter {
 public:
  // About bytesPerTrack bytes of events in each of `tracks` tracks.
  static std::vector<uint8_t> Make(int tracks, size_t bytesPerTrack) {
    DenseSongWriter w;
    w.out_.reserve(14 + static_cast<size_t>(tracks) * (bytesPerTrack + 256));  // the header; a track runs over a little
    w.Put({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<uint8_t>(tracks), 0x01, 0xE0});  // 480 per quarter
    for (int t = 0; t < tracks; ++t) w.PutTrack(t, bytesPerTrack);
    return std::move(w.out_);
  }

 private:
  // xorshift32: the same file on every run and machine.
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint8_t Below(uint32_t n) { return static_cast<uint8_t>(Next() % n); }

  void Put(std::initializer_list<uint8_t> bytes) { out_.insert(out_.end(), bytes); }
  void PutVarLen(uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while (v >>= 7) bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n > 0) out_.push_back(bytes[--n]);
  }
  void PutDelta() {
    const uint32_t r = Next() % 64;
    if (r < 40) {
      PutVarLen(0);
    } else if (r < 62) {
      PutVarLen(1 + Next() % 120);  // one byte
    } else if (r < 63) {
      PutVarLen(128 + Next() % 4000);  // two bytes
    } else {
      PutVarLen(16384 + Next() % 20000);  // three bytes
    }
  }
  // A channel message, its status byte left out when it repeats the last.
  void PutChannel(uint8_t status, uint8_t data1, uint8_t data2, bool twoData = true) {
    PutDelta();
    if (status != running_) out_.push_back(status);
    running_ = status;
    out_.push_back(data1);
    if (twoData) out_.push_back(data2);
  }
  void PutMeta(uint8_t type, std::initializer_list<uint8_t> data) {
    PutDelta();
    Put({0xFF, type});
    PutVarLen(static_cast<uint32_t>(data.size()));
    Put(data);
    running_ = 0;  // as most writers do, the status is repeated after a meta event
  }
  void PutText(uint8_t type, const char* text) {
    PutDelta();
    Put({0xFF, type});
    size_t n = 0;
    while (text[n] != '\0') ++n;
    PutVarLen(static_cast<uint32_t>(n));
    out_.insert(out_.end(), text, text + n);
    running_ = 0;
  }

  void PutTrack(int track, size_t bytes) {
    Put({'M', 'T', 'r', 'k', 0, 0, 0, 0});
    const size_t lengthAt = out_.size() - 4;
    const size_t start = out_.size();
    const auto channel = static_cast<uint8_t>(track & 15);
    running_ = 0;
    if (track == 0) {
      PutText(0x03, "Dense test song");
      PutText(0x02, "(c) nobody");
      PutText(0x01, "generated for the loader");
      PutMeta(0x58, {4, 2, 24, 8});
      PutMeta(0x51, {0x07, 0xA1, 0x20});
      PutDelta();
      Put({0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});  // GS reset
    } else {
      PutText(0x03, "part");
    }
    PutChannel(static_cast<uint8_t>(0xC0 | channel), Below(128), 0, false);
    uint8_t held[8] = {};
    int holding = 0;
    while (out_.size() - start < bytes) {
      const uint32_t r = Next() % 1000;
      if (r < 420 && holding < 8) {
        held[holding] = static_cast<uint8_t>(24 + Below(80));
        PutChannel(static_cast<uint8_t>(0x90 | channel), held[holding++], static_cast<uint8_t>(1 + Below(127)));
      } else if (r < 840 && holding > 0) {
        const uint8_t note = held[--holding];
        if (r % 3 == 0) {
          PutChannel(static_cast<uint8_t>(0x80 | channel), note, Below(128));
        } else {
          PutChannel(static_cast<uint8_t>(0x90 | channel), note, 0);
        }
      } else if (r < 900) {
        static constexpr uint8_t kControllers[] = {0, 1, 7, 10, 11, 32, 64, 65, 66, 67, 91, 93, 94, 2, 74, 121};
        PutChannel(static_cast<uint8_t>(0xB0 | channel), kControllers[Below(16)], Below(128));
      } else if (r < 950) {
        PutChannel(static_cast<uint8_t>(0xE0 | channel), Below(128), Below(128));
      } else if (r < 965) {
        PutChannel(static_cast<uint8_t>(0xD0 | channel), Below(128), 0, false);
      } else if (r < 975) {
        PutChannel(static_cast<uint8_t>(0xA0 | channel), Below(128), Below(128));
      } else if (r < 980) {
        PutChannel(static_cast<uint8_t>(0xC0 | channel), Below(128), 0, false);
      } else if (r < 985) {
        PutText(0x05, "la");
      } else if (r < 988) {
        PutText(0x06, "marker");
      } else if (r < 990 && track == 0) {
        PutMeta(0x51, {0x06, static_cast<uint8_t>(Below(256)), static_cast<uint8_t>(Below(256))});
      } else if (r < 991 && track == 0) {
        PutMeta(0x58, {static_cast<uint8_t>(2 + Below(6)), static_cast<uint8_t>(1 + Below(3)), 24, 8});
      } else if (r < 993) {
        PutDelta();
        Put({0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // GM on
        running_ = 0;
      } else if (r < 994) {
        PutDelta();
        Put({0xF0, 0x03, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0x02, 0x00, 0xF7});  // a message in two packets
        running_ = 0;
      }
    }
    while (holding > 0) PutChannel(static_cast<uint8_t>(0x80 | channel), held[--holding], 64);
    Put({0x00, 0xFF, 0x2F, 0x00});
    const auto length = static_cast<uint32_t>(out_.size() - start);
    for (int i = 0; i < 4; ++i) out_[lengthAt + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
  }

  std::vector<uint8_t> out_;
  uint32_t state_ = 0x2545F491u;
  uint8_t running_ = 0;
};

}  // namespace qumbra::test
