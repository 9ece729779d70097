/*
 * These tests cover the string table. It parses lines of numeric id, tab and text into a table.
 * LanguageBlock reads consecutive ids from a base id, ComposeEntry and RecoverArgument build a
 * caption from an entry and an argument and take it apart again, and UiText keeps an entry id plus
 * argument and turns it into text only when resolved against a language block.
 */
#include "tavrune/string_table.h"

#include <gtest/gtest.h>

#include "tavrune/errors.h"
#include "tavrune/ui_text.h"

namespace tavrune {
namespace {

// The built-in table has 18-entry blocks at ids 0 and 100 and nothing at 200. Entry 16 is shared,
// since the block at 100 repeats the English text.
TEST(StringTable, BuiltInBlocksHoldEighteenEntries) {
    const auto english = LanguageBlock(BuiltInStringTable(), 0);
    const auto arabic = LanguageBlock(BuiltInStringTable(), 100);
    ASSERT_EQ(english.size(), 18u);
    ASSERT_EQ(arabic.size(), 18u);
    EXPECT_TRUE(LanguageBlock(BuiltInStringTable(), 200).empty());
    EXPECT_EQ(english[0], "Inter|Inter Medium");
    EXPECT_EQ(english[4], "Downloading ");
    EXPECT_EQ(english[16],
              "FILE IN USE!\n\nYour game is running or file is being used by a different "
              "application. Please close the game first and try again!");
    EXPECT_EQ(arabic[4], "تحميل %s");
    EXPECT_EQ(arabic[16], english[16]);
    EXPECT_EQ(arabic[17], "Path is case-sensitive - try to correct it.");
}

TEST(StringTable, BlockEndsAtFirstEmptyOrMissingId) {
    // Lines starting with '#' are skipped and a trailing CR is dropped. Entry 7 has empty text, so
    // the block from 5 stops at "six", although id 8 still parses.
    const StringTable table = ParseStringTable("# comment\n5\tfive\n6\tsix\n7\t\n8\teight\r\n");
    EXPECT_EQ(LanguageBlock(table, 5), (std::vector<std::string>{"five", "six"}));
    EXPECT_EQ(table.at(8), "eight");
    // A doubled backslash becomes one backslash and "\n" becomes a line break.
    EXPECT_EQ(ParseStringTable("1\ta\\\\b\\n").at(1), "a\\b\n");
    // An id that is not a number, or a line with no tab, throws EngineError.
    EXPECT_THROW(ParseStringTable("x\ttext\n"), EngineError);
    EXPECT_THROW(ParseStringTable("12 no tab\n"), EngineError);
}

// ComposeEntry puts the argument in place of %s, or appends it when the entry has none; "a %s b"
// with "x" gives "a x b". RecoverArgument cuts the entry's text off again to get "x" back, and
// with no placeholder and an empty argument the entry passes through unchanged.
TEST(ComposeEntry, PlaceholderOrAppendAndBack) {
    struct Case {
        const char* entry;
        const char* argument;
        const char* caption;
    } cases[] = {
        {"Downloading ", "data\\a.dat", "Downloading data\\a.dat"},
        {"تحميل %s", "data\\a.dat", "تحميل data\\a.dat"},
        {"a %s b", "x", "a x b"},
        {"Checking files, please wait...", "", "Checking files, please wait..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeEntry(c.entry, c.argument), c.caption);
        EXPECT_EQ(RecoverArgument(c.caption, c.entry), c.argument);
    }
    // A caption that was not built from the entry comes back whole.
    EXPECT_EQ(RecoverArgument("something else", "Downloading "), "something else");
}

TEST(UiText, ResolvesEntriesWhenShown) {
    const LanguageTexts english = LanguageBlock(BuiltInStringTable(), 0);
    const LanguageTexts arabic = LanguageBlock(BuiltInStringTable(), 100);
    // The entry id and argument are stored, not text, so the same status reads correctly in
    // whichever block it is resolved against.
    const UiText status = UiText::Entry(4, "data\\a.dat");
    EXPECT_EQ(status.Resolve(english), "Downloading data\\a.dat");
    EXPECT_EQ(status.Resolve(arabic), "تحميل data\\a.dat");
    UiText message = UiText::Literal("a.dat");
    message.AppendLiteral("\n").Append(UiText::Entry(17));
    EXPECT_EQ(message.Resolve(english), "a.dat\nPath is case-sensitive - try to correct it.");
    // An id outside the block resolves to the empty string.
    EXPECT_EQ(UiText::Entry(99).Resolve(english), "");
}

}  // namespace
}  // namespace tavrune
