/*
 * Exercises a loader that reads a whole file into one buffer it owns, using real files from
 * temporary folders. A test opens a path, then compares the range from Data to End, the size, the
 * remembered name or the error. Some reuse one object, as an Open replaces whatever the one before
 * it left, even when it fails.
 */
#include "tones/file_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_file.h"

namespace qumbra {
namespace {

// Built from the two pointers, not as a C string, so a zero byte inside the file does not cut the
// text short.
std::string Contents(const FileImage& image) {
  return std::string(reinterpret_cast<const char*>(image.Data()), reinterpret_cast<const char*>(image.End()));
}

TEST(FileImage, ReadsEveryByteUnchanged) {
  // The length is given because the literal holds a zero byte; without it the string would stop
  // after four bytes.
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

// A leading quote removes the first and the last character unseen: a path ending in "name" is
// looked up as one ending in "nam", and a lone quote leaves an empty name.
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
  // The failure comes after a success, so the checks below show that the old buffer was dropped,
  // not kept.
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
  // A non-null pointer tells an empty file from a failed open, where Data is null.
  EXPECT_NE(image.Data(), nullptr);
  EXPECT_EQ(image.Data(), image.End());
}

TEST(FileImage, PathLongerThan255BytesOpens) {
  const std::string name(250, 'n');  // near the longest file name a folder allows
  test::TempFile file("long", name);
  // The folder part pushes the 250-byte name past 255 in total; the assertion stops the test if it
  // does not.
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

// The limit is inclusive: the 8-byte file opens with limit 8 and is refused with 7.
TEST(FileImage, RefusalsSayWhy) {
  test::TempFile file("12345678");
  const std::string folder = std::filesystem::path(file.Path()).parent_path().string();
  const std::string fifo = folder + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string name;
    uint64_t limit;
    FileImage::Error error;
    const char* text;
  };
  const Case cases[] = {
      {file.Path(), 8, FileImage::Error::kNone, ""},
      {file.Path(), 7, FileImage::Error::kTooLarge, "larger than 7 bytes"},
      {file.Path() + ".missing", FileImage::kNoLimit, FileImage::Error::kCannotOpen, "No such file or directory"},
      {folder, FileImage::kNoLimit, FileImage::Error::kNotRegular, "not a regular file"},
      // Refused at once: opening a FIFO for reading would wait for a writer.
      {fifo, FileImage::kNoLimit, FileImage::Error::kNotRegular, "not a regular file"},
      {"/dev/null", FileImage::kNoLimit, FileImage::Error::kNotRegular, "not a regular file"},
  };
  for (const Case& c : cases) {
    // Names the failing row, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    FileImage image;
    EXPECT_EQ(image.Open(c.name.c_str(), c.limit), c.error == FileImage::Error::kNone);
    EXPECT_EQ(image.LastError(), c.error);
    EXPECT_EQ(image.ErrorText(), c.text);
    if (c.error != FileImage::Error::kNone) {
      EXPECT_EQ(image.Data(), nullptr);
    }
  }
  std::filesystem::remove(fifo);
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
