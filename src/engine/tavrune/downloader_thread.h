#pragma once
// One update run on a background thread: fetch the manifest, replace the launcher when the
// server has a newer one, check the installation, fetch what is missing or changed, and
// record the newest installed timestamp.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tavrune/file_record.h"
#include "tavrune/http_transfer.h"
#include "tavrune/pending.h"
#include "tavrune/thread.h"
#include "tavrune/ui_sink.h"

namespace tavrune {

// Entries larger than this are fetched one per request, before all others.
inline constexpr std::int64_t SingleFileLimit = 9'437'184;  // 9 MiB
// A batched request is sent once the sizes gathered for it add up to more than this.
inline constexpr std::uint64_t BatchLimit = 18'874'368;  // 18 MiB

// What a window hands to an update run.
struct DownloadSettings {
    std::u16string BaseUrl;    // must end with "/"; requests are BaseUrl + a name
    std::u16string ClientExe;  // client path relative to the launcher's folder ("dir\tr.exe")
    bool FullCheck = false;    // verify every present file by its digest
    UiSink* Sink = nullptr;    // the labels, bars, buttons and language texts of the window
    bool SkipPeerVerify = false;
    bool SkipHostVerify = false;
    // The launcher's folder: data.dat lies in its client folder. Paths of the manifest
    // resolve against the working directory, which the launcher keeps at this folder.
    std::filesystem::path LauncherDir = ".";
    // The running launcher's executable (the self-update digests and replaces it); empty:
    // this process's own executable.
    std::filesystem::path LauncherExe;
    // The arguments the replaced launcher is started with after a self-update (a headless
    // front end passes its own options; the window passes none).
    std::vector<std::string> RestartArguments;
};

// How an update run ended, for front ends that report it (the headless one's exit code).
enum class RunOutcome {
    Running,
    UpToDate,          // status 7: nothing to fetch
    Fetched,           // status 6: every missing or changed file fetched
    TransferFailed,    // no handle, or the manifest transfer failed (status 3)
    ManifestRejected,  // "Error in XML file!"
    ErrorRaised,       // an error raised inside the run was shown with the error display
    SelfUpdated,       // the launcher was replaced; the application is ending
    SelfUpdateFailed,  // the new launcher was not fetched or did not match (status 3)
    FetchFailed,       // a file fetch failed; the close handler ran
    DigestMismatch,    // status 6, but a fetched file did not match its digest ("Hashes
                       // mismatch!" was shown); data.dat was not advanced
    Stopped,           // asked to stop before the installation was checked
};

// The 8 bytes of data.dat: the timestamp as a little-endian IEEE-754 double.
std::filesystem::path DataFilePath(const std::filesystem::path& launcherDir,
                                   std::u16string_view clientExe);
void WriteDataFile(const std::filesystem::path& path, double timestamp);

// Puts every entry larger than SingleFileLimit before all others, keeping their order; the
// terminator entry stays last.
void MoveLargeEntriesFirst(std::vector<File>& files);
// The first entry with the greatest timestamp (as doubles); nullptr for an empty list.
const File* NewestEntry(const std::vector<File>& files);
// Writes data.dat and updates `lastTimestamp` only for a strictly newer timestamp.
// Returns whether it wrote.
bool RecordNewestTimestamp(const std::filesystem::path& dataFile, double newest,
                           double& lastTimestamp);

class BzDecompressor;
class Md5Context;
class PartFile;

class TDownloaderThread : public Thread {
  public:
    // Shows "Address is not ending with "/"! (Did you use Kitmaker?)" and ends the process
    // with exit code 1 when BaseUrl does not end with "/".
    TDownloaderThread(bool createSuspended, const DownloadSettings& settings,
                      double& lastTimestamp);
    ~TDownloaderThread() override;

    RunOutcome Outcome() const { return outcome_; }

