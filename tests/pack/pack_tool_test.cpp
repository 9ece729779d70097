// tavrune-pack as a program: real PNG files in, a pack file out, read back by TPngPack.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>

#include "child_process.h"
#include "tavrune/pack/png_pack.h"
#include "temp_dir.h"

namespace tavrune {
namespace {

// Reads the whole file as bytes. If the file cannot be opened the stream fails, the iterators
// compare equal at once, and the vector is empty.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every channel, alpha included, depends on x, y and variant, so the round trip must keep exact
// pixels and transparency. For example, x=2, y=1, variant 1 gives red 11, green 3, blue 11, alpha
// 12.
QImage Gradient(int width, int height, int variant) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 5 + variant, y * 3, variant * 11, (x + y) * 4 & 0xFF));
    return image;
}

// The manifest names b.png and c.png by bare names, and those files lie in art/ beside the
// manifest.
TEST(PackTool, BuildsFromImagesAndManifestAndLists) {
    test::TempDir folder;
    std::filesystem::create_directory(folder.Path() / "art");
    const QImage a = Gradient(40, 20, 1), b = Gradient(12, 30, 2), c = Gradient(7, 7, 3);
    ASSERT_TRUE(a.save(QString::fromStdString((folder.Path() / "a.png").string())));
    ASSERT_TRUE(b.save(QString::fromStdString((folder.Path() / "art" / "b.png").string())));
    ASSERT_TRUE(c.save(QString::fromStdString((folder.Path() / "art" / "c.png").string())));
    {
        std::ofstream manifest(folder.Path() / "art" / "images.txt");
        // The manifest text covers a comment line, a blank line, and a line with leading spaces, a
        // tab separator, trailing spaces and a negative id.
        manifest << "# id path\n\n150 b.png\n  -7\tc.png  \n";
    }
    // --image takes ID=PATH, here with the negative id -1.
    const auto built = test::RunProcess({TAVRUNE_TEST_PACK_TOOL, folder.Path() / "out.pack", "--image",
                                         "-1=" + (folder.Path() / "a.png").string(), "--manifest",
                                         folder.Path() / "art" / "images.txt"});
    ASSERT_EQ(built.exitCode, 0) << built.err;

    TPngPack pack;
    pack.LoadFromBytes(ReadFile(folder.Path() / "out.pack"));
    ASSERT_EQ(pack.Entries().size(), 3u);
    QImage got;
    pack.GetImage(-1, got);
    EXPECT_EQ(got, a);
    pack.GetImage(150, got);
    EXPECT_EQ(got, b);
    pack.GetImage(-7, got);
    EXPECT_EQ(got, c);

    // --list prints a count and one row per image. The -1 row is checked with its padded columns,
    // the next of which reads 0, and the sizes as WxH.
    const auto listed = test::RunProcess({TAVRUNE_TEST_PACK_TOOL, "--list", folder.Path() / "out.pack"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("3 images"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("         -1          0"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("40x20"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("12x30"), std::string::npos) << listed.out;
}

// One refusal case. name becomes the test name, args are the tool's arguments, and message must
// appear in its error output.
struct ToolRefusal {
    const char* name;
    std::vector<std::string> args;  // "$DIR" is replaced by the test folder
    const char* message;
};
// Makes gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ToolRefusal& c, std::ostream* os) { *os << c.name; }

class PackToolRefuses : public ::testing::TestWithParam<ToolRefusal> {};

TEST_P(PackToolRefuses, WithAMessageAndNoOutput) {
    test::TempDir folder;
    { std::ofstream(folder.Path() / "text.png") << "not a picture"; }
    { std::ofstream(folder.Path() / "bad.txt") << "12\n"; }
    std::vector<std::string> args{TAVRUNE_TEST_PACK_TOOL};
    // arg is a copy, so replacing "$DIR" does not change the shared parameter. Only the first
    // "$DIR" in each argument is replaced.
    for (std::string arg : GetParam().args) {
        if (const auto at = arg.find("$DIR"); at != std::string::npos)
            arg.replace(at, 4, folder.Path().string());
        args.push_back(arg);
    }
    const auto run = test::RunProcess(args);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // A refused run must leave no partial out.pack behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.pack"));
}

// The last argument names each instantiation after its case, so the names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackToolRefuses,
    ::testing::Values(
        ToolRefusal{
            "NotPng", {"$DIR/out.pack", "--image", "1=$DIR/text.png"}, "not a complete PNG"},
        ToolRefusal{"BadId", {"$DIR/out.pack", "--image", "x=$DIR/text.png"}, "not a 32-bit id"},
        ToolRefusal{"MissingFile", {"$DIR/out.pack", "--image", "1=$DIR/none.png"}, "cannot open"},
        ToolRefusal{"BadManifestLine",
                    {"$DIR/out.pack", "--manifest", "$DIR/bad.txt"},
                    "expected \"ID PATH\""},
        ToolRefusal{"NoImages", {"$DIR/out.pack"}, "no images given"},
        ToolRefusal{"ListDamaged", {"--list", "$DIR/text.png"}, "too short"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tavrune
