/*
 * Raw event bytes go through MakeEvent by way of MadeEvents, and tables for channel, system
 * exclusive and meta events give the object, the length used and the running status to expect.
 * Describe turns the object into a string so that a row can state its type and values in one
 * field. A separate test covers status bytes that have no place in a track. ClassifySysEx is also
 * called directly, on messages without the file's length bytes.
 */
#include "player/make_event.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "player/channel_events.h"
#include "platform/message_box.h"
#include "player/midi_port.h"
#include "player/sysex_event.h"
#include "player/tempo_event.h"
#include "player/text_event.h"
#include "player/time_signature_event.h"
#include "player_test_support.h"

namespace qumbra {
namespace {

using test::B;

// A message holds its status in the lowest byte, so the digits read backwards from the file: 90 3C
// 64 prints as 643C90. Padding to six digits keeps a zero third byte visible, as in 0013C5.
std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%06X", v);
  return buffer;
}

// What the factory made, in a form a table can hold.
std::string Describe(const SongEvent* e) {
  if (e == nullptr) return "none";
  if (auto* c = dynamic_cast<const ChannelEvent*>(e)) {
    // Stays for a message with no class of its own, such as poly pressure; a cast that succeeds
    // below replaces it.
    std::string kind = "channel";
    if (dynamic_cast<const NoteOnEvent*>(e)) kind = "note-on";
    if (dynamic_cast<const NoteOffEvent*>(e)) kind = "note-off";
    if (dynamic_cast<const ProgramChangeEvent*>(e)) kind = "program";
    if (dynamic_cast<const PitchBendEvent*>(e)) kind = "bend";
    if (dynamic_cast<const VolumeEvent*>(e)) kind = "volume";
    if (auto* m = dynamic_cast<const MonitoredControllerEvent*>(e)) {
      // The target goes in as its enum number, so reordering that enum changes the strings the
      // tables must hold, such as controller5 for hold.
      kind = "controller" + std::to_string(static_cast<int>(m->GetTarget()));
    }
    EXPECT_EQ(e->Kind(), EventKind::Channel);
    return kind + " " + Hex(c->Message());
  }
  if (auto* s = dynamic_cast<const SysExEvent*>(e)) {
    EXPECT_EQ(e->Kind(), EventKind::SystemExclusive);
    return "sysex class " + std::to_string(s->MessageClass()) + " bytes " + std::to_string(s->Data().size());
  }
  EXPECT_EQ(e->Kind(), EventKind::Meta);
  if (auto* t = dynamic_cast<const TempoEvent*>(e)) return "tempo " + std::to_string(t->Tempo());
  if (auto* t = dynamic_cast<const TimeSignatureEvent*>(e)) {
    return "time " + std::to_string(t->Numerator()) + "/" + std::to_string(t->DenominatorPower());
  }
  if (auto* t = dynamic_cast<const TextEvent*>(e)) {
    return "text " + std::to_string(t->MetaType()) + " '" + t->Text() + "'";
  }
  // Matches no row, so a class that has no branch above fails its test instead of passing unseen.
  return "unknown";
}

// track, bytes and statusBefore go in; length, made and statusAfter are what must come out. length
// counts from the first byte given, which under running status is a data byte.
struct EventCase {
  const char* name;
  uint8_t track;
  std::string bytes;
  uint8_t statusBefore;
  uint32_t length;
  std::string made;
  uint8_t statusAfter;
};

class MakeEventTest : public testing::TestWithParam<EventCase> {};

TEST_P(MakeEventTest, MakesTheEventAndReportsItsLength) {
  const EventCase& c = GetParam();
  uint8_t status = c.statusBefore;
  // A value no row expects, so it shows if Make left length unwritten, even where no object is
  // made.
  uint32_t length = 999;
  const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
  test::MadeEvents made;
  const SongEvent* event = made.Make(c.track, 77, bytes, bytes + c.bytes.size(), length, status);
  EXPECT_EQ(Describe(event), c.made);
  EXPECT_EQ(length, c.length);
  // The status is written even when a channel event is cut off: 90 3C starting from 0x80 gives no
  // object but leaves 0x90. System exclusive and meta rows that start from 0x90 still have it
  // afterwards.
  EXPECT_EQ(status, c.statusAfter);
  if (event) {
    EXPECT_EQ(event->Tick(), 77u);
  }
}

// Trailing bytes after each event show that the length is the event's own.
INSTANTIATE_TEST_SUITE_P(
    Channel, MakeEventTest,
    testing::Values(
        EventCase{"note_on", 0, B({0x90, 0x3C, 0x64, 0x11}), 0, 3, "note-on 643C90", 0x90},
        EventCase{"note_on_velocity_0_is_off", 0, B({0x91, 0x3C, 0x00}), 0, 3, "note-off 003C91", 0x91},
        EventCase{"note_off", 0, B({0x82, 0x3C, 0x40}), 0, 3, "note-off 403C82", 0x82},
        EventCase{"poly_pressure_generic", 0, B({0xA0, 0x3C, 0x10}), 0, 3, "channel 103CA0", 0xA0},
        EventCase{"program_one_data_byte", 0, B({0xC5, 0x13, 0x64}), 0, 2, "program 0013C5", 0xC5},
        EventCase{"channel_pressure_one_data_byte", 0, B({0xD1, 0x40, 0x00}), 0, 2, "channel 0040D1", 0xD1},
        EventCase{"pitch_bend", 0, B({0xE3, 0x00, 0x40}), 0, 3, "bend 4000E3", 0xE3},
        EventCase{"volume", 0, B({0xB0, 0x07, 0x64}), 0, 3, "volume 6407B0", 0xB0},
        EventCase{"bank_msb", 0, B({0xB0, 0x00, 0x01}), 0, 3, "controller0 0100B0", 0xB0},
        EventCase{"bank_lsb", 0, B({0xB0, 0x20, 0x02}), 0, 3, "controller1 0220B0", 0xB0},
        EventCase{"hold", 0, B({0xB0, 0x40, 0x7F}), 0, 3, "controller5 7F40B0", 0xB0},
        EventCase{"variation", 0, B({0xB0, 0x5E, 0x7F}), 0, 3, "controller11 7F5EB0", 0xB0},
        EventCase{"other_controller_generic", 0, B({0xB0, 0x79, 0x00}), 0, 3, "channel 0079B0", 0xB0},
        // Running status: a data byte first; the status is the last one seen.
        EventCase{"running_note_on", 0, B({0x3E, 0x50, 0x90}), 0x92, 2, "note-on 503E92", 0x92},
        EventCase{"running_program", 0, B({0x05, 0x90}), 0xC0, 1, "program 0005C0", 0xC0},
        EventCase{"running_status_replaced", 0, B({0xC1, 0x05}), 0x92, 2, "program 0005C1", 0xC1},
        // Before any status byte there is nothing to send.
        EventCase{"data_byte_without_status", 0, B({0x3C, 0x40}), 0, 2, "none", 0},
        // A byte with bit 7 set in a data place keeps only its low bits.
        EventCase{"data_byte_with_high_bit", 0, B({0x90, 0x3C, 0x90}), 0, 3, "note-on 103C90", 0x90},
        // Cut off: no object, the rest of the data is used up; the status stays.
        EventCase{"note_on_cut_off", 0, B({0x90, 0x3C}), 0x80, 2, "none", 0x90},
        EventCase{"status_alone", 0, B({0xC0}), 0, 1, "none", 0xC0},
        EventCase{"running_cut_off", 0, B({0x3C}), 0x90, 1, "none", 0x90}),
    [](const testing::TestParamInfo<EventCase>& p) { return p.param.name; });

// The length covers F0 or F7, the length bytes and the data; the stored bytes leave the length
// bytes out. 81 00 means 1 * 128 + 0 = 128, so 1 + 2 + 128 = 131 are used and 129 kept. If the
// data or its length is cut off, no object is made and what remains counts as used. Classes stand
// as plain numbers in the strings and must follow the constants: 20 is kSysExRhythmPartOn for
// channel 0.
INSTANTIATE_TEST_SUITE_P(
    SysEx, MakeEventTest,
    testing::Values(
        EventCase{"gm_system_on", 0, B({0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00}), 0x90, 7,
                  "sysex class 1 bytes 6", 0x90},
        EventCase{"gs_reset", 0, B({0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}), 0, 12,
                  "sysex class 2 bytes 11", 0},
        EventCase{"xg_system_on", 0, B({0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}), 0, 10,
                  "sysex class 3 bytes 9", 0},
        EventCase{"rhythm_part_block_1_on", 0,
                  B({0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x02, 0x18, 0xF7}), 0, 12,
                  "sysex class 20 bytes 11", 0},
        EventCase{"escape_form", 0, B({0xF7, 0x02, 0xF3, 0x01}), 0, 4, "sysex class 0 bytes 3", 0},
        EventCase{"empty_sysex", 0, B({0xF0, 0x00}), 0, 2, "sysex class 0 bytes 1", 0},
        EventCase{"two_byte_length", 0, B({0xF0, 0x81, 0x00}) + std::string(128, '\x01'), 0, 131,
                  "sysex class 0 bytes 129", 0},
        EventCase{"data_cut_off", 0, B({0xF0, 0x05, 0x7E, 0x7F}), 0, 4, "none", 0},
        EventCase{"length_cut_off", 0, B({0xF0, 0x81}), 0, 2, "none", 0},
        EventCase{"length_missing", 0, B({0xF0}), 0, 1, "none", 0}),
    [](const testing::TestParamInfo<EventCase>& p) { return p.param.name; });

// 07 A1 20 is 7 * 65536 + 161 * 256 + 32 = 500000; a tempo of 0 becomes 1. The time signature's
// second number is a power of two, so 6/3 means 6/8. Types 1 and 3 make an event on track 0 alone,
// types 2 and 5 on other tracks too. Data too short for its type gives no object, but the length
// still covers it: 3 + 2 = 5 for the short tempo. A text stops at a zero byte while the length
// counts the whole data.
INSTANTIATE_TEST_SUITE_P(
    Meta, MakeEventTest,
    testing::Values(
        EventCase{"tempo", 3, B({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00}), 0x90, 6, "tempo 500000", 0x90},
        EventCase{"tempo_zero_is_fastest", 0, B({0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}), 0, 6, "tempo 1", 0},
        EventCase{"tempo_too_short", 0, B({0xFF, 0x51, 0x02, 0x07, 0xA1}), 0, 5, "none", 0},
        EventCase{"time_signature", 1, B({0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}), 0, 7, "time 6/3", 0},
        EventCase{"time_signature_too_short", 0, B({0xFF, 0x58, 0x01, 0x06}), 0, 4, "none", 0},
        EventCase{"text_track_0", 0, B({0xFF, 0x01, 0x02, 'h', 'i'}), 0, 5, "text 1 'hi'", 0},
        EventCase{"text_other_track", 1, B({0xFF, 0x01, 0x02, 'h', 'i'}), 0, 5, "none", 0},
        EventCase{"copyright_any_track", 4, B({0xFF, 0x02, 0x01, 'c'}), 0, 4, "text 2 'c'", 0},
        EventCase{"name_track_0", 0, B({0xFF, 0x03, 0x03, 'a', 'b', 'c'}), 0, 6, "text 3 'abc'", 0},
        EventCase{"name_other_track", 2, B({0xFF, 0x03, 0x03, 'a', 'b', 'c'}), 0, 6, "none", 0},
        EventCase{"instrument_name", 0, B({0xFF, 0x04, 0x01, 'x'}), 0, 4, "none", 0},
        EventCase{"lyric_any_track", 5, B({0xFF, 0x05, 0x02, 'l', 'a'}), 0, 5, "text 5 'la'", 0},
        EventCase{"text_ends_at_zero_byte", 0, B({0xFF, 0x03, 0x03, 'a', 0, 'c'}), 0, 6, "text 3 'a'", 0},
        EventCase{"end_of_track", 0, B({0xFF, 0x2F, 0x00, 0x00}), 0, 3, "none", 0},
        EventCase{"unknown_type", 0, B({0xFF, 0x7F, 0x02, 0x00, 0x00}), 0, 5, "none", 0},
        EventCase{"data_cut_off", 0, B({0xFF, 0x03, 0x05, 'a'}), 0, 4, "none", 0},
        EventCase{"type_missing", 0, B({0xFF}), 0, 1, "none", 0},
        EventCase{"length_missing", 0, B({0xFF, 0x2F}), 0, 2, "none", 0}),
    [](const testing::TestParamInfo<EventCase>& p) { return p.param.name; });

class UnexpectedStatusTest : public testing::TestWithParam<int> {};

// A status that can't stand in a track gives length 0, where a cut-off event gives the remaining
// bytes, so a caller can't step past it by the length. The running status stays as it was.
TEST_P(UnexpectedStatusTest, ShowsUnexpectedAndReportsNoLength) {
  const std::string bytes = B({GetParam(), 0x00, 0x00});
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  uint8_t status = 0x90;
  uint32_t length = 7;
  // This and the capture must come before Make: the box text then goes to stderr instead of a
  // window that waits for a click, and is caught there.
  SetMessageBoxesToStderrOnly(true);
  testing::internal::CaptureStderr();
  test::MadeEvents made;
  const SongEvent* event = made.Make(0, 0, p, p + bytes.size(), length, status);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(status, 0x90);
  EXPECT_EQ(err, "unexpected\n");
}

// F0, F7 and FF are left out, since they begin the system exclusive and meta events tested above.
INSTANTIATE_TEST_SUITE_P(SystemCommonAndRealTime, UnexpectedStatusTest,
                         testing::Values(0xF1, 0xF2, 0xF3, 0xF6, 0xF8, 0xFA, 0xFE));

struct ClassCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t messageClass;
};

