/*
 * Runs one update pass on a worker thread. It fetches files.xml through the shared Curl handle and
 * parses it. If the manifest lists the launcher, the launcher may replace itself. Local files are
 * then checked and whatever remains goes to DownloadMissing. Display changes are staged in Pending
 * and pushed with ApplyDisplay, while messages and buttons go through Sink. After a clean run the
 * newest timestamp is written to data.dat; LastTimestamp, which the caller supplies, enables a
 * quick check.
 */
#include "tavrune/downloader_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "tavrune/bzip2_stream.h"
#include "tavrune/clock.h"
#include "tavrune/digest.h"
#include "tavrune/errors.h"
#include "tavrune/file_io.h"
#include "tavrune/manifest.h"
#include "tavrune/text_convert.h"

namespace tavrune {
namespace {

constexpr char kUnit[] = "Units\\DownloaderThread";

// Status indices: which language entry the status text shows.
constexpr int kStatusFailed = 3;
constexpr int kStatusManifest = 8;

// Resolves the running program through the Linux /proc link. Any error gives an empty path.
std::filesystem::path RunningExecutable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace

// The folder part of the client path is kept with its backslash. For example, "bin\\client.exe"
// gives "bin\\data.dat" under launcherDir, and a bare "client.exe" gives "data.dat".
std::filesystem::path DataFilePath(const std::filesystem::path& launcherDir,
                                   std::u16string_view clientExe) {
    const auto slash = clientExe.rfind(u'\\');
    const std::u16string_view folder =
        slash == std::u16string_view::npos ? std::u16string_view{} : clientExe.substr(0, slash + 1);
    return launcherDir / ToFileSystemPath(std::u16string(folder) + u"data.dat");
}

void WriteDataFile(const std::filesystem::path& path, double timestamp) {
    // The double's bits are written lowest byte first, so the file has the same 8-byte
    // little-endian layout on any host.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(timestamp);
    unsigned char bytes[8];
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(bits & 0xFF);
        bits >>= 8;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw FileCreateError(path.string(), errno);
    const ssize_t written = ::write(fd, bytes, sizeof(bytes));
    // errno is saved before close, which may overwrite it.
    const int writeError = errno;
    ::close(fd);
    // A short write that set no error is reported with ENOSPC's text.
    if (written != static_cast<ssize_t>(sizeof(bytes))) {
        throw EngineError("Cannot write file \"" + path.string() + "\". " +
                          std::strerror(written < 0 ? writeError : ENOSPC));
    }
}

// Moves every entry above SingleFileLimit to the front, keeping the large entries in their order.
// The small entries may be reordered. For example, sizes [5, L1, 3, L2] become [L1, L2, 3, 5].
void MoveLargeEntriesFirst(std::vector<File>& files) {
    auto boundary = std::find_if(files.begin(), files.end(),
                                 [](const File& f) { return f.size <= SingleFileLimit; });
    if (boundary == files.end()) return;
    for (auto it = std::next(boundary); it != files.end(); ++it) {
        if (it->size > SingleFileLimit) {
            std::iter_swap(it, boundary);
            ++boundary;
        }
    }
}

// Returns the first entry with the greatest timestamp, or null for an empty list.
const File* NewestEntry(const std::vector<File>& files) {
    const File* newest = nullptr;
    for (const File& file : files) {
        if (newest == nullptr || file.TimestampValue() > newest->TimestampValue()) newest = &file;
    }
    return newest;
}

bool RecordNewestTimestamp(const std::filesystem::path& dataFile, double newest,
                           double& lastTimestamp) {
    // The negated comparison also refuses NaN. The file is written only for a strictly newer
    // value.
    if (!(newest > lastTimestamp)) return false;
    WriteDataFile(dataFile, newest);
    lastTimestamp = newest;
    return true;
}

// Addresses are built by appending names to BaseUrl, so a BaseUrl without a trailing '/' ends the
// process at once.
TDownloaderThread::TDownloaderThread(bool createSuspended, const DownloadSettings& settings,
                                     double& lastTimestamp)
    : BaseUrl(settings.BaseUrl),
      ClientExe(settings.ClientExe),
      FullCheck(settings.FullCheck),
      Sink(*settings.Sink),
      SkipPeerVerify(settings.SkipPeerVerify),
      SkipHostVerify(settings.SkipHostVerify),
      LauncherDir(settings.LauncherDir),
      LauncherExe(settings.LauncherExe.empty() ? RunningExecutable() : settings.LauncherExe),
      RestartArguments(settings.RestartArguments),
      LastTimestamp(lastTimestamp),
      Stream(std::make_unique<BzDecompressor>()),
      Digest(std::make_unique<Md5Context>()),
      LauncherFileName(LauncherExe.filename().string()) {
    if (BaseUrl.empty() || BaseUrl.back() != u'/') {
        Sink.ShowMessage(
            UiText::Literal("Address is not ending with \"/\"! (Did you use Kitmaker?)"),
            UiText::Literal("Error"), MessageIcon::Error);
        Sink.EndProcess(1);
        std::_Exit(1);
    }
    // The libcurl global setup must finish before Start runs the thread that uses curl.
    TAVRUNE_CHECK(curl_global_init(CURL_GLOBAL_DEFAULT) == 0,
                  "curl_global_init(CURL_GLOBAL_DEFAULT) == 0", kUnit);
    TickFrequency = PerformanceFrequency();
    if (!createSuspended) Start();
}

// The global cleanup comes last, after the thread has stopped and the handle has been released.
TDownloaderThread::~TDownloaderThread() {
    // The run must have returned before the members it uses go away.
    Terminate();
    WaitFor();
    Curl.reset();
    curl_global_cleanup();
}

// An exception ends the run without EndBlock.
void TDownloaderThread::Execute() {
    try {
        Run();
    } catch (const std::exception& error) {
        // No end block: the buttons stay disabled and the display keeps what it showed.
        outcome_ = RunOutcome::ErrorRaised;
        Sink.ShowError(error.what());
    }
}

// The numbered steps return early on failure. EndBlock is skipped only after a self-update, a
// failed fetch or an exception.
void TDownloaderThread::Run() {
    // 1. The shared handle.
    Curl.reset(curl_easy_init());
    if (!Curl) {
        FailureReport("The transfer library could not start a transfer.");
        return EndBlock();
    }
    // 2-3.
    Sink.SetLabelsVisible(true);
    ButtonsEnabled = false;
    Sink.ApplyButtons(ButtonsEnabled);
    Sink.SetStatusIndex(kStatusManifest);
    Pending.SetStatusText(UiText::Entry(kStatusManifest));
    ApplyDisplay();

    // 4-6. The manifest transfer.
    Url = ToUtf8(BaseUrl + u"files.xml");
    // shrink_to_fit also releases the memory of an earlier, possibly large, manifest.
    ManifestStream.clear();
    ManifestStream.shrink_to_fit();
    CURL* handle = Curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TDownloaderThread::OnManifestChunk);
    // The header callback resizes the progress bars from Content-Length.
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &TDownloaderThread::OnHeaderLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    SetTlsOptions(handle, Tls());

