/*
 * Checks ParseBatchBody, which takes a form body whose "files" field is a percent-escaped,
 * bzip2-compressed list of names joined by '*'. It returns either the names in order or a refusal
 * that starts with "Bad request: " and gives the reason. The limits cap the decompressed list size
 * and the number of names. DecompressBounded is checked on its own for its size limit and for a
 * stream that is cut short.
 */
#include "batch_request.h"

#include <gtest/gtest.h>

#include "bzip2_stream.h"

namespace tavrune {
namespace {

// Percent-encodes every byte except letters, digits and -._~, using the high and low nibble. For
// example, '*' (0x2A) becomes "%2A" and a space becomes "%20".
std::string Escape(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Body(const std::string& list) { return "files=" + Escape(CompressBuffer(list)); }

TEST(BatchRequest, NamesComeOutInOrder) {
    BatchNames batch = ParseBatchBody(Body("a\\b.dat.bz2*c.txt.bz2"), {});
    EXPECT_TRUE(batch.refusal.empty()) << batch.refusal;
    EXPECT_EQ(batch.names, (std::vector<std::string>{"a\\b.dat.bz2", "c.txt.bz2"}));
    // Another field before it, "+" for a blank.
    batch = ParseBatchBody("x=1&" + Body("my file.bz2"), {});
    EXPECT_EQ(batch.names, (std::vector<std::string>{"my file.bz2"}));
}

TEST(BatchRequest, MalformedRequestsAreRefusedWithAReason) {
    const struct {
        std::string body;
        std::string reason;
    } cases[] = {
        {"", "no file list"},
        {"files=", "no file list"},
        {"file=" + Escape(CompressBuffer("a.bz2")), "no file list"},
        {"files=%G1", "not properly escaped"},
        {"files=%4", "not properly escaped"},
        {"files=hello", "not bzip2"},
        {"files=" + Escape(CompressBuffer("a.bz2").substr(0, 30)), "damaged"},
        {"files=" + Escape(CompressBuffer("a.bz2") + "x"), "damaged"},
        {Body("a.txt"), "only .bz2"},
        {Body("a.bz2**b.bz2"), "only .bz2"},
        {Body("..\\a.bz2"), "not a relative path"},
        {Body("\\a.bz2"), "not a relative path"},
        {Body("a/./b.bz2"), "not a relative path"},
        {Body(std::string(1 << 20, 'x')), "too long"},
        {Body("a.bz2*b.bz2*c.bz2"), "too many names"},
    };
    // The limits are small so two cases trip them: the 1 MiB list is over 1000 bytes, and three
    // names are over 2. The 1 MiB list has no .bz2 ending yet expects "too long", so the length
    // check must come first.
    BatchLimits limits;
    limits.max_list_bytes = 1000;
    limits.max_names = 2;
    for (const auto& c : cases) {
        BatchNames batch = ParseBatchBody(c.body, limits);
        // rfind with start 0 tests only for the prefix.
        EXPECT_EQ(batch.refusal.rfind("Bad request: ", 0), 0u) << c.reason;
        EXPECT_NE(batch.refusal.find(c.reason), std::string::npos) << batch.refusal;
    }
}

TEST(Bzip2Stream, DecompressionStopsAtTheLimit) {
    std::string out;
    // Ten MiB of one letter compresses to a small stream. A 1 MiB limit gives kTooLarge with the
    // output capped, a 10 MiB limit decodes it fully, and dropping the last 5 bytes gives
    // kTruncated.
    std::string big = CompressBuffer(std::string(10 << 20, 'a'));
    EXPECT_EQ(DecompressBounded(big, 1 << 20, out), DecompressStatus::kTooLarge);
    EXPECT_LE(out.size(), 1u << 20);
    EXPECT_EQ(DecompressBounded(big, 10 << 20, out), DecompressStatus::kOk);
    EXPECT_EQ(out.size(), 10u << 20);
    EXPECT_EQ(DecompressBounded(big.substr(0, big.size() - 5), 10 << 20, out),
              DecompressStatus::kTruncated);
}

}  // namespace
}  // namespace tavrune
