/*
 * Table-driven tests of ParseManifest. Each Case holds raw manifest text and one of three
 * outcomes. A rejected manifest returns false and shows one error box. A raised error throws an
 * EngineError. An accepted manifest returns true and fills the FileSet, in set order, and the self
 * entry. Further tests show that entries read before a thrown error remain in the set, and that
 * JoinManifestLines ends every line with a single line feed.
 */
#include "tavrune/manifest.h"

#include <gtest/gtest.h>

#include <optional>

#include "recording_sink.h"
#include "tavrune/errors.h"

namespace tavrune {
namespace {

using test::RecordingSink;

constexpr char kH1[] = "0123456789abcdef0123456789abcdef";
constexpr char kH2[] = "fedcba9876543210fedcba9876543210";

// Builds one self-closing element from a name and raw attribute text, ending in a line feed.
std::string Entry(const std::string& name, const std::string& attributes) {
    return "<" + name + " " + attributes + " />\n";
}

// Expected values are compared with the set's entries in iteration order. That order is the
// case-insensitive path order, which is why "launcher.exe" comes before "x".
struct Expected {
    std::u16string path;
    bool critical = false;
    bool once = false;
    std::int64_t size = 0;
    std::uint64_t timestamp = 0;
};

// selfSize is checked only when selfPath is non-empty.
struct Case {
    const char* name;
    std::string manifest;
    // Rejected manifests: the message box text. Raised errors: the error text.
    std::optional<std::string> rejected;
    std::optional<std::string> raised;
    std::vector<Expected> files;
    std::u16string selfPath;
    std::int64_t selfSize = 0;
};

// Findings from the cases. The element name "critical" sets critical, and the match is
// case-sensitive, so "Critical" is normal. A once attribute sets once whatever its value. A
// missing timestamp gives 0, but an empty one raises. A self element is taken only as the first
// child, and a later one is an ordinary entry. A self without size gets -1, while an entry without
// size gets 0.
std::vector<Case> Cases() {
    const std::string h1 = kH1, h2 = kH2;
    // More findings. A 33-character hash passes on entries but raises on self. Stray text becomes
    // a nameless entry with an empty hash and raises. A timestamp element anywhere, even as root,
    // is rejected. A size with a leading space and 0x reads as hex 16, trailing letters stop
    // reading, overflow clamps to INT64_MAX, and a byte-order mark is skipped.
    return {
        {"empty body", "", "No document element found", {}, {}},
        {"root without children", "<files/>", {}, {}, {}},
        {"producer format",
         "<files>\n" + Entry("critical", "path=\"a.dat\" size=\"10\" hash=\"" + h1 + "\" timestamp=\"41d9c4b1a0000000\"") +
             Entry("normal", "path=\"dir\\b.dat\" size=\"20\" hash=\"" + h2 + "\" once=\"once\"") + "</files>\n",
         {}, {}, {{u"a.dat", true, false, 10, 0x41d9c4b1a0000000}, {u"dir\\b.dat", false, true, 20, 0}}},
        {"self first",
         "<files><self path=\"launcher.exe\" size=\"77\" hash=\"" + h1 + "\"/>" +
             Entry("normal", "path=\"x\" size=\"1\" hash=\"" + h2 + "\"") + "</files>",
         {}, {}, {{u"x", false, false, 1, 0}}, u"launcher.exe", 77},
        {"self without size",
         "<files><self path=\"launcher.exe\" hash=\"" + h1 + "\"/></files>", {}, {}, {}, u"launcher.exe", -1},
        {"self second is an ordinary entry",
         "<files>" + Entry("normal", "path=\"x\" size=\"1\" hash=\"" + h2 + "\"") +
             "<self path=\"launcher.exe\" size=\"5\" hash=\"" + h1 + "\"/></files>",
         {}, {}, {{u"launcher.exe", false, false, 5, 0}, {u"x", false, false, 1, 0}}},
        {"upper-case hash", "<f>" + Entry("normal", "path=\"a\" size=\"1\" hash=\"0123456789ABCDEF0123456789ABCDEF\"") + "</f>",
         {}, {}, {{u"a", false, false, 1, 0}}},
        {"33-character hash on an entry", "<f>" + Entry("normal", "path=\"a\" size=\"1\" hash=\"" + h1 + "0\"") + "</f>",
         {}, {}, {{u"a", false, false, 1, 0}}},
        {"33-character hash on self", "<f><self path=\"l\" size=\"1\" hash=\"" + h1 + "0\"/></f>",
         {}, "Invalid hash: " + h1 + "0", {}},
        {"empty timestamp", "<f>" + Entry("normal", "path=\"a\" size=\"1\" hash=\"" + h1 + "\" timestamp=\"\"") + "</f>",
         {}, "'0x' is not a valid integer value", {}},
        {"once=false still sets once", "<f>" + Entry("normal", "path=\"a\" size=\"1\" hash=\"" + h1 + "\" once=\"false\"") + "</f>",
         {}, {}, {{u"a", false, true, 1, 0}}},
        {"Critical with a capital is normal", "<f>" + Entry("Critical", "path=\"a\" size=\"1\" hash=\"" + h1 + "\"") + "</f>",
         {}, {}, {{u"a", false, false, 1, 0}}},
        {"case-duplicate paths keep the first",
         "<f>" + Entry("normal", "path=\"Data\\A.dat\" size=\"1\" hash=\"" + h1 + "\"") +
             Entry("critical", "path=\"data\\a.dat\" size=\"2\" hash=\"" + h2 + "\"") + "</f>",
         {}, {}, {{u"Data\\A.dat", false, false, 1, 0}}},
        {"ampersand entity", "<f>" + Entry("normal", "path=\"Tom &amp; Jerry.txt\" size=\"3\" hash=\"" + h1 + "\"") + "</f>",
         {}, {}, {{u"Tom & Jerry.txt", false, false, 3, 0}}},
        {"comments, declaration and instructions are ignored",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- head -->\r\n<f>\r\n<!-- between -->\r\n<?pi x?>\r\n" +
             Entry("normal", "path=\"a\" size=\"1\" hash=\"" + h1 + "\"") + "</f>\r\n",
         {}, {}, {{u"a", false, false, 1, 0}}},
        {"stray text is a nameless entry", "<f>" + Entry("normal", "path=\"a\" size=\"1\" hash=\"" + h1 + "\"") + "stray</f>",
         {}, "Invalid hash: ", {}},
        {"timestamp element", "<f><normal path=\"a\" size=\"1\" hash=\"" + h1 + "\"><timestamp/></normal></f>",
         "Invalid XML (contains <timestamp />)!", {}, {}},
        {"timestamp as root", "<timestamp/>", "Invalid XML (contains <timestamp />)!", {}, {}},
        {"not well-formed", "<f><normal path=\"a\" </f>", "Error parsing start element tag", {}, {}},
        {"html error page", "<html><body><h1>404 Not Found</h1><hr></body></html>",
         "Start-end tags mismatch", {}, {}},
        {"byte-order mark", "\xEF\xBB\xBF<f>" + Entry("normal", "path=\"a\" size=\"1\" hash=\"" + h1 + "\"") + "</f>",
         {}, {}, {{u"a", false, false, 1, 0}}},
        {"size reading", "<f>" + Entry("normal", "path=\"a\" size=\" 0x10\" hash=\"" + h1 + "\"") +
             Entry("normal", "path=\"b\" size=\"12abc\" hash=\"" + h1 + "\"") +
             Entry("normal", "path=\"c\" size=\"99999999999999999999\" hash=\"" + h1 + "\"") +
             Entry("normal", "path=\"d\" hash=\"" + h1 + "\"") + "</f>",
         {}, {}, {{u"a", false, false, 16, 0}, {u"b", false, false, 12, 0},
                  {u"c", false, false, INT64_MAX, 0}, {u"d", false, false, 0, 0}}},
        {"non-ASCII path", "<f>" + Entry("normal", "path=\"карта\\ダンジョン.map\" size=\"1\" hash=\"" + h1 + "\"") + "</f>",
         {}, {}, {{u"карта\\ダンジョン.map", false, false, 1, 0}}},
    };
}

TEST(ParseManifest, FixtureTable) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        FileSet files;
        File self;
        // Preset so the test can show that ParseManifest clears self when the manifest has no self
        // element.
        self.path = u"left over";
        std::string raised;
        bool accepted = false;
        try {
            accepted = ParseManifest(c.manifest, files, self, sink);
        } catch (const EngineError& error) {
            raised = error.what();
        }
        if (c.raised) {
            EXPECT_EQ(raised, *c.raised);
            continue;
        }
        ASSERT_EQ(raised, "");
        // A rejection never throws. It shows exactly one box with the caption "Error in XML
        // file!", the Error icon and the parser's text.
        if (c.rejected) {
            EXPECT_FALSE(accepted);
            ASSERT_EQ(sink.Messages().size(), 1u);
            EXPECT_EQ(sink.Messages()[0].text, *c.rejected);
            EXPECT_EQ(sink.Messages()[0].caption, "Error in XML file!");
            EXPECT_EQ(sink.Messages()[0].icon, MessageIcon::Error);
            continue;
        }
        EXPECT_TRUE(accepted);
        EXPECT_TRUE(sink.Messages().empty());
        EXPECT_EQ(self.path, c.selfPath);
        if (!c.selfPath.empty()) {
            EXPECT_EQ(self.size, c.selfSize);
        }
        ASSERT_EQ(files.size(), c.files.size());
        auto it = files.begin();
        for (const Expected& e : c.files) {
            EXPECT_EQ(it->path, e.path);
            EXPECT_EQ(it->critical, e.critical);
            EXPECT_EQ(it->once, e.once);
            EXPECT_EQ(it->size, e.size);
            EXPECT_EQ(it->timestamp, e.timestamp);
            ++it;
        }
    }
}

