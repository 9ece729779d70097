#include "tavrune/local_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <memory>
#include <thread>

#include "tavrune/digest.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/fetch_paths.h"
#include "tavrune/text_convert.h"
#include "tavrune/ui_sink.h"

namespace tavrune {
namespace {

constexpr int kStatusChecking = 1;

// Links followed; a folder of that name is no file.
bool FileExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

void MoveCriticalEntriesFirst(std::vector<File>& files) {
    auto boundary =
        std::find_if(files.begin(), files.end(), [](const File& f) { return !f.critical; });
    if (boundary == files.end()) return;
    for (auto it = std::next(boundary); it != files.end(); ++it) {
        if (it->critical) {
            std::iter_swap(it, boundary);
            ++boundary;
        }
    }
}

CheckDecision DecideExisting(const File& entry, int mode, double savedTimestamp) {
    if (entry.once) return CheckDecision::Settled;
    if (entry.critical || mode == 0) return CheckDecision::CompareDigest;
    if (mode == 1 && entry.TimestampValue() <= savedTimestamp) return CheckDecision::Settled;
    return CheckDecision::Fetch;
}

TCheckerThread::TCheckerThread(int mode, double savedTimestamp, const Shared& shared)
    : Mode(mode), SavedTimestamp(savedTimestamp), shared_(shared) {
    Start();
}

TCheckerThread::~TCheckerThread() { WaitFor(); }

void TCheckerThread::Execute() {
    // The terminator entry is the last one; the shared index never passes it, so every
    // worker meets it. (Entries of size 0 are ordinary entries here: empty files.)
    const std::size_t terminator = shared_.Entries->size() - 1;
    for (;;) {
        std::size_t taken = 0;
        {
            std::lock_guard lock(*shared_.Lock);
            Index = *shared_.NextIndex;
            taken = static_cast<std::size_t>(Index);
            if (taken < terminator) ++*shared_.NextIndex;
            shared_.Sink->PostCheckerIndex(Index);
        }
        if (taken >= terminator) return;

        const File& entry = (*shared_.Entries)[taken];
        // A path that leads out of the installation is never read: it stays to be fetched,
        // and the download refuses it before anything is created.
        if (!IsSafeRelativePath(entry.path)) continue;
        const std::filesystem::path path = ToFileSystemPath(entry.path);
        if (!FileExists(path)) continue;  // fetched
        switch (DecideExisting(entry, Mode, SavedTimestamp)) {
            case CheckDecision::Settled:
                (*shared_.Settled)[taken] = 1;
                break;
            case CheckDecision::CompareDigest: {
                shared_.Sink->ShowCheckerIndex(Index);
                Md5Digest digest{};
                if (ComputeFileDigest(path, digest, shared_.Sink) && digest == entry.hash) {
                    (*shared_.Settled)[taken] = 1;
                }
                break;
            }
            case CheckDecision::Fetch:
                break;
        }
    }
}

void TDownloaderThread::CheckFiles(std::vector<File>& files, bool quick, double savedTimestamp) {
    if (Terminated()) return;
    MoveCriticalEntriesFirst(files);

    Sink.SetStatusIndex(kStatusChecking);
    Pending.SetStatusText(UiText::Entry(kStatusChecking))
        .SetTotalMax(static_cast<std::int64_t>(files.size()))
        .SetTotalPosition(0);
    ApplyDisplay();

    std::mutex lock;
    std::int32_t nextIndex = 0;
    files.push_back(File{});
    std::vector<std::uint8_t> settled(files.size(), 0);
    const TCheckerThread::Shared shared{&files, &settled, &nextIndex, &lock, &Sink};
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    std::list<std::unique_ptr<TCheckerThread>> checkers;
    for (unsigned i = 0; i < processors; ++i) {
        checkers.push_back(std::make_unique<TCheckerThread>(quick ? 1 : 0, savedTimestamp, shared));
    }
    while (!checkers.empty()) {  // the last started first
        checkers.back()->WaitFor();
        checkers.pop_back();
    }

    // Keep what must be fetched, in order; drop the settled entries and the terminator.
    Total = 0;
    std::vector<File> remaining;
    remaining.reserve(files.size());
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        if (settled[i]) continue;
        Total += static_cast<std::uint64_t>(files[i].size);
        remaining.push_back(std::move(files[i]));
    }
    files = std::move(remaining);
    if (!files.empty()) files.push_back(File{});

    Pending.SetStatusText(UiText{});
    ApplyDisplay();
}

}  // namespace tavrune
