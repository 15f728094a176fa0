#include "tones/file_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_file.h"

namespace qumbra {
namespace {

std::string Contents(const FileImage& image) {
  return std::string(reinterpret_cast<const char*>(image.Data()), reinterpret_cast<const char*>(image.End()));
}

TEST(FileImage, ReadsEveryByteUnchanged) {
  const std::string bytes("a\r\nb\0c\r\xff\n", 9);
  test::TempFile file(bytes);
  FileImage image;
  ASSERT_TRUE(image.Open(file.c_str()));
  EXPECT_EQ(image.Size(), bytes.size());
  EXPECT_EQ(Contents(image), bytes);
  EXPECT_EQ(image.FileName(), file.Path());
}

TEST(FileImage, QuotedNameOpensWithoutTheQuotes) {
  test::TempFile file("quoted");
  FileImage image;
  ASSERT_TRUE(image.Open(("\"" + file.Path() + "\"").c_str()));
  EXPECT_EQ(image.FileName(), file.Path());
  EXPECT_EQ(Contents(image), "quoted");
}

TEST(FileImage, QuoteDropsTheLastCharacterWhateverItIs) {
  test::TempFile file("x", "name");
  FileImage image;
  // The closing quote is missing, so the last character of the name goes.
  EXPECT_FALSE(image.Open(("\"" + file.Path()).c_str()));
  EXPECT_EQ(image.FileName(), file.Path().substr(0, file.Path().size() - 1));
  EXPECT_FALSE(image.Open("\""));
  EXPECT_EQ(image.FileName(), "");
}

TEST(FileImage, SecondOpenReplacesTheFirstBuffer) {
  test::TempFile first("first file");
  test::TempFile second("two");
  FileImage image;
  ASSERT_TRUE(image.Open(first.c_str()));
  ASSERT_TRUE(image.Open(second.c_str()));  // the leak checker sees the first buffer freed
  EXPECT_EQ(image.Size(), 3u);
  EXPECT_EQ(Contents(image), "two");
}

TEST(FileImage, FailedOpenHoldsNoBuffer) {
  test::TempFile file("data");
  FileImage image;
  ASSERT_TRUE(image.Open(file.c_str()));
  EXPECT_FALSE(image.Open((file.Path() + ".missing").c_str()));
  EXPECT_EQ(image.Data(), nullptr);
  EXPECT_EQ(image.End(), nullptr);
  EXPECT_EQ(image.Size(), 0u);
  EXPECT_FALSE(image.Open(nullptr));
}

TEST(FileImage, EmptyFileGivesAnEmptyRange) {
  test::TempFile file("");
  FileImage image;
  ASSERT_TRUE(image.Open(file.c_str()));
  EXPECT_EQ(image.Size(), 0u);
  EXPECT_NE(image.Data(), nullptr);
  EXPECT_EQ(image.Data(), image.End());
}

TEST(FileImage, PathLongerThan255BytesOpens) {
  const std::string name(250, 'n');  // near the longest file name a folder allows
  test::TempFile file("long", name);
  ASSERT_GT(file.Path().size(), 255u);
  FileImage image;
  ASSERT_TRUE(image.Open(file.c_str()));
  EXPECT_EQ(image.FileName(), file.Path());
  EXPECT_EQ(Contents(image), "long");
}

TEST(FileImage, DirectoryFailsCleanly) {
  test::TempFile file("x");
  const std::string folder = std::filesystem::path(file.Path()).parent_path().string();
  FileImage image;
  EXPECT_FALSE(image.Open(folder.c_str()));
  EXPECT_EQ(image.Data(), nullptr);
}

TEST(FileImage, ReleaseForgetsTheBuffer) {
  test::TempFile file("data");
  FileImage image;
  ASSERT_TRUE(image.Open(file.c_str()));
  image.Release();
  EXPECT_EQ(image.Data(), nullptr);
  EXPECT_EQ(image.Size(), 0u);
}

}  // namespace
}  // namespace qumbra
