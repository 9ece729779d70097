/*
 * Publishes a game folder into a server root as one bzip2 stream per file plus the files.xml
 * manifest. Publish runs in fixed phases: it checks that the two folders do not nest, scans the
 * game and collects every refused name, takes the server root's lock, reads the previous manifest,
 * digests all files in parallel and compresses only those whose content or stream differs, then
 * writes the manifest and finally removes obsolete streams. Work is staged in a folder inside the
 * server root and moved in with renames, so new streams are on disk before the manifest that names
 * them. Worker threads share WorkItem slots by index and atomic Counters read by an optional
 * progress reporter.
 */
#include "publisher.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "content_digest.h"
#include "game_scan.h"
#include "manifest_format.h"
#include "relative_path.h"
#include "tavrune/file_io.h"
#include "unique_dir.h"

namespace tavrune {

namespace {

namespace fs = std::filesystem;

// Also reserved as a top-level folder name by FindLayoutProblems, so no stream folder can take it.
constexpr const char* kManifestName = "files.xml";
// Streams and the new manifest are written here first, then renamed into place; being inside
// the server root keeps every rename on one file system.
constexpr const char* kStagingName = ".tavrune-publish";
// 1 MiB, used for every read of game content and for the compressor's output buffer.
constexpr std::size_t kIoBlock = 1 << 20;

// Every failure after the name checks is reported as kFailed; only refused names use
// kRefusedNames.
[[noreturn]] void Fail(const std::string& message) {
    throw PublishError(PublishError::Kind::kFailed, message);
}

// Reads errno when called, so it must follow the failing call before anything else can overwrite
// errno.
[[noreturn]] void FailErrno(const std::string& what) { Fail(what + ": " + std::strerror(errno)); }

// Manifest paths use backslashes while scanned paths use "/": "data/a.pak" becomes "data\a.pak".
// Every lookup in previous_streams and previous_timestamps goes through this.
std::string ToBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// realpath with a null buffer allocates the result, which the unique_ptr frees. Resolving symlinks
// lets IsInside compare the real locations of both folders.
std::string RealPathOf(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        FailErrno("cannot resolve " + path);
    }
    return real.get();
}

// The real path a folder has or will have once created (its parent must exist).
std::string RealPathOfFutureFolder(const std::string& path) {
    // An existing folder is resolved directly; otherwise the absolute, normalized path's parent is
    // resolved and the last component is appended.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return RealPathOf(path);
    }
    fs::path absolute = fs::absolute(fs::path(path)).lexically_normal();
    // With a trailing separator, "/srv/out/" has an empty filename, so stepping to "/srv/out"
    // makes the parent "/srv" and the name "out".
    if (!absolute.has_filename()) {
        absolute = absolute.parent_path();
    }
    return RealPathOf(absolute.parent_path().string()) + "/" + absolute.filename().string();
}

// Prefix test on whole components: "/srv/game/x" is inside "/srv/game", but "/srv/gamedata" is
// not, because the character after the prefix is 'd', not '/'. When outer is "/", every absolute
// path is inside.
bool IsInside(const std::string& inner, const std::string& outer) {
    return inner == outer ||
           (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
            (outer == "/" || inner[outer.size()] == '/'));
}

