/*
 * Checks how ReadVarLen decodes numbers stored seven bits to a byte, high bits first, where a set
 * top bit means another byte follows. Each table row gives the bytes, the count the call must
 * return and the value it must store.
 */
#include "player/var_len.h"

#include <gtest/gtest.h>

#include <vector>

namespace qumbra {
namespace {

struct VarLenCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint32_t used;
  uint32_t value;
};

class ReadVarLenTest : public testing::TestWithParam<VarLenCase> {};

TEST_P(ReadVarLenTest, ReadsValueAndLength) {
  const VarLenCase& c = GetParam();
  // A start value that no case expects, so a call that left value alone would fail, even where
  // nothing is used and 0 is wanted.
  uint32_t value = 12345;
  const uint8_t* begin = c.bytes.data();
  EXPECT_EQ(ReadVarLen(begin, begin + c.bytes.size(), value), c.used);
  EXPECT_EQ(value, c.value);
}

// 0x81 0x00 is 1 * 128 + 0. In five_bytes_overflow the leading 15 lands exactly in the top four
// bits; in six_bytes_high_bits_lost the leading 1 is moved up 35 places and vanishes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadVarLenTest,
    testing::Values(VarLenCase{"one_byte_max", {0x7F}, 1, 127}, VarLenCase{"zero", {0x00}, 1, 0},
                    VarLenCase{"two_bytes_128", {0x81, 0x00}, 2, 128},
                    VarLenCase{"stops_at_last_byte", {0x81, 0x00, 0x55}, 2, 128},
                    VarLenCase{"four_bytes_max", {0xFF, 0xFF, 0xFF, 0x7F}, 4, 0x0FFFFFFF},
                    VarLenCase{"four_bytes_non_minimal", {0x80, 0x80, 0x80, 0x60}, 4, 0x60},
                    // No byte limit: longer numbers keep the low 32 bits.
                    VarLenCase{"five_bytes_non_minimal", {0x80, 0x80, 0x80, 0x80, 0x01}, 5, 1},
                    VarLenCase{"five_bytes_overflow", {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 5, 0xFFFFFFFF},
                    VarLenCase{"six_bytes_high_bits_lost", {0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, 6, 0},
                    // Cut off by the end: nothing used, value 0.
                    VarLenCase{"empty", {}, 0, 0}, VarLenCase{"continuation_at_end", {0x81}, 0, 0},
                    VarLenCase{"four_continuations_at_end", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 0}),
    [](const testing::TestParamInfo<VarLenCase>& p) { return p.param.name; });

}  // namespace
}  // namespace qumbra
