// Fetching what the local check left: large files one by one, the others in batched POST
// requests to download.php.

#include <bzlib.h>
#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "tavrune/bzip2_stream.h"
#include "tavrune/clock.h"
#include "tavrune/digest.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/fetch_paths.h"
#include "tavrune/file_io.h"
#include "tavrune/text_convert.h"

namespace tavrune {
namespace {

// These are status indices, which select the language entry that the status text shows.
constexpr int kStatusFailed = 3;
constexpr int kStatusComplete = 6;
constexpr int kStatusUpToDate = 7;
constexpr int kEntryCaseSensitive = 17;
constexpr int kEntryFileInUse = 16;
constexpr char kTransferCaption[] = "Unable to download...";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool PathExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Clears the fetch list pointers when a phase ends, so a stray callback writes nothing.
class FetchPhase {
  public:
    // The class holds references to the thread's own pointer members, so the destructor clears
    // those members, not copies of them.
    FetchPhase(std::vector<File>*& list, File*& current) : list_(list), current_(current) {}
    ~FetchPhase() {
        list_ = nullptr;
        current_ = nullptr;
    }

  private:
    std::vector<File>*& list_;
    File*& current_;
};

}  // namespace

// Rejects empty, absolute, drive-qualified and NUL-containing paths, and any path with a ".."
// component. Both '\\' and '/' count as separators.
bool IsSafeRelativePath(std::u16string_view path) {
    if (path.empty() || IsSeparator(path.front())) return false;
    if (path.size() >= 2 && path[1] == u':') return false;  // a drive
    if (path.find(u'\0') != std::u16string_view::npos) return false;
    std::size_t start = 0;
    // The `<=` bound makes the loop check the final component too, including an empty one after a
    // trailing separator. For example, "a/../b" is split into "a", "..", "b" and is rejected at
    // "..".
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (path.substr(start, end - start) == u"..") return false;
        start = end + 1;
    }
    return true;
}