// The invalid hash on "b" throws InvalidHashError after "a" has been inserted, and the set is not
// rolled back.
TEST(ParseManifest, EntriesReadBeforeAnErrorStay) {
    RecordingSink sink;
    FileSet files;
    File self;
    const std::string manifest = std::string("<f>") +
                                 Entry("normal", "path=\"a\" size=\"1\" hash=\"" + std::string(kH1) + "\"") +
                                 Entry("normal", "path=\"b\" size=\"1\" hash=\"bad\"") + "</f>";
    EXPECT_THROW(ParseManifest(manifest, files, self, sink), InvalidHashError);
    EXPECT_EQ(files.size(), 1u);
}

TEST(JoinManifestLines, EveryLineEndsWithOneLineFeed) {
    // CR LF, a lone CR and a lone LF each become one LF. A last line without an ending gets one,
    // empty input stays empty, and a leading byte-order mark is dropped.
    EXPECT_EQ(JoinManifestLines("a\r\nb\rc\nd"), "a\nb\nc\nd\n");
    EXPECT_EQ(JoinManifestLines(""), "");
    EXPECT_EQ(JoinManifestLines("x\n"), "x\n");
    EXPECT_EQ(JoinManifestLines("\xEF\xBB\xBFx"), "x\n");
}

}  // namespace
}  // namespace tavrune
