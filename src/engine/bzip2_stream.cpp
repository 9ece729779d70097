/*
 * Wraps bzip2's streaming decompressor and its one-shot compressor. BzDecompressor keeps one
 * bz_stream and an active_ flag. Begin ends any earlier stream before starting a new one. Step
 * feeds one input piece and moves the caller's input pointer and size past what was consumed.
 * ConsumedIn reports the 64-bit input total, and End releases the library state. CompressText
 * packs a whole buffer in one call and returns only the bytes produced.
 */
#include "tavrune/bzip2_stream.h"

#include "tavrune/errors.h"

namespace tavrune {

int BzDecompressor::Begin() {
    // Ending first means calling Begin twice in a row does not leak the earlier stream's library
    // state.
    End();
    stream_ = bz_stream{};  // library-default allocation hooks
    const int result = BZ2_bzDecompressInit(&stream_, 0, 0);
    // active_ is set only on BZ_OK, so after a failed init Step answers BZ_PARAM_ERROR and End
    // skips BZ2_bzDecompressEnd.
    active_ = result == BZ_OK;
    return result;
}

void BzDecompressor::End() {
    if (active_) BZ2_bzDecompressEnd(&stream_);
    active_ = false;
}

int BzDecompressor::Step(const char*& input, std::size_t& inputSize, char* output,
                         std::size_t outputSize, std::size_t& produced) {
    produced = 0;
    if (!active_) return BZ_PARAM_ERROR;
    // bzip2 counts in unsigned int; a piece from libcurl is far below that.
    stream_.next_in = const_cast<char*>(input);
    stream_.avail_in = static_cast<unsigned>(inputSize);
    stream_.next_out = output;
    stream_.avail_out = static_cast<unsigned>(outputSize);
    const int result = BZ2_bzDecompress(&stream_);
    // Output is measured by the space left over. For example, outputSize 4096 with avail_out 1000
    // afterwards gives produced 3096.
    produced = outputSize - stream_.avail_out;
    const std::size_t consumed = inputSize - stream_.avail_in;
    // Advancing the caller's pointer and size lets it call Step again with the unconsumed rest
    // until inputSize reaches zero.
    input += consumed;
    inputSize -= consumed;
    return result;
}

std::uint64_t BzDecompressor::ConsumedIn() const {
    if (!active_) return 0;
    // bzip2 splits its running input count into two 32-bit halves, which are joined here into one
    // 64-bit total.
    return (static_cast<std::uint64_t>(stream_.total_in_hi32) << 32) | stream_.total_in_lo32;
}

std::string CompressText(const char* source, unsigned sourceLen, int blockSize100k, int verbosity,
                         int workFactor) {
    // The buffer gets 1% more than the input plus 600 bytes. For example, sourceLen 1000 gives
    // 1011 + 600 = 1611 bytes.
    const auto capacity = static_cast<unsigned>(sourceLen * 1.01 + 1) + 600;
    std::string dest(capacity, '\0');
    unsigned destLen = capacity;
    const int result = BZ2_bzBuffToBuffCompress(dest.data(), &destLen, const_cast<char*>(source),
                                                sourceLen, blockSize100k, verbosity, workFactor);
    TAVRUNE_CHECK(result == BZ_OK,
                  "BZ2_bzBuffToBuffCompress(dest.c_str(), &destLen, source, sourceLen, "
                  "blockSize100k, verbosity, workFactor) == BZ_OK",
                  "Units\\DownloaderThread");
    // The buffer is shrunk to the length the compressor reported, dropping the unused zero bytes.
    dest.resize(destLen);
    return dest;
}

}  // namespace tavrune
