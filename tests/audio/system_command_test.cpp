/*
 * Checks how a SysEx message, given as raw bytes and a length, turns into the four-byte command
 * that SendSystemCommand takes. One table pairs messages with the command each must give, and a
 * single parameterised test body runs over its rows. The rows cover resets, switching a channel to
 * or from rhythm, and near misses that must give four zeros. The mapping is a free function, so no
 * device, tone file or thread is set up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/synth_device.h"

namespace qumbra {
namespace {

// The name becomes the test's suffix, so GoogleTest needs it to be unique in the table and made of
// letters, digits or underscores.
struct SysExCase {
  const char* name;
  std::vector<uint8_t> bytes;
  SystemCommandBytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SysExCase.
void PrintTo(const SysExCase& c, std::ostream* os) { *os << c.name; }

class SystemCommandFromSysExTable : public ::testing::TestWithParam<SysExCase> {};

TEST_P(SystemCommandFromSysExTable, MapsTheMessage) {
  const SysExCase& c = GetParam();
  EXPECT_EQ(SystemCommandFromSysEx(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.expected);
}

// A first byte of 0 means no command, and SendSystemCommand does not queue such a one.
constexpr SystemCommandBytes kNone = {0, 0, 0, 0};
constexpr SystemCommandBytes kReset = {kResetAll, 0, 0, 0};
// The channel counts from 0. The flag is expected as exactly 0 or 1: mm = 0x02 and mm = 0x7F must
// both give 1.
constexpr SystemCommandBytes Drum(uint8_t channel, uint8_t on) { return {kSetDrumChannel, channel, on, 0}; }

// F0 41 10 42 12 40 1p 15 mm cc F7
std::vector<uint8_t> RhythmPart(uint8_t part, uint8_t mm, uint8_t cc = 0x00) {
  // The part must be 0 to 15 to leave the high nibble at 1: 0xA gives 0x1A. The cast is needed
  // because the OR yields an int, which braces won't narrow.
  return {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, static_cast<uint8_t>(0x10 | part), 0x15, mm, cc, 0xF7};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SystemCommandFromSysExTable,
    ::testing::Values(
        SysExCase{"GmSystemOn", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, kReset},
        SysExCase{"XgSystemOn", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, kReset},
        SysExCase{"GsReset", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, kReset},
        SysExCase{"SystemMode1", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xF7}, kReset},
        SysExCase{"SystemMode2", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x00, 0xF7}, kReset},
        // The rhythm part: p = 0 is channel 9, 1-9 are 0-8, 10-15 keep their number.
        SysExCase{"RhythmPart0On", RhythmPart(0x0, 0x01), Drum(9, 1)},
        SysExCase{"RhythmPart1On", RhythmPart(0x1, 0x01), Drum(0, 1)},
        SysExCase{"RhythmPart5On", RhythmPart(0x5, 0x02), Drum(4, 1)},
        SysExCase{"RhythmPart9On", RhythmPart(0x9, 0x01), Drum(8, 1)},
        SysExCase{"RhythmPart10Off", RhythmPart(0xA, 0x00), Drum(10, 0)},
        SysExCase{"RhythmPart15On", RhythmPart(0xF, 0x7F), Drum(15, 1)},
        SysExCase{"RhythmChecksumIgnored", RhythmPart(0x1, 0x01, 0x55), Drum(0, 1)},
        // Device 11 instead of 10, 7E instead of 7F: other devices are not ours.
        SysExCase{"GsResetOtherDevice", {0xF0, 0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, kNone},
        SysExCase{"GmSystemOnOtherDevice", {0xF0, 0x7E, 0x7E, 0x09, 0x01, 0xF7}, kNone},
        SysExCase{"XgOtherDevice", {0xF0, 0x43, 0x11, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, kNone},
        SysExCase{"RhythmOtherDevice", {0xF0, 0x41, 0x11, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x00, 0xF7}, kNone},
        // Wrong lengths: a message cut short or carrying an extra byte.
        SysExCase{"GmSystemOnShort", {0xF0, 0x7E, 0x7F, 0x09, 0x01}, kNone},
        SysExCase{"GmSystemOnLong", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF7}, kNone},
        SysExCase{"GsResetShort", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0xF7}, kNone},
        SysExCase{"RhythmLong", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x00, 0x00, 0xF7}, kNone},
        SysExCase{"Empty", {}, kNone},
        // Only the high nibble of byte 6 is a wildcard; byte 7 and the end must match.
        SysExCase{"RhythmWrongNibble", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x21, 0x15, 0x01, 0x00, 0xF7}, kNone},
        SysExCase{"RhythmWrongParameter", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x16, 0x01, 0x00, 0xF7}, kNone},
        SysExCase{"RhythmNoEnd", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x00, 0x00}, kNone},
        SysExCase{"GsResetWrongData", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x01, 0x41, 0xF7}, kNone},
        SysExCase{"GsOtherAddress", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, 0x00, 0x0F, 0xF7}, kNone}),
    [](const ::testing::TestParamInfo<SysExCase>& row) { return std::string(row.param.name); });

// Six is the length of GmSystemOn, so a length check alone would let this through; the pointer has
// to be tested before a byte is read.
TEST(SystemCommandFromSysEx, NoBytesIsNothing) { EXPECT_EQ(SystemCommandFromSysEx(nullptr, 6), kNone); }

}  // namespace
}  // namespace qumbra