    // libcurl callbacks of the manifest transfer; `user` is the thread object.
    static std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnManifestChunk(char* data, std::size_t size, std::size_t count, void* user);
    // libcurl write callback of every compressed file transfer: decompresses, digests and
    // writes the files of the fetch list from `Current` on, advancing it at each stream end.
    static std::size_t OnPackedChunk(char* data, std::size_t size, std::size_t count, void* user);

    // The phases of a run, in the order Execute() calls them.
    // 0: the running launcher is current (or the entry is unusable); 1: the replacement was
    // fetched, the update script started and the application asked to end; -1: the fetch
    // failed or the fetched copy did not match, reported.
    int SelfUpdate(const File& own);
    // Keeps in `files` only the entries to fetch (critical ones first), followed by a
    // terminator entry when any remain; sets Total to the sum of their sizes.
    void CheckFiles(std::vector<File>& files, bool quick, double savedTimestamp);
    // Fetches the list to its terminator entry. False after a failed request was reported.
    bool DownloadMissing(std::vector<File>& files);
    // Creates every folder the list's paths need, parents first. False after a failure was
    // reported.
    bool CreateDirectories(const std::vector<File>& files);

    std::uint64_t TotalBytes() const { return Total; }
    const std::u16string& LastServerText() const { return LastServerText_; }
    int LastBzResult() const { return LastBzResult_; }
    // True when a file of this run did not match its digest.
    bool AnyDigestMismatch() const { return DigestMismatch; }
    // The running launcher's executable.
    const std::filesystem::path& LauncherExecutable() const { return LauncherExe; }

  protected:
    void Execute() override;

  private:
    void Run();
    void FailureReport(const std::string& reason);
    void EndBlock();
    void ApplyDisplay() { Sink.ApplyDisplay(Pending.TakeRaised()); }
    // OnPackedChunk's steps.
    std::size_t ConsumePiece(const char* data, std::size_t n);
    bool OpenCurrent(bool firstOfPhase);
    bool FinishCurrent();
    void AdvanceCurrent();
    void ReportProgress();
    void CloseFile();
    // DownloadMissing's steps.
    bool FetchSingle();
    bool FetchBatches();
    bool FailSingle();
    bool FailBatch();
    bool CreateEmptyFile();
    void SetFailedStatus();
    TlsOptions Tls() const { return {SkipPeerVerify, SkipHostVerify}; }

  public:
    // Copies of the settings.
    const std::u16string BaseUrl;
    const std::u16string ClientExe;
    const bool FullCheck;
    UiSink& Sink;
    const bool SkipPeerVerify;
    const bool SkipHostVerify;
    const std::filesystem::path LauncherDir;
    const std::filesystem::path LauncherExe;
    const std::vector<std::string> RestartArguments;

  private:
    double& LastTimestamp;       // the settings' timestamp, updated in place by the run
    std::string Url;             // address of the current request
    std::string ManifestStream;  // body of the manifest transfer
    CurlEasy Curl;               // the shared handle of the run
    std::uint64_t Received = 0;
    std::uint64_t Total = 0;
    std::uint64_t ReceivedAtMark = 0;
    std::int64_t MarkTime = 0;
    std::int64_t NowTime = 0;
    std::int64_t TickFrequency = 0;
    bool ButtonsEnabled = false;
    class Pending Pending;
    RunOutcome outcome_ = RunOutcome::Running;

    // The fetch list of the current phase and the entry whose data is being written.
    std::vector<File>* FetchList = nullptr;
    std::size_t CurrentIndex = 0;
    File* Current = nullptr;
    File EndOfList;                  // stands for a missing terminator entry; never written
    std::unique_ptr<PartFile> file;  // output of Current, under a temporary name
    int LastBzResult_ = 0;
    // Only one update thread runs, so the decompression stream and digest live here.
    std::unique_ptr<BzDecompressor> Stream;
    std::unique_ptr<Md5Context> Digest;
    std::u16string LastServerText_;  // the last reply piece that was not bzip2 data
    std::string LauncherFileName;    // file-name part of the running executable
    bool DigestMismatch = false;
};

}  // namespace tavrune
