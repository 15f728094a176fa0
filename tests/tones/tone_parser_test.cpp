#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "support/temp_file.h"
#include "tones/tone_bank.h"
#include "tones/tone_convert.h"

namespace qumbra {
namespace {

constexpr int32_t kFull = 1 << 30;  // level 1.0

class ToneFileTest : public testing::Test {
 protected:
  // Loads the text with CR LF line ends.
  bool Load(std::string_view text) {
    // Named so that the bytes outlive the LoadText call, which gets a pointer and a size and not a
    // string.
    const std::string bytes = test::Crlf(text);
    return bank.LoadText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Loads the text after a first line holding the magic word and version.
  bool LoadBody(std::string_view body) { return Load("qumbratone 0.7\n" + std::string(body)); }

  const FmTone& Tone(int32_t number) {
    const FmTone* tone = bank.FindTone(number);
    EXPECT_NE(tone, nullptr) << "tone " << number;
    // Static because a reference to it leaves the function.
    static const FmTone kNone;
    return tone ? *tone : kNone;
  }

  ToneBank bank;
};

// The example of the format: two operators, a map entry and a drum note.
constexpr const char* kExample =
    "qumbratone 0.7\n"
    "tone[1]{on(2) con(1) op[0]{con(2) tl(1) at1(0.01) rt1(0.3)} op[1]{mul(2) tl(0.5) dl(0.5) sl(0.5)}}\n"
    "tonemap{tone[0]{tn(1)}}\n"
    "drumset[0]{note[36]{tn(1) sc(48) pan(32)}}\n";

TEST_F(ToneFileTest, ExampleFileFromDisk) {
  test::TempFile file(test::Crlf(kExample), "fmstone.dat");
  ASSERT_TRUE(bank.Load(file.c_str()));
  EXPECT_EQ(bank.ErrorLine(), 0);

  const FmTone& tone = Tone(1);
  EXPECT_EQ(tone.on, 2);
  EXPECT_EQ(tone.con, 1);
  EXPECT_EQ(tone.op[0].con, 2);
  EXPECT_EQ(tone.op[0].tl, kFull);
  EXPECT_EQ(tone.op[0].at1, EnvelopeRateFromSeconds(0.01));
  EXPECT_EQ(tone.op[0].rt1, EnvelopeRateFromSeconds(0.3));
  // Operator 0 states no dl: the default reaches full level, and the cap at tl does not lower it
  // because tl is 1.0 too.
  EXPECT_EQ(tone.op[0].dl, kFull);
  EXPECT_EQ(tone.op[1].mul, 2 << 20);
  EXPECT_EQ(tone.op[1].tl, kFull / 2);
  EXPECT_EQ(tone.op[1].dl, kFull / 2);
  EXPECT_EQ(tone.op[1].sl, kFull / 2);
  EXPECT_EQ(tone.op[1].con, 0);

  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), &tone);
  EXPECT_EQ(bank.ToneForProgram(1, 0, 0), nullptr);
  const DrumSet* drums = bank.DrumSetForProgram(0);
  ASSERT_NE(drums, nullptr);
  const DrumNote& kick = drums->note[36];
  EXPECT_EQ(kick.tn, &tone);
  EXPECT_EQ(kick.sc, 48);
  EXPECT_EQ(kick.pan, 32);
  // No alt statement: the default 128 lies just past the highest key a note can have, 127.
  EXPECT_EQ(kick.alt, 128);
  EXPECT_EQ(drums->note[37].tn, nullptr);
}

// tn looks its tone up when the statement is read. The map entry comes before tone 1 exists and
// stays without one, while the drum note after the definition finds it.
TEST_F(ToneFileTest, MapEntryBeforeItsToneHoldsNone) {
  ASSERT_TRUE(LoadBody("tonemap{tone[0]{tn(1)}}\ntone[1]{}\ndrumset[0]{note[36]{tn(1)}}"));
  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), nullptr);
  EXPECT_NE(bank.DrumSetForProgram(0)->note[36].tn, nullptr);
}

// No text was read, so there is no line to blame.
TEST_F(ToneFileTest, MissingFileFailsAtLineZero) {
  EXPECT_FALSE(bank.Load("/nonexistent/qumbra/fmstone.dat"));
  EXPECT_EQ(bank.ErrorLine(), 0);
}

TEST_F(ToneFileTest, MagicAndVersionAloneGiveAnEmptyBank) {
  ASSERT_TRUE(Load("qumbratone 0.7"));
  // 0 to 255 are all the numbers a file can give a tone, since 256 and negative ones are refused.
  for (int n = 0; n < 256; ++n) EXPECT_EQ(bank.FindTone(n), nullptr);
  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), nullptr);
  EXPECT_EQ(bank.DrumSetForProgram(0), nullptr);
}

