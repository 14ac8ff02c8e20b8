// The file search as a worker: a new search walks a folder tree with the folder scanner and
// tests every file against a SearchFilter (and the contained text); "Find in previous results"
// tests the records of the rows shown instead. Records that pass are posted to a sink in batches
// (every few tens of milliseconds), so rows appear while the search runs without one round trip
// per row. The sink's owner (the UI thread) owns the result collection; the worker never touches
// it. A stop request ends the walk after the entry being handled, and a content search inside a
// long file after its current read. The contents of several files are searched at once, on a
// few threads of the run's own; the records still reach the sink in the order of the walk.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/FolderScanner.h"
#include "docviewers/textsearch/ContentSearch.h"

namespace orv {

struct SearchRunRequest {
    std::filesystem::path folder;
    bool recurse = false;
    SearchFilter filter;
    // The contained text and its flags; an empty text means no content test.
    ContentSearchOptions content;
    // Find in previous results: `previous` holds the records of the shown rows in row order.
    bool findInPrevious = false;
    std::vector<FoundFileInfo> previous;
    std::chrono::milliseconds batchInterval{30};
    // The type code of a path (empty: the published opening-filter table).
    std::function<uint16_t(const std::filesystem::path&)> typeOf;
};

enum class SearchOutcome { kFinished, kStopped };

// Receives a run's results; called on the search thread. `generation` names the run.
class ISearchSink {
public:
    virtual ~ISearchSink() = default;
    // Records that passed, in the order found (subfolders of a new search included, each before
    // its contents), and the number of entries looked at so far.
    virtual void SearchBatch(uint64_t generation, std::vector<FoundFileInfo> records, uint64_t examined) = 0;
    virtual void SearchEnded(uint64_t generation, SearchOutcome outcome, uint64_t examined) = 0;
};

// Whether a file passes the filter with the exclude bit honoured ("Find in previous results").
// The test reads the file's current data.
bool PassesSearchFilter(const std::filesystem::path& path, const SearchFilter& filter, bool contentTest,
                        const FolderScanHooks& hooks);

// The threads a content search reads files on: one per processor, at most eight.
unsigned ContentSearchThreadCount();

class CSearchThread {
public:
    explicit CSearchThread(ISearchSink& sink) : sink_(sink) {}
    ~CSearchThread();
    CSearchThread(const CSearchThread&) = delete;
    CSearchThread& operator=(const CSearchThread&) = delete;

    // Starts a run (a running one is stopped and waited for first) and returns its generation.
    uint64_t Start(SearchRunRequest request);
    // Asks the running search to end; it posts what it found so far and ends.
    void RequestStop() { stop_.store(1); }
    // Waits for the run to end.
    void Wait();
    bool IsRunning() const { return running_.load(); }

private:
    void Run(SearchRunRequest request, uint64_t generation);

    ISearchSink& sink_;
    std::atomic<int> stop_{0};
    std::atomic<bool> running_{false};
    uint64_t generation_ = 0;
    std::thread thread_;
};

}  // namespace orv
