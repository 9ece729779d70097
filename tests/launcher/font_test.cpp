// Registering the fonts that the language blocks name, from the executable's resources.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QStringList>
#include <vector>

#include "font_registration.h"

namespace tavrune {
namespace {

TEST(FontEntry, ResourceAndFaceAreSplitAtTheFirstBar) {
    EXPECT_EQ(FontResourceName("Inter|Inter Medium"), "Inter");
    EXPECT_EQ(FontFaceName("Inter|Inter Medium"), "Inter Medium");
    EXPECT_EQ(FontResourceName("A|B|C"), "A");
    EXPECT_EQ(FontFaceName("A|B|C"), "B|C");
    EXPECT_EQ(FontResourceName("Inter Medium"), "");
    EXPECT_EQ(FontFaceName("Inter Medium"), "Inter Medium");
}

struct RegistrationCase {
    StringTable table;
    std::vector<QString> failures;
    friend void PrintTo(const RegistrationCase& c, std::ostream* out) {
        for (const auto& [id, text] : c.table) *out << id << ":\"" << text << "\" ";
    }
};

class Registration : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(Registration, StopsAtTheFirstFailedStep) {
    std::vector<QString> failures;
    RegisterEmbeddedFonts(GetParam().table, [&](const QString& step) { failures.push_back(step); });
    EXPECT_EQ(failures, GetParam().failures);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Registration,
    ::testing::Values(
        // Both blocks name a real face (the same one twice is harmless); id 200 ends it.
        RegistrationCase{{{0, "TestFace|Inter Medium"}, {100, "testface|Inter Medium"}}, {}},
        RegistrationCase{{{0, "Inter Medium"}}, {"FindResource"}},           // no bar
        RegistrationCase{{{0, "Missing|Face"}}, {"FindResource"}},           // no resource
        RegistrationCase{{{0, "NotAFont|Face"}}, {"AddFontMemResourceEx"}},  // not a font
        RegistrationCase{{{0, "TestFace|F"}, {100, "Missing|F"}, {200, "NotAFont|F"}},
                         {"FindResource"}},
        RegistrationCase{{{0, ""}, {100, "Missing|F"}}, {}}));  // an empty id 0 ends at once

TEST(Registration, TheFaceBecomesAvailable) {
    ASSERT_TRUE(
        LoadFontResource("TESTFACE", [](const QString& step) { FAIL() << step.toStdString(); }));
    EXPECT_TRUE(QFontDatabase::families().contains("Inter Medium"));
}

}  // namespace
}  // namespace tavrune
