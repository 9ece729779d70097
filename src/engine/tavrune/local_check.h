#pragma once
// The local check: which entries of the manifest are present and correct, decided on one
// worker thread per processor.

#include <cstdint>
#include <mutex>
#include <vector>

#include "tavrune/file_record.h"
#include "tavrune/thread.h"

namespace tavrune {

class UiSink;

// Puts the critical entries first, keeping their order; the others may change places.
void MoveCriticalEntriesFirst(std::vector<File>& files);

// How a check decides one entry whose file exists.
enum class CheckDecision { Settled, CompareDigest, Fetch };
CheckDecision DecideExisting(const File& entry, int mode, double savedTimestamp);

// One worker of the local check. It takes entries by a shared index, under the shared lock,
// until it meets the terminator entry, and marks the ones found up to date as settled.
class TCheckerThread : public Thread {
  public:
    struct Shared {
        std::vector<File>* Entries;          // the list, ended by the terminator entry
        std::vector<std::uint8_t>* Settled;  // one flag per entry; each written by one thread
        std::int32_t* NextIndex;             // index of the next entry to take
        std::mutex* Lock;                    // guards NextIndex
        UiSink* Sink;                        // shows the taken index on the total bar
    };

    // Starts at once.
    TCheckerThread(int mode, double savedTimestamp, const Shared& shared);
    ~TCheckerThread() override;

    const int Mode;  // 0: full check, 1: quick check
    const double SavedTimestamp;

  protected:
    void Execute() override;

  private:
    Shared shared_;
    std::int64_t Index = 0;  // the entry taken last
};

}  // namespace tavrune
