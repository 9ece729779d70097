#pragma once
// bzip2: the streamed decompression of fetched files and the one-shot compression of a batch
// request's file list.

#include <bzlib.h>

#include <cstdint>
#include <string>

namespace tavrune {

// One decompression stream; ended when it goes out of scope.
class BzDecompressor {
  public:
    BzDecompressor() = default;
    ~BzDecompressor() { End(); }
    BzDecompressor(const BzDecompressor&) = delete;
    BzDecompressor& operator=(const BzDecompressor&) = delete;

    // Starts a new stream (verbosity 0, small-memory mode off), ending any previous one.
    // Returns bzip2's result.
    int Begin();
    void End();
    bool Active() const { return active_; }

    // One decompression step from `input` into `output`; advances `input` and `inputSize`
    // past what it consumed and sets `produced`. BZ_PARAM_ERROR when no stream is active.
    int Step(const char*& input, std::size_t& inputSize, char* output, std::size_t outputSize,
             std::size_t& produced);
    // Compressed bytes the current stream has consumed so far.
    std::uint64_t ConsumedIn() const;

  private:
    bz_stream stream_{};
    bool active_ = false;
};

// One bzip2 stream of `source` (buffer-to-buffer compression). A compression failure is a
// fatal internal error.
std::string CompressText(const char* source, unsigned sourceLen, int blockSize100k, int verbosity,
                         int workFactor);

}  // namespace tavrune
