/*
 * Checks that the 16-bit and 32-bit swaps reverse bytes in place, leave the byte after the field
 * alone and work at odd offsets.
 */
#include "platform/byte_swap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace qumbra {
namespace {

TEST(ByteSwap, Swap16ExchangesTwoBytesInPlace) {
  uint8_t bytes[] = {0x01, 0xE0, 0x55};
  SwapBytes16(bytes);
  EXPECT_EQ(bytes[0], 0xE0);
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[2], 0x55);  // nothing beyond the field
}

TEST(ByteSwap, Swap32ReversesFourBytesInPlace) {
  uint8_t bytes[] = {0x00, 0x07, 0xA1, 0x20, 0x55};
  SwapBytes32(bytes);
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(bytes[1], 0xA1);
  EXPECT_EQ(bytes[2], 0x07);
  EXPECT_EQ(bytes[3], 0x00);
  EXPECT_EQ(bytes[4], 0x55);
}

TEST(ByteSwap, WorksAtOddAddressesOfAFileImage) {
  // Fields of a MIDI file sit at any offset.
  uint8_t image[] = {0xFF, 'M', 'T', 'r', 'k', 0x00, 0x00, 0x01, 0x02, 0x01, 0xE0};
  // The field 00 00 01 02 becomes 02 01 00 00, which a little-endian machine loads as 0x0102.
  // memcpy does the loading because the address need not be aligned.
  SwapBytes32(image + 5);
  uint32_t length = 0;
  std::memcpy(&length, image + 5, 4);
  EXPECT_EQ(length, 0x0102u);
  SwapBytes16(image + 9);
  uint16_t division = 0;
  std::memcpy(&division, image + 9, 2);
  EXPECT_EQ(division, 0x01E0);
}

}  // namespace
}  // namespace qumbra
