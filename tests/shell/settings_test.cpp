/*
 * Checks the player's eleven-byte settings record: how it is read from and saved to a file, and
 * how each byte, an index into a list of choices, turns into the value the player uses. Loading is
 * tried with short, long, out-of-range, missing and unsuitable files, which end in defaults for
 * the whole record or for single bytes. Saving is tried with good targets, symbolic links and
 * failing disks, where the old file must survive and no temporary may remain. Failures that need a
 * mount or a process limit are set up in a child process, which reports back through its exit
 * status and stderr. The tables at the end tie every index to its value.
 */
#include "shell/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/full_disk.h"
#include "support/folder_listing.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

using test::Listing;

using Bytes = std::vector<uint8_t>;

// These are indexes, not values: byte 1 holds 1, which selects 22050 Hz, and byte 3 holds 2, which
// selects 100 ms.
const Bytes kDefaults = {0x00, 0x01, 0x00, 0x02, 0x02, 0x02, 0x03, 0x00, 0x01, 0x02, 0x00};

Bytes Of(const Settings& s) { return Bytes(s.bytes.begin(), s.bytes.end()); }

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A file that cannot be opened reads as empty, which equals no record and so fails the comparisons
// below.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Settings, DefaultsAreTheBuiltInRecord) {
  Settings s;
  EXPECT_EQ(Of(s), kDefaults);
  // Overwrites the record first, so that Defaults() has to restore every byte itself.
  s.bytes.fill(1);
  s.Defaults();
  EXPECT_EQ(Of(s), kDefaults);
  EXPECT_EQ(s.PortKind(), 1);  // MIDI-OUT
  EXPECT_EQ(s.SampleRateHz(), 22050u);
  EXPECT_FALSE(s.Effects());
  EXPECT_EQ(s.BufferMs(), 100u);
  EXPECT_EQ(s.Voices(), 24);
  EXPECT_EQ(s.LevelShiftValue(), 6);
  EXPECT_EQ(s.MuteLevelValue(), 6);
  EXPECT_FALSE(s.MouseCursorShown());
  EXPECT_EQ(s.SleepActiveMs(), 1u);
  EXPECT_EQ(s.SleepInactiveMs(), 30u);
  EXPECT_EQ(s.FpsLimitValue(), 60u);
}

struct FileCase {
  const char* name;
  Bytes file;
  Bytes loaded;
};

class SettingsFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileTest, Loads) {
  const FileCase& c = GetParam();
  test::TempFile file(AsString(c.file), "setting.dat");
  Settings s;
  s.bytes.fill(1);  // nothing of this may survive
  s.Load(file.c_str());
  EXPECT_EQ(Of(s), c.loaded);
}

const Bytes kOther = {3, 2, 1, 4, 4, 4, 6, 1, 4, 4, 4};  // the last choice of every byte

// A file under eleven bytes is ignored as a whole, even when the bytes it has are valid; extra
// bytes at the end are ignored. In a full record each byte is judged alone: mute level 7 is one
// past the last index 6, so it becomes its default 3 while the other ten stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileTest,
    testing::Values(
        FileCase{"empty", {}, kDefaults}, FileCase{"ten_bytes", {3, 2, 1, 4, 4, 4, 6, 1, 4, 4}, kDefaults},
        FileCase{"eleven_bytes", kOther, kOther},
        FileCase{"twelve_bytes_first_eleven", {3, 2, 1, 4, 4, 4, 6, 1, 4, 4, 4, 9}, kOther},
        FileCase{"first_choices", Bytes(11, 0), Bytes(11, 0)},
        // Each byte just past its range falls back to its own default alone.
        FileCase{"output_7", {7, 2, 1, 4, 4, 4, 6, 1, 4, 4, 4}, {0, 2, 1, 4, 4, 4, 6, 1, 4, 4, 4}},
        FileCase{"every_byte_one_past", {4, 3, 2, 5, 5, 5, 7, 2, 5, 5, 5}, kDefaults},
        FileCase{"every_byte_255", Bytes(11, 255), kDefaults},
        FileCase{"mute_level_7_only", {3, 2, 1, 4, 4, 4, 7, 1, 4, 4, 4}, {3, 2, 1, 4, 4, 4, 3, 1, 4, 4, 4}}),
    [](const testing::TestParamInfo<FileCase>& p) { return p.param.name; });