    // 7-9.
    Pending.SetSpeedText("");
    ApplyDisplay();
    MarkTime = PerformanceCounter();
    const CURLcode result = curl_easy_perform(handle);
    // The reset clears the manifest callbacks, whose write target is ManifestStream, before the
    // handle is used again.
    curl_easy_reset(handle);
    if (result != CURLE_OK) {
        FailureReport("Could not download " + Url + "\n" + curl_easy_strerror(result));
        return EndBlock();
    }

    // 10.
    Pending.SetStatusText(UiText{}).SetSpeedText("");
    Sink.SetLabelsVisible(false);
    ApplyDisplay();

    // 11. The manifest.
    FileSet files;
    File self;
    if (!ParseManifest(ManifestStream, files, self, Sink)) {
        outcome_ = RunOutcome::ManifestRejected;
        return EndBlock();
    }

    // 12. The launcher itself.
    if (!self.path.empty()) {
        const int replaced = SelfUpdate(self);
        if (replaced == 1) {  // the application is ending
            outcome_ = RunOutcome::SelfUpdated;
            return;
        }
        if (replaced == -1) {
            outcome_ = RunOutcome::SelfUpdateFailed;
            return EndBlock();
        }
    }

    // 13-14. The local check.
    std::vector<File> Files(files.begin(), files.end());
    files.clear();
    // The manifest's newest timestamp is taken before the local check reduces the list.
    const File* manifestNewest = NewestEntry(Files);
    const double manifestTimestamp = manifestNewest ? manifestNewest->TimestampValue() : 0.0;
    if (Terminated()) {
        outcome_ = RunOutcome::Stopped;
        return EndBlock();
    }
    // A quick check needs a timestamp recorded by an earlier run, unless a full check was asked
    // for.
    const bool quick = !FullCheck && LastTimestamp != 0.0;
    CheckFiles(Files, quick, LastTimestamp);

