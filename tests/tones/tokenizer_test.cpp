/*
 * Tests turning the bytes of a tone or configuration file into tokens with line numbers. Three
 * kinds of check work together: tables of small inputs with the exact tokens or the failing line,
 * texts compared across line-end conventions, and thousands of number texts compared with
 * std::from_chars. Token lists are mostly turned into strings before comparing, so a single
 * comparison covers kind, value and line, and a failure prints readably. Which bytes make up a
 * word depends on the rule passed in, ToneWordRule or ConfigWordRule.
 */
#include "tones/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/temp_file.h"

namespace qumbra {
namespace {

using namespace std::string_literals;

// Tokens as "line:W:text", "line:I:value", "line:R:value" or "line:(" and
// so on, separated by spaces.
std::string Describe(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += ' ';
    out += std::to_string(t.line) + ':';
    char real[32];
    switch (t.kind) {
      case TokenKind::Word: out += "W:" + t.word; break;
      case TokenKind::Integer: out += "I:" + std::to_string(t.integer); break;
      case TokenKind::Real:
        // 17 significant digits tell any two different doubles apart, so 0.7 appears as
        // 0.69999999999999996 and -.5 as -0.5.
        std::snprintf(real, sizeof real, "%.17g", t.real);
        out += "R:"s + real;
        break;
      case TokenKind::OpenParen: out += '('; break;
      case TokenKind::CloseParen: out += ')'; break;
      case TokenKind::OpenBrace: out += '{'; break;
      case TokenKind::CloseBrace: out += '}'; break;
      case TokenKind::OpenBracket: out += '['; break;
      case TokenKind::CloseBracket: out += ']'; break;
    }
  }
  return out;
}

// Passing the size instead of relying on a terminator lets cases carry zero bytes.
TokenizeResult TokenizeBytes(const std::string& bytes, const WordRule& rule) {
  return TokenizeText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rule);
}

struct TokenCase {
  const char* name;
  std::string bytes;  // exactly as in the file
  const WordRule* rule;
  int32_t errorLine;  // -1: succeeds
  std::string tokens;
};

const WordRule* const kTone = &ToneWordRule;
const WordRule* const kConfig = &ConfigWordRule;
constexpr int32_t kOk = -1;

class TokenizerTest : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTest, Tokenizes) {
  const TokenCase& c = GetParam();
  const TokenizeResult result = TokenizeBytes(c.bytes, *c.rule);
  if (c.errorLine == kOk) {
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.errorLine, 0);
    EXPECT_EQ(Describe(result.tokens), c.tokens);
  } else {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorLine, c.errorLine);
    EXPECT_TRUE(result.tokens.empty());
  }
}

