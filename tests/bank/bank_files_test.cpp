// The committed bank files: what the generator writes, loadable, complete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bank_test_support.h"
#include "tones/tone_bank.h"

namespace qumbra {
namespace {

// Binary mode keeps each CR LF pair as it lies on disk, which the line checks and the byte
// comparisons rely on. A file that cannot be opened reads as an empty string and raises no error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CR LF ends every line, and no line end is anything else.
void ExpectCrLfLines(const std::string& bytes, const std::string& name) {
  // This has to stop the function on empty input: size() - 2 would wrap round and substr would
  // throw. An ASSERT leaves only this function, so the calling test carries on.
  ASSERT_FALSE(bytes.empty()) << name;
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Both directions are checked because either byte can stand alone. The bounds tests come
    // first, so an LF at byte 0 or a CR at the last byte fails without an index outside the
    // string.
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << name << ": bare LF at byte " << i;
    }
    if (bytes[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << name << ": bare CR at byte " << i;
    }
  }
}

// Splits at CR LF and drops the pair. "a\r\nb\r\n" gives "a" and "b", with no empty line after the
// last pair; a tail without CR LF still counts as a line, and empty input gives none.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Owns a directory under the system's temporary folder for one scope. The random number in the
// name keeps parallel runs apart, and the destructor also runs when an ASSERT returns early from
// the test.
class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() / ("qumbra-bank-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

TEST(BankFiles, CommittedFilesAreWhatTheGeneratorWrites) {
  TempFolder out;
  // The command goes through the shell, so each path stands in quotes to stay one argument when it
  // holds spaces.
  const std::string command = std::string("\"") + QUMBRA_PYTHON + "\" \"" +
                              test::SourcePath("tools/bank/make_bank.py") + "\" --out \"" + out.Path() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"fmstone.dat", "tone.dat", "inst.dat"}) {
    const std::string fresh = ReadBytes(out.File(name));
    // Without this check, two files that both failed to open would compare as equal empty strings.
    ASSERT_FALSE(fresh.empty()) << name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(fresh == ReadBytes(test::SourcePath(std::string("data/") + name)))
        << "data/" << name << " differs from the generator's output; run tools/bank/make_bank.py";
  }
}

TEST(BankFiles, ModuleDefaultIsThePlayersBank) {
  EXPECT_TRUE(ReadBytes(test::SourcePath("data/tone.dat")) == ReadBytes(test::SourcePath("data/fmstone.dat")));
}

// The parameter is a file name under data/, so each TEST_P below runs once for every name in the
// instantiation.
class ToneFile : public testing::TestWithParam<const char*> {
 protected:
  std::string Path() const { return test::SourcePath(std::string("data/") + GetParam()); }
};

TEST_P(ToneFile, LoadsWithoutError) {
  ToneBank bank;
  ASSERT_TRUE(bank.Load(Path().c_str())) << "error at line " << bank.ErrorLine();
  EXPECT_EQ(bank.ErrorLine(), 0);
}

TEST_P(ToneFile, MapsEveryProgramUnderBankZeroToASoundingTone) {
  ToneBank bank;
  ASSERT_TRUE(bank.Load(Path().c_str()));
  for (int program = 0; program < 128; ++program) {
    const FmTone* tone = bank.ToneForProgram(static_cast<uint8_t>(program), 0, 0);
    ASSERT_NE(tone, nullptr) << "program " << program;
    EXPECT_GE(tone->on, 1) << "program " << program;
    EXPECT_NE(tone->con, 0) << "program " << program;
    // Bits of con at or above on must be clear. With on = 4 the mask is (1 << 4) - 1 = 15, so con
    // may use bits 0 to 3, and a con of 16 fails.
    EXPECT_EQ(tone->con & ~((1u << tone->on) - 1), 0u) << "program " << program << ": carrier beyond on";
  }
}

TEST_P(ToneFile, DrumSetZeroCoversEveryPercussionKeyWithPercussiveTones) {
  ToneBank bank;
  ASSERT_TRUE(bank.Load(Path().c_str()));
  const DrumSet* kit = bank.DrumSetForProgram(0);
  ASSERT_NE(kit, nullptr);
  // Keys 35 to 81 are the General MIDI percussion range; keys outside it are not checked here.
  for (int key = 35; key <= 81; ++key) {
    const DrumNote& note = kit->note[key];
    ASSERT_NE(note.tn, nullptr) << "key " << key;
    EXPECT_EQ(note.tn->perc, 1) << "key " << key << ": a note-off would cut the drum";
    EXPECT_LE(note.pan, 127) << "key " << key;
  }
}