// write may accept fewer bytes than asked, so it loops until all are written, retrying when a
// signal interrupts it.
void WriteAll(int fd, const char* data, std::size_t size, const std::string& what) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot write " + what);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A missing file gives nullopt (a first publication); any other open or read error fails. The
// whole content is returned.
std::optional<std::string> ReadFileAt(int dir_fd, const char* name) {
    UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        FailErrno(std::string("cannot open ") + name);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno(std::string("cannot read ") + name);
        }
        if (n == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

// The staging folder: removed with whatever is left in it when the publication ends.
class StagingDir {
  public:
    // Leftovers are removed first so mkdirat does not fail with EEXIST after an interrupted run.
    explicit StagingDir(int root_fd) : root_fd_(root_fd) {
        RemoveLeftovers();
        if (::mkdirat(root_fd_, kStagingName, 0755) != 0) {
            FailErrno(std::string("cannot create the staging folder ") + kStagingName);
        }
        fd_.Reset(::openat(root_fd_, kStagingName, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd_.Valid()) {
            FailErrno(std::string("cannot open the staging folder ") + kStagingName);
        }
    }
    // Runs on success and during unwinding, so staged streams that were never moved in and a
    // staged manifest are always deleted.
    ~StagingDir() { RemoveLeftovers(); }
    StagingDir(const StagingDir&) = delete;
    StagingDir& operator=(const StagingDir&) = delete;

    int fd() const { return fd_.Get(); }

  private:
    // Only files lie in the staging folder (a crashed earlier run may have left some).
    void RemoveLeftovers() {
        // O_NOFOLLOW keeps a symlink of this name from being followed into another folder. No
        // result here is checked, so nothing in this path throws, which the destructor depends on.
        UniqueFd dir(
            ::openat(root_fd_, kStagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.Valid()) {
            // fdopendir takes over the released descriptor; UniqueDir then closes it with the
            // listing.
            if (DIR* raw = ::fdopendir(dir.Release())) {
                UniqueDir listing(raw);
                while (dirent* entry = ::readdir(listing.get())) {
                    std::string name = entry->d_name;
                    if (name != "." && name != "..") {
                        ::unlinkat(::dirfd(listing.get()), name.c_str(), 0);
                    }
                }
            }
        }
        ::unlinkat(root_fd_, kStagingName, AT_REMOVEDIR);
    }

    int root_fd_;
    UniqueFd fd_;
};

// A stream named by the previous manifest: its content hash and stream size, compared against the
// current file to decide reuse.
struct PreviousStream {
    std::string hash;
    std::int64_t size = 0;
};

// One per published file. Inputs are filled before the parallel phase; each worker writes the
// result fields only of its own index, so the items need no lock.
struct WorkItem {
    GameFile file;
    bool is_self = false;
    bool critical = false;
    bool once = false;
    std::string stream_path;  // relative, "/"-separated, ".bz2" appended
    // Points into previous_streams; std::map nodes do not move, so the pointer stays valid while
    // the map lives.
    const PreviousStream* previous = nullptr;
    // results
    std::string hash;
    std::int64_t stream_size = 0;
    bool reused = false;
    std::string staged_name;
};

// Updated by the workers and read by the progress reporter while they run, hence atomic.
class Counters {
  public:
    std::atomic<std::size_t> files_done{0};
    std::atomic<std::uint64_t> bytes_read{0};
    std::atomic<std::size_t> changed{0};
};

// First reading of a file: its hex digest decides whether a previous stream can be reused.
std::string DigestFileAt(int game_fd, const std::string& rel, Counters& counters) {
    UniqueFd fd(::openat(game_fd, rel.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        FailErrno("cannot open " + PrintableName(rel));
    }
    ContentDigest digest;
    std::unique_ptr<char[]> buffer(new char[kIoBlock]);
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer.get(), kIoBlock);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot read " + PrintableName(rel));
        }
        if (n == 0) {
            return digest.Hex();
        }
        digest.Update(buffer.get(), static_cast<std::size_t>(n));
        counters.bytes_read += static_cast<std::uint64_t>(n);
    }
}

// Owns a bz_stream from init to end. The level is passed as bzip2's block size in hundreds of
// kilobytes, with verbosity and work factor 0, the library's defaults.
class CompressStream {
  public:
    explicit CompressStream(int level) {
        if (BZ2_bzCompressInit(&strm_, level, 0, 0) != BZ_OK) {
            Fail("the bzip2 compressor could not start");
        }
    }
    ~CompressStream() { BZ2_bzCompressEnd(&strm_); }
    CompressStream(const CompressStream&) = delete;
    CompressStream& operator=(const CompressStream&) = delete;
    bz_stream* get() { return &strm_; }

  private:
    bz_stream strm_{};
};

// Compresses one game file into a staged stream; returns the stream's size. The content is
// digested again on the way so that a file changed since its first reading is noticed.
std::int64_t CompressFileAt(int game_fd, const WorkItem& item, int staging_fd, int level,
                            Counters& counters) {
    const std::string& rel = item.file.path;
    UniqueFd in(::openat(game_fd, rel.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) {
        FailErrno("cannot open " + PrintableName(rel));
    }
    UniqueFd out(::openat(staging_fd, item.staged_name.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.Valid()) {
        FailErrno("cannot create a stream for " + PrintableName(rel));
    }
    CompressStream stream(level);
    bz_stream* strm = stream.get();
    ContentDigest digest;
    std::unique_ptr<char[]> in_buf(new char[kIoBlock]);
    std::unique_ptr<char[]> out_buf(new char[kIoBlock]);
    std::int64_t written = 0;
    bool at_end = false;
    // Each block is fed with BZ_RUN until the compressor has taken all of it. The final read
    // returns 0, switching to BZ_FINISH with no input, and the inner loop drains output until
    // BZ_STREAM_END.
    while (!at_end) {
        ssize_t n = ::read(in.Get(), in_buf.get(), kIoBlock);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno("cannot read " + PrintableName(rel));
        }
        at_end = n == 0;
        digest.Update(in_buf.get(), static_cast<std::size_t>(n));
        counters.bytes_read += static_cast<std::uint64_t>(n);
        strm->next_in = in_buf.get();
        strm->avail_in = static_cast<unsigned>(n);
        int rc;
        do {
            strm->next_out = out_buf.get();
            strm->avail_out = kIoBlock;
            rc = BZ2_bzCompress(strm, at_end ? BZ_FINISH : BZ_RUN);
            if (rc < 0) {
                Fail("bzip2 compression of " + PrintableName(rel) + " failed (" +
                     std::to_string(rc) + ")");
            }
            // Whatever the compressor produced in this round, possibly nothing, is appended to the
            // stream and counted in its size.
            std::size_t produced = kIoBlock - strm->avail_out;
            WriteAll(out.Get(), out_buf.get(), produced, "a stream for " + PrintableName(rel));
            written += static_cast<std::int64_t>(produced);
        } while (at_end ? rc != BZ_STREAM_END : strm->avail_in > 0);
    }
    // The second digest must equal the first pass's hash written into the manifest; otherwise the
    // stream and its entry could disagree. The partly staged stream is deleted with the staging
    // folder.
    if (digest.Hex() != item.hash) {
        Fail(PrintableName(rel) + " changed while it was being published; publish again");
    }
    return written;
}

// Runs `task` for every index on `threads` threads; the first failure stops the others and
// is thrown again here.
void RunParallel(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t)>& task) {
    // next++ is an atomic fetch-add, so each index goes to exactly one worker.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_mutex;
    auto worker = [&] {
        for (;;) {
            std::size_t index = next++;
            // Once any task fails, workers take no new index; tasks already running finish first.
            if (index >= count || failed) {
                return;
            }
            try {
                task(index);
            } catch (...) {
                std::lock_guard lock(error_mutex);
                // Only the first exception is kept; later ones are dropped.
                if (!error) {
                    error = std::current_exception();
                }
                failed = true;
                return;
            }
        }
    };
    std::vector<std::jthread> pool;
    // The calling thread is one of the workers, so threads == 1 starts no extra thread.
    for (unsigned i = 1; i < threads; ++i) {
        pool.emplace_back(worker);
    }
    worker();
    // Destroying the jthreads joins them, so every task has ended before error is read.
    pool.clear();
    if (error) {
        std::rethrow_exception(error);
    }
}

// Opens (creating as needed) the folder that holds `stream_path` inside the server root.
UniqueFd OpenParentFolder(int root_fd, const std::vector<std::string>& components) {
    // A duplicate, so the caller's descriptor survives when current is replaced or destroyed.
    UniqueFd current(::dup(root_fd));
    // Every component but the last is a folder: "data/maps/a.pak.bz2" creates or opens "data",
    // then "data/maps". A single component returns the root itself.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const char* name = components[i].c_str();
        // An existing folder is fine; O_NOFOLLOW below then refuses a symlink in its place rather
        // than following it out of the server root.
        if (::mkdirat(current.Get(), name, 0755) != 0 && errno != EEXIST) {
            FailErrno("cannot create the folder " + PrintableName(components[i]));
        }
        UniqueFd next(
            ::openat(current.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            FailErrno("cannot open the folder " + PrintableName(components[i]) +
                      " in the server root");
        }
        current = std::move(next);
    }
    return current;
}

// Removes an old stream and then the folders it leaves empty.
void RemoveStream(int root_fd, const std::string& stream_path) {
    auto components = SplitRelativePath(stream_path);
    if (!components) {
        // Manifest paths are joined with "/" before use on disk.
        return;  // not a name this tool could have written
    }
    std::string rel = JoinWithSlash(*components);
    struct stat st {};
    // Only a regular file is removed; a folder or symlink at that path is left alone.
    if (::fstatat(root_fd, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    ::unlinkat(root_fd, rel.c_str(), 0);
    // Climbs toward the root removing each parent folder; the first one still holding something
    // stops the climb.
    while (components->size() > 1) {
        components->pop_back();
        if (::unlinkat(root_fd, JoinWithSlash(*components).c_str(), AT_REMOVEDIR) != 0) {
            break;
        }
    }
}

// Refuses layouts the server root cannot hold: a stream whose name is also a folder of
// other streams, and folders that take the manifest's or the staging folder's name.
void FindLayoutProblems(const std::vector<WorkItem>& items, std::vector<std::string>& problems) {
    // Every proper prefix ending before a "/": "data/sub/a.pak.bz2" adds "data" and "data/sub".
    std::set<std::string> folders;
    for (const auto& item : items) {
        for (std::size_t slash = item.stream_path.find('/'); slash != std::string::npos;
             slash = item.stream_path.find('/', slash + 1)) {
            folders.insert(item.stream_path.substr(0, slash));
        }
    }
    for (const auto& item : items) {
        // For example a file "x.bz2" and a file "x.bz2/y" would need "x.bz2" to be both a stream
        // and a folder.
        if (folders.count(item.stream_path)) {
            problems.push_back(PrintableName(item.file.path) + ": its stream " +
                               PrintableName(item.stream_path) +
                               " would have the name of a folder of the game");
        }
    }
    // Prefixes are whole paths, so only a top-level folder can match these names.
    for (const char* reserved : {kManifestName, kStagingName}) {
        if (folders.count(reserved)) {
            problems.push_back(std::string(reserved) +
                               ": a folder of this name cannot be published (the name is "
                               "the publisher's own)");
        }
    }
}

void FindCaseClashes(const std::vector<GameFile>& files, std::vector<std::string>& problems) {
    // Maps each fold key to the first path that produced it; later paths are reported against that
    // first one. The pointers stay valid because files is not modified here.
    std::unordered_map<std::string, const std::string*> seen;
    for (const auto& file : files) {
        auto [it, inserted] = seen.emplace(CaseFoldKey(file.path), &file.path);
        if (!inserted) {
            problems.push_back(PrintableName(file.path) + ": differs from " +
                               PrintableName(*it->second) +
                               " only in letter case (the launcher treats them as one file)");
        }
    }
}

// Wall-clock time, because manifest timestamps are compared across publications; elapsed time uses
// the steady clock instead.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

PublishSummary Publish(const PublishOptions& options,
                       const std::function<void(const PublishProgress&)>& on_progress) {
    // Steady clock, so summary.seconds is unaffected by clock changes.
    const auto started = std::chrono::steady_clock::now();

    UniqueFd game_fd(::open(options.game_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!game_fd.Valid()) {
        FailErrno("cannot open the game folder " + options.game_dir);
    }
    const std::string real_game = RealPathOf(options.game_dir);
    const std::string real_root = RealPathOfFutureFolder(options.server_root);
    // Checked both ways, before anything is written, so streams can never land inside the scanned
    // game folder or the game inside the server root.
    if (IsInside(real_root, real_game) || IsInside(real_game, real_root)) {
        Fail("the game folder and the server root must not lie inside one another");
    }
    // What to publish; every refused name is collected before anything is written.
    GameScan scan = ScanGameFolder(game_fd.Get(), real_game, options.rules);
    // Problems from the scan, case clashes, --self and layout are all gathered so the user sees
    // every refused name at once.
    std::vector<std::string> problems = std::move(scan.problems);
    FindCaseClashes(scan.files, problems);
    std::optional<std::string> self_rel;
    if (options.self_path) {
        auto components = SplitRelativePath(*options.self_path);
        if (!components) {
            problems.push_back(PrintableName(*options.self_path) +
                               ": --self needs a path inside the game folder");
        } else {
            self_rel = JoinWithSlash(*components);
            bool found = std::any_of(scan.files.begin(), scan.files.end(),
                                     [&](const GameFile& f) { return f.path == *self_rel; });
            if (!found) {
                problems.push_back(PrintableName(*self_rel) +
                                   ": --self names no published file of the game folder");
            } else if (self_rel->find_first_of("%\"") != std::string::npos) {
                // The launcher refuses to update itself under such a name.
                problems.push_back(PrintableName(*self_rel) +
                                   ": the launcher's file name must not hold \"%\"");
            }
        }
    }

    std::vector<WorkItem> items;
    items.reserve(scan.files.size());
    for (auto& file : scan.files) {
        WorkItem item;
        // The launcher's own file gets the manifest's self entry and is never critical or once.
        item.is_self = self_rel && file.path == *self_rel;
        item.critical = !item.is_self && options.rules.IsCritical(file.path);
        item.once = !item.is_self && options.rules.IsOnce(file.path);
        item.stream_path = file.path + ".bz2";
        item.file = std::move(file);
        items.push_back(std::move(item));
    }
    FindLayoutProblems(items, problems);
    // Thrown before the server root is created or opened, so a refusal leaves it untouched.
    if (!problems.empty()) {
        throw PublishError(PublishError::Kind::kRefusedNames,
                           "the game folder holds names that cannot be published; nothing "
                           "was published",
                           std::move(problems));
    }

    // Only the last component is created; a missing parent fails here.
    if (::mkdir(options.server_root.c_str(), 0755) != 0 && errno != EEXIST) {
        FailErrno("cannot create the server root " + options.server_root);
    }
    UniqueFd root_fd(::open(options.server_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd.Valid()) {
        FailErrno("cannot open the server root " + options.server_root);
    }
    // Non-blocking exclusive lock on the root folder, held until root_fd closes when Publish
    // returns or throws.
    if (::flock(root_fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        Fail("another publication into " + options.server_root + " is running");
    }

    // The previous publication: its streams may be reused and its timestamps kept.
    std::optional<std::string> previous_bytes = ReadFileAt(root_fd.Get(), kManifestName);
    Manifest previous;
    if (previous_bytes) {
        try {
            previous = ReadManifest(*previous_bytes);
        } catch (const ManifestReadError& e) {
            Fail(std::string("the server root's files.xml cannot be read (") + e.what() +
                 "); move it away to publish afresh");
        }
    }
    std::map<std::string, PreviousStream> previous_streams;
    std::map<std::string, std::optional<std::uint64_t>> previous_timestamps;
    // Starts at -INFINITY so the first finite timestamp wins; NaN timestamps are skipped.
    double newest_previous = -INFINITY;
    // The previous self stream can be reused too, but it carries no timestamp.
    if (previous.self) {
        previous_streams.emplace(previous.self->path,
                                 PreviousStream{previous.self->hash, previous.self->size});
    }
    for (const auto& entry : previous.entries) {
        previous_streams.emplace(entry.path, PreviousStream{entry.hash, entry.size});
        previous_timestamps.emplace(entry.path, entry.timestamp);
        if (entry.timestamp) {
            double seconds = TimestampSeconds(*entry.timestamp);
            // An infinite timestamp is refused because nextafter of infinity stays infinity, so no
            // newer stamp could follow it.
            if (std::isinf(seconds) && seconds > 0) {
                Fail("the server root's files.xml gives \"" + entry.path +
                     "\" an infinite timestamp, which no later one can pass; move it away to "
                     "publish afresh");
            }
            if (!std::isnan(seconds)) {
                newest_previous = std::max(newest_previous, seconds);
            }
        }
    }

    for (auto& item : items) {
        // Manifest keys use backslashes, so the scanned path is converted before lookup.
        if (auto it = previous_streams.find(ToBackslashes(item.file.path));
            it != previous_streams.end()) {
            item.previous = &it->second;
        }
    }

    // Digest every file; compress the new and changed ones into the staging folder.
    StagingDir staging(root_fd.Get());
    Counters counters;
    const unsigned threads =
        options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    std::atomic<bool> done{false};
    std::jthread reporter;
    if (on_progress) {
        // Reports about every 200 ms but checks done every 20 ms, so stopping waits at most one
        // short sleep. The four counters are read one by one, not as one snapshot.
        reporter = std::jthread([&] {
            while (!done) {
                on_progress(
                    {counters.files_done, items.size(), counters.bytes_read, counters.changed});
                for (int i = 0; i < 10 && !done; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        });
    }
    // Must run on both paths: the reporter loops on done, not on its stop token, so destroying the
    // jthread without setting done would join forever.
    auto stop_reporter = [&] {
        done = true;
        if (reporter.joinable()) {
            reporter.join();
        }
    };
    try {
        RunParallel(items.size(), threads, [&](std::size_t index) {
            WorkItem& item = items[index];
            item.hash = DigestFileAt(game_fd.Get(), item.file.path, counters);
            // Reuse needs the same content hash and an existing regular stream of the recorded,
            // non-zero size; anything else is compressed again.
            if (item.previous && item.previous->hash == item.hash) {
                struct stat st {};
                if (::fstatat(root_fd.Get(), item.stream_path.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
                        0 &&
                    S_ISREG(st.st_mode) && st.st_size == item.previous->size &&
                    item.previous->size > 0) {
                    item.reused = true;
                    item.stream_size = item.previous->size;
                }
            }
            if (!item.reused) {
                // Named by index, so concurrent workers never share a staged file.
                item.staged_name = std::to_string(index) + ".bz2";
                item.stream_size = CompressFileAt(game_fd.Get(), item, staging.fd(),
                                                  options.compression_level, counters);
                ++counters.changed;
            }
            ++counters.files_done;
        });
    } catch (...) {
        stop_reporter();
        throw;
    }
    stop_reporter();
    // A last report after the reporter stopped, with the final counts.
    if (on_progress) {
        on_progress({counters.files_done, items.size(), counters.bytes_read, counters.changed});
    }

    // Changed files get this publication's timestamp, newer than every earlier one.
    double now = NowSeconds();
    // When the clock is not after the newest previous stamp, the next representable double above
    // it is used: newest 1000.5, now 999 gives a value just above 1000.5.
    if (!(now > newest_previous)) {
        now = std::nextafter(newest_previous, INFINITY);
    }
    const std::uint64_t publication_stamp = TimestampBits(now);

    Manifest manifest;
    PublishSummary summary;
    // Entries follow the scan's file order.
    for (const auto& item : items) {
        summary.bytes_in += item.file.size;
        summary.bytes_out += static_cast<std::uint64_t>(item.stream_size);
        if (item.reused) {
            ++summary.reused;
        } else {
            ++summary.changed;
            summary.compressed_in += item.file.size;
            summary.compressed_out += static_cast<std::uint64_t>(item.stream_size);
        }
        std::string path = ToBackslashes(item.file.path);
        if (item.is_self) {
            manifest.self = SelfEntry{path, item.stream_size, item.hash};
            continue;
        }
        ManifestEntry entry;
        entry.critical = item.critical;
        entry.once = item.once;
        entry.size = item.stream_size;
        entry.hash = item.hash;
        // A reused stream keeps its previous timestamp, or none when the previous manifest gave it
        // none.
        if (item.reused) {
            auto it = previous_timestamps.find(path);
            entry.timestamp = it != previous_timestamps.end() ? it->second : std::nullopt;
        } else {
            entry.timestamp = publication_stamp;
        }
        entry.path = std::move(path);
        manifest.entries.push_back(std::move(entry));
    }
    summary.files = items.size();

    // New streams into place first, then the manifest in one rename, then the old streams
    // of removed files: a client never reads a manifest naming a stream that is absent.
    for (const auto& item : items) {
        // A reused stream is already in place and is not touched.
        if (item.reused) {
            continue;
        }
        auto components = SplitRelativePath(item.stream_path);
        UniqueFd parent = OpenParentFolder(root_fd.Get(), *components);
        // Renaming within one file system replaces an existing stream of this name in one step.
        if (::renameat(staging.fd(), item.staged_name.c_str(), parent.Get(),
                       components->back().c_str()) != 0) {
            FailErrno("cannot move the stream " + PrintableName(item.stream_path) + " into place");
        }
    }
    // One flush of the whole file system instead of one per stream: the streams are on disk
    // before the manifest that names them.
    if (summary.changed > 0 && ::syncfs(root_fd.Get()) != 0) {
        FailErrno("cannot write the streams to disk");
    }
    std::string manifest_bytes = WriteManifest(manifest);
    // An identical manifest is not rewritten, leaving manifest_written false.
    if (!previous_bytes || *previous_bytes != manifest_bytes) {
        const char* staged_manifest = "files.xml";
        UniqueFd out(::openat(staging.fd(), staged_manifest,
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!out.Valid()) {
            FailErrno("cannot create the new files.xml");
        }
        WriteAll(out.Get(), manifest_bytes.data(), manifest_bytes.size(), "the new files.xml");
        if (::fsync(out.Get()) != 0) {
            FailErrno("cannot write the new files.xml");
        }
        // The rename replaces files.xml in one step, so clients read either the old manifest or
        // the new one. Syncing the root folder afterwards records the rename on disk.
        if (::renameat(staging.fd(), staged_manifest, root_fd.Get(), kManifestName) != 0) {
            FailErrno("cannot move the new files.xml into place");
        }
        ::fsync(root_fd.Get());
        summary.manifest_written = true;
    }
    // Runs only after the new manifest is in place, so the old manifest never names a removed
    // stream. previous_streams includes the previous self entry, so a former launcher file that is
    // no longer published is removed as well.
    std::set<std::string> published;
    for (const auto& item : items) {
        published.insert(ToBackslashes(item.file.path));
    }
    for (const auto& [path, stream] : previous_streams) {
        if (!published.count(path)) {
            RemoveStream(root_fd.Get(), path + ".bz2");
            ++summary.removed;
        }
    }

    // Covers the whole publication, from opening the game folder onward.
    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return summary;
}

}  // namespace tavrune
