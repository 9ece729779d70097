// The write callback of the compressed file transfers: every piece is decompressed in steps
// of at most 64 KiB of output, and each step is digested and written before the next one.

#include <bzlib.h>

#include <cerrno>
#include <string>

#include "tavrune/bzip2_stream.h"
#include "tavrune/clock.h"
#include "tavrune/digest.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/errors.h"
#include "tavrune/file_io.h"
#include "tavrune/text_convert.h"

namespace tavrune {
namespace {

// Unit name that each TAVRUNE_CHECK here reports with the failed condition text.
constexpr char kUnit[] = "Units\\DownloaderThread";
constexpr std::size_t kOutputStep = 65536;
constexpr int kEntryDownloading = 4;
constexpr int kStatusDownloading = -kEntryDownloading;
constexpr int kEntryFileInUse = 16;

}  // namespace

// This is the libcurl write callback, and user is the TDownloaderThread given as
// CURLOPT_WRITEDATA. Any return other than size * count, such as the 0 that ConsumePiece returns
// on failure, makes libcurl stop the transfer with a write error.
std::size_t TDownloaderThread::OnPackedChunk(char* data, std::size_t size, std::size_t count,
                                             void* user) {
    auto& self = *static_cast<TDownloaderThread*>(user);
    return self.ConsumePiece(data, size * count);
}

std::size_t TDownloaderThread::ConsumePiece(const char* data, std::size_t n) {
    if (Current == nullptr) return 0;  // no fetch list: nothing may be written
    // Received is 0 only before the first piece of a phase. The first file is therefore opened
    // here under the launcher's ".new" rule, and the display and speed mark are reset.
    if (Received == 0) {               // the first piece of a phase
        if (!OpenCurrent(/*firstOfPhase=*/true)) return 0;
        Sink.SetStatusIndex(kStatusDownloading);
        Sink.SetLabelsVisible(true);
        Pending.SetStatusText(UiText::Entry(kEntryDownloading, ToUtf8(Current->path)))
            .SetFilePosition(0)
            .SetFileMax(Current->size)
            .SetSpeedText("");
        ApplyDisplay();
        ReceivedAtMark = 0;
    }

    // One 64 KiB output buffer per thread, reused by every step; a step never produces more than
    // its size.
    static thread_local std::string buffer(kOutputStep, '\0');
    const char* input = data;
    std::size_t left = n;
    while (left > 0) {
        // The loop ends only as Step lowers left. leftAtStep holds the input still unread before
        // this step, so bytes used by earlier steps of the piece can be counted if this one fails.
        const std::size_t leftAtStep = left;
        std::size_t produced = 0;
        LastBzResult_ = Stream->Step(input, left, buffer.data(), buffer.size(), produced);
        if (LastBzResult_ == BZ_OK || LastBzResult_ == BZ_STREAM_END) {
            // The digest covers the decompressed bytes in the order they are written.
            TAVRUNE_CHECK(Digest->Update(buffer.data(), produced),
                          "MD5_Update(&c, buffer, sizeof(buffer) - strm.avail_out) == 1", kUnit);
            const std::size_t written = WriteAll(file->Fd(), buffer.data(), produced);
            if (written != produced) {
                const int error = errno;
                Sink.ShowMessage(UiText::Literal("n = " + std::to_string(written) +
                                                 ", sizeof(buffer) - strm.avail_out = " +
                                                 std::to_string(produced)),
                                 UiText::Literal(std::to_string(error)), MessageIcon::Error);
                return 0;
            }
            // One file's stream has ended. The rest of the piece belongs to the next file, whose
            // stream the next loop turn feeds.
            if (LastBzResult_ == BZ_STREAM_END) {
                if (!FinishCurrent()) return 0;
                AdvanceCurrent();
                if (!Current->IsTerminator() && !OpenCurrent(/*firstOfPhase=*/false)) return 0;
            }
        } else if (LastBzResult_ == BZ_DATA_ERROR_MAGIC) {
            // Not the start of a stream: a text from the server. The output file stays open
            // and empty, so that a retried request writes into it.
            LastServerText_ = FromUtf8(std::string_view(data, n));
            TAVRUNE_CHECK(Stream->Begin() == BZ_OK, "BZ2_bzDecompressInit(&strm, 0, 0) == BZ_OK",
                          kUnit);
            // Example: in a 100-byte piece, the first 60 bytes end a file and the next step fails
            // the magic check. Received then grows by 60.
            Received += n - leftAtStep;
            return 0;
        } else {
            // Any other bzip2 result drops the part file and the stream. It shows the raw piece,
            // with the numeric result as the caption.
            CloseFile();
            Stream->End();
            Sink.ShowMessage(UiText::Literal(std::string(data, n)),
                             UiText::Literal("BZ_Error: " + std::to_string(LastBzResult_)),
                             MessageIcon::None);
            return 0;
        }
    }
    Received += n;
    ReportProgress();
    return n;
}

bool TDownloaderThread::OpenCurrent(bool firstOfPhase) {
    std::filesystem::path target = ToFileSystemPath(Current->path);
    // The launcher's new copy lies beside the running one until the update script swaps them.
    if (firstOfPhase && !LauncherFileName.empty() && Current->path == FromUtf8(LauncherFileName)) {
        // Only the first file of a phase can get ".new"; SelfUpdate puts the launcher first in its
        // list.
        target += ".new";
    }
    file = std::make_unique<PartFile>(target);
    if (!file->Valid()) {
        const int error = file->Error();
        file.reset();
        if (firstOfPhase) {
            Sink.ShowMessage(UiText::Entry(kEntryFileInUse), UiText::Literal(std::to_string(error)),
                             MessageIcon::Error);
        } else {
            Sink.ShowMessage(UiText::Literal(ToUtf8(Current->path)),
                             UiText::Literal(std::to_string(error)), MessageIcon::None);
        }
        return false;
    }
    // Each file gets a fresh digest and a fresh decompression stream.
    TAVRUNE_CHECK(Digest->Init(), "MD5_Init(&c) == 1", kUnit);
    TAVRUNE_CHECK(Stream->Begin() == BZ_OK, "BZ2_bzDecompressInit(&strm, 0, 0) == BZ_OK", kUnit);
    // Later files open mid-piece; ReportProgress shows these fields once the piece is consumed.
    if (!firstOfPhase) {
        // Handed over with the progress of this piece.
        Pending.SetStatusText(UiText::Entry(kEntryDownloading, ToUtf8(Current->path)))
            .SetFilePosition(0)
            .SetFileMax(Current->size);
    }
    return true;
}

bool TDownloaderThread::FinishCurrent() {
    Md5Digest digest{};
    TAVRUNE_CHECK(Digest->Final(digest), "MD5_Final(md, &c) == 1", kUnit);
    Stream->End();
    // Only a complete stream replaces the installed file.
    const bool moved = file->Commit();
    const int error = file->Error();
    file.reset();
    if (!moved) {
        Sink.ShowMessage(UiText::Entry(kEntryFileInUse), UiText::Literal(std::to_string(error)),
                         MessageIcon::Error);
        return false;
    }
    // The digest is compared after Commit. A mismatch is reported and sets DigestMismatch, but the
    // transfer goes on with the next file.
    if (digest != Current->hash) {
        DigestMismatch = true;
        Sink.ShowMessage(UiText::Literal("Hashes mismatch!"),
                         UiText::Literal(ToUtf8(Current->path)), MessageIcon::Error);
    }
    return true;
}

void TDownloaderThread::AdvanceCurrent() {
    std::vector<File>& list = *FetchList;
    // Entries of size 0 that have a path have no stream in the reply and are skipped; the
    // terminator's empty path stops the walk. Example: from a in [a, b (size 0), c, terminator],
    // Current becomes c.
    do {
        ++CurrentIndex;
    } while (CurrentIndex < list.size() && list[CurrentIndex].size == 0 &&
             !list[CurrentIndex].path.empty());
    if (CurrentIndex < list.size()) {
        Current = &list[CurrentIndex];
    } else {
        // Past the list end, Current points at an empty File and so is never null.
        EndOfList = File{};
        Current = &EndOfList;
    }
}

void TDownloaderThread::ReportProgress() {
    // The file bar shows the compressed input the current stream has consumed.
    Pending.SetTotalPosition(static_cast<std::int64_t>(Received))
        .SetFilePosition(static_cast<std::int64_t>(Stream->ConsumedIn()))
        .SetSizeText(FormatFileSizeText(Received, Total));
    NowTime = PerformanceCounter();
    // The speed is refreshed at most once per TickFrequency ticks. Example: 3,000,000 bytes over
    // 1.5 seconds show "2.0 MB/s".
    if (NowTime - MarkTime > TickFrequency) {
        const double seconds =
            static_cast<double>(NowTime - MarkTime) / static_cast<double>(TickFrequency);
        Pending.SetSpeedText(
            FormatSpeedText(static_cast<double>(Received - ReceivedAtMark) / seconds));
        MarkTime = NowTime;
        ReceivedAtMark = Received;
    }
    ApplyDisplay();
}

void TDownloaderThread::CloseFile() { file.reset(); }

}  // namespace tavrune