// The longest words allowed and one byte more: 255 bytes pass with the tone rule and 256 fail, 99
// pass with the configuration rule and 100 fail.
const std::string kWord255 = "a" + std::string(254, 'b');
const std::string kWord256 = kWord255 + "c";
const std::string kConfigWord99 = "a" + std::string(98, '.');

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizerTest,
    testing::Values(
        TokenCase{"EmptyFile", "", kTone, kOk, ""},
        TokenCase{"OnlyCrLf", "\r\n\r\n", kTone, kOk, ""},
        TokenCase{"LineCommentEndsTheLine", "a//b\r\nc", kTone, kOk, "1:W:a 2:W:c"},
        TokenCase{"LoneSlashFails", "\r\na/b", kTone, 2, ""},
        TokenCase{"UnclosedBlockCommentFailsAfterLastLine", "a\r\nb\r\nc /* x\r\nd\r\ne", kTone, 6, ""},
        TokenCase{"UnclosedCommentInLastLineWithCrLf", "/*\r\n", kTone, 2, ""},
        TokenCase{"SlashStarSlashOpensOnly", "/*/", kTone, 2, ""},
        TokenCase{"BlockCommentSpansLines", "a/*x\r\ny*/b", kTone, kOk, "1:W:a 2:W:b"},
        TokenCase{"BlockCommentHoldsAnyByte", "/* \x82\xa0 \" = \n */x", kTone, kOk, "2:W:x"},
        TokenCase{"BlockCommentsDoNotNest", "/* /* */ a */", kTone, 1, ""},
        TokenCase{"StarSlashOutsideCommentFails", "a */", kTone, 1, ""},
        TokenCase{"NineByteReal", "12345678.", kTone, kOk, "1:R:12345678"},
        TokenCase{"NineByteInteger", "123456789", kTone, kOk, "1:I:123456789"},
        TokenCase{"NineByteNegative", "-12345678", kTone, kOk, "1:I:-12345678"},
        TokenCase{"TenByteNumberFails", "1234567890", kTone, 1, ""},
        TokenCase{"TenByteRealFails", "0.12345678", kTone, 1, ""},
        TokenCase{"NegativeInteger", "-5", kTone, kOk, "1:I:-5"},
        TokenCase{"NegativeRealWithoutLeadingDigit", "-.5", kTone, kOk, "1:R:-0.5"},
        TokenCase{"RealWithoutFraction", "5.", kTone, kOk, "1:R:5"},
        TokenCase{"LeadingZeros", "007", kTone, kOk, "1:I:7"},
        TokenCase{"PointAloneFails", "(.)", kTone, 1, ""},
        TokenCase{"MinusAloneFails", "(-)", kTone, 1, ""},
        TokenCase{"MinusPointFails", "\r\n-.", kTone, 2, ""},
        TokenCase{"MinusMinusFails", "--5", kTone, 1, ""},
        TokenCase{"SecondPointFails", "1.2.3", kTone, 1, ""},
        TokenCase{"MinusStartsTheNextNumber", "1-2", kTone, kOk, "1:I:1 1:I:-2"},
        TokenCase{"PunctuationSplitsTokens", "con(1)", kTone, kOk, "1:W:con 1:( 1:I:1 1:)"},
        TokenCase{"WordKeepsCaseAndDigits", "AT1{x}", kTone, kOk, "1:W:AT1 1:{ 1:W:x 1:}"},
        TokenCase{"NumberThenWord", "5x", kTone, kOk, "1:I:5 1:W:x"},
        TokenCase{"FileNameWithConfigRule", "ToneFile(tone.dat)", kConfig, kOk,
                  "1:W:ToneFile 1:( 1:W:tone.dat 1:)"},
        TokenCase{"FileNameWithToneRuleFails", "ToneFile(tone.dat)", kTone, 1, ""},
        TokenCase{"CommaBelongsToAConfigWord", "a,b_c+d-e/f g", kConfig, kOk, "1:W:a,b_c+d-e/f 1:W:g"},
        TokenCase{"UnderscoreFailsWithToneRule", "a_b", kTone, 1, ""},
        TokenCase{"LfOnlyLineEndsRead", "a\nb\n", kTone, kOk, "1:W:a 2:W:b"},
        TokenCase{"UnreadableByteLineCountedWithLf", "a\n\nb #\nc", kTone, 3, ""},
        TokenCase{"UnreadableByteLineCountedWithCr", "a\r\rb #\rc", kTone, 3, ""},
        TokenCase{"UnreadableByteLineCountedWithMixedEnds", "a\r\nb\nc\r#", kTone, 4, ""},
        TokenCase{"UnclosedCommentWithLfFailsAfterLastLine", "a\n/*\nb\n", kTone, 4, ""},
        TokenCase{"LineCommentEndsAtLf", "a//b\nc", kTone, kOk, "1:W:a 2:W:c"},
        TokenCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "a", kTone, kOk, "1:W:a"},
        TokenCase{"ByteOrderMarkLaterFails", "a\n\xEF\xBB\xBF", kTone, 2, ""},
        TokenCase{"SeparatorsWithCommas", "tone[1 2,3]", kTone, kOk, "1:W:tone 1:[ 1:I:1 1:I:2 1:I:3 1:]"},
        TokenCase{"SeparatorsWithColonAndSemicolon", "tone[1:2;3]", kTone, kOk, "1:W:tone 1:[ 1:I:1 1:I:2 1:I:3 1:]"},
        TokenCase{"TabSeparates", "\ta\tb", kTone, kOk, "1:W:a 1:W:b"},
        TokenCase{"ZeroByteEndsTheLine", "a\0b ?\r\nc"s, kTone, kOk, "1:W:a 2:W:c"},
        TokenCase{"ZeroByteEndsTheLineInAComment", "/*\0*/\r\n*/a"s, kTone, kOk, "2:W:a"},
        TokenCase{"LinesCountedAcrossEmptyLines", "a\r\n\r\n\r\nb", kTone, kOk, "1:W:a 4:W:b"},
        TokenCase{"LoneCrEndsTheLine", "a\r(b", kTone, kOk, "1:W:a 2:( 2:W:b"},
        TokenCase{"QuoteFails", "\"a\"", kTone, 1, ""},
        TokenCase{"EqualsFails", "a=1", kTone, 1, ""},
        TokenCase{"PlusFails", "+1", kTone, 1, ""},
        TokenCase{"HighByteFails", "\r\n\xe3", kTone, 2, ""},
        TokenCase{"ToneWordOf255Bytes", kWord255, kTone, kOk, "1:W:" + kWord255},
        TokenCase{"ToneWordOf256BytesFails", kWord256, kTone, 1, ""},
        TokenCase{"ConfigWordOf99Bytes", kConfigWord99, kConfig, kOk, "1:W:" + kConfigWord99},
        TokenCase{"ConfigWordOf100BytesFails", kConfigWord99 + "x", kConfig, 1, ""},
        TokenCase{"ZeroByteEndsAWord", "ab\0cd\nx"s, kTone, kOk, "1:W:ab 2:W:x"},
        TokenCase{"ZeroByteSplitsACommentMark", "a/\0/\nb"s, kTone, 1, ""},
        TokenCase{"ZeroByteBeforeAnUnreadableByte", "a\0#\r\n#"s, kTone, 2, ""},
        TokenCase{"ZeroByteInTheLastLine", "a\r\nb\0#"s, kTone, kOk, "1:W:a 2:W:b"},
        TokenCase{"LineEndSplitsACommentMark", "a/\r\n/b", kTone, 1, ""},
        TokenCase{"LineEndSplitsACommentEnd", "/* *\n/ a", kTone, 3, ""},
        TokenCase{"UnclosedCommentInAByteOrderMarkFile", "\xEF\xBB\xBF/*", kTone, 2, ""},
        TokenCase{"WordThenLineEndThenNumber", "a\r5\n-.5", kTone, kOk, "1:W:a 2:I:5 3:R:-0.5"},
        TokenCase{"ConfigWordEndsAtLineEnd", "a.b\rc.d", kConfig, kOk, "1:W:a.b 2:W:c.d"}),
    [](const testing::TestParamInfo<TokenCase>& p) { return std::string(p.param.name); });