    // 15-16.
    MoveLargeEntriesFirst(Files);
    // Both values are read before DownloadMissing appends its empty terminator entry.
    const bool nothingToFetch = Files.empty();
    const File* newest = NewestEntry(Files);
    const double newestTimestamp = newest ? newest->TimestampValue() : 0.0;

    // 17.
    if (!DownloadMissing(Files)) {
        outcome_ = RunOutcome::FetchFailed;
        // The window is closed without EndBlock.
        Sink.Close();
        return;
    }
    if (DigestMismatch) {
        // The file that did not match must be fetched again by the next quick check.
        outcome_ = RunOutcome::DigestMismatch;
    } else {
        const std::filesystem::path dataFile = DataFilePath(LauncherDir, ClientExe);
        // When files were fetched, only the newest fetched timestamp is recorded.
        if (!nothingToFetch) {
            RecordNewestTimestamp(dataFile, newestTimestamp, LastTimestamp);
        } else if (std::filesystem::is_directory(dataFile.parent_path().empty()
                                                     ? std::filesystem::path(".")
                                                     : dataFile.parent_path())) {
            // An installation found complete is checked quickly next time (without a
            // client folder there is no installation to vouch for).
            RecordNewestTimestamp(dataFile, manifestTimestamp, LastTimestamp);
        }
        outcome_ = nothingToFetch ? RunOutcome::UpToDate : RunOutcome::Fetched;
    }
    // 18.
    Files.clear();
    EndBlock();
}

// Sets the outcome, status and message but leaves the end of the run to the caller.
void TDownloaderThread::FailureReport(const std::string& reason) {
    outcome_ = RunOutcome::TransferFailed;
    Sink.SetStatusIndex(kStatusFailed);
    Sink.ShowMessage(UiText::Literal(reason), UiText::Literal("Unable to download..."),
                     MessageIcon::Error);
    Pending.SetStatusText(UiText::Entry(kStatusFailed));
    ApplyDisplay();
}

// Both bars are set to 1 of 1, the labels are hidden and the buttons are enabled again.
void TDownloaderThread::EndBlock() {
    Curl.reset();
    Sink.SetLabelsVisible(false);
    Pending.SetFileMax(1)
        .SetFilePosition(1)
        .SetTotalMax(1)
        .SetTotalPosition(1)
        .SetSizeText("")
        .SetSpeedText("");
    ApplyDisplay();
    Sink.SetTaskbarState(TaskbarState::NoProgress);
    ButtonsEnabled = true;
    Sink.ApplyButtons(ButtonsEnabled);
}

// Returning the full byte count lets libcurl go on; any other value would abort the transfer.
std::size_t TDownloaderThread::OnHeaderLine(char* data, std::size_t size, std::size_t count,
                                            void* user) {
    auto& self = *static_cast<TDownloaderThread*>(user);
    const std::size_t bytes = size * count;
    // Each Content-Length header resets both bars, with that length as their maximum.
    if (const auto length = ParseContentLength(std::string_view(data, bytes))) {
        self.Pending.SetFilePosition(0).SetFileMax(*length).SetTotalPosition(0).SetTotalMax(
            *length);
        self.ApplyDisplay();
    }
    return bytes;
}

std::size_t TDownloaderThread::OnManifestChunk(char* data, std::size_t size, std::size_t count,
                                               void* user) {
    auto& self = *static_cast<TDownloaderThread*>(user);
    const std::size_t bytes = size * count;
    self.ManifestStream.append(data, bytes);
    const std::uint64_t received = self.ManifestStream.size();
    self.Pending.SetSizeText(FormatManifestSizeText(received, self.Sink.TotalBarMaximum()))
        .SetFilePosition(static_cast<std::int64_t>(received))
        .SetTotalPosition(static_cast<std::int64_t>(received));
    self.NowTime = PerformanceCounter();
    // Ticks are turned into seconds with the frequency taken in the constructor.
    const double seconds =
        static_cast<double>(self.NowTime - self.MarkTime) / static_cast<double>(self.TickFrequency);
    if (seconds > 0) {  // the mean rate since the transfer began
        self.Pending.SetSpeedText(FormatSpeedText(static_cast<double>(received) / seconds));
    }
    self.ApplyDisplay();
    return bytes;
}

}  // namespace tavrune