TEST(Settings, MissingFileGivesTheDefaults) {
  test::TempFile file("", "other.dat");
  Settings s;
  s.bytes.fill(1);
  // The folder exists and only the name does not, so this tests the missing file and not a missing
  // folder.
  s.Load((file.Path() + ".missing").c_str());
  EXPECT_EQ(Of(s), kDefaults);
}

// Not regular or far too large: the defaults and one line; neither waits.
TEST(Settings, AFifoOrAHugeFileGivesTheDefaultsAndOneLine) {
  // Needed only for its folder, in which the FIFO and the large file are made.
  test::TempFile anchor("", "anchor");
  const auto folder = std::filesystem::path(anchor.Path()).parent_path();
  const std::string fifo = (folder / "fifo.dat").string();
  const std::string huge = (folder / "huge.dat").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Begins with a valid record, so a loader that ignored the size would return kOther and be
  // noticed.
  std::ofstream(huge, std::ios::binary) << AsString(kOther);
  // 1048576 bytes, well over the 65536 named in the message.
  std::filesystem::resize_file(huge, 1u << 20);  // sparse
  std::atomic<bool> done{false};
  // Were the FIFO opened, this writer would let the open return.
  std::thread unblock([&] {
    // Waits up to 200 × 10 ms, about two seconds, and ends early once the loads are done.
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) close(open(fifo.c_str(), O_WRONLY));
  });
  const std::pair<std::string, const char*> cases[] = {{fifo, "not a regular file"},
                                                       {huge, "larger than 65536 bytes"}};
  // Only EXPECT is used until the thread is joined: an early return would destroy a running
  // std::thread, which ends the whole program.
  for (const auto& [path, reason] : cases) {
    Settings s;
    s.bytes.fill(1);
    testing::internal::CaptureStderr();
    s.Load(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot read " + path + ": " + reason + "; using the default settings\n");
    EXPECT_EQ(Of(s), kDefaults);
  }
  // Set before the join, so that the thread leaves its loop without opening the FIFO, where a
  // writer would wait for a reader.
  done = true;
  unblock.join();
}