std::string EscapeBytes(std::string_view bytes) {
    // A null handle is accepted by curl_easy_escape. The library's string is copied and then freed
    // with curl_free, as libcurl requires.
    char* escaped = curl_easy_escape(nullptr, bytes.data(), static_cast<int>(bytes.size()));
    if (escaped == nullptr) throw std::bad_alloc();
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

// Builds the address of one packed file. For example, "maps\\x y.pak" becomes "maps/x y.pak", is
// escaped to "maps%2Fx%20y.pak", and has its slashes restored, giving base + "maps/x%20y.pak.bz2".
std::string SingleFileAddress(std::u16string_view baseUrl, std::u16string_view path, UiSink& sink) {
    std::u16string slashed(path);
    std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
    std::string escaped = EscapeBytes(WideToUtf8(slashed, sink));
    // curl escapes '/' as "%2F". Putting the slashes back keeps folder levels in the URL.
    for (std::size_t at = escaped.find("%2F"); at != std::string::npos;
         at = escaped.find("%2F", at + 1)) {
        escaped.replace(at, 3, "/");
    }
    return ToUtf8(baseUrl) + escaped + ".bz2";
}

std::string BatchRequestBody(std::string_view listText) {
    // The list is compressed with block size 9, no verbosity and the default work factor, then
    // percent-escaped as the form field "files".
    const std::string packed =
        CompressText(listText.data(), static_cast<unsigned>(listText.size()), 9, 0, 0);
    return "files=" + EscapeBytes(packed);
}

// Creates every folder named by an entry's path. An existing folder, or one that appears between
// the check and mkdir (EEXIST), is accepted. Any other failure shows the folder and errno and
// returns false.
bool TDownloaderThread::CreateDirectories(const std::vector<File>& files) {
    std::set<std::u16string> folders;  // ordinal order: every folder after its parent
    for (const File& entry : files) {
        const std::u16string& path = entry.path;
        for (std::size_t i = 0; i < path.size(); ++i) {
            // Every separator position except the first marks a folder prefix. For example,
            // "a/b/c.txt" adds "a" and "a/b".
            if (IsSeparator(path[i]) && i > 0) folders.insert(path.substr(0, i));
        }
    }
    for (const std::u16string& folder : folders) {
        const std::filesystem::path fsFolder = ToFileSystemPath(folder);
        if (PathExists(fsFolder)) continue;
        if (::mkdir(fsFolder.c_str(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            Sink.ShowMessage(UiText::Literal(ToUtf8(folder)),
                             UiText::Literal(std::to_string(error)), MessageIcon::None);
            return false;
        }
    }
    return true;
}

void TDownloaderThread::SetFailedStatus() {
    Sink.SetStatusIndex(kStatusFailed);
    Pending.SetStatusText(UiText::Entry(kStatusFailed));
    ApplyDisplay();
}

// Validates paths, creates folders, makes empty files, fetches large files one per request, and
// then sends the rest in batches. It returns false on the first failure, after the status has been
// set to failed.
bool TDownloaderThread::DownloadMissing(std::vector<File>& files) {
    FetchPhase phase(FetchList, Current);
    // 1. Nothing may be created outside the launcher's folder. The terminator entry is the
    // one empty path allowed, at the end.
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Only the last entry may be the terminator. A terminator anywhere else still has to pass
        // the path check.
        const bool terminator = i + 1 == files.size() && files[i].IsTerminator();
        if (!terminator && !IsSafeRelativePath(files[i].path)) {
            SetFailedStatus();
            return false;
        }
    }
    if (!CreateDirectories(files)) {
        SetFailedStatus();
        return false;
    }
    // 2.
    if (files.empty()) {
        Sink.SetStatusIndex(kStatusUpToDate);
        Pending.SetStatusText(UiText::Entry(kStatusUpToDate));
        ApplyDisplay();
        return true;
    }
    // The terminator is appended so that index loops can stop at the last entry instead of
    // checking bounds. FetchBatches relies on it being last.
    if (!files.back().IsTerminator()) files.push_back(File{});
    // From here the list is published to the transfer callbacks. FetchPhase clears it again on
    // every return.
    FetchList = &files;

    // 3. The client's folder (data.dat lies there).
    const std::u16string_view clientExe = ClientExe;
    // Only a client path with a folder part needs a folder created. A failure here is shown but
    // does not stop the run.
    const auto slash = clientExe.rfind(u'\\');
    if (slash != std::u16string_view::npos) {
        std::error_code error;
        std::filesystem::create_directories(
            LauncherDir / ToFileSystemPath(clientExe.substr(0, slash)), error);
        if (error) {
            Sink.ShowMessage(UiText::Literal("Nie utworzono dla run_custom"), UiText::Literal(""),
                             MessageIcon::Error);
        }
    }
    // 4.
    Sink.SetTaskbarState(TaskbarState::Normal);

    // Empty files have no stream to fetch: they are created here.
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        if (files[i].size != 0) continue;
        CurrentIndex = i;
        Current = &files[i];
        // CurrentIndex and Current are set first so that FailSingle names this file.
        if (!CreateEmptyFile()) return FailSingle();
    }

    // 5-6.
    CurrentIndex = 0;
    while (files[CurrentIndex].size == 0 && !files[CurrentIndex].path.empty()) ++CurrentIndex;
    Current = &files[CurrentIndex];
    Received = 0;
    Pending.SetTotalPosition(0).SetTotalMax(static_cast<std::int64_t>(Total));
    ApplyDisplay();
    // MarkTime starts the clock for the transfer rate.
    MarkTime = PerformanceCounter();

    // 7.
    while (Current->size > SingleFileLimit) {
        if (!FetchSingle()) return FailSingle();
    }
    return FetchBatches();
}

bool TDownloaderThread::CreateEmptyFile() {
    // The zero-length file is created under a temporary name and renamed into place by Commit.
    PartFile empty(ToFileSystemPath(Current->path));
    if (!empty.Valid() || !empty.Commit()) {
        Sink.ShowMessage(UiText::Entry(kEntryFileInUse),
                         UiText::Literal(std::to_string(empty.Error())), MessageIcon::Error);
        return false;
    }
    Md5Context context;
    Md5Digest digest{};
    // The digest of empty input is compared with the manifest's hash. A mismatch is reported and
    // recorded in DigestMismatch, but the file is kept and true is returned.
    if (!context.Init() || !context.Final(digest) || digest != Current->hash) {
        DigestMismatch = true;
        Sink.ShowMessage(UiText::Literal("Hashes mismatch!"),
                         UiText::Literal(ToUtf8(Current->path)), MessageIcon::Error);
    }
    return true;
}

bool TDownloaderThread::FetchSingle() {
    // Each large file gets its own easy handle, released before returning, which leaves the shared
    // Curl handle for the batches.
    CurlEasy handle(curl_easy_init());
    if (!handle) return false;
    Url = SingleFileAddress(BaseUrl, Current->path, Sink);
    SetupPackedTransfer(handle.get(), this, &TDownloaderThread::OnPackedChunk, Tls(), Url);
    // The index before the transfer is kept, because a completed stream moves CurrentIndex past
    // this entry.
    const std::size_t fetching = CurrentIndex;
    const CURLcode result = curl_easy_perform(handle.get());
    handle.reset();
    // A reply that ended before the file's stream did has not delivered the file.
    return result == CURLE_OK && CurrentIndex != fetching;
}

// Sends the remaining non-empty files as POST batches. Names are gathered, each ending in ".bz2*",
// until the summed size exceeds BatchLimit or the next fetched entry is the terminator. The file
// that crosses the limit is part of the batch, so a batch can be larger than BatchLimit.
bool TDownloaderThread::FetchBatches() {
    std::vector<File>& files = *FetchList;
    const std::size_t terminator = files.size() - 1;
    // The next entry that has a stream to fetch after `i` (or the terminator).
    auto nextFetched = [&](std::size_t i) {
        do {
            ++i;
        } while (i < terminator && files[i].size == 0);
        return i;
    };

    Url = ToUtf8(BaseUrl) + "download.php";
    // The existing handle is reused when there is one.
    if (!Curl) Curl.reset(curl_easy_init());  // called outside a run
    CURL* handle = Curl.get();
    if (handle == nullptr) return FailBatch();
    // The reset drops the header callback and the other options left over from the earlier
    // transfer before the batch options are set.
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TDownloaderThread::OnPackedChunk);
    SetTlsOptions(handle, Tls());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_URL, Url.c_str());
    // Remembers the last file retried after a bad-magic error, so the same file is never retried
    // twice in a row.
    std::u16string lastRetried;

    std::string listText;
    std::uint64_t gathered = 0;
    for (std::size_t i = CurrentIndex;;) {
        if (i >= terminator) {
            Sink.SetStatusIndex(kStatusComplete);
            Pending.SetStatusText(UiText::Entry(kStatusComplete));
            ApplyDisplay();
            return true;
        }
        if (files[i].size == 0) {  // an empty file, created already
            ++i;
            continue;
        }
        gathered += static_cast<std::uint64_t>(files[i].size);
        listText += WideToUtf8(files[i].path, Sink);
        listText += ".bz2*";
        const std::size_t next = nextFetched(i);
        // For example, a 1000-byte file under a larger BatchLimit, followed by more files, only
        // adds to the list. The request is sent once the limit is passed or no fetched file
        // follows.
        if (gathered <= BatchLimit && next != terminator) {
            i = next;
            continue;
        }
        // Drops the '*' after the last name, so the list reads "a.bz2*b.bz2".
        listText.pop_back();
        const std::string body = BatchRequestBody(listText);  // alive until perform returns
        // libcurl keeps only the pointer to these fields, which is why body must outlive the
        // perform call.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
        LastBzResult_ = BZ_OK;  // only this request's refusal may cause a retry
        const CURLcode result = curl_easy_perform(handle);
        listText.clear();
        // The counters are cleared for the next batch whether or not this request succeeded.
        gathered = 0;
        if (result == CURLE_OK) {
            // Every named file's stream must have ended; a shorter reply delivered nothing
            // for the rest, and a longer one wrote what was not asked for.
            if (CurrentIndex != next) return FailSingle();  // names the file that did not come
            i = next;
            continue;
        }
        // A stream that did not start with bzip2's magic restarts from the file it hit. Files
        // already completed in this batch are not requested again.
        if (LastBzResult_ == BZ_DATA_ERROR_MAGIC && Current->path != lastRetried) {
            lastRetried = Current->path;
            i = CurrentIndex;
            continue;
        }
        return FailBatch();
    }
}

