/*
 * Checks how a byte buffer is cut into lines at CR LF, a lone LF or a lone CR. Each case gives the
 * bytes and the lines expected; one test body runs them all, checking the count first so that no
 * index runs past either list.
 */
#include "tones/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qumbra {
namespace {

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class TextLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(TextLinesTest, CutsAtLineEnds) {
  const LinesCase& c = GetParam();
  const TextLines lines(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
  ASSERT_EQ(lines.Count(), c.lines.size());
  for (size_t i = 0; i < lines.Count(); ++i) {
    EXPECT_EQ(lines.Line(i), c.lines[i]) << "line " << i;
    // Reads the byte just past the view, which is valid only because the lines are kept
    // zero-terminated.
    EXPECT_EQ(lines.Line(i).data()[lines.Line(i).size()], '\0') << "line " << i << " is zero-terminated";
  }
}

using namespace std::string_literals;

// A line end closes a line rather than opening one, so "a\r\n" is one line but "\r\n\r\nx" is
// three. Literals are split after \xBF since a hex escape would swallow a following a or b, and
// the s suffix keeps the bytes after a zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLinesTest,
    testing::Values(
        LinesCase{"EmptyFileHasNoLines", "", {}},
        LinesCase{"CrLfEndsLines", "ab\r\ncd\r\n", {"ab", "cd"}},
        LinesCase{"NoEmptyLineAfterFinalCrLf", "a\r\n", {"a"}},
        LinesCase{"LastLineWithoutCrLf", "ab\r\ncd", {"ab", "cd"}},
        LinesCase{"EmptyLinesKept", "\r\n\r\nx", {"", "", "x"}},
        LinesCase{"LoneCrEndsALineAndKeepsTheNextByte", "ab\rXcd", {"ab", "Xcd"}},
        LinesCase{"CrBeforeCrLfIsALineOfItsOwn", "a\r\r\nb", {"a", "", "b"}},
        LinesCase{"CrAsLastByte", "ab\r", {"ab"}},
        LinesCase{"LoneLfEndsALine", "a\nb\r\nc", {"a", "b", "c"}},
        LinesCase{"LfEndsLines", "ab\ncd\n", {"ab", "cd"}},
        LinesCase{"CrEndsLines", "ab\rcd\r", {"ab", "cd"}},
        LinesCase{"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
        LinesCase{"EmptyLinesKeptWithLf", "\n\nx", {"", "", "x"}},
        LinesCase{"MixedLineEnds", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        LinesCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "ab\r\ncd", {"ab", "cd"}},
        LinesCase{"ByteOrderMarkAloneIsAnEmptyFile", "\xEF\xBB\xBF", {}},
        LinesCase{"ByteOrderMarkOnlyAtTheStart", "a\r\n\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},
        LinesCase{"PartOfAByteOrderMarkStays", "\xEF\xBB" "a", {"\xEF\xBB" "a"}},
        LinesCase{"ZeroBytesAreKept", "a\0b\r\n"s, {"a\0b"s}}),
    [](const testing::TestParamInfo<LinesCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qumbra
