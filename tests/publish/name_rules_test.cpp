/*
 * Checks the publisher's name rules. FindNameProblem refuses names the launcher cannot carry, and
 * PrintableName escapes odd bytes for messages. CaseFoldKey and Utf16Length compare and measure
 * names, and PathRules matches glob patterns that flag files critical, once or excluded.
 */
#include "name_rules.h"

#include <gtest/gtest.h>

namespace tavrune {
namespace {

TEST(NameRules, NamesTheLauncherCannotCarryAreFound) {
    // 4094 single-byte characters pass and one more is refused; the euro case shows a separate
    // byte limit that 4095 bytes break even at only 1365 units.
    const std::string units_4094(4094, 'a');
    const struct {
        std::string name;
        bool refused;
    } cases[] = {
        {"data/maps/level 1.map", false},
        {"R&D/it's > fine.txt", false},
        {"\u00dcbersicht/\u20ac.txt", false},
        {"bad\xff", true},
        {"overlong\xc0\xaf", true},
        {"surrogate\xed\xa0\x80", true},
        {"back\\slash", true},
        {"tab\t", true},
        {"del\x7f", true},
        {"c1\xc2\x85", true},
        {"quote\"", true},
        {"less<than", true},
        {"star*", true},
        {units_4094, false},
        {units_4094 + "a", true},
        // 1365 euro signs: 1365 units but 4095 bytes.
        {[] {
             std::string s;
             for (int i = 0; i < 1365; ++i) s += "\u20ac";
             return s;
         }(),
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindNameProblem(c.name).has_value(), c.refused) << PrintableName(c.name);
    }
}

TEST(NameRules, PrintableNameShowsOddBytes) {
    // Invalid bytes and control characters become upper-case \xNN, while valid multi-byte UTF-8
    // such as é is kept as it is.
    EXPECT_EQ(PrintableName("a\xff"
                            "b\tc\u00e9"),
              "a\\xFFb\\x09c\u00e9");
}

TEST(NameRules, CaseFoldingMakesLetterCaseEqual) {
    EXPECT_EQ(CaseFoldKey("Data/\u00dcBER.TXT"), CaseFoldKey("data/\u00fcber.txt"));
    EXPECT_NE(CaseFoldKey("a.txt"), CaseFoldKey("b.txt"));
    // U+20AC is one UTF-16 unit and U+1F600 needs a surrogate pair, so 1 + 1 + 2 = 4.
    EXPECT_EQ(Utf16Length("a\u20ac\U0001F600"), 4u);
}

TEST(NameRules, GlobsMatchNamesOrWholePaths) {
    PathRules rules;
    rules.AddCritical("*.exe");
    // Written with a backslash yet matched against both separators; a pattern with a folder part
    // must match the whole path, while one without matches the last name at any depth.
    rules.AddOnce("config\\*.ini");
    rules.AddExclude("*.tmp");
    EXPECT_TRUE(rules.IsCritical("game.exe"));
    EXPECT_TRUE(rules.IsCritical("bin/sub/tool.exe"));
    EXPECT_FALSE(rules.IsCritical("game.exe.bak"));
    EXPECT_TRUE(rules.IsOnce("config/user.ini"));
    EXPECT_TRUE(rules.IsOnce("config\\user.ini"));
    EXPECT_FALSE(rules.IsOnce("user.ini"));
    EXPECT_TRUE(rules.IsExcluded("cache/x.tmp"));
}

}  // namespace
}  // namespace tavrune