// The version is compared by value, so .7, 0.70 and 0.7000000 all pass; line ends and comments may
// stand between the two tokens, and the magic word ignores case.
TEST_F(ToneFileTest, MagicAndVersionSpellings) {
  for (const char* text : {"QUMBRATONE .7", "QumbraTone 0.70", "qumbratone\n0.7000000", "/* c */ qumbratone // x\n0.7"}) {
    bank.Clear();
    EXPECT_TRUE(Load(text)) << text;
  }
}

// Files saved with Linux line ends load as their CR LF twins do.
TEST_F(ToneFileTest, LineFeedOnlyFileLoads) {
  // Goes straight to LoadText, because Load would turn the line feeds into CR LF.
  const std::string bytes = "qumbratone 0.7\ntone[1]{}\n";
  EXPECT_TRUE(bank.LoadText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(bank.ErrorLine(), 0);
  EXPECT_NE(bank.FindTone(1), nullptr);
}

// Lines by single line feeds: 1 header, 2 comment, 3 blank, 4 the tone and con(, 5 the value 64, 6
// the closing parenthesis. The range is checked only after the parenthesis has been read.
TEST_F(ToneFileTest, LineFeedOnlyFileFailsAtTheLineOfTheError) {
  const std::string bytes = "qumbratone 0.7\n// two\n\ntone[1]{con(\n64\n)}\n";
  EXPECT_FALSE(bank.LoadText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(bank.ErrorLine(), 6);  // the ) that closes the bad value, as with CR LF
}

// The three bytes EF BB BF are the UTF-8 byte order mark, which some editors put at the start of a
// file; they must be skipped or the first token would not be the magic word.
TEST_F(ToneFileTest, ByteOrderMarkBeforeTheMagicWord) {
  const std::string bytes = "\xEF\xBB\xBF" "qumbratone 0.7\r\ntone[1]{}\r\n";
  EXPECT_TRUE(bank.LoadText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_NE(bank.FindTone(1), nullptr);
}

// One text that must fail, with its line counted from 1, or 0 where no token can be blamed.
struct RejectCase {
  const char* name;
  const char* text;  // "\n" becomes CR LF
  int32_t errorLine;
};

// WithParamInterface adds the parameter to ToneFileTest; TestWithParam would bring in a second
// testing::Test base.
class RejectedFileTest : public ToneFileTest, public testing::WithParamInterface<RejectCase> {};

TEST_P(RejectedFileTest, FailsAtTheLine) {
  EXPECT_FALSE(Load(GetParam().text));
  EXPECT_EQ(bank.ErrorLine(), GetParam().errorLine);
}

#define HEAD "qumbratone 0.7\n"

INSTANTIATE_TEST_SUITE_P(
    Header, RejectedFileTest,
    testing::Values(RejectCase{"EmptyFile", "", 0},
                    RejectCase{"OnlyComments", "// nothing\n/* at all */", 0},
                    RejectCase{"MagicWithoutVersion", "qumbratone", 0},
                    RejectCase{"WrongMagic", "\nqumbra 0.7", 2},
                    RejectCase{"WrongVersion", "qumbratone\n0.69", 2},
                    RejectCase{"IntegerVersion", "qumbratone\n1", 2},
                    RejectCase{"WordVersion", "qumbratone\nseven", 2},
                    RejectCase{"StartsWithNumber", "\n5 qumbratone 0.7", 2},
                    RejectCase{"StartsWithBracket", "[qumbratone 0.7", 1},
                    RejectCase{"UnclosedComment", HEAD "tone[1]{}\n/*", 4},
                    RejectCase{"UnreadableByte", HEAD "tone[1]{\non = 2}", 3},
                    RejectCase{"UnreadableByteAfterAnError", HEAD "\nbogus\n#", 4},
                    RejectCase{"UnclosedCommentAfterAnError", HEAD "bogus\n/*", 4},
                    RejectCase{"UnreadableByteInsideATone", HEAD "tone[1]{\n\n'", 4}),
    [](const testing::TestParamInfo<RejectCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ValuesOutOfRange, RejectedFileTest,
    testing::Values(RejectCase{"ToneCon64", HEAD "tone[1]{con(\n64\n)}", 4},
                    RejectCase{"ToneConNegative", HEAD "tone[1]{con(-1\n)}", 3},
                    RejectCase{"OperatorConMinusOne", HEAD "tone[1]{op[0]{con(-1\n)}}", 3},
                    RejectCase{"OperatorCon64", HEAD "tone[1]{op[0]{con(64\n)}}", 3},
                    RejectCase{"LpfAboveOne", HEAD "tone[1]{lpf(1.5\n)}", 3},
                    RejectCase{"LpfNegative", HEAD "tone[1]{lpf(\n-0.01)}", 3},
                    RejectCase{"OnSeven", HEAD "tone[1]{on(7\n)}", 3},
                    RejectCase{"SnSeven", HEAD "tone[1]{sn(7\n)}", 3},
                    RejectCase{"SnNegative", HEAD "tone[1]{sn(-1)}", 2},
                    RejectCase{"SnTwice", HEAD "tone[1]{sn(2)\nsn(2)}", 3},
                    RejectCase{"SnZeroAfterSections", HEAD "tone[1]{sn(2)\nsn(0\n)}", 4},
                    RejectCase{"MapBankMsb128", HEAD "tonemap{tone[0\n128\n]{}}", 3},
                    RejectCase{"MapBankLsb128", HEAD "tonemap{tone[0 0\n128]{}}", 3},
                    RejectCase{"MapProgramNegative", HEAD "tonemap{tone[\n-1\n]{}}", 3},
                    RejectCase{"MapProgram128", HEAD "tonemap{tone[128]{}}", 2}),
    [](const testing::TestParamInfo<RejectCase>& p) { return std::string(p.param.name); });

// Indices the format leaves undefined are rejected at the Integer inside the
// brackets.
INSTANTIATE_TEST_SUITE_P(
    IndicesOutOfRange, RejectedFileTest,
    testing::Values(RejectCase{"ToneNumber256", HEAD "tone[\n256\n]{}", 3},
                    RejectCase{"ToneNumberNegative", HEAD "tone[\n-1\n]{}", 3},
                    RejectCase{"OperatorIndexSix", HEAD "tone[1]{op[\n6\n]{}}", 3},
                    RejectCase{"OperatorIndexNegative", HEAD "tone[1]{op[\n-1\n]{}}", 3},
                    RejectCase{"SectionBeforeSn", HEAD "tone[1]{sec[\n0\n]{}}", 3},
                    RejectCase{"SectionAfterSnZero", HEAD "tone[1]{sn(0) sec[\n0\n]{}}", 3},
                    RejectCase{"SectionIndexAtCount", HEAD "tone[1]{sn(2) sec[\n2\n]{}}", 3},
                    RejectCase{"SectionOperatorIndexSix", HEAD "tone[1]{sn(1) sec[0]{op[\n6\n]{}}}", 3},
                    RejectCase{"DrumSet128", HEAD "drumset[\n128\n]{}", 3},
                    RejectCase{"DrumSetNegative", HEAD "drumset[\n-5\n]{}", 3},
                    RejectCase{"NoteKey128", HEAD "drumset[0]{note[\n128\n]{}}", 3}),
    [](const testing::TestParamInfo<RejectCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    BadTokens, RejectedFileTest,
    testing::Values(RejectCase{"UnknownTopLevelWord", HEAD "\nvoice[1]{}", 3},
                    RejectCase{"NumberAtTopLevel", HEAD "\n1", 3},
                    RejectCase{"CloseBraceAtTopLevel", HEAD "tone[1]{}\n}", 3},
                    RejectCase{"ToneWithoutBrace", HEAD "tone[3]\non(1)", 3},
                    RejectCase{"ToneNumberInParens", HEAD "tone\n(3){}", 3},
                    RejectCase{"ToneNumberReal", HEAD "tone[\n3.0]{}", 3},
                    RejectCase{"UnknownToneStatement", HEAD "tone[1]{\nfoo(1)}", 3},
                    RejectCase{"NumberAsStatement", HEAD "tone[1]{\n5}", 3},
                    RejectCase{"BraceAsStatement", HEAD "tone[1]{\n{}}", 3},
                    RejectCase{"ToneInsideTone", HEAD "tone[1]{\ntone[2]{}}", 3},
                    RejectCase{"RealWhereIntegerNeeded", HEAD "tone[1]{on(\n1.5)}", 3},
                    RejectCase{"BracketsWhereParensNeeded", HEAD "tone[1]{on\n[1]}", 3},
                    RejectCase{"WordAsNumber", HEAD "tone[1]{op[0]{mul(\nx)}}", 3},
                    RejectCase{"LfoWithoutBrace", HEAD "tone[1]{lfo\n(1)}", 3},
                    RejectCase{"FadeHasNoStatement", HEAD "tone[1]{lfo{\nfade(1)}}", 3},
                    RejectCase{"OperatorStatementInLfo", HEAD "tone[1]{lfo{\nmul(1)}}", 3},
                    RejectCase{"ConInSectionOperator", HEAD "tone[1]{sn(1) sec[0]{op[0]{\ncon(1)}}}", 3},
                    RejectCase{"ToneStatementInSection", HEAD "tone[1]{sn(1) sec[0]{\non(1)}}", 3},
                    RejectCase{"SectionKeyReal", HEAD "tone[1]{sn(1) sec[0]{sc(\n1.5)}}", 3},
                    RejectCase{"UnknownMapStatement", HEAD "tonemap{\nprogram[0]{}}", 3},
                    RejectCase{"MapToneWithoutBracket", HEAD "tonemap{tone\n{}}", 3},
                    RejectCase{"MapToneEmptyBrackets", HEAD "tonemap{tone[\n]{}}", 3},
                    RejectCase{"MapToneFourNumbers", HEAD "tonemap{tone[0 0 0\n0]{}}", 3},
                    RejectCase{"MapToneRealProgram", HEAD "tonemap{tone[\n1.0]{}}", 3},
                    RejectCase{"MapToneWithoutBrace", HEAD "tonemap{tone[0]\ntn(1)}", 3},
                    RejectCase{"UnknownEntryStatement", HEAD "tonemap{tone[0]{\nsc(1)}}", 3},
                    RejectCase{"UnknownDrumStatement", HEAD "drumset[0]{\nkey[1]{}}", 3},
                    RejectCase{"UnknownNoteStatement", HEAD "drumset[0]{note[1]{\nvel(1)}}", 3},
                    RejectCase{"OperatorKeywordWithAByteMore", HEAD "tone[1]{op[0]{\nmul1(1)}}", 3},
                    RejectCase{"OperatorKeywordWithAByteLess", HEAD "tone[1]{op[0]{\nmu(1)}}", 3},
                    RejectCase{"AliasWithTwoBytesMore", HEAD "tone[1]{op[0]{\nat12(1)}}", 3},
                    RejectCase{"LongWordAsOperatorStatement", HEAD "tone[1]{op[0]{\nmultiple(1)}}", 3},
                    RejectCase{"LfoKeywordWithAByteMore", HEAD "tone[1]{lfo{\nspdx(1)}}", 3}),
    [](const testing::TestParamInfo<RejectCase>& p) { return std::string(p.param.name); });

// When the text ends too early there is no token left to blame, so the line is 0 whatever the
// nesting depth. This differs from an unclosed comment, which does report a line.
INSTANTIATE_TEST_SUITE_P(
    TokensRunOut, RejectedFileTest,
    testing::Values(RejectCase{"InsideTone", HEAD "tone[1]{on(2)\n", 0},
                    RejectCase{"AfterToneNumber", HEAD "tone[3]", 0},
                    RejectCase{"InsideToneNumber", HEAD "tone[3", 0},
                    RejectCase{"InsideStatement", HEAD "tone[3]{on(", 0},
                    RejectCase{"InsideOperator", HEAD "tone[3]{op[0]{", 0},
                    RejectCase{"InsideSectionOperator", HEAD "tone[3]{sn(1) sec[0]{op[0]{mul(1)}", 0},
                    RejectCase{"InsideMapBrackets", HEAD "tonemap{tone[0 1", 0},
                    RejectCase{"InsideMapEntry", HEAD "tonemap{tone[0]{tn(1)}", 0},
                    RejectCase{"InsideDrumNote", HEAD "drumset[0]{note[1]{pan(3)", 0}),
    [](const testing::TestParamInfo<RejectCase>& p) { return std::string(p.param.name); });

// The mask is cut to its low byte before the check against 63: 256 leaves 0 and 259 leaves 3, so
// both are accepted, although 64 is not.
TEST_F(ToneFileTest, OperatorConKeepsTheLowEightBits) {
  ASSERT_TRUE(LoadBody("tone[1]{op[0]{con(256)} op[1]{con(259)} op[5]{con(63)}}"));
  EXPECT_EQ(Tone(1).op[0].con, 0);
  EXPECT_EQ(Tone(1).op[1].con, 3);
  EXPECT_EQ(Tone(1).op[5].con, 63);
}

// lpf is stored as 16 times its value, so 0.5 gives 8. A whole number is accepted where a real is
// expected, as in lpf(1), and each limit of a range is itself allowed. perc keeps only whether the
// number is positive.
TEST_F(ToneFileTest, ToneLevelStatements) {
  ASSERT_TRUE(LoadBody("tone[1]{lpf(1) con(63) on(6) perc(5)}\ntone[2]{lpf(0) con(0) on(0) perc(-3)}\n"
                       "tone[3]{lpf(0.5) perc(0)}"));
  EXPECT_EQ(Tone(1).lpf, 16.0);
  EXPECT_EQ(Tone(1).con, 63);
  EXPECT_EQ(Tone(1).on, 6);
  EXPECT_EQ(Tone(1).perc, 1);
  EXPECT_EQ(Tone(2).lpf, 0.0);
  EXPECT_EQ(Tone(2).con, 0);
  EXPECT_EQ(Tone(2).on, 0);
  EXPECT_EQ(Tone(2).perc, 0);
  EXPECT_EQ(Tone(3).lpf, 8.0);
  EXPECT_EQ(Tone(3).perc, 0);
}

// A statement, the field it must set and the stored value. The pointer to member lets one test
// body read the same field from the tone's operator and from a section's copy.
struct ParamCase {
  const char* statement;
  int32_t OperatorParams::*field;
  int32_t stored;
};

class OperatorParamTest : public ToneFileTest, public testing::WithParamInterface<ParamCase> {};

// Runs a statement in both places that accept operator parameters. The leading tl(1.5) is stored
// as 1.5 * 2^30 = 1610612736, still below 2^31, so it stays positive as a cap; in the tl(0.25)
// case the later statement replaces it.
TEST_P(OperatorParamTest, SetsItsFieldInOperatorsAndSections) {
  const ParamCase& c = GetParam();
  const std::string s = c.statement;
  // Operator 3 and section 1's operator 3 set; the operator's level statements
  // are paired with tl(1.5) so that clamping leaves them alone.
  ASSERT_TRUE(LoadBody("tone[7]{sn(2) op[3]{tl(1.5) " + s + "} sec[1]{op[3]{tl(1.5) " + s + "}}}"));
  const FmTone& tone = Tone(7);
  EXPECT_EQ(tone.op[3].*c.field, c.stored);
  EXPECT_EQ(tone.sections[1].op[3].value.*c.field, c.stored);
  // Section 0 was copied at sn(2), before any statement, so it must equal a default operator. The
  // comparison tone needs Finish as well, because that lowers levels such as dl to tl, as happened
  // to the loaded tone.
  FmTone untouched;
  untouched.Finish();
  EXPECT_EQ(tone.sections[0].op[3].value.*c.field, untouched.op[3].*c.field) << "sn copied before the statement";
}

using P = OperatorParams;

// One second gives the rate 2^30 / 44100 = 24347.89, stored as 24347. The short names are aliases:
// AT and dt set the second rate of their pair, Rt the first. These and MUL also show that case is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, OperatorParamTest,
    testing::Values(ParamCase{"mul(0.5)", &P::mul, 524288}, ParamCase{"det(0.5)", &P::det, 536870912},
                    ParamCase{"ph(0.25)", &P::ph, 1073741824}, ParamCase{"ml(2)", &P::ml, 2 << 24},
                    ParamCase{"vs(-0.5)", &P::vs, -(1 << 23)}, ParamCase{"ht(0.01)", &P::ht, 441},
                    ParamCase{"at1(1)", &P::at1, 24347}, ParamCase{"at2(1)", &P::at2, 24347},
                    ParamCase{"dt1(1)", &P::dt1, 24347}, ParamCase{"dt2(1)", &P::dt2, 24347},
                    ParamCase{"st(1)", &P::st, 24347}, ParamCase{"rt1(1)", &P::rt1, 24347},
                    ParamCase{"rt2(1)", &P::rt2, 24347}, ParamCase{"il(0.25)", &P::il, 1 << 28},
                    ParamCase{"al(0.25)", &P::al, 1 << 28}, ParamCase{"tl(0.25)", &P::tl, 1 << 28},
                    ParamCase{"dl(0.25)", &P::dl, 1 << 28}, ParamCase{"sl(0.25)", &P::sl, 1 << 28},
                    ParamCase{"rl(0.25)", &P::rl, 1 << 28}, ParamCase{"AT(0.1)", &P::at2, 243478},
                    ParamCase{"dt(0.1)", &P::dt2, 243478}, ParamCase{"Rt(1)", &P::rt1, 24347},
                    ParamCase{"MUL(3)", &P::mul, 3 << 20},
                    // Outside the meaningful range: stored as the arithmetic gives.
                    // 2^30 / (0.00001 * 44100) = 2434788716.55, past INT32_MAX: kept as its low 32 bits.
                    ParamCase{"at1(0.00001)", &P::at1, static_cast<int32_t>(2434788716u)}),
    [](const testing::TestParamInfo<ParamCase>& p) {
      // GoogleTest names may hold only letters, digits and underscores, so mul(0.5) at index 0
      // becomes mul_0_5_0. The index keeps names apart when two statements reduce to the same
      // characters.
      std::string name;
      // isalnum is undefined for negative values other than EOF, and a plain char may be negative,
      // hence the cast.
      for (char ch : std::string(p.param.statement)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name + std::to_string(p.index);
    });

// dly counts samples, 0.01 * 44100 = 441, while spd is a phase step per sample. The depths scale
// by 2^30 and lose their fraction: 0.4 gives 429496729.6, stored as 429496729. The default fade of
// 1902 matches a time of 0.2 s.
TEST_F(ToneFileTest, LfoStatements) {
  ASSERT_TRUE(LoadBody("tone[1]{lfo{dly(0.01) spd(5) dpt(0.5) amd(0.25) PMD(0.4)}}"));
  const ToneLfo& lfo = Tone(1).lfo;
  EXPECT_EQ(lfo.dly, 441);
  EXPECT_EQ(lfo.spd, 486957);
  EXPECT_EQ(lfo.dpt, 1 << 29);
  EXPECT_EQ(lfo.amd, 1 << 28);
  EXPECT_EQ(lfo.pmd, 429496729);
  EXPECT_EQ(lfo.fade, 1902);  // no statement: always the default
}

// Mixes upper and lower case at every level of nesting. The section's Tl(0.5) goes into its own
// copy of operator 1, made at Sn(1) from an operator whose tl was 1.
TEST_F(ToneFileTest, KeywordsIgnoreCase) {
  ASSERT_TRUE(Load("QUMBRATONE 0.7\n"
                   "TONE[1]{ON(2) OP[1]{MUL(2) TL(1)} Sn(1) SEC[0]{SC(40) Op[1]{Tl(0.5)}} LFO{SPD(1)}}\n"
                   "ToneMap{TONE[0]{TN(1)}}\n"
                   "DRUMSET[0]{NOTE[36]{TN(1) SC(48) PAN(1) ALT(42)}}"));
  EXPECT_EQ(Tone(1).on, 2);
  EXPECT_EQ(Tone(1).op[1].mul, 2 << 20);
  EXPECT_EQ(Tone(1).sections[0].sc, 40);
  EXPECT_EQ(Tone(1).sections[0].op[1].value.tl, kFull / 2);
  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), &Tone(1));
  EXPECT_EQ(bank.DrumSetForProgram(0)->note[36].alt, 42);
}

// sn(2) copies operator 0 while mul is 2. The later mul(3) changes the tone alone, so both
// sections keep 2, and ml(0.5) reaches only section 1; section 0 keeps the default ml of 1.0,
// which is 1 << 24.
TEST_F(ToneFileTest, SectionsCopyTheOperatorsAsTheyStandAtSn) {
  ASSERT_TRUE(LoadBody("tone[1]{op[0]{mul(2)} sn(2) op[0]{mul(3)} sec[1]{op[0]{ml(0.5)}}}"));
  const FmTone& tone = Tone(1);
  EXPECT_EQ(tone.op[0].mul, 3 << 20);
  EXPECT_EQ(tone.sections[0].op[0].value.mul, 2 << 20);
  EXPECT_EQ(tone.sections[1].op[0].value.mul, 2 << 20);
  EXPECT_EQ(tone.sections[1].op[0].value.ml, 1 << 23);
  EXPECT_EQ(tone.sections[0].op[0].value.ml, 1 << 24);
}

// sn(0) creates no sections, so it does not count as the one sn a tone may have; after a nonzero
// count another sn is refused.
TEST_F(ToneFileTest, SnZeroLeavesRoomForALaterSn) {
  ASSERT_TRUE(LoadBody("tone[1]{sn(0) sn(3)}"));
  EXPECT_EQ(Tone(1).sn, 3);
}

// The slopes between neighbouring sections are worked out once loading is done, when the keys and
// levels of all sections are known.
TEST_F(ToneFileTest, SectionsInterpolateAfterLoading) {
  ASSERT_TRUE(LoadBody("tone[1]{sn(3)\n"
                       "sec[0]{sc(36) op[2]{tl(0.25)}}\n"
                       "sec[1]{sc(60) op[2]{tl(0.5)}}\n"
                       "sec[2]{sc(84) op[2]{tl(1)}}}"));
  const FmTone& tone = Tone(1);
  OperatorParams out[kMaxOperators];
  tone.ParamsForKey(48, out);
  // The level rises from 2^28 to 2^29 over keys 36 to 60: 268435456 / 24 = 11184810 after cutting
  // the fraction. Key 48 lies 12 steps up and gives 268435456 + 134217720 = 402653176, which is 8
  // below the exact midpoint; the test expects this integer result.
  const int32_t slope = (kFull / 2 - kFull / 4) / 24;
  EXPECT_EQ(tone.sections[0].op[2].slope.tl, slope);
  EXPECT_EQ(out[2].tl, kFull / 4 + 12 * slope);
  // Key 100 lies above the last section's key, 84, so that section's value holds with no further
  // rise.
  tone.ParamsForKey(100, out);
  EXPECT_EQ(out[2].tl, kFull);
}

// Section keys have no range check: 300 - 256 = 44, and -1 becomes 255.
TEST_F(ToneFileTest, SectionKeyKeepsTheLowEightBits) {
  ASSERT_TRUE(LoadBody("tone[1]{sn(2) sec[0]{sc(300)} sec[1]{sc(-1)}}"));
  EXPECT_EQ(Tone(1).sections[0].sc, 44);
  EXPECT_EQ(Tone(1).sections[1].sc, 255);
}

// Only section 1 names a key; the copy made at sn gives section 0 none, so it starts at 0.
TEST_F(ToneFileTest, UnsetSectionKeysAreZero) {
  ASSERT_TRUE(LoadBody("tone[1]{sn(2) sec[1]{sc(50)}}"));
  EXPECT_EQ(Tone(1).sections[0].sc, 0);
}

// sc, pan and alt take any integer and keep its low byte, so -1 turns into 255. Fields without a
// statement keep their defaults, as sc and pan of note 127 do with 60 and 64.
TEST_F(ToneFileTest, DrumNoteValuesKeepTheLowEightBits) {
  ASSERT_TRUE(LoadBody("tone[9]{}\ndrumset[3]{note[0]{sc(300) pan(-1) alt(127)} note[127]{tn(9) alt(-1)}}"));
  const DrumSet* set = bank.DrumSetForProgram(3);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->note[0].sc, 44);
  EXPECT_EQ(set->note[0].pan, 255);
  EXPECT_EQ(set->note[0].alt, 127);
  EXPECT_EQ(set->note[0].tn, nullptr);
  EXPECT_EQ(set->note[127].tn, &Tone(9));
  EXPECT_EQ(set->note[127].alt, 255);
  EXPECT_EQ(set->note[127].sc, 60);
  EXPECT_EQ(set->note[127].pan, 64);
}

// The second definition resets the whole set, not just the notes it names: note 36 returns to its
// defaults, and note 38 loses its tone although only its pan is given again.
TEST_F(ToneFileTest, DrumSetDefinedTwiceKeepsOnlyTheSecond) {
  ASSERT_TRUE(LoadBody("tone[1]{}\ndrumset[0]{note[36]{tn(1) pan(1)} note[38]{tn(1)}}\n"
                       "drumset[0]{note[38]{pan(2)}}"));
  const DrumSet* set = bank.DrumSetForProgram(0);
  EXPECT_EQ(set->note[36].tn, nullptr);
  EXPECT_EQ(set->note[36].pan, 64);
  EXPECT_EQ(set->note[38].tn, nullptr);
  EXPECT_EQ(set->note[38].pan, 2);
}

// The numbers in brackets are program, first bank byte and second bank byte. A lookup of 4 with
// 2/0 finds no exact entry, since only 2/7 exists, and falls back to tone[4], which stands for 4 0
// 0.
TEST_F(ToneFileTest, MapEntryBankBytesDefaultToZero) {
  ASSERT_TRUE(LoadBody("tone[1]{} tone[2]{} tone[3]{}\n"
                       "tonemap{tone[3 1]{tn(1)} tone[4 2 7]{tn(2)} tone[4]{tn(3)}}"));
  EXPECT_EQ(bank.ToneForProgram(3, 1, 0), &Tone(1));
  EXPECT_EQ(bank.ToneForProgram(3, 0, 0), nullptr);
  EXPECT_EQ(bank.ToneForProgram(4, 2, 7), &Tone(2));
  EXPECT_EQ(bank.ToneForProgram(4, 2, 0), &Tone(3));
}

// A tn naming an undefined tone is no error, but it still overwrites: tn(99) clears what tn(1) had
// set.
TEST_F(ToneFileTest, LaterTnReplacesEarlierAndMissingToneIsNone) {
  ASSERT_TRUE(LoadBody("tone[1]{} tone[2]{}\ntonemap{tone[0]{tn(1) tn(2)} tone[1]{tn(1) tn(99)}}"));
  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), &Tone(2));
  EXPECT_EQ(bank.ToneForProgram(1, 0, 0), nullptr);
}

