// Replacing a file in one step: the old bytes or the new ones, never half
// of either, whatever fails; symbolic links followed; the old file kept as
// a backup without copying it.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "full_disk.h"
#include "support/folder_listing.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

using test::Listing;

namespace fs = std::filesystem;

// A missing file reads as an empty string, so the tests use Listing to tell whether a file exists.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Returns 0 when stat fails. stat follows symbolic links, so a link gives the inode of its target.
ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A null reason means the caller wants no error text, and a null suffix means no backup is kept.
bool Replace(const fs::path& path, const std::string& bytes, std::string* reason = nullptr,
             const char* backupSuffix = nullptr) {
  return ReplaceFileContents(path.c_str(), bytes.data(), bytes.size(), reason, backupSuffix);
}

// The tests work in a subfolder of their own, so Listing shows just what they and the replacement
// put there, without the anchor file. A leftover temporary would show up as an extra name.
class FileReplace : public ::testing::Test {
 protected:
  test::TempFile anchor_{"", "anchor"};
  const fs::path folder_ = fs::path(anchor_.Path()).parent_path() / "d";
  void SetUp() override { fs::create_directory(folder_); }
};

TEST_F(FileReplace, WritesANewFileAndLeavesNothingElse) {
  ASSERT_TRUE(Replace(folder_ / "new.dat", "fresh"));
  EXPECT_EQ(ReadAll(folder_ / "new.dat"), "fresh");
  EXPECT_EQ(Listing(folder_), "new.dat");
}