// The message names Current's path, which is the file whose transfer did not finish.
bool TDownloaderThread::FailSingle() {
    CloseFile();
    Sink.SetStatusIndex(kStatusFailed);
    Sink.ShowMessage(UiText::Literal(ToUtf8(Current->path)), UiText::Literal(kTransferCaption),
                     MessageIcon::Error);
    Pending.SetStatusText(UiText::Entry(kStatusFailed));
    ApplyDisplay();
    return false;
}

bool TDownloaderThread::FailBatch() {
    CloseFile();
    Sink.SetStatusIndex(kStatusFailed);
    // "Missing " is 8 characters and ".bz2" is 4, so the substring drops both. For example,
    // "Missing data/x.pak.bz2" (22 characters) becomes substr(8, 10), which is "data/x.pak". Texts
    // of 12 characters or fewer become empty.
    if (LastServerText_.starts_with(u"Missing")) {
        // "Missing <name>.bz2" names the file the server does not have.
        LastServerText_ = LastServerText_.size() <= 12
                              ? std::u16string()
                              : LastServerText_.substr(8, LastServerText_.size() - 12);
    }
    // The server's text is followed by the entry at index kEntryCaseSensitive.
    Sink.ShowMessage(
        UiText::Literal(ToUtf8(LastServerText_) + "\n").Append(UiText::Entry(kEntryCaseSensitive)),
        UiText::Literal(kTransferCaption), MessageIcon::Error);
    Pending.SetStatusText(UiText::Entry(kStatusFailed));
    ApplyDisplay();
    return false;
}

}  // namespace tavrune