// tone[5] and tone[5 0 0] name the same slot. The last, empty entry is the newest, so it answers
// with no tone instead of letting the earlier ones through.
TEST_F(ToneFileTest, EmptyEntryHidesEarlierEntriesOfItsProgram) {
  ASSERT_TRUE(LoadBody("tone[1]{}\ntonemap{tone[5]{tn(1)} tone[5 0 0]{tn(1)} tone[5]{}}"));
  EXPECT_EQ(bank.ToneForProgram(5, 0, 0), nullptr);
}

// Map blocks add up: the second one takes over program 0 because its entry is newer, and program 1
// still answers from the first.
TEST_F(ToneFileTest, SecondToneMapAddsAndWins) {
  ASSERT_TRUE(LoadBody("tone[1]{} tone[2]{}\ntonemap{tone[0]{tn(1)} tone[1]{tn(1)}}\ntonemap{tone[0]{tn(2)}}"));
  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), &Tone(2));
  EXPECT_EQ(bank.ToneForProgram(1, 0, 0), &Tone(1));
}

// 255 mod 128 = 127, so both tones share the last list and must be told apart by their full
// number.
TEST_F(ToneFileTest, HighestToneNumberIsFound) {
  ASSERT_TRUE(LoadBody("tone[255]{on(3)} tone[127]{on(4)}"));
  EXPECT_EQ(Tone(255).on, 3);
  EXPECT_EQ(Tone(127).on, 4);
}

