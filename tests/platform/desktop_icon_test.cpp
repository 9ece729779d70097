/*
 * Checks CreateDesktopIcon, which writes a .desktop launcher file named after the given name into
 * a desktop folder and writes the launcher's icon as a 256x256 PNG into an icon folder. The
 * fixture points both folders into a temporary folder through DesktopIconPlaces and creates only
 * the desktop folder, so creating the icon folder is up to the code under test. The tests check
 * the exact file text and its mode, rewriting on each call, refusal of names that carry path
 * parts, a missing desktop folder, and escaping by the desktop entry rules. The last test uses the
 * overload without places, which takes its folders from the environment.
 */
#include "tavrune/platform/desktop_icon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtGui/QImage>

#include "loopback_server.h"
#include "test_helpers.h"

namespace tavrune {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

// The names are sorted because directory_iterator gives no fixed order, so the vector comparisons
// stay stable.
std::vector<std::string> FileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Members are initialised in declaration order: temp must come before desktop, icons and places,
// which all use temp.Path().
class DesktopIcon : public testing::Test {
  protected:
    TempDir temp;
    fs::path desktop = temp.Path() / "Desktop";
    fs::path icons = temp.Path() / "icons" / "hicolor" / "256x256" / "apps";
    DesktopIconPlaces places{QString::fromStdString(desktop.string()),
                             QString::fromStdString(icons.string())};

    void SetUp() override { fs::create_directories(desktop); }
};

TEST_F(DesktopIcon, WritesAnExecutableLauncherFile) {
    // In the expected text the trailing slash of the working folder is dropped from Path=, and
    // Exec= quotes the launcher path because it holds spaces.
    ASSERT_TRUE(CreateDesktopIcon("/opt/Tavrune Varo/tavrune-launcher", "Tavrune Varo",
                                  "/opt/Tavrune Varo/", "Play Tavrune Varo", places));

    const fs::path file = desktop / "Tavrune Varo.desktop";
    EXPECT_EQ(ReadFile(file),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tavrune Varo\n"
              "Comment=Play Tavrune Varo\n"
              "Exec=\"/opt/Tavrune Varo/tavrune-launcher\"\n"
              "Path=/opt/Tavrune Varo\n"
              "Icon=" +
                  (icons / "tavrune-launcher.png").string() +
                  "\n"
                  "Terminal=false\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The 07777 mask also covers the setuid, setgid and sticky bits, so those must all be clear.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(FileNames(desktop), std::vector<std::string>{"Tavrune Varo.desktop"});

    // The icon is the launcher's own, as a picture file the desktop can read.
    const QImage icon(QString::fromStdString((icons / "tavrune-launcher.png").string()));
    EXPECT_EQ(icon.size(), QSize(256, 256));
}

TEST_F(DesktopIcon, EveryStartRewritesTheFile) {
    const fs::path file = desktop / "Varo.desktop";
    ASSERT_TRUE(CreateDesktopIcon("/opt/varo/launcher", "Varo", "/opt/varo", "Old text", places));
    // The file is made 0400. The second call must still replace it, give it 0755 again and leave
    // no temporary file beside it.
    fs::permissions(file, fs::perms::owner_read);  // the user's own changes do not stop it
    ASSERT_TRUE(
        CreateDesktopIcon("/opt/varo/launcher", "Varo", "/opt/varo", "Play Tavrune Varo", places));
    EXPECT_NE(ReadFile(file).find("\nComment=Play Tavrune Varo\n"), std::string::npos);
    EXPECT_EQ(ReadFile(file).find("Old text"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(FileNames(desktop), std::vector<std::string>{"Varo.desktop"});  // no leftovers
}

TEST_F(DesktopIcon, NamesThatAreNoFileNameWriteNothing) {
    // Empty, ".", "..", and names with a slash would not give a plain file name in the desktop
    // folder, so each call is refused.
    for (const char* name : {"", ".", "..", "../Varo", "Games/Varo"}) {
        EXPECT_FALSE(CreateDesktopIcon("/opt/varo/launcher", QString::fromUtf8(name), "/opt/varo",
                                       "Play Tavrune Varo", places))
            << name;
    }
    EXPECT_TRUE(FileNames(desktop).empty());
    // Only Desktop exists under temp, which shows the icon folder was not created for a refused
    // name either.
    EXPECT_TRUE(FileNames(temp.Path()) == (std::vector<std::string>{"Desktop"}));
}

TEST_F(DesktopIcon, AMissingDesktopFolderIsNotCreated) {
    DesktopIconPlaces missing = places;
    missing.desktopDir = QString::fromStdString((temp.Path() / "NoDesktop").string());
    EXPECT_FALSE(CreateDesktopIcon("/opt/varo/launcher", "Varo", "/opt/varo", "x", missing));
    EXPECT_FALSE(fs::exists(temp.Path() / "NoDesktop"));
}

// The worked escapes are as follows. In Exec, a quote becomes \" inside the quoted argument, and
// the string rules double the backslash, giving \\". A backslash becomes \\\\, $ becomes \\$, and
// % becomes %%. In the other values, a newline is written as \n, a tab as \t, and a leading space
// as \s.
TEST_F(DesktopIcon, ValuesAreEscapedByTheDesktopEntryRules) {
    ASSERT_TRUE(CreateDesktopIcon(R"(/home/p/My "Games"/$HOME/100%/a\b)", "Varo\nExec=evil",
                                  "/home/p/x\ty", " Play", places));
    // The newline stays in the file name, which Linux allows. Only the value inside the file is
    // escaped.
    const std::string content = ReadFile(desktop / "Varo\nExec=evil.desktop");
    EXPECT_NE(content.find(R"(Exec="/home/p/My \\"Games\\"/\\$HOME/100%%/a\\\\b")"
                           "\n"),
              std::string::npos)
        << content;
    EXPECT_NE(content.find("\nName=Varo\\nExec=evil\n"), std::string::npos) << content;
    EXPECT_NE(content.find("\nPath=/home/p/x\\ty\n"), std::string::npos) << content;
    EXPECT_NE(content.find("\nComment=\\sPlay\n"), std::string::npos) << content;
    // No line of the file may start with the injected Exec=evil.
    EXPECT_EQ(content.find("\nExec=evil"), std::string::npos);
}

TEST(DesktopIconPlacesOfTheUser, GoesOnTheUsersDesktopWithTheIconInTheUsersIconTheme) {
    TempDir home;
    fs::create_directories(home.Path() / "Desktop");
    // All three variables point into the temporary home, so the result does not depend on the real
    // user's settings. The icon is expected under XDG_DATA_HOME and the desktop file under
    // HOME/Desktop.
    test::ScopedEnv homeVariable("HOME", home.Path().string());
    test::ScopedEnv config("XDG_CONFIG_HOME", (home.Path() / ".config").string());
    test::ScopedEnv data("XDG_DATA_HOME", (home.Path() / "data").string());

    ASSERT_TRUE(CreateDesktopIcon("/opt/varo/launcher", "Varo", "/opt/varo", "Play Tavrune Varo"));
    const fs::path icon = home.Path() / "data/icons/hicolor/256x256/apps/tavrune-launcher.png";
    EXPECT_TRUE(fs::exists(icon));
    EXPECT_NE(
        ReadFile(home.Path() / "Desktop" / "Varo.desktop").find("\nIcon=" + icon.string() + "\n"),
        std::string::npos);
}

}  // namespace
}  // namespace tavrune
