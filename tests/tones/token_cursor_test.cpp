/*
 * Checks the readers that take one enclosed value off a token list: opener, value, closer. Text is
 * tokenized first, a cursor walks the tokens, and the tests look at success, the value, how far
 * the cursor moved and the line to blame. A failed read does not move the cursor back.
 */
#include "tones/token_cursor.h"

#include <gtest/gtest.h>

#include <string>

#include "tones/tokenizer.h"

namespace qumbra {
namespace {

// EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
std::vector<Token> TokensOf(const std::string& text) {
  TokenizeResult result = TokenizeText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), ToneWordRule);
  EXPECT_TRUE(result.ok) << text;
  return std::move(result.tokens);
}

enum class Reader { IntInParens, NumberInParens, IntInBrackets };

struct ReadCase {
  const char* name;
  Reader reader;
  const char* text;  // lines joined with CR LF
  bool ok;
  double value;
  // Counts every token asked for, also one that is not there: "(3" has two tokens but leaves the
  // cursor at 3, and an empty text leaves it at 1.
  size_t cursorAfter;
  int32_t lastLine;  // the line to report; 0 past the end
};

class CursorReaderTest : public testing::TestWithParam<ReadCase> {};

TEST_P(CursorReaderTest, ReadsAndAdvancesPastEveryTokenLookedAt) {
  const ReadCase& c = GetParam();
  const std::vector<Token> tokens = TokensOf(c.text);
  TokenCursor cursor(tokens);
  bool ok = false;
  // The start values match no expected result, so a reader that succeeds without storing anything
  // is caught.
  double value = -99.0;
  int32_t integer = -99;
  switch (c.reader) {
    case Reader::IntInParens: ok = ReadIntInParens(cursor, integer); value = integer; break;
    case Reader::IntInBrackets: ok = ReadIntInBrackets(cursor, integer); value = integer; break;
    case Reader::NumberInParens: ok = ReadNumberInParens(cursor, value); break;
  }
  EXPECT_EQ(ok, c.ok);
  if (c.ok) {
    EXPECT_EQ(value, c.value);
  }
  EXPECT_EQ(cursor.Position(), c.cursorAfter);
  EXPECT_EQ(cursor.LastLine(), c.lastLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CursorReaderTest,
    testing::Values(
        ReadCase{"IntInParens", Reader::IntInParens, "(\r\n-3\r\n) x", true, -3, 3, 3},
        ReadCase{"IntRefusesAReal", Reader::IntInParens, "(\r\n3.0\r\n)", false, 0, 2, 2},
        ReadCase{"IntRefusesAWrongOpener", Reader::IntInParens, "[3]", false, 0, 1, 1},
        ReadCase{"IntRefusesAWrongCloser", Reader::IntInParens, "(3\r\n]", false, 0, 3, 2},
        ReadCase{"IntRunsPastTheEnd", Reader::IntInParens, "(3", false, 0, 3, 0},
        ReadCase{"IntOnNoTokens", Reader::IntInParens, "", false, 0, 1, 0},
        ReadCase{"NumberTakesAReal", Reader::NumberInParens, "(0.25)", true, 0.25, 3, 1},
        ReadCase{"NumberTakesAnInteger", Reader::NumberInParens, "(2)", true, 2.0, 3, 1},
        ReadCase{"NumberRefusesAWord", Reader::NumberInParens, "(\r\nx)", false, 0, 2, 2},
        ReadCase{"NumberRunsPastTheEnd", Reader::NumberInParens, "(", false, 0, 2, 0},
        ReadCase{"IntInBrackets", Reader::IntInBrackets, "[127]", true, 127, 3, 1},
        ReadCase{"BracketsRefuseParens", Reader::IntInBrackets, "(1)", false, 0, 1, 1},
        ReadCase{"BracketsRefuseAReal", Reader::IntInBrackets, "[1.5]", false, 0, 2, 1}),
    [](const testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

TEST(CursorReader, ReadsOneValueAfterAnother) {
  const std::vector<Token> tokens = TokensOf("(1)(2.5)[3]");
  TokenCursor cursor(tokens);
  int32_t a = 0, c = 0;
  double b = 0;
  ASSERT_TRUE(ReadIntInParens(cursor, a));
  ASSERT_TRUE(ReadNumberInParens(cursor, b));
  ASSERT_TRUE(ReadIntInBrackets(cursor, c));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2.5);
  EXPECT_EQ(c, 3);
  EXPECT_TRUE(cursor.AtEnd());
}

TEST(CursorReader, BracketsReportTheIntegersLine) {
  const std::vector<Token> tokens = TokensOf("[\r\n9\r\n]");
  TokenCursor cursor(tokens);
  int32_t value = 0;
  int32_t line = 0;
  ASSERT_TRUE(ReadIntInBrackets(cursor, value, &line));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(cursor.LastLine(), 3);
}

// The 5 is read before the closer turns out wrong, so the value may be stored only once the closer
// matches.
TEST(CursorReader, FailedReadLeavesTheValueAlone) {
  const std::vector<Token> tokens = TokensOf("(5]");
  TokenCursor cursor(tokens);
  int32_t value = 42;
  EXPECT_FALSE(ReadIntInParens(cursor, value));
  EXPECT_EQ(value, 42);
}

}  // namespace
}  // namespace qumbra