// Map entries and drum notes read before a redefinition follow the new
// definition; run under the address sanitizer this also shows that nothing
// refers to freed memory.
TEST_F(ToneFileTest, RedefinedToneIsWhatEarlierReferencesSee) {
  ASSERT_TRUE(LoadBody("tone[1]{on(2) sn(2)}\ntone[129]{on(5)}\n"
                       "tonemap{tone[0]{tn(1)}}\ndrumset[0]{note[36]{tn(1)}}\n"
                       "tone[1]{on(3) op[0]{tl(1)}}"));
  const FmTone& tone = Tone(1);
  // on and tl come from the second definition; sn is 0 because the two sections of the first are
  // gone.
  EXPECT_EQ(tone.on, 3);
  EXPECT_EQ(tone.sn, 0);
  EXPECT_EQ(tone.op[0].tl, kFull);
  EXPECT_EQ(Tone(129).on, 5);  // shares list 1, untouched
  const FmTone* mapped = bank.ToneForProgram(0, 0, 0);
  const FmTone* drum = bank.DrumSetForProgram(0)->note[36].tn;
  ASSERT_EQ(mapped, &tone);
  ASSERT_EQ(drum, &tone);
  EXPECT_EQ(mapped->on, 3);
  EXPECT_EQ(drum->op[0].tl, kFull);
}

