#pragma once
// The background fill of a folder list: enumerate the folder through the namespace (stat data
// only when the sort key or the caller needs it), filter, sort with keys collected during the
// enumeration, and hand the rows to the view in batches. The newest request stops the running
// fill at its next item; the rows of a stopped fill that never reached the view are freed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/WorkerPool.h"
#include "filelist/FileListItem.h"
#include "filelist/FileListJobs.h"
#include "filelist/FileListRefresh.h"
#include "filelist/ListRunGate.h"

namespace orv {

enum class FillOutcome {
    kFinished,    // every row was handed over
    kStopped,     // a newer request (or closing) stopped it
    kNotBound,    // the folder could not be bound: nothing listed
    kIncomplete,  // the folder vanished or failed while it was read: the rows read so far are listed
};

// What the fill tells the view. Called on the fill thread: an implementation posts to the UI
// (MessageSink) and never waits for it. Every call carries the run's generation; the view drops
// calls of a generation older than the newest it has seen.
class FileListRowSink {
public:
    virtual ~FileListRowSink() = default;
    // The list is reset for a new folder (title = the folder's display text).
    virtual void BeginFill(uint64_t generation, const std::string& title) = 0;
    // The final row count, announced before the first rows.
    virtual void SetItemCount(uint64_t generation, size_t count) = 0;
    // The next rows in list order; the view owns them from here on.
    virtual void AddRows(uint64_t generation, std::vector<std::unique_ptr<FileListItem>> rows) = 0;
    virtual void EndFill(uint64_t generation, FillOutcome outcome, const FillTotals& totals) = 0;
    // A refresh run's comparison (not called for a stopped refresh).
    virtual void RefreshDone(uint64_t generation, RefreshResult result) {
        (void)generation;
        (void)result;
    }
    // The picture or icon an image job made for a row.
    virtual void ItemImageReady(ItemImageResult result) { (void)result; }
    // The details and picture sizes the totals job read.
    virtual void TotalsReady(std::vector<TotalsResultRow> rows) { (void)rows; }
};

struct FillRequest {
    plat::shell::ShellId absolute;                     // the folder to list
    std::shared_ptr<plat::shell::ShellFolder> folder;  // already bound, or null to bind on the fill thread
    std::string title;
    std::string typeFilter = "*";  // "*" or "*.*" for all types, else ".jpg;.png;" (folders too are filtered)
    bool showHidden = true;        // ShowHiddenFiles
    bool wantDetails = false;      // stat every row during the fill (details view columns, totals)
    // A folder without a local path (the Trash, Computer, a GIO location): its items need not be
    // files of a file system, and its folders show whatever the filter.
    bool namespaceFolder = false;
    ListSortState sort;
    size_t batchSize = 256;
};

struct RefreshRequest {
    FillRequest list;  // the folder and the options of the fill that made the rows
    std::vector<RefreshRowKey> shown;
    FolderChangeSet changed;
};

class CFileListFill {
public:
    // `ns` binds requests that come without a folder; it must outlive the fill.
    CFileListFill(FileListRowSink& sink, const plat::shell::ShellNamespace* ns);
    ~CFileListFill();  // Close()

    // Starts a fill and returns at once with its generation. `releaseAfter` (the rows of the
    // folder shown before) is let go on the fill thread once this run has ended, so that freeing
    // a large list holds up neither the window nor the new rows.
    uint64_t StartFolderFill(FillRequest request, std::shared_ptr<void> releaseAfter = nullptr);
    // Lists the folder again and compares it with the rows shown (the sink's RefreshDone gets the
    // result) and returns its generation. The caller starts it once the sink has seen the end of
    // the previous fill or refresh (whose run may still be returning: the refresh queues behind
    // it). A fill started meanwhile stops it, and its result then has an older generation.
    uint64_t StartRefresh(RefreshRequest request);
    // A fill, relayout or refresh holds the list.
    bool IsFillRunning() const { return gate_.IsRunning(); }
    uint64_t Generation() const { return gate_.Generation(); }
    // Stops the running fill and waits for it and for the worker pool.
    void Close();
    // Asks the running fill to stop and returns at once.
    void Stop() { gate_.Stop(); }

    ListRunGate& Gate() { return gate_; }
    // The list's pool for work on single rows. Its threads are made on the first call, once for
    // the life of the list; each new fill discards the jobs the previous fill left queued.
    CWorkerPool& Pool();

private:
    void Run(const FillRequest& request, std::stop_token stop, uint64_t generation);
    void RunRefresh(const RefreshRequest& request, std::stop_token stop, uint64_t generation);
    // What a fill gathers of each entry before its row is made, in the order read: the id, the
    // attributes, the details (up to the last entry that came with them) and, sorting by name,
    // the name keys.
    struct Gathered {
        std::vector<plat::shell::ShellId> ids;
        std::vector<uint32_t> attributes;
        std::vector<ShellFindData> details;
        NameKeyBlock keys;
        // Keeps the first `rows` entries (after a failed allocation).
        void Truncate(size_t rows);
    };
    // Enumerates a request's folder (filters, sort keys). kStopped when stopped; `outOfMemory` set
    // when entries could not be kept (what was gathered is kept). A fill gathers its entries in
    // `gathered`; a refresh (with a differ) only looks the shown rows up and gives the differ
    // rows for the new ones.
    plat::shell::EnumResult EnumerateRows(const FillRequest& request, plat::shell::ShellFolder& folder,
                                          const std::shared_ptr<plat::shell::ShellFolder>& owner, std::stop_token stop,
                                          bool& outOfMemory, RefreshDiffer* differ, Gathered* gathered);
    // Makes the rows of the gathered entries in `order` (the order read when null), with their
    // handles and sort texts, adding each to `totals`. False when memory ran out: the rows made
    // so far are kept. Returns early when stopped.
    bool MakeRows(const FillRequest& request, Gathered& gathered,
                  const std::shared_ptr<plat::shell::ShellFolder>& owner, const std::vector<uint32_t>* order,
                  std::stop_token stop, std::vector<std::unique_ptr<FileListItem>>& items, FillTotals& totals);

    FileListRowSink& sink_;
    const plat::shell::ShellNamespace* ns_;
    CWorkerPool pool_;
    std::once_flag poolStarted_;
    uint64_t nextHandle_ = 1;  // used on fill threads only, one run at a time
    ListRunGate gate_;         // last member: its threads end before the others go
};

// Whether a name matches a type filter: ";"-separated patterns ("*.bmp", "img??.*") or bare
// extensions (".bmp"), compared without case.
bool MatchesTypeFilter(std::string_view name, std::string_view filter);
// True for the filters that list every type.
bool IsAllTypesFilter(std::string_view filter);

}  // namespace orv
