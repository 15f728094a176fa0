// Every MIDI file of the shared test material: loaded or refused cleanly,
// with the note, tempo and time-signature counts of its manifest, and played
// to its end through a recording port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "player/channel_events.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "player/sysex_event.h"
#include "player/time_signature_event.h"
#include "player_test_support.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

// The manifest's counts, by file name: "notes=N", "tempos=N(...)",
// "timesigs=N(...)" in the notes column.
struct Counts {
  int notes = -1;
  int tempos = -1;
  int timeSignatures = -1;
};

int Field(const std::string& notes, const std::string& key) {
  const size_t at = notes.find(" " + key + "=");
  if (at == std::string::npos) return -1;
  return std::stoi(notes.substr(at + key.size() + 2));
}

std::map<std::string, Counts> ReadManifest(const std::string& folder) {
  std::map<std::string, Counts> out;
  std::ifstream in(folder + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> columns;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
    if (columns.size() < 9) continue;
    const std::string& notes = " " + columns[8];
    out[columns[0]] = Counts{Field(notes, "notes"), Field(notes, "tempos"), Field(notes, "timesigs")};
  }
  return out;
}

struct Loaded {
  int noteOns = 0;  // note-on events with velocity > 0
  int sysEx = 0;
};

Loaded Count(const Song& song) {
  Loaded out;
  for (const auto& e : song.Events()) {
    if (dynamic_cast<const NoteOnEvent*>(e.get())) ++out.noteOns;
    if (dynamic_cast<const SysExEvent*>(e.get())) ++out.sysEx;
  }
  return out;
}

class RealFiles : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(folder_)) GTEST_SKIP() << folder_ << " is missing";
    SetMessageBoxesToStderrOnly(true);
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  const std::string folder_ = test::MidiFolder();
};

TEST_F(RealFiles, EveryFileLoadsOrIsRefusedAndPlaysToItsEnd) {
  const std::map<std::string, Counts> manifest = ReadManifest(folder_);
  // Refused: format 2 and 3, SMPTE division, an empty file.
  const std::vector<std::string> refused = {"jazz-test-2-tracks-type-2.mid", "nfroidure-MIDIBadHeaderFormat.mid",
                                            "nfroidure-MIDIBadHeaderSMTPE.mid", "jazz-test-empty-file.mid"};
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".mid") continue;
    ++files;
    SCOPED_TRACE(name);
    test::PlayerRig rig;
    testing::internal::CaptureStderr();
    const bool loaded = rig.song.Load(entry.path().c_str());
    const std::string messages = testing::internal::GetCapturedStderr();
    const bool shouldRefuse = std::find(refused.begin(), refused.end(), name) != refused.end();
    ASSERT_EQ(loaded, !shouldRefuse);
    if (!loaded) {
      EXPECT_TRUE(rig.song.Events().empty());
      continue;
    }
    // The F1 of this file is read as the start of a delta time, as every
    // unsupported status byte is; the bytes after it lose their alignment.
    const bool illegalStatus = name == "jazz-test-illegal-message-f1-xx.mid";
    EXPECT_EQ(messages, illegalStatus ? "unexpected\n" : "");

    const Loaded counts = Count(rig.song);
    auto it = manifest.find(name);
    ASSERT_NE(it, manifest.end());
    if (!illegalStatus) {
      EXPECT_EQ(counts.noteOns, it->second.notes);
    }
    if (it->second.tempos >= 0) {
      EXPECT_EQ(static_cast<int>(rig.song.TempoMap().size()), it->second.tempos);
    }
    if (it->second.timeSignatures >= 0) {
      EXPECT_EQ(static_cast<int>(rig.song.TimeSignatures().size()), it->second.timeSignatures);
    }

    rig.sequencer.Play();
    int steps = 0;
    while (!rig.sequencer.ClockStep() && steps < 2'000'000) ++steps;
    EXPECT_TRUE(rig.sequencer.ReachedSongEnd());
    EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kStopped);
    int sentNoteOns = 0;
    for (const test::Sent& s : rig.recorder->Take()) {
      if (s.isLong) {
        ASSERT_FALSE(s.bytes.empty());
        EXPECT_TRUE(s.bytes[0] == 0xF0 || s.bytes[0] == 0xF7);
        continue;
      }
      const uint8_t status = s.message & 0xFF;
      ASSERT_GE(status, 0x80);
      ASSERT_LT(status, 0xF0);
      ASSERT_EQ(s.message & 0xFF808000u, 0u) << std::hex << s.message;  // data bytes below 128
      if ((status >> 4) == 9 && (s.message >> 16) != 0) ++sentNoteOns;
    }
    EXPECT_EQ(sentNoteOns, counts.noteOns);
    rig.sequencer.SoundingNotes().Walk([](const SoundingNote& n) { EXPECT_TRUE(n.released); });
  }
  EXPECT_GE(files, 40);
}