// One text, its lines joined by each line-end convention an editor may
// save: every form reads to the same tokens on the same lines.
struct LinesText {
  const char* name;
  std::vector<std::string> lines;
  const WordRule* rule;
  std::string tokens;
};

struct LineEnds {
  const char* name;
  std::string byteOrderMark;
  std::vector<std::string> ends;  // used in turn, line after line
  bool finalEnd;                  // the last line has one too
};

std::string Join(const LinesText& text, const LineEnds& style) {
  std::string bytes = style.byteOrderMark;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    bytes += text.lines[i];
    if (i + 1 < text.lines.size() || style.finalEnd) bytes += style.ends[i % style.ends.size()];
  }
  return bytes;
}

// Two texts and seven styles are combined, giving 14 tests.
class LineEndTest : public testing::TestWithParam<std::tuple<LinesText, LineEnds>> {};

TEST_P(LineEndTest, EveryLineEndReadsAlike) {
  const auto& [text, style] = GetParam();
  const TokenizeResult result = TokenizeBytes(Join(text, style), *text.rule);
  ASSERT_TRUE(result.ok) << "error at line " << result.errorLine;
  EXPECT_EQ(Describe(result.tokens), text.tokens);
}

const std::string kBom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Cases, LineEndTest,
    testing::Combine(
        testing::Values(LinesText{"ToneFile",
                                  {"qumbratone 0.7", "// a bank", "tone[1]{ /* two", "lines */ on(2)", "",
                                   "lpf(0.5) }"},
                                  kTone,
                                  "1:W:qumbratone 1:R:0.69999999999999996 3:W:tone 3:[ 3:I:1 3:] 3:{ 4:W:on 4:( "
                                  "4:I:2 4:) 6:W:lpf 6:( 6:R:0.5 6:) 6:}"},
                        LinesText{"ModuleIni",
                                  {"MidiIn(2)", "ToneFile(sub/my.dat) // mine", "", "Voice(30)"},
                                  kConfig,
                                  "1:W:MidiIn 1:( 1:I:2 1:) 2:W:ToneFile 2:( 2:W:sub/my.dat 2:) 4:W:Voice 4:( "
                                  "4:I:30 4:)"}),
        testing::Values(LineEnds{"CrLf", "", {"\r\n"}, true}, LineEnds{"Lf", "", {"\n"}, true},
                        LineEnds{"Cr", "", {"\r"}, true}, LineEnds{"Mixed", "", {"\r\n", "\n", "\r"}, true},
                        LineEnds{"LfWithoutLast", "", {"\n"}, false}, LineEnds{"BomCrLf", kBom, {"\r\n"}, true},
                        LineEnds{"BomLf", kBom, {"\n"}, false})),
    [](const testing::TestParamInfo<std::tuple<LinesText, LineEnds>>& p) {
      // The two names run together, as in ToneFileCrLf, so each combination gets a test name of
      // its own.
      return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
    });

