// What the loader builds, fixed file by file: every event (tick, kind and
// bytes), the links (tempo map with start times, time signatures with their
// bars, title, copyright, reset), the length, end tick, last bar, running
// status, error text and messages, dumped as text and kept as a SHA-256 per
// file. The digests were produced by the loader before it was rewritten for
// speed, so they are the old loader's word on every real file, every file of
// the fuzz corpus (damaged ones among them) and a large generated song.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "player/channel_events.h"
#include "player/song.h"
#include "player/sysex_event.h"
#include "player/tempo_event.h"
#include "player/text_event.h"
#include "player/time_signature_event.h"
#include "dense_song.h"
#include "player_test_support.h"
#include "sha256.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

// Two lower-case digits per byte, high half first, so 0x0A becomes "0a" and the length of the data
// can be read from the text. No data gives an empty string.
std::string Hex(const uint8_t* data, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kHex[data[i] >> 4]);
    out.push_back(kHex[data[i] & 15]);
  }
  return out;
}

// Everything goes through uint64_t, so small integer types print as numbers and not as characters,
// and a bool prints as 0 or 1.
std::string Num(uint64_t v) { return std::to_string(v); }

// One line of text per event: tick, kind, then what its class holds. The text is hashed as it
// stands, so any change to wording, spacing or field order here changes the digests of all songs
// with such events.
std::string DumpEvent(const SongEvent& e) {
  std::string out = Num(e.Tick()) + " " + Num(static_cast<uint8_t>(e.Kind())) + " ";
  if (auto* c = dynamic_cast<const ChannelEvent*>(&e)) {
    // The casts are tried in turn and the last that succeeds sets the word. "channel" remains for
    // a channel event of none of the listed classes.
    const char* kind = "channel";
    if (dynamic_cast<const NoteOnEvent*>(&e)) kind = "on";
    if (dynamic_cast<const NoteOffEvent*>(&e)) kind = "off";
    if (dynamic_cast<const ProgramChangeEvent*>(&e)) kind = "program";
    if (dynamic_cast<const PitchBendEvent*>(&e)) kind = "bend";
    if (dynamic_cast<const VolumeEvent*>(&e)) kind = "volume";
    out += kind;
    // Appended to the word with no space, so a plain channel event that monitors target 2 reads
    // "channelcontroller2". The joined form is part of the hashed text.
    if (auto* m = dynamic_cast<const MonitoredControllerEvent*>(&e))
      out += "controller" + Num(static_cast<uint8_t>(m->GetTarget()));
    return out + " " + Num(c->Message());
  }
  if (auto* s = dynamic_cast<const SysExEvent*>(&e))
    return out + "sysex " + Num(s->MessageClass()) + " " + Hex(s->Data().data(), s->Data().size());
  // The start time is worked out from the tempo map and not stored in the file, so this line also
  // fixes the loader's time calculation.
  if (auto* t = dynamic_cast<const TempoEvent*>(&e))
    return out + "tempo " + Num(t->Track()) + " " + Num(t->Tempo()) + " " + Num(t->StartMs());
  // The bar index is likewise a result of the loader, taken from the signatures that come before.
  if (auto* t = dynamic_cast<const TimeSignatureEvent*>(&e)) {
    return out + "timesig " + Num(t->Track()) + " " + Num(t->Numerator()) + " " + Num(t->DenominatorPower()) + " " +
           Num(t->BarIndex());
  }
  if (auto* t = dynamic_cast<const TextEvent*>(&e)) {
    // Held in a local so that the bytes outlive the call to Hex. Hex output keeps line breaks,
    // quotes and bytes outside ASCII in the song's text from disturbing the layout of the dump.
    const std::string text = t->Text();
    return out + "text " + Num(t->MetaType()) + " " + Num(t->Track()) + " " +
           Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  // An event of another class still gets its line, so the numbering of the lines matches the
  // numbering of the events.
  return out + "unknown";
}

// The song as loaded, with the messages the load showed.
std::string DumpSong(const Song& song, const std::string& messages) {
  // Maps an event's address to its place in the song. Links can then be written as event numbers,
  // which stay the same from run to run where addresses would not.
  std::map<const void*, size_t> index;
  std::string out;
  size_t i = 0;
  // The numbers have to be assigned for the whole song first, since the links written below look
  // them up.
  for (const auto& e : song.Events()) {
    index[e.get()] = i++;
    out += DumpEvent(*e) + "\n";
  }
  // Gives "none" for a null pointer, the number of the first text event that compares equal, or
  // "elsewhere" if there is none. With several equal events the first one's number is written.
  auto textIndex = [&](const char* text) -> std::string {
    if (text == nullptr) return "none";
    for (const auto& e : song.Events()) {
      if (auto* t = dynamic_cast<const TextEvent*>(e.get()); t != nullptr && t->Text() == text)
        return Num(index[e.get()]);
    }
    return "elsewhere";
  };
  out += "tempo map";
  // at() throws for a pointer that is not among the song's events, so a dangling link ends the
  // test instead of being recorded as event 0. The lookup relies on a TempoEvent and its SongEvent
  // base having the same address.
  for (const TempoEvent* t : song.TempoMap()) out += " " + Num(index.at(t));
  out += "\ntime signatures";
  for (const TimeSignatureEvent* t : song.TimeSignatures()) out += " " + Num(index.at(t));
  // Later tests search the dump for "loaded 1 error ''", so this wording has to match theirs. The
  // captured messages close the dump, which means that rewording a message changes the digest as
  // well.
  out += "\nloaded " + Num(song.Loaded()) + " error '" + song.LoadError() + "' division " + Num(song.Division()) +
         "\ntitle " + textIndex(song.Title()) + " copyright " + textIndex(song.Copyright()) + " lyric " +
         textIndex(song.Lyric()) + " text " + textIndex(song.Text()) + " reset " + Num(song.HasReset()) +
         "\nlength " + Num(song.LengthMs()) + " end " + Num(song.EndTick()) + " bar " + Num(song.LastBar()) +
         " running " + Num(song.RunningStatus()) + "\nmessages '" + messages + "'\n";
  return out;
}

using Loader = bool (*)(Song& song, const std::string& source);

// Loaded into a fresh song, then once more into the same song (the running
// status the first load left carries into the second).
std::string DumpTwice(const std::string& source, Loader load) {
  // Declared outside the loop on purpose: both rounds use the same object, so anything the first
  // load fails to clear shows up in the second half of the dump.
  Song song;
  std::string dump;
  for (int round = 0; round < 2; ++round) {
    // Capturing starts and ends within each round, so the messages stay with the load that caused
    // them.
    testing::internal::CaptureStderr();
    // The result is not checked here. A refused song is dumped like any other, and its refusal is
    // visible in the loaded flag and the error text.
    load(song, source);
    const std::string messages = testing::internal::GetCapturedStderr();
    dump += DumpSong(song, messages) + "--\n";
  }
  return dump;
}

// Gives the loading of a file the signature of Loader, so that DumpTwice can treat files and
// images in memory alike.
bool LoadPath(Song& song, const std::string& path) { return song.Load(path.c_str()); }

// The string serves as a byte container. Its size is passed along, so zero bytes inside the song
// do not cut it short.
bool LoadBytes(Song& song, const std::string& bytes) {
  return song.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A file name without its folder, and the SHA-256 of the whole two-round dump in lower-case hex.
struct Golden {
  const char* name;
  const char* sha256;
};

// From the loader before its rewrite for speed (see the top of the file).
const Golden kSharedMidi[] = {
    {"avgvst-Fable.mid", "57b60fc8cbbd4f452c26fc5672b469d13ffa1677b70685869db9cb91114b3d62"},
    {"avgvst-LettingGo.mid", "7e2d5b1986a3e97096a81c977f08236ce0efecf44ad3ff42d6f6b7615c3664e5"},
    {"bartok-concerto_for_orchestra_1.mid", "fed33ba53bc0f339f8b8b1b2b92a8772876ed8cd090c8fae22e63b9c0e8da810"},
    {"freedoom-d_bunny.mid", "5d4c842957321445714d4437733c44e0b14078235d5ab33a23f8257222c494c0"},
    {"freedoom-d_dm10.mid", "123f9f54dbac76b6bf7ef345a9ce5b6296f3f12d35eaa251211c8f08f5d99e8a"},
    {"freedoom-d_dm24.mid", "d6355e59d3afcad0ae3a50038541c46f5122253e95d83ef2f7fc594af456444a"},
    {"freedoom-d_e1m1.mid", "4757a857626169ad147574b6aef4322e2270885724b820555d71e35f87465c3e"},
    {"freedoom-d_e4m4.mid", "a142367ce2ac3f1ac3a44f6e6a1ec2afa8fd71dbf34e4c1e853f19eb4d8c8754"},
    {"freedoom-d_map07.mid", "5ce6b58e210ec957122e8cbafeb76dba9b5b1f059b9eadfabb6c855bf073d625"},
    {"generaluser-HYBRID_Collage.mid", "81f910c13c3b89d23ba28538d967aa9755f2edeb05e4f410dea38d4ace351cf7"},
    {"generaluser-Reset_GS_and_SF2.mid", "0d4eca9ce76e383dfe09f56e4a6c85ae023e3096eb9f6a6eb779e5ad8608b338"},
    {"jazz-test-2-tracks-type-0.mid", "dddad9891bf3cfa943fa80a4b76a2bd7d89a8eed37878a857c7142e2ce1ece9c"},
    {"jazz-test-2-tracks-type-2.mid", "e77d7e6b15186e42a2eb77f8a4a5f09c02a5b138fae70d07ba259cd5d7c4c10f"},
    {"jazz-test-all-xg-sounds.mid", "e355882a396aa0f064023aed1d12eb0f7eb926c6c427142ce66d8c99c17d57e2"},
    {"jazz-test-control-00-20-bank-select.mid", "c0188a53b12834169649f43fbacaba0f5a6c854b8477f0596131acee08fa6dd5"},
    {"jazz-test-control-40-damper.mid", "7005c1397ef157fb1be6ade9353308e441aca8dc9bf4a0b3cf648bce651a3633"},
    {"jazz-test-corrupt-file-extra-byte.mid", "ab9305d70025e598851578598a1469b389c41ca9976916d749633477fabec2da"},
    {"jazz-test-corrupt-file-missing-byte.mid", "47d848688b5bca7b255f6df4d1703c8f2b62b32abc3a9de78ddf416da82aa306"},
    {"jazz-test-empty-file.mid", "e77d7e6b15186e42a2eb77f8a4a5f09c02a5b138fae70d07ba259cd5d7c4c10f"},
    {"jazz-test-illegal-message-f1-xx.mid", "47a0db2112507f9721b2b83c9d943ce14267d9b0f74751528da62622584b721c"},
    {"jazz-test-karaoke-kar.mid", "27248d9e93a682f3a2566e206cfcc8d5582eecf4e0a1f78485b16abcbdd92e07"},
    {"jazz-test-non-midi-track.mid", "875c05a2d29ef27cf1c4238e1e4082303a53ce6350636b60d4d2e6c818c00f31"},
    {"jazz-test-rpn-00-00-pitch-bend-range.mid", "1a6608aed4397c3fc480876b618b259873f044b8a7a7e1e121320422d22ff677"},
    {"jazz-test-rpn-00-01-fine-tuning.mid", "85eb95f3f8e527ae68f1520fd84cf85c36ba4657a987ea7dc3d85b8c04c96fb2"},
    {"jazz-test-running-status-metaevent.mid", "1f18066fcb2c95a6623a41f6e834ad8b41c0dc583e122768b038e49076ac7905"},
    {"jazz-test-sysex-7e-09-01-gm1-enable.mid", "c24b71997256229a600a18b97a1189881f462abd4926ceaf8a275ec22f63d35f"},
    {"jazz-test-sysex-gs-40-1x-15-drum-part-change.mid", "edfe2e460c1cc45a5dee9eb2ae8a5804c399bed7faeb4416f490b204a3f5c2c6"},
    {"jazz-test-vlq-4-byte.mid", "c3074df4c2a04884bcc137ad44e0b06a330832d47e70632b14f30af7a6dcf2d0"},
    {"midica-rpn-data-entry.mid", "96633c67359cfcb9ec4227abef6f3c83daf609e64086ea7e0864b277ac23e411"},
    {"midly-SysExTest.mid", "2f17d43430c138a163e4e000cba0e5d10de8733b8ee952cba4e333f0192d801e"},
    {"nfroidure-MIDIBadHeaderFormat.mid", "e77d7e6b15186e42a2eb77f8a4a5f09c02a5b138fae70d07ba259cd5d7c4c10f"},
    {"nfroidure-MIDIBadHeaderSMTPE.mid", "e77d7e6b15186e42a2eb77f8a4a5f09c02a5b138fae70d07ba259cd5d7c4c10f"},
    {"nfroidure-MIDIBadHeaderTracksNum.mid", "9f993510f9794e014770bcbf3bc390026e45e2abf370c38b0bff181cd2d9de24"},
    {"nfroidure-MIDIOkFormat1-lyrics.mid", "e674f026b9fd6f2a503aba856571771b279d7e3dcf569523c5009ff58fe4d7dc"},
    {"openmsx-busy_schedule.mid", "b509b6395de822d7a04b8ffc4616be6b12af79c083f924c6544751cc0ee60157"},
    {"openmsx-midnight_snow_run.mid", "a0efbed2647a5eca766c9d0c86ef15beb06878d1a69189698f610620470263b8"},
    {"openmsx-moo_redfarn.mid", "03587f92d91f332fe2150066a439fb4d1ea38f13227c0e4c07f462cfed83b029"},
    {"pianomidi-bach_846.mid", "4e55aa11e057c9da1d2846c4a27965816c3c2886b21206c6a69d80d5114a289b"},
    {"pianomidi-debussy_clair_de_lune.mid", "c5dbf1026cedc63aa7aaa9e11d6233f238bcda04d1f31ea1d5af7a583a79082d"},
    {"ryohey-song.mid", "9d125f41fd457c0e0e7d59598b27f4872f62e77c633cb2f0b506b7e69adf2dbc"},
    {"ryohey-tracks.mid", "c67ce6fcb6ab9d2536a4a77ead514b4ae1b791075b20db7979cc6a943b4d7504"},
    {"sakuramml-stop.mid", "19adb3ebcb3b69e238597ed63342543be411904acff86aa927aecdccdd3bb8cc"},
    {"sakuramml-test_reset.mid", "3968afdf732e897aa6e2e0f53e6ee55008c7b88922d7ff926ac349dd236a70eb"},
    {"shky-header-type-01-multi-track.mid", "d6e548069d17355c3709f8e7a007237ce190117a0719b05b48e6ffacfce492b5"},
    {"signal-perf-test.mid", "cf60a5af5ac9415ce0f98e80660f39db7865a781fb2160afe72654efe12db7e4"},
    {"utaformatix-standard.mid", "8f7474396562d5ba6d33c323837a6570f4f3b0aef2a02b5b530e31fcfd75f9d3"},
    {"voicevox-timeSig.mid", "f3d36c68532866ef89997379b3538d6e974dc7c666d19ff640efa270f17e4a88"},
};

// The two regression files appear only in this table. Rows with the same digest, such as the empty
// file and the one with a bad header format, produce exactly the same dump, so nothing in the dump
// names the file it came from.
const Golden kFuzzCorpus[] = {
    {"freedoom-d_bunny.mid", "5d4c842957321445714d4437733c44e0b14078235d5ab33a23f8257222c494c0"},
    {"freedoom-d_e4m4.mid", "a142367ce2ac3f1ac3a44f6e6a1ec2afa8fd71dbf34e4c1e853f19eb4d8c8754"},
    {"generaluser-Reset_GS_and_SF2.mid", "0d4eca9ce76e383dfe09f56e4a6c85ae023e3096eb9f6a6eb779e5ad8608b338"},
    {"jazz-test-2-tracks-type-0.mid", "dddad9891bf3cfa943fa80a4b76a2bd7d89a8eed37878a857c7142e2ce1ece9c"},
    {"jazz-test-2-tracks-type-2.mid", "e77d7e6b15186e42a2eb77f8a4a5f09c02a5b138fae70d07ba259cd5d7c4c10f"},
    {"jazz-test-control-00-20-bank-select.mid", "c0188a53b12834169649f43fbacaba0f5a6c854b8477f0596131acee08fa6dd5"},
    {"jazz-test-control-40-damper.mid", "7005c1397ef157fb1be6ade9353308e441aca8dc9bf4a0b3cf648bce651a3633"},
    {"jazz-test-corrupt-file-extra-byte.mid", "ab9305d70025e598851578598a1469b389c41ca9976916d749633477fabec2da"},
    {"jazz-test-corrupt-file-missing-byte.mid", "47d848688b5bca7b255f6df4d1703c8f2b62b32abc3a9de78ddf416da82aa306"},
    {"jazz-test-empty-file.mid", "e77d7e6b15186e42a2eb77f8a4a5f09c02a5b138fae70d07ba259cd5d7c4c10f"},
    {"jazz-test-illegal-message-f1-xx.mid", "47a0db2112507f9721b2b83c9d943ce14267d9b0f74751528da62622584b721c"},
    {"jazz-test-karaoke-kar.mid", "27248d9e93a682f3a2566e206cfcc8d5582eecf4e0a1f78485b16abcbdd92e07"},
    {"jazz-test-non-midi-track.mid", "875c05a2d29ef27cf1c4238e1e4082303a53ce6350636b60d4d2e6c818c00f31"},
    {"jazz-test-rpn-00-00-pitch-bend-range.mid", "1a6608aed4397c3fc480876b618b259873f044b8a7a7e1e121320422d22ff677"},
    {"jazz-test-rpn-00-01-fine-tuning.mid", "85eb95f3f8e527ae68f1520fd84cf85c36ba4657a987ea7dc3d85b8c04c96fb2"},
    {"jazz-test-running-status-metaevent.mid", "1f18066fcb2c95a6623a41f6e834ad8b41c0dc583e122768b038e49076ac7905"},
    {"jazz-test-sysex-7e-09-01-gm1-enable.mid", "c24b71997256229a600a18b97a1189881f462abd4926ceaf8a275ec22f63d35f"},
    {"jazz-test-sysex-gs-40-1x-15-drum-part-change.mid", "edfe2e460c1cc45a5dee9eb2ae8a5804c399bed7faeb4416f490b204a3f5c2c6"},
    {"jazz-test-vlq-4-byte.mid", "c3074df4c2a04884bcc137ad44e0b06a330832d47e70632b14f30af7a6dcf2d0"},
    {"midica-rpn-data-entry.mid", "96633c67359cfcb9ec4227abef6f3c83daf609e64086ea7e0864b277ac23e411"},
    {"midly-SysExTest.mid", "2f17d43430c138a163e4e000cba0e5d10de8733b8ee952cba4e333f0192d801e"},
    {"nfroidure-MIDIBadHeaderFormat.mid", "e77d7e6b15186e42a2eb77f8a4a5f09c02a5b138fae70d07ba259cd5d7c4c10f"},
    {"nfroidure-MIDIBadHeaderSMTPE.mid", "e77d7e6b15186e42a2eb77f8a4a5f09c02a5b138fae70d07ba259cd5d7c4c10f"},
    {"nfroidure-MIDIBadHeaderTracksNum.mid", "9f993510f9794e014770bcbf3bc390026e45e2abf370c38b0bff181cd2d9de24"},
    {"nfroidure-MIDIOkFormat1-lyrics.mid", "e674f026b9fd6f2a503aba856571771b279d7e3dcf569523c5009ff58fe4d7dc"},
    {"pianomidi-bach_846.mid", "4e55aa11e057c9da1d2846c4a27965816c3c2886b21206c6a69d80d5114a289b"},
    {"pianomidi-debussy_clair_de_lune.mid", "c5dbf1026cedc63aa7aaa9e11d6233f238bcda04d1f31ea1d5af7a583a79082d"},
    {"regression-repeated-time-signatures.mid", "ab9d4a0fe70529347293d087886a55ab763c0567d2db92a5dcd041034146c0e1"},
    {"regression-signature-off-grid.mid", "e708fe0fb74774f41c57d928e60d1bf59462adc57a4bf73c9bfb2ac35ca484a1"},
    {"ryohey-song.mid", "9d125f41fd457c0e0e7d59598b27f4872f62e77c633cb2f0b506b7e69adf2dbc"},
    {"sakuramml-stop.mid", "19adb3ebcb3b69e238597ed63342543be411904acff86aa927aecdccdd3bb8cc"},
    {"sakuramml-test_reset.mid", "3968afdf732e897aa6e2e0f53e6ee55008c7b88922d7ff926ac349dd236a70eb"},
    {"shky-header-type-01-multi-track.mid", "d6e548069d17355c3709f8e7a007237ce190117a0719b05b48e6ffacfce492b5"},
    {"utaformatix-standard.mid", "8f7474396562d5ba6d33c323837a6570f4f3b0aef2a02b5b530e31fcfd75f9d3"},
    {"voicevox-timeSig.mid", "f3d36c68532866ef89997379b3538d6e974dc7c666d19ff640efa270f17e4a88"},
};

// Belongs to the exact arguments given to DenseSongWriter::Make in the last test; other arguments
// make another song and need another digest.
const char* const kDenseSong = "1fa1f276e4de0c4aa22b6b9cfe38cd0b957d3915453acee9a6d1368989f61077";

class SongLoadGolden : public testing::Test {
 protected:
  // DumpTwice reads the messages from stderr, so they must go there and not into a dialog that
  // would wait for a user.
  void SetUp() override { SetMessageBoxesToStderrOnly(true); }

  // Compares in both directions: each file of the folder needs a row, and each row needs a file.
  // Adding or deleting a song therefore means changing the table too.
  static void CheckFolder(const fs::path& where, const Golden* table, size_t entries) {
    const std::string folder = where.string();
    // GTEST_SKIP returns from this helper only. That is enough because the tests that call it do
    // nothing afterwards, and they are then reported as skipped and not as failed.
    if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is missing";
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      // Looks at the folder itself and not below it. The manifest lies beside the songs but is not
      // one, so it is left out.
      if (entry.is_regular_file() && entry.path().filename() != "MANIFEST.tsv")
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no defined order; sorting makes the failures come out in the same
    // order on each machine.
    std::sort(names.begin(), names.end());
    std::map<std::string, std::string> golden;
    // Copied into a map that shrinks as files are found, so that what remains at the end is what
    // was missing.
    for (size_t i = 0; i < entries; ++i) golden[table[i].name] = table[i].sha256;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const auto it = golden.find(name);
      // Computed even for a file without a row, so that the failure can print a line ready to be
      // pasted into the table.
      const std::string digest = test::Sha256Hex(DumpTwice(folder + "/" + name, LoadPath));
      if (it == golden.end()) {
        ADD_FAILURE() << "not in the table: {\"" << name << "\", \"" << digest << "\"},";
        continue;
      }
      // A mismatch does not stop the loop, so one run reports all songs that changed, each with
      // its new digest.
      EXPECT_EQ(digest, it->second) << "{\"" << name << "\", \"" << digest << "\"},";
      // Comes after the last use of the iterator, which erasing makes invalid.
      golden.erase(it);
    }
    for (const auto& [name, digest] : golden) ADD_FAILURE() << name << " is missing from " << folder;
  }
};

// Songs that the loader cannot read in song order straight away, each
// with two tracks or more and notes at shared ticks, so that the merge
// shows: more tracks than it reads at once; a track whose ticks wrap past
// 32 bits; a track that starts under the running status of the one before;
// a status byte no file may hold amid the notes.
std::string ManyTracks() {
  std::vector<std::string> tracks;
  // The small remainders give many tracks events at the same ticks. Track 0 has a note at 0, then
  // a note and a note off at 7; track 1 has a note at 1, another at 7 and its note off at 8.
  for (int t = 0; t < 70; ++t) {
    std::string events = test::Ev(static_cast<uint32_t>(t % 5), {0x90 | (t & 15), 40 + t % 50, 100});
    // Holds only data bytes: the event runs under the note on status of the line before, so the
    // two must stay next to each other.
    events += test::Ev(static_cast<uint32_t>(7 - t % 7), {40 + (t + 3) % 50, 90});
    // Needs its own status byte because it changes from note on to note off.
    events += test::Ev(static_cast<uint32_t>(t % 3), {0x80 | (t & 15), 40 + t % 50, 0});
    tracks.push_back(events);
  }
  return test::Smf(96, tracks);
}

std::string WrappingTicks() {
  std::string wrapping;
  // 0x0FFFFFFF is the largest delta time that fits in four bytes. Sixteen of them add up to 2^32 -
  // 16, so the seventeenth event passes 32 bits and would land on tick 268435439. Twenty events
  // leave some after the wrap.
  for (int i = 0; i < 20; ++i) wrapping += test::Vlq(0x0FFFFFFF) + test::B({0x91, 60 + i, 100});
  // The last track adds a delta time of 31 bits, more than the 28 that four bytes can carry. The
  // first track keeps to ordinary events with a tempo of its own, so the others have something to
  // be merged with.
  return test::Smf(96, {test::Tempo(0, 400000) + test::Ev(5, {0x90, 60, 100}) + test::Ev(0x0FFFFFFF, {0x80, 60, 0}),
                        wrapping, test::Ev(0, {0x92, 70, 100}) + test::Ev(0x7FFFFFFF, {0x92, 70, 0})});
}

std::string InheritedStatus() {
  // The second track's bytes 51 and 60 have no status and follow a meta event, so they depend on
  // the 0x93 that ended the first track. The third opens with 53 and 0 under the 0x94 of the
  // second: a note on with velocity 0, which counts as a note off.
  return test::Smf(96, {test::Ev(0, {0xB0, 7, 100}) + test::Ev(10, {0x93, 50, 60}),
                        test::Meta(0, 0x03, "second") + test::Ev(5, {51, 60}) + test::Ev(5, {0x94, 52, 60}),
                        test::Ev(0, {53, 0}) + test::Ev(20, {0x95, 54, 70})});
}

std::string IllegalStatus() {
  // The first track is plain. The second holds 0xF1 with a data byte, the third 0xF4 with none,
  // each between a note on and its note off, so the digest also fixes how reading goes on after
  // such a byte.
  return test::Smf(96, {test::Ev(0, {0x90, 60, 100}) + test::Ev(10, {0x80, 60, 0}),
                        test::Ev(5, {0x91, 62, 100}) + test::Ev(0, {0xF1, 0x10}) + test::Ev(3, {0x91, 62, 0}),
                        test::Ev(5, {0x92, 64, 100}) + test::Ev(10, {0xF4}) + test::Ev(10, {0x92, 64, 0})});
}

// The song is given as a function, so it is built when the test runs and not while the program
// starts.
struct GeneratedCase {
  const char* name;
  std::string (*bytes)();
  const char* sha256;
};

// The names serve only for the trace and failure messages; the digest depends on the bytes alone.
const GeneratedCase kReadTrackByTrack[] = {
    {"many tracks", ManyTracks, "b9585625ec958026bf8b5a4c68e795fefe6d5e2a6d115fcc38414e4784db9bba"},
    {"wrapping ticks", WrappingTicks, "7372760f40d37767fa4e6f3f1c782d543ca5a86efe9ccdee3bab7991f6d1e577"},
    {"inherited status", InheritedStatus, "d42dcb95e35be7cea708a09831e789c5b6c4eefd4c15ba645852c045e601adf1"},
    {"illegal status", IllegalStatus, "4331e458860f74b0ef56160c08ef604cf074693e8fc5835cbc423ea83f81b77c"},
};

// Checks the hash helper against well-known results. If this fails, the golden failures below say
// nothing about the loader.
TEST(Sha256, KnownAnswers) {
  EXPECT_EQ(test::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(test::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks: the padding spills into a second one.
  EXPECT_EQ(test::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST_F(SongLoadGolden, SharedMidiFilesLoadAsBefore) {
  CheckFolder(test::MidiFolder(), kSharedMidi, std::size(kSharedMidi));
}

TEST_F(SongLoadGolden, FuzzCorpusLoadsAsBefore) {
  // Goes from this source file's own path up to the tests folder and down to the corpus. It needs
  // the source tree at run time; where the path does not lead to a folder, the test is skipped.
  CheckFolder(fs::path(__FILE__).parent_path().parent_path() / "fuzz/corpus/song", kFuzzCorpus, std::size(kFuzzCorpus));
}

TEST_F(SongLoadGolden, SongsReadTrackByTrackLoadAsBefore) {
  for (const GeneratedCase& c : kReadTrackByTrack) {
    // Names the song in each failure, since all four share these lines.
    SCOPED_TRACE(c.name);
    const std::string dump = DumpTwice(c.bytes(), LoadBytes);
    EXPECT_EQ(test::Sha256Hex(dump), c.sha256) << "{\"" << c.name << "\", \"" << test::Sha256Hex(dump) << "\"},";
    // A refusal would have a steady digest too. This makes sure that at least one of the two loads
    // succeeded without an error, even for the song with illegal status bytes.
    EXPECT_NE(dump.find("loaded 1 error ''"), std::string::npos);
  }
}

TEST_F(SongLoadGolden, DenseGeneratedSongLoadsAsBefore) {
  const std::vector<uint8_t> image = test::DenseSongWriter::Make(16, 64 << 10);
  // Copied into a string because that is what the Loader signature takes; the iterators carry over
  // zero bytes as well.
  const std::string bytes(image.begin(), image.end());
  const std::string dump = DumpTwice(bytes, LoadBytes);
  EXPECT_EQ(test::Sha256Hex(dump), kDenseSong);
  // The dump is of a real song, not of a refusal.
  EXPECT_NE(dump.find("loaded 1 error ''"), std::string::npos);
  // Each event takes one line and the song is dumped twice, so this asks for roughly 200000 events
  // per load. It keeps the test from passing on a song that has become small.
  EXPECT_GT(std::count(dump.begin(), dump.end(), '\n'), 2 * 200000);
}

}  // namespace
}  // namespace qumbra