TEST_F(RealFiles, DamagedFilesLoadUpToTheirDamage) {
  struct Case {
    const char* name;
    size_t events;
    int noteOns;
    const char* title;
  };
  for (const Case& c : {
           // The End of Track lacks its last byte and the chunk length runs past the end.
           Case{"jazz-test-corrupt-file-missing-byte.mid", 21, 8, "Corrupt File: Mising Byte"},
           Case{"jazz-test-corrupt-file-extra-byte.mid", 21, 8, "Corrupt File: Extra Byte"},
           // A "Junk" chunk before the track is skipped.
           Case{"jazz-test-non-midi-track.mid", 29, 8, "Non-MIDI Track Test"},
           // Two tracks announced, one present.
           Case{"nfroidure-MIDIBadHeaderTracksNum.mid", 13, 4, nullptr},
           // The name's length swallows the End of Track.
           Case{"sakuramml-stop.mid", 1, 0, "\n---STOP---"},
           // Header only.
           Case{"shky-header-type-01-multi-track.mid", 0, 0, nullptr},
           // An empty track, then one without End of Track holding three messages.
           Case{"midly-SysExTest.mid", 5, 0, nullptr},
       }) {
    SCOPED_TRACE(c.name);
    Song song;
    ASSERT_TRUE(song.Load(Path(c.name).c_str()));
    EXPECT_EQ(song.Events().size(), c.events);
    EXPECT_EQ(Count(song).noteOns, c.noteOns);
    if (c.title == nullptr) {
      EXPECT_EQ(song.Title(), nullptr);
    } else {
      EXPECT_STREQ(song.Title(), c.title);
    }
  }
}

TEST_F(RealFiles, SysExTestHoldsTheMessagesWhole) {
  Song song;
  ASSERT_TRUE(song.Load(Path("midly-SysExTest.mid").c_str()));
  std::vector<size_t> sizes;
  for (const auto& e : song.Events()) {
    if (auto* s = dynamic_cast<const SysExEvent*>(e.get())) sizes.push_back(s->Data().size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{37, 257, 2}));  // status byte and data; one length of two bytes
}

TEST_F(RealFiles, ResetsAndRhythmPartsAreRecognised) {
  Song song;
  ASSERT_TRUE(song.Load(Path("sakuramml-test_reset.mid").c_str()));
  std::vector<int> classes;
  for (const auto& e : song.Events()) {
    if (auto* s = dynamic_cast<const SysExEvent*>(e.get())) classes.push_back(s->MessageClass());
  }
  // GS Reset, XG System On, and a GM System On without its device byte.
  EXPECT_EQ(classes, (std::vector<int>{kSysExGsReset, kSysExXgSystemOn, kSysExOther}));
  EXPECT_TRUE(song.HasReset());

}

TEST_F(RealFiles, RhythmPartMessagesOfASequencerTemplateSetTheDrumChannels) {
  test::PlayerRig rig;
  ASSERT_TRUE(rig.song.Load(Path("ryohey-song.mid").c_str()));
  std::vector<int> classes;
  for (const auto& e : rig.song.Events()) {
    if (auto* s = dynamic_cast<const SysExEvent*>(e.get())) classes.push_back(s->MessageClass());
  }
  // GM System On, GS Reset, master volume, then every part: blocks 1-9
  // (channels 0-8) melodic, block 0 (channel 9) drums, blocks A-F melodic.
  std::vector<int> expected = {kSysExGmSystemOn, kSysExGsReset, kSysExOther};
  for (int c = 0; c < 9; ++c) expected.push_back(kSysExRhythmPartOff + c);
  expected.push_back(kSysExRhythmPartOn + 9);
  for (int c = 10; c < 16; ++c) expected.push_back(kSysExRhythmPartOff + c);
  EXPECT_EQ(classes, expected);

  for (int c = 0; c < 16; ++c) rig.monitor.channels[c].drum = c == 3;
  rig.sequencer.Play();
  while (rig.sequencer.Position() < 200) rig.sequencer.ClockStep();
  for (int c = 0; c < 16; ++c) EXPECT_EQ(rig.monitor.channels[c].drum, c == 9) << c;
  EXPECT_TRUE(rig.monitor.gm);
  EXPECT_TRUE(rig.monitor.gs);
  EXPECT_FALSE(rig.monitor.xg);
}

TEST_F(RealFiles, TimeSignatureChangesOfAFullSong) {
  Song song;
  ASSERT_TRUE(song.Load(Path("freedoom-d_e4m4.mid").c_str()));
  ASSERT_EQ(song.TimeSignatures().size(), 43u);
  // Bar indices never go back, and the last bar lies beyond the last change.
  uint32_t previous = 0;
  for (const auto* ts : song.TimeSignatures()) {
    EXPECT_GE(ts->BarIndex(), previous);
    previous = ts->BarIndex();
  }
  EXPECT_GE(song.LastBar(), previous);
}

}  // namespace
}  // namespace qumbra