TEST_F(FileReplace, ReplacesAndKeepsThePermissionBits) {
  // The old contents are the longer ones, so bytes left over from them would show in the
  // comparison.
  WriteAll(folder_ / "f", "old bytes, longer than the new");
  fs::permissions(folder_ / "f", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(Replace(folder_ / "f", "new"));
  EXPECT_EQ(ReadAll(folder_ / "f"), "new");
  EXPECT_EQ(fs::status(folder_ / "f").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Listing(folder_), "f");
}

TEST_F(FileReplace, BackupIsTheOldFileItselfNotACopy) {
  WriteAll(folder_ / "f", "mine");
  // Taken before the replacement. The same inode under the backup name afterwards proves that the
  // old file was kept itself, since a copy would have a new inode. The older backup has to give
  // way.
  const ino_t old = InodeOf(folder_ / "f");
  WriteAll(folder_ / "f.bak", "an older backup");
  ASSERT_TRUE(Replace(folder_ / "f", "new", nullptr, ".bak"));
  EXPECT_EQ(ReadAll(folder_ / "f"), "new");
  EXPECT_EQ(ReadAll(folder_ / "f.bak"), "mine");
  EXPECT_EQ(InodeOf(folder_ / "f.bak"), old);
  EXPECT_EQ(Listing(folder_), "f f.bak");
}

TEST_F(FileReplace, NoBackupWhenThereWasNoFile) {
  ASSERT_TRUE(Replace(folder_ / "f", "new", nullptr, ".bak"));
  EXPECT_EQ(Listing(folder_), "f");
}

TEST_F(FileReplace, FollowsSymbolicLinksToTheFileTheyName) {
  fs::create_directory(folder_ / "real");
  WriteAll(folder_ / "real" / "f", "mine");
  fs::create_symlink("real/f", folder_ / "second");  // relative to the link's folder
  fs::create_symlink(folder_ / "second", folder_ / "first");
  // The path goes through two links, first to second to real/f. Both must remain links, and the
  // backup name is formed from the final file, not from the link.
  ASSERT_TRUE(Replace(folder_ / "first", "new", nullptr, ".bak"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "first"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "second"));
  EXPECT_EQ(ReadAll(folder_ / "real" / "f"), "new");
  EXPECT_EQ(ReadAll(folder_ / "real" / "f.bak"), "mine");  // beside the file, on its disk
  EXPECT_EQ(Listing(folder_ / "real"), "f f.bak");
}

TEST_F(FileReplace, LinkToAMissingFileCreatesIt) {
  // The link dangles until the replacement creates its target, in the link's own folder.
  fs::create_symlink("target", folder_ / "link");
  ASSERT_TRUE(Replace(folder_ / "link", "new"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "link"));
  EXPECT_EQ(ReadAll(folder_ / "target"), "new");
}

TEST_F(FileReplace, LongestNameTheFolderTakes) {
  // 255 bytes is the usual limit for one name. A temporary called after the target plus a suffix
  // would be too long here. The check after WriteAll makes sure that this folder takes such a name
  // at all.
  const fs::path path = folder_ / std::string(255, 'n');
  WriteAll(path, "old");
  ASSERT_EQ(ReadAll(path), "old");
  std::string reason;
  ASSERT_TRUE(Replace(path, "new", &reason)) << reason;
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(Listing(folder_), std::string(255, 'n'));
}

TEST_F(FileReplace, FailureLeavesTheTargetAndSaysWhy) {
  std::string reason;
  EXPECT_FALSE(Replace(folder_ / "missing" / "f", "new", &reason));
  EXPECT_EQ(reason, "No such file or directory");

  fs::create_directory(folder_ / "taken");
  // Asks for a backup as well, so the listing at the end also shows that the folder was not moved
  // to taken.bak.
  EXPECT_FALSE(Replace(folder_ / "taken", "new", &reason, ".bak"));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_TRUE(fs::is_directory(folder_ / "taken"));

  // A link that names itself can never be resolved, so following links has to end in an error and
  // not in an endless loop.
  fs::create_symlink("loop", folder_ / "loop");
  EXPECT_FALSE(Replace(folder_ / "loop", "new", &reason));
  EXPECT_EQ(reason, "Too many levels of symbolic links");
  EXPECT_EQ(Listing(folder_), "loop taken");
}

TEST_F(FileReplace, ReadOnlyFolderLeavesTheTarget) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  WriteAll(folder_ / "f", "mine");
  // The folder can still be listed and entered, but no entry can be created or renamed in it. Full
  // rights return right after the call, so that the checks and the removal of the folder work.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  std::string reason;
  EXPECT_FALSE(Replace(folder_ / "f", "new", &reason, ".bak"));
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_EQ(reason, "Permission denied");
  EXPECT_EQ(ReadAll(folder_ / "f"), "mine");
  EXPECT_EQ(Listing(folder_), "f");
}

// Writing stops part way: the old file and its older backup stay, no
// temporary is left, and the reason is the system's.
TEST_F(FileReplace, WriteThatFailsPartWayLeavesEverythingAsItWas) {
  const fs::path path = folder_ / "f";
  WriteAll(path, "mine");
  WriteAll(folder_ / "f.bak", "an older backup");
  // The size limit holds for a whole process, so it is set in a child and the test program itself
  // stays unlimited.
  const test::ChildRun run = test::RunInChild([&] {
    if (!test::LimitFileSize(8)) return test::kNoFullDisk;
    std::string reason;
    // 64 bytes against a limit of 8: the write can start but not finish.
    const bool ok = Replace(path, std::string(64, 'x'), &reason, ".bak");
    std::fprintf(stderr, "%s", reason.c_str());
    // Status 0 stands for the expected failure, and 1 for a replacement that wrongly succeeded.
    // The reason reaches the parent through stderr.
    return ok ? 1 : 0;
  });
  ASSERT_EQ(run.status, 0) << run.errorText;
  EXPECT_EQ(run.errorText, "File too large");
  EXPECT_EQ(ReadAll(path), "mine");
  EXPECT_EQ(ReadAll(folder_ / "f.bak"), "an older backup");
  EXPECT_EQ(Listing(folder_), "f f.bak");
}

}  // namespace
}  // namespace qumbra
