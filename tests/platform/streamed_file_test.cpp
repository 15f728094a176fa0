// A streamed file holds exactly the bytes appended, in pieces of any size
// across its buffer's edges, with overwrites of what is written and what
// still waits in the buffer; a write that fails makes every later step and
// the close fail.
#include "platform/streamed_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "full_disk.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr size_t kMiB = size_t{1} << 20;

TEST(StreamedFileTest, HoldsWhatWasAppendedAndOverwritten) {
  struct Case {
    const char* name;
    std::vector<size_t> pieces;  // appended one after another
  };
  const Case cases[] = {
      {"nothing", {}},
      {"a header", {44}},
      {"up to the buffer's edge", {44, kMiB - 44}},
      {"one past it", {kMiB, 1}},
      {"pieces larger than the buffer", {3 * kMiB + 17, 2 * kMiB - 5}},
      // A render's blocks of 4410 frames: 20 MB, past the part let go.
      {"a render", std::vector<size_t>(1200, 17640)},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFile anchor("", "out.wav");
    std::string expected;
    StreamedFile file;
    ASSERT_TRUE(file.Open(anchor.Path()));
    for (size_t n : c.pieces) {
      std::string piece(n, '\0');
      for (char& b : piece) b = static_cast<char>(random());
      expected += piece;
      ASSERT_TRUE(file.Append(piece.data(), piece.size()));
    }
    if (expected.size() >= 44) {
      // The header at the front, long written; and the last bytes, which
      // may still wait in the buffer, from a piece crossing into them.
      const std::string header(44, 'H');
      ASSERT_TRUE(file.WriteAt(0, header.data(), header.size()));
      expected.replace(0, header.size(), header);
      const size_t from = expected.size() > 100 ? expected.size() - 100 : 0;
      const std::string tail(expected.size() - from, 'T');
      ASSERT_TRUE(file.WriteAt(from, tail.data(), tail.size()));
      expected.replace(from, tail.size(), tail);
    }
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(fs::file_size(anchor.Path()), expected.size());
    EXPECT_TRUE(ReadAll(anchor.Path()) == expected) << "the file's bytes differ";
  }
}

TEST(StreamedFileTest, OpenEmptiesAnExistingFile) {
  test::TempFile anchor("an older and longer file", "out.wav");
  StreamedFile file;
  ASSERT_TRUE(file.Open(anchor.Path()));
  ASSERT_TRUE(file.Append("new", 3));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(anchor.Path()), "new");
}

TEST(StreamedFileTest, WhatCannotBeWrittenFails) {
  test::TempFile anchor("", "out.wav");
  StreamedFile file;
  EXPECT_FALSE(file.Append("x", 1)) << "not open";
  EXPECT_FALSE(file.Open(fs::path(anchor.Path()).parent_path().string())) << "a folder";
  ASSERT_TRUE(file.Open(anchor.Path()));
  ASSERT_TRUE(file.Append("0123456789", 10));
  EXPECT_FALSE(file.WriteAt(5, "abcdefgh", 8)) << "past what was appended";
  EXPECT_FALSE(file.Append("x", 1)) << "after a failure";
  EXPECT_FALSE(file.Close());
}

TEST(StreamedFileTest, AFullDiskFailsTheAppendOrTheClose) {
  test::TempFile anchor("", "out.wav");
  const std::string path = anchor.Path();
  const test::ChildRun run = test::RunInChild([&] {
    if (!test::LimitFileSize(3 * kMiB)) return test::kNoFullDisk;
    StreamedFile file;
    if (!file.Open(path)) return 2;
    const std::string block(17640, 'x');
    bool appended = true;
    for (int i = 0; i < 400 && appended; ++i) appended = file.Append(block.data(), block.size());
    const bool closed = file.Close();
    return !appended && !closed ? 0 : 1;
  });
  ASSERT_NE(run.status, test::kNoFullDisk);
  EXPECT_EQ(run.status, 0) << run.errorText;
}

}  // namespace
}  // namespace qumbra