TEST_F(ToneFileTest, TonesAreFinishedEvenWhenTheLoadFails) {
  ASSERT_FALSE(LoadBody("tone[1]{op[0]{al(0.5) tl(0.25)}}\ntone[2]{op[0]{tl(0.5)}\nbogus"));
  EXPECT_EQ(bank.ErrorLine(), 4);
  EXPECT_EQ(Tone(1).op[0].al, kFull / 4);  // clamped to tl
  EXPECT_EQ(Tone(2).op[0].tl, kFull / 2);  // read before the failure, still there
  EXPECT_EQ(Tone(2).op[0].dl, kFull / 2);
}

// A byte no token can hold fails the file as a whole, wherever it is: the
// bank keeps nothing of it, not even what lies before the byte.
TEST_F(ToneFileTest, UnreadableByteLeavesAnEmptyBankEmpty) {
  ASSERT_FALSE(LoadBody("tone[1]{on(2)}\ntonemap{tone[0]{tn(1)}}\ndrumset[0]{}\n#"));
  EXPECT_EQ(bank.ErrorLine(), 5);
  EXPECT_EQ(bank.FindTone(1), nullptr);
  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), nullptr);
  EXPECT_EQ(bank.DrumSetForProgram(0), nullptr);
}

TEST_F(ToneFileTest, UnreadableByteLeavesAFullBankAsItWas) {
  ASSERT_TRUE(LoadBody("tone[1]{on(2)}\ntonemap{tone[0]{tn(1)}}"));
  const FmTone* before = &Tone(1);
  // bogus alone would stop the load only after tone 1 had been redefined and remapped. The
  // unclosed comment at the end fails the text before any statement runs, so none of that happens.
  ASSERT_FALSE(LoadBody("tone[1]{on(3)}\ntonemap{tone[0]{}}\nbogus\n/*"));
  EXPECT_EQ(bank.ErrorLine(), 6);
  EXPECT_EQ(bank.FindTone(1), before);
  EXPECT_EQ(Tone(1).on, 2);  // neither reset nor redefined
  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), before);
}

