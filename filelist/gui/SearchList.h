#pragma once
// CSearchList: the search results of a list pane. It runs the search thread, takes the batches
// it posts on the UI thread a few times a second (one wake-up takes however many batches wait),
// keeps the result collection, and hands the rows it shows to the pane's list view, which draws,
// thumbnails and handles them like folder rows.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/event.h>

#include "common/gui/UiBatchCall.h"
#include "filelist/FindFormValues.h"
#include "filelist/SearchResults.h"
#include "filelist/SearchThread.h"

namespace plat::shell {
class ShellNamespace;
class ShellFolder;
}  // namespace plat::shell

namespace orv {

class CFileListView;
class ListPaneState;
struct FileListItem;

class CSearchList : public wxEvtHandler, private ISearchSink {
public:
    CSearchList(CFileListView& view, ListPaneState& state, const plat::shell::ShellNamespace& ns);
    ~CSearchList() override;

    // Starts a search: a new one empties the list, "find in previous results" tests the rows
    // shown. A search still running is stopped first.
    void StartSearch(const FindCriteria& criteria, bool recurse, bool findInPrevious);
    void RequestStop();
    bool IsSearching() const { return searching_; }
    // The last search ended at the user's Stop: its results are only what was found until then.
    bool WasStopped() const { return stopped_; }
    // Shows the rows again from the kept results under the pane's type filter and folder option
    // (also to come back to the results from a folder).
    void Refill();
    // Takes what the search thread posted (the queued event does the same).
    void DrainQueue();
    // Waits for the running search to end and takes its results (tests).
    void WaitForEnd();

    const SearchResults& Results() const { return results_; }
    const SearchTotals& Totals() const { return results_.Totals(); }
    uint64_t Examined() const { return examined_; }

    // Told on the UI thread: progress (entries looked at), the end of a search, and the span
    // of the found rows' dates when there are rows.
    std::function<void(uint64_t examined)> onProgress;
    std::function<void(SearchOutcome outcome)> onEnded;
    std::function<void(std::time_t earliest, std::time_t latest)> onDateSpan;

private:
    struct Queued {
        uint64_t generation = 0;
        bool end = false;
        SearchOutcome outcome = SearchOutcome::kFinished;
        uint64_t examined = 0;
        std::vector<FoundFileInfo> records;
    };

    void SearchBatch(uint64_t generation, std::vector<FoundFileInfo> records, uint64_t examined) override;
    void SearchEnded(uint64_t generation, SearchOutcome outcome, uint64_t examined) override;
    void Push(Queued q);
    SearchShowRule Rule() const;
    std::unique_ptr<FileListItem> MakeRow(const FoundFileInfo& record);
    void ShowRowsFrom(size_t firstRow);
    void ForgetDroppedRows(const std::vector<std::string>& paths);

    CFileListView& view_;
    ListPaneState& state_;
    const plat::shell::ShellNamespace& ns_;
    SearchResults results_;
    std::unordered_map<std::string, std::shared_ptr<plat::shell::ShellFolder>> folders_;
    uint64_t generation_ = 0;
    bool searching_ = false;
    bool stopped_ = false;
    uint64_t examined_ = 0;

    std::mutex mutex_;
    std::deque<Queued> queue_;
    gui::UiBatchCall wake_;        // takes the queue on the UI thread
    CSearchThread thread_{*this};  // last: its thread ends before the members above go
};

}  // namespace orv