// A tone's opening must fill its line exactly, as in "tone[5]{", with the comment for program 5 on
// the line directly above.
TEST_P(ToneFile, CrLfLinesAndACommentNamingEachProgram) {
  const std::string bytes = ReadBytes(Path());
  ExpectCrLfLines(bytes, GetParam());
  const std::vector<std::string> lines = Lines(bytes);
  for (int program = 0; program < 128; ++program) {
    const std::string head = "tone[" + std::to_string(program) + "]{";
    bool found = false;
    // Starting at 1 keeps lines[i - 1] valid, so an opening on the very first line counts as not
    // found. The search ends at the first match.
    for (size_t i = 1; i < lines.size() && !found; ++i) {
      if (lines[i] != head) continue;
      found = true;
      // rfind from position 0 tests only the start of the line. The space after the number keeps
      // program 1 from accepting a comment for program 10.
      EXPECT_EQ(lines[i - 1].rfind("// " + std::to_string(program) + " ", 0), 0u)
          << "no comment names program " << program << ": " << lines[i - 1];
    }
    EXPECT_TRUE(found) << head;
  }
}

INSTANTIATE_TEST_SUITE_P(Bank, ToneFile, testing::Values("fmstone.dat", "tone.dat"));

TEST(BankFiles, DrumPairsCutEachOther) {
  ToneBank bank;
  ASSERT_TRUE(bank.Load(test::BankPath().c_str()));
  const DrumSet& kit = *bank.DrumSetForProgram(0);
  struct Pair {
    int key;
    int cuts;
  };
  // Each alt holds a single key, so the hi-hats are not symmetric: 42 and 44 both name 46, while
  // 46 can name only one of them and names 44.
  const Pair pairs[] = {{42, 46}, {44, 46}, {46, 44}, {71, 72}, {72, 71},
                        {73, 74}, {74, 73}, {78, 79}, {79, 78}, {80, 81}, {81, 80}};
  for (const Pair& p : pairs) EXPECT_EQ(kit.note[p.key].alt, p.cuts) << "key " << p.key;
  // MIDI keys end at 127, so an alt of 128 or more matches no note.
  EXPECT_GE(kit.note[36].alt, 128) << "the kick cuts nothing";
  EXPECT_GE(kit.note[38].alt, 128) << "the snare cuts nothing";
}

TEST(BankFiles, KitIsPannedAsTheDrummerSeesIt) {
  ToneBank bank;
  ASSERT_TRUE(bank.Load(test::BankPath().c_str()));
  const DrumSet& kit = *bank.DrumSetForProgram(0);
  EXPECT_EQ(kit.note[35].pan, 64);
  EXPECT_EQ(kit.note[36].pan, 64);
  // Pan 64 is the centre. Hats must lie more than 8 steps to one side of it and rides more than 8
  // to the other, so a slight offset does not pass.
  for (int hat : {42, 44, 46}) EXPECT_LT(kit.note[hat].pan, 56) << "hi-hat " << hat << " on the left";
  for (int ride : {51, 53, 59}) EXPECT_GT(kit.note[ride].pan, 72) << "ride " << ride << " on the right";
  // High tom to low floor tom, left to right.
  const int toms[] = {50, 48, 47, 45, 43, 41};
  for (int i = 0; i + 1 < 6; ++i) EXPECT_LT(kit.note[toms[i]].pan, kit.note[toms[i + 1]].pan) << toms[i];
  // Every hi-hat shares one place.
  EXPECT_EQ(kit.note[42].pan, kit.note[46].pan);
  EXPECT_EQ(kit.note[44].pan, kit.note[46].pan);
}

TEST(BankFiles, InstrumentNamesFitTheChannelStrip) {
  const std::string bytes = ReadBytes(test::SourcePath("data/inst.dat"));
  ExpectCrLfLines(bytes, "inst.dat");
  const std::vector<std::string> names = Lines(bytes);
  // The fixed indexes below reach 127, so a wrong count has to end the test here.
  ASSERT_EQ(names.size(), 128u);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_FALSE(names[i].empty()) << "program " << i;
    // The strip draws 6-pixel characters between x = 26 and the volume
    // column at x = 103.
    EXPECT_LE(names[i].size(), 12u) << "program " << i << ": " << names[i];
  }
  // Names at the start, the middle and the end catch a list that is shifted or reordered but still
  // has 128 lines.
  EXPECT_EQ(names[0], "Grand Piano");
  EXPECT_EQ(names[40], "Violin");
  EXPECT_EQ(names[73], "Flute");
  EXPECT_EQ(names[127], "Gunshot");
}

}  // namespace
}  // namespace qumbra