class ClassifySysExTest : public testing::TestWithParam<ClassCase> {};

TEST_P(ClassifySysExTest, Classifies) {
  const ClassCase& c = GetParam();
  EXPECT_EQ(ClassifySysEx(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.messageClass);
}

// The message as it is sent, without a file's length byte. block goes in the low four bits of its
// byte, so it must be 0 to 15.
std::vector<uint8_t> RhythmPart(int block, int mode) {
  return {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, static_cast<uint8_t>(0x10 | block), 0x15, static_cast<uint8_t>(mode),
          0x00, 0xF7};
}

// GM System On must match to the byte: another device number, a missing one or one byte more gives
// kSysExOther. In rhythm messages mode 0 is off and 1 or 2 on, and the channel is added to the
// class: block A with mode 2 gives kSysExRhythmPartOn + 10. The final F7 is required. A lone F0 is
// a valid input too, so the length has to be checked before later bytes are read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifySysExTest,
    testing::Values(
        ClassCase{"gm_on", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, kSysExGmSystemOn},
        ClassCase{"gm_on_other_device", {0xF0, 0x7E, 0x10, 0x09, 0x01, 0xF7}, kSysExOther},
        ClassCase{"gm_on_without_device_id", {0xF0, 0x7F, 0x09, 0x01, 0xF7}, kSysExOther},
        ClassCase{"gm_on_longer", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF7}, kSysExOther},
        ClassCase{"gs_reset", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, kSysExGsReset},
        ClassCase{"gs_mode_1", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xF7}, kSysExGsReset},
        ClassCase{"gs_mode_2", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x00, 0xF7}, kSysExGsReset},
        ClassCase{"xg_on", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, kSysExXgSystemOn},
        ClassCase{"xg_parameter", {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x01, 0xF7}, kSysExOther},
        // Block 0 is channel 9, blocks 1-9 channels 0-8, A-F channels 10-15.
        ClassCase{"rhythm_block_0_on", RhythmPart(0, 1), kSysExRhythmPartOn + 9},
        ClassCase{"rhythm_block_1_on", RhythmPart(1, 1), kSysExRhythmPartOn + 0},
        ClassCase{"rhythm_block_9_off", RhythmPart(9, 0), kSysExRhythmPartOff + 8},
        ClassCase{"rhythm_block_a_map_2", RhythmPart(0xA, 2), kSysExRhythmPartOn + 10},
        ClassCase{"rhythm_block_f_off", RhythmPart(0xF, 0), kSysExRhythmPartOff + 15},
        ClassCase{"rhythm_without_final_f7",
                  {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x00, 0x00},
                  kSysExOther},
        ClassCase{"rhythm_other_parameter",
                  {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x16, 0x01, 0x00, 0xF7},
                  kSysExOther},
        ClassCase{"single_byte", {0xF0}, kSysExOther}),
    [](const testing::TestParamInfo<ClassCase>& p) { return p.param.name; });

}  // namespace
}  // namespace qumbra