TEST(Settings, SaveWritesExactlyTheElevenBytesAndLoadReadsThemBack) {
  // Writing over the 40 old bytes without shortening the file would leave 29 of them behind the
  // record.
  test::TempFile old(std::string(40, 'x'), "setting.dat");  // longer than a record
  Settings s;
  // Differs from the defaults, so a load that fell back to them could not pass.
  s.bytes = {2, 0, 1, 0, 4, 4, 0, 1, 0, 4, 4};
  ASSERT_TRUE(s.Save(old.c_str()));
  EXPECT_EQ(ReadFile(old.Path()), Of(s));
  Settings back;
  back.Load(old.c_str());
  EXPECT_EQ(Of(back), Of(s));
  // Nothing but the file itself is left in the folder.
  const auto folder = std::filesystem::path(old.Path()).parent_path();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST(Settings, FailedSaveLeavesTheOldFileWhole) {
  test::TempFile old(AsString(kOther), "setting.dat");
  const auto folder = std::filesystem::path(old.Path()).parent_path();
  Settings s;
  std::string reason;
  // A folder that does not exist: no temporary can be written.
  EXPECT_FALSE(s.Save((folder / "missing" / "setting.dat").c_str(), &reason));
  EXPECT_EQ(reason, "No such file or directory");
  // The target is a folder: the rename fails and the temporary goes.
  const auto target = folder / "taken";
  std::filesystem::create_directory(target);
  // Gives the folder some content, so the target is not an empty folder.
  std::ofstream(target / "keep") << "x";
  EXPECT_FALSE(s.Save(target.c_str(), &reason));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_EQ(ReadFile(old.Path()), kOther);
  // Two entries: setting.dat and the folder "taken". A third would be a temporary left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

TEST(Settings, DefaultFileNameIsInTheCurrentDirectory) {
  test::TempFile folderHolder(AsString(kOther), "setting.dat");
  const auto previous = std::filesystem::current_path();
  // The current directory belongs to the whole process, so it is put back before the test ends.
  // The checks in between are EXPECT, as an ASSERT would return and leave later tests in this
  // folder.
  std::filesystem::current_path(std::filesystem::path(folderHolder.Path()).parent_path());
  Settings s;
  s.Load();
  EXPECT_EQ(Of(s), kOther);
  s.bytes[0] = 2;
  EXPECT_TRUE(s.Save());
  std::filesystem::current_path(previous);
  EXPECT_EQ(ReadFile(folderHolder.Path())[0], 2);
}

bool Nothing(const std::string&) { return true; }
// The limit of 8 bytes is set after the old file is written, so only the save of 11 bytes runs
// into it.
bool SmallFileLimit(const std::string&) { return test::LimitFileSize(8); }  // bytes: less than a record

// Root ignores permission bits: a read-only mount of the folder for it (in
// the child's own mount namespace), the folder's bits for anyone else.
bool ReadOnlyFolder(const std::string& folder) {
  // Mode 0500 still lets the file be read and the folder be listed, which the report needs, but no
  // entry can be created.
  if (::geteuid() != 0) return ::chmod(folder.c_str(), 0500) == 0;
  // The order counts. The process gets its own mount namespace, then marks all mounts private so
  // that nothing spreads back to the parent. Binding the folder onto itself makes it a mount
  // point, so the read-only remount affects it alone. The chain stops at the first step that
  // fails.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

struct SaveFailureCase {
  const char* name;
  // A disk has to be mounted at this point, since mounting it over the folder later would hide the
  // old file.
  bool (*before)(const std::string& folder);  // before the old file is written
  bool (*after)(const std::string& folder);   // after it, before the save
  // The texts differ for the read-only folder: root meets a read-only mount, other users meet the
  // permission bits.
  const char* reasonAsRoot;
  const char* reasonAsUser;
  const char* files;  // what the folder holds afterwards
};

class SettingsSaveFailure : public testing::TestWithParam<SaveFailureCase> {};

// A save that cannot be written keeps the user's file as it was, leaves no
// temporary and says why in the system's words.
TEST_P(SettingsSaveFailure, KeepsTheOldFileAndSaysWhy) {
  const SaveFailureCase& c = GetParam();
  test::TempFile anchor("", "anchor");
  // A folder of its own below the anchor's, so the listing does not include the anchor file.
  const auto folder = std::filesystem::path(anchor.Path()).parent_path() / "player";
  std::filesystem::create_directory(folder);
  const std::string path = (folder / "setting.dat").string();
  // The checks run in the child: a mount is seen by it alone.
  const test::ChildRun run = test::RunInChild([&] {
    // This status means that the setup was not possible here; the parent turns it into a skipped
    // test instead of a failure.
    if (!c.before(folder.string())) return test::kNoFullDisk;
    std::ofstream(path, std::ios::binary) << AsString(kOther);
    if (!c.after(folder.string())) return test::kNoFullDisk;
    Settings s;
    std::string reason;
    const bool saved = s.Save(path.c_str(), &reason);
    // The outcome goes to the parent as one line of text, because variables changed in the child
    // do not reach it.
    std::fprintf(stderr, "%s: %s; setting.dat %s; files: %s", saved ? "saved" : "failed", reason.c_str(),
                 ReadFile(path) == kOther ? "kept" : "lost", Listing(folder).c_str());
    return 0;
  });
  // Unlike the mount, a chmod done in the child changes the real folder; without this the cleanup
  // could not empty it.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);  // the bits outlive the child
  if (run.status == test::kNoFullDisk) GTEST_SKIP() << "cannot be set up here (mounting needs root)";
  ASSERT_EQ(run.status, 0) << run.errorText;
  const char* reason = ::geteuid() == 0 ? c.reasonAsRoot : c.reasonAsUser;
  EXPECT_EQ(run.errorText, std::string("failed: ") + reason + "; setting.dat kept; files: " + c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSaveFailure,
    testing::Values(SaveFailureCase{"read_only_folder", Nothing, ReadOnlyFolder, "Read-only file system",
                                    "Permission denied", "setting.dat"},
                    SaveFailureCase{"full_disk", test::MountSmallDisk, test::FillDisk, "No space left on device",
                                    "No space left on device", "filler setting.dat"},
                    SaveFailureCase{"file_size_limit", Nothing, SmallFileLimit, "File too large", "File too large",
                                    "setting.dat"}),
    [](const testing::TestParamInfo<SaveFailureCase>& p) { return p.param.name; });

struct ValueCase {
  int byte;
  // The position is the stored byte: for the sampling rate, 2 stands for 44100.
  std::vector<uint32_t> values;  // by index
};

class SettingsValueTest : public testing::TestWithParam<ValueCase> {};

// Brings every getter to one type so that a single table can cover them all; the two yes-or-no
// settings count as 0 and 1.
uint32_t ValueOf(const Settings& s, int byte) {
  switch (byte) {
    case Settings::kOutput: return static_cast<uint32_t>(s.PortKind());
    case Settings::kSamplingRate: return s.SampleRateHz();
    case Settings::kEffect: return s.Effects() ? 1 : 0;
    case Settings::kBufferLength: return s.BufferMs();
    case Settings::kVoice: return static_cast<uint32_t>(s.Voices());
    case Settings::kLevelShift: return static_cast<uint32_t>(s.LevelShiftValue());
    case Settings::kMuteLevel: return s.MuteLevelValue();
    case Settings::kMouseCursor: return s.MouseCursorShown() ? 1 : 0;
    case Settings::kSleepActive: return s.SleepActiveMs();
    case Settings::kSleepInactive: return s.SleepInactiveMs();
    default: return s.FpsLimitValue();
  }
}

TEST_P(SettingsValueTest, IndexGivesItsValueAndOutOfRangeCountsAsTheDefault) {
  const ValueCase& c = GetParam();
  // Has to be an ASSERT: the checks below take the size of the list as the first invalid index,
  // which holds only if both counts agree.
  ASSERT_EQ(Settings::Choices(c.byte), static_cast<int32_t>(c.values.size()));
  Settings s;
  for (size_t i = 0; i < c.values.size(); ++i) {
    s.bytes[static_cast<size_t>(c.byte)] = static_cast<uint8_t>(i);
    EXPECT_EQ(ValueOf(s, c.byte), c.values[i]) << "index " << i;
  }
  // One past the last choice. For the sampling rate that is index 3, which must give 22050, the
  // value at default index 1.
  s.bytes[static_cast<size_t>(c.byte)] = static_cast<uint8_t>(c.values.size());
  EXPECT_EQ(ValueOf(s, c.byte), c.values[Settings::DefaultOf(c.byte)]);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsValueTest,
                         testing::Values(ValueCase{Settings::kOutput, {1, 2, 3, 0}},
                                         ValueCase{Settings::kSamplingRate, {11025, 22050, 44100}},
                                         ValueCase{Settings::kEffect, {0, 1}},
                                         ValueCase{Settings::kBufferLength, {50, 75, 100, 150, 200}},
                                         ValueCase{Settings::kVoice, {8, 16, 24, 32, 64}},
                                         ValueCase{Settings::kLevelShift, {4, 5, 6, 7, 8}},
                                         ValueCase{Settings::kMuteLevel, {0, 2, 4, 6, 8, 10, 12}},
                                         ValueCase{Settings::kMouseCursor, {0, 1}},
                                         ValueCase{Settings::kSleepActive, {0, 1, 2, 5, 10}},
                                         ValueCase{Settings::kSleepInactive, {10, 20, 30, 40, 50}},
                                         ValueCase{Settings::kFpsLimit, {60, 80, 100, 120, 0}}));

// A setting.dat that links elsewhere: the file it names gets the bytes,
// the link stays.
TEST(SettingsSave, ThroughASymbolicLinkReplacesTheFileItNames) {
  test::TempFile real(AsString(kOther), "real.dat");
  const auto link = std::filesystem::path(real.Path()).parent_path() / "setting.dat";
  // The link holds a relative name, which is resolved from the link's own folder and not from the
  // current directory.
  std::filesystem::create_symlink("real.dat", link);
  Settings s;
  ASSERT_TRUE(s.Save(link.c_str()));
  // Renaming a temporary onto the link's own path would have replaced the link with a regular
  // file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real.Path()), kDefaults);
}

// The temporary beside the file needs no longer a name than the file's own.
TEST(SettingsSave, UnderTheLongestNameAFolderTakes) {
  // 255 bytes is the usual limit for one name on Linux, so a temporary named after the file with a
  // suffix added could not be created.
  test::TempFile old(AsString(kOther), std::string(255, 's'));
  Settings s;
  ASSERT_TRUE(s.Save(old.c_str()));
  EXPECT_EQ(ReadFile(old.Path()), kDefaults);
  const auto folder = std::filesystem::path(old.Path()).parent_path();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace qumbra