// The shipped bank, CR LF, against copies of it with LF and CR line ends.
TEST(Tokenize, BankReadsAlikeWithEveryLineEnd) {
  // The path starts from this source file's location as the compiler was given it, so a relative
  // one depends on the working directory; when the bank cannot be opened the test is skipped.
  const std::filesystem::path bank = std::filesystem::path(__FILE__).parent_path() / "../../data/fmstone.dat";
  std::ifstream in(bank, std::ios::binary);
  if (!in) GTEST_SKIP() << "no " << bank;
  const std::string crlf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string lf, cr;
  for (size_t i = 0; i < crlf.size(); ++i) {
    // Only a CR directly before an LF is dropped; the LF that follows then becomes LF in one copy
    // and CR in the other. "a\r\nb" gives "a\nb" and "a\rb".
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
    lf += crlf[i];
    cr += crlf[i] == '\n' ? '\r' : crlf[i];
  }
  // Equal sizes would mean no CR LF was found, and the LF copy would then be the original itself,
  // proving nothing.
  ASSERT_NE(lf.size(), crlf.size()) << "the bank has CR LF line ends";
  const TokenizeResult original = TokenizeBytes(crlf, ToneWordRule);
  ASSERT_TRUE(original.ok);
  for (const std::string* copy : {&lf, &cr}) {
    const TokenizeResult result = TokenizeBytes(*copy, ToneWordRule);
    ASSERT_TRUE(result.ok) << "error at line " << result.errorLine;
    ASSERT_EQ(result.tokens.size(), original.tokens.size());
    for (size_t i = 0; i < result.tokens.size(); ++i) {
      // The description starts with the line number, so a token on a shifted line fails even when
      // its value agrees.
      ASSERT_EQ(Describe({result.tokens[i]}), Describe({original.tokens[i]})) << "token " << i;
    }
  }
}

TEST(Tokenize, ReadsTheNamedFile) {
  test::TempFile file(test::Crlf("tone[1]\n{ on(2) }\n"));
  const TokenizeResult result = Tokenize(file.c_str(), ToneWordRule);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(Describe(result.tokens), "1:W:tone 1:[ 1:I:1 1:] 2:{ 2:W:on 2:( 2:I:2 2:) 2:}");
}

TEST(Tokenize, MissingFileFailsAtLineZero) {
  const TokenizeResult result = Tokenize("/nonexistent/qumbra/tone.dat", ToneWordRule);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.errorLine, 0);
}

// What "%d" and "%lf" make of a number token, to the bit: std::from_chars
// over the whole text, which must be at most 9 bytes with at most one point.
struct ReferenceNumber {
  // Failure is the starting value, so the early return for too long a text or a second point needs
  // to set nothing.
  bool ok = false;
  TokenKind kind = TokenKind::Integer;
  int32_t integer = 0;
  double real = 0.0;
};

