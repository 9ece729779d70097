/*
 * Wraps libbz2 for whole buffers: CompressBuffer makes one stream in a single call, and
 * DecompressBounded inflates exactly one stream in 64 KiB steps while capping the output size.
 * DecompressStream pairs BZ2_bzDecompressInit with BZ2_bzDecompressEnd, so every return path of
 * DecompressBounded releases the decompressor. Failures of libbz2 itself are thrown; faults in the
 * input come back as a DecompressStatus.
 */
#include "bzip2_stream.h"

#include <bzlib.h>

#include <climits>
#include <stdexcept>

namespace tavrune {

std::string CompressBuffer(std::string_view data, int block_size_100k) {
    // The limit keeps the size plus the 1% margin below within unsigned int, the type libbz2
    // counts lengths in.
    if (data.size() > UINT_MAX / 2) {
        throw std::runtime_error("data too large for one-shot compression");
    }
    // libbz2's documented worst case: 1% larger plus 600 bytes.
    auto capacity = static_cast<unsigned>(data.size() + data.size() / 100 + 601);
    std::string out(capacity, '\0');
    unsigned out_len = capacity;
    int rc = BZ2_bzBuffToBuffCompress(out.data(), &out_len, const_cast<char*>(data.data()),
                                      static_cast<unsigned>(data.size()), block_size_100k, 0, 0);
    if (rc != BZ_OK) {
        throw std::runtime_error("bzip2 compression failed (" + std::to_string(rc) + ")");
    }
    // out_len now holds the length libbz2 actually wrote, so this drops the unused margin.
    out.resize(out_len);
    return out;
}

namespace {

class DecompressStream {
  public:
    DecompressStream() { ok_ = BZ2_bzDecompressInit(&strm_, 0, 0) == BZ_OK; }
    ~DecompressStream() {
        if (ok_) {
            BZ2_bzDecompressEnd(&strm_);
        }
    }
    DecompressStream(const DecompressStream&) = delete;
    DecompressStream& operator=(const DecompressStream&) = delete;

    bool ok() const { return ok_; }
    bz_stream* get() { return &strm_; }

  private:
    bz_stream strm_{};
    bool ok_ = false;
};

}  // namespace

DecompressStatus DecompressBounded(std::string_view in, std::size_t max_out, std::string& out) {
    out.clear();
    // Checking the "BZh" magic first answers kNotBzip2 for plain data without starting a
    // decompressor.
    if (in.size() < 3 || in.substr(0, 3) != "BZh") {
        return DecompressStatus::kNotBzip2;
    }
    DecompressStream stream;
    if (!stream.ok()) {
        throw std::runtime_error("bzip2 decompressor could not start");
    }
    bz_stream* strm = stream.get();
    std::size_t consumed = 0;
    char buffer[65536];
    for (;;) {
        // libbz2 counts in unsigned int; feed the input in pieces it can hold.
        if (strm->avail_in == 0 && consumed < in.size()) {
            // For example, a 3 GiB input is handed over as three 1 GiB pieces, each only once the
            // previous one is used up.
            std::size_t piece = std::min<std::size_t>(in.size() - consumed, 1u << 30);
            strm->next_in = const_cast<char*>(in.data() + consumed);
            strm->avail_in = static_cast<unsigned>(piece);
            consumed += piece;
        }
        strm->next_out = buffer;
        strm->avail_out = sizeof(buffer);
        int rc = BZ2_bzDecompress(strm);
        std::size_t produced = sizeof(buffer) - strm->avail_out;
        // Checked before appending, so out never grows past max_out; content of exactly max_out
        // bytes still succeeds.
        if (out.size() + produced > max_out) {
            return DecompressStatus::kTooLarge;
        }
        out.append(buffer, produced);
        if (rc == BZ_STREAM_END) {
            // Any byte left after the first stream's end, including a second concatenated stream,
            // makes the result kCorrupt.
            bool trailing = strm->avail_in != 0 || consumed < in.size();
            return trailing ? DecompressStatus::kCorrupt : DecompressStatus::kOk;
        }
        if (rc != BZ_OK) {
            return rc == BZ_DATA_ERROR_MAGIC ? DecompressStatus::kNotBzip2
                                             : DecompressStatus::kCorrupt;
        }
        // All input is handed over and this call produced nothing, so libbz2 has no more to work
        // on: the input ended inside the stream.
        if (strm->avail_in == 0 && consumed == in.size() && produced == 0) {
            return DecompressStatus::kTruncated;
        }
    }
}

}  // namespace tavrune