// A second file read into a bank adds to it, up to its first error.
TEST_F(ToneFileTest, SecondFileAddsUpToItsError) {
  ASSERT_TRUE(LoadBody("tone[1]{on(2)}"));
  ASSERT_FALSE(LoadBody("tone[2]{on(3)}\ntone[1]{on(4) bogus}"));
  EXPECT_EQ(bank.ErrorLine(), 3);
  EXPECT_EQ(Tone(2).on, 3);
  EXPECT_EQ(Tone(1).on, 4);
}

TEST_F(ToneFileTest, ErrorLineIsResetByTheNextLoad) {
  ASSERT_FALSE(LoadBody("\n\nbogus"));
  ASSERT_EQ(bank.ErrorLine(), 4);
  bank.Clear();
  ASSERT_TRUE(LoadBody("tone[1]{}"));
  EXPECT_EQ(bank.ErrorLine(), 0);
}

// Commas, semicolons and colons separate tokens as spaces do and carry no meaning, so tone[0, 0,
// 0] equals tone[0 0 0]. A block comment may run over several lines.
TEST_F(ToneFileTest, CommentsAndSeparatorsAnywhere) {
  ASSERT_TRUE(Load("qumbratone, 0.7; // header\n"
                   "/* a tone\n   over lines */ tone[1]:{ on(2), op[1]{ mul(2) } }\n"
                   "tonemap{ tone[0, 0, 0]{ tn(1) } } // done"));
  EXPECT_EQ(Tone(1).on, 2);
  EXPECT_EQ(bank.ToneForProgram(0, 0, 0), &Tone(1));
}

}  // namespace
}  // namespace qumbra