ReferenceNumber ReadReference(const std::string& text) {
  ReferenceNumber number;
  const size_t points = std::count(text.begin(), text.end(), '.');
  // Nine bytes hold at most 999999999, so the integer branch cannot overflow int32_t.
  if (text.size() > 9 || points > 1) return number;
  const char* last = text.data() + text.size();
  std::from_chars_result read;
  if (points == 1) {
    number.kind = TokenKind::Real;
    read = std::from_chars(text.data(), last, number.real, std::chars_format::fixed);
  } else {
    read = std::from_chars(text.data(), last, number.integer);
  }
  // from_chars stops quietly at the first byte it cannot use, so success also requires that it
  // reached the end.
  number.ok = read.ec == std::errc{} && read.ptr == last;
  return number;
}

// Every number of up to five bytes over 0 1 5 9 and the point, with and
// without a minus, and random ones of six to nine bytes: each token holds
// exactly the reference's value, and the unreadable ones fail.
TEST(Tokenize, NumbersReadAsFromChars) {
  // The short texts number 5 + 25 + 125 + 625 + 3125 = 3905, doubled by the minus to 7810; with
  // the random 20000 and the lone minus that makes 27811.
  std::vector<std::string> texts;
  const std::string alphabet = "0159.";
  std::vector<std::string> level = {""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& t : level) {
      for (char c : alphabet) longer.push_back(t + c);
    }
    level = longer;
    for (const std::string& t : level) {
      texts.push_back(t);
      texts.push_back("-" + t);
    }
  }
  // A fixed seed makes each run test the same texts.
  std::mt19937 random(20251225);
  for (int i = 0; i < 20000; ++i) {
    // 6 plus 0 to 3 keeps the length within nine bytes, the longest number accepted.
    const size_t length = 6 + random() % 4;
    std::string t = random() % 3 == 0 ? "-" : "";
    while (t.size() < length) t += static_cast<char>('0' + random() % 10);
    // Seven times in eight, on average, a digit is overwritten with a point, which leaves the
    // length as it was. After a minus the index runs from 1 to length - 1, so the sign is not
    // replaced.
    if (random() % 8 != 0) t[t[0] == '-' ? 1 + random() % (length - 1) : random() % length] = '.';
    texts.push_back(t);
  }
  // The loops above put a minus only before at least one byte, so the minus alone is added here.
  texts.push_back("-");
  for (const std::string& text : texts) {
    const ReferenceNumber expected = ReadReference(text);
    const TokenizeResult result = TokenizeBytes(text, ToneWordRule);
    // Both must agree on failure too; texts such as "1.5." are expected to be refused.
    ASSERT_EQ(result.ok, expected.ok) << text;
    if (!expected.ok) continue;
    ASSERT_EQ(result.tokens.size(), 1u) << text;
    const Token& token = result.tokens[0];
    ASSERT_EQ(token.kind, expected.kind) << text;
    if (expected.kind == TokenKind::Integer) {
      EXPECT_EQ(token.integer, expected.integer) << text;
    } else {
      // Bytes are compared because == calls -0.0 and 0.0 equal; "-0." must keep its sign.
      EXPECT_EQ(std::memcmp(&token.real, &expected.real, sizeof(double)), 0)
          << text << ": " << token.real << " against " << expected.real;  // -0.0 too
    }
  }
}

// Asking a token for a value of another kind gives null or 0 rather than a conversion: the real
// 2.5 answers IntValue with 0, not 2. The one exception is NumberValue, which widens the integer 7
// to 7.0.
TEST(Token, AccessorsAnswerOnlyForTheirKind) {
  const TokenizeResult result = TokenizeBytes("w 7 2.5 (", ToneWordRule);
  ASSERT_EQ(result.tokens.size(), 4u);
  const Token& word = result.tokens[0];
  const Token& integer = result.tokens[1];
  const Token& real = result.tokens[2];
  const Token& paren = result.tokens[3];
  EXPECT_STREQ(word.Text(), "w");
  EXPECT_EQ(integer.Text(), nullptr);
  EXPECT_EQ(integer.IntValue(), 7);
  EXPECT_EQ(real.IntValue(), 0);
  EXPECT_EQ(word.IntValue(), 0);
  EXPECT_EQ(integer.NumberValue(), 7.0);
  EXPECT_EQ(real.NumberValue(), 2.5);
  EXPECT_EQ(word.NumberValue(), 0.0);
  EXPECT_EQ(paren.NumberValue(), 0.0);
}

}  // namespace
}  // namespace qumbra
