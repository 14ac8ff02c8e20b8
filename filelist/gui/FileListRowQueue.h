#pragma once
// The row sink of a folder fill over the toolkit's event queue: the fill thread appends records
// under a lock and wakes the window with one queued event; the window takes every record on the
// UI thread. The fill never waits for the window and never touches it.
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/event.h>

#include "filelist/FileListFill.h"

namespace orv {

wxDECLARE_EVENT(EVT_FILELIST_ROWS, wxThreadEvent);

struct RowQueueRecord {
    enum Kind { kBegin, kCount, kRows, kEnd, kRefresh, kImage, kTotals, kChange } kind = kBegin;
    uint64_t generation = 0;
    std::string title;
    size_t count = 0;
    std::vector<std::unique_ptr<FileListItem>> rows;
    FillOutcome outcome = FillOutcome::kFinished;
    FillTotals totals;
    RefreshResult refresh;
    ItemImageResult image;
    std::vector<TotalsResultRow> totalsRows;
    FolderChangeSet change;
};

class CQueuedRowSink : public FileListRowSink {
public:
    explicit CQueuedRowSink(wxEvtHandler* target) : target_(target) {}

    void BeginFill(uint64_t generation, const std::string& title) override;
    void SetItemCount(uint64_t generation, size_t count) override;
    void AddRows(uint64_t generation, std::vector<std::unique_ptr<FileListItem>> rows) override;
    void EndFill(uint64_t generation, FillOutcome outcome, const FillTotals& totals) override;
    void RefreshDone(uint64_t generation, RefreshResult result) override;
    void ItemImageReady(ItemImageResult result) override;
    void TotalsReady(std::vector<TotalsResultRow> rows) override;
    // What the folder watch saw (from its thread).
    void FolderChanged(FolderChangeSet&& change);

    // On the UI thread: every record queued so far, oldest first.
    std::deque<RowQueueRecord> Take();

private:
    void Push(RowQueueRecord record);

    wxEvtHandler* target_;
    std::mutex mutex_;
    std::deque<RowQueueRecord> queue_;
    bool wakePending_ = false;
};

}  // namespace orv
