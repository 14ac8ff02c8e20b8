/*
 * Each sink call becomes one RowQueueRecord that sets only the fields its kind uses. Push and Take
 * share the queue and the wake flag under one mutex, so records come out in the order they were
 * pushed, whichever thread sent them.
 */
#include "filelist/gui/FileListRowQueue.h"

namespace orv {

wxDEFINE_EVENT(EVT_FILELIST_ROWS, wxThreadEvent);

void CQueuedRowSink::BeginFill(uint64_t generation, const std::string& title) {
    RowQueueRecord r;
    r.kind = RowQueueRecord::kBegin;
    r.generation = generation;
    r.title = title;
    Push(std::move(r));
}

void CQueuedRowSink::SetItemCount(uint64_t generation, size_t count) {
    RowQueueRecord r;
    r.kind = RowQueueRecord::kCount;
    r.generation = generation;
    r.count = count;
    Push(std::move(r));
}

void CQueuedRowSink::AddRows(uint64_t generation, std::vector<std::unique_ptr<FileListItem>> rows) {
    RowQueueRecord r;
    r.kind = RowQueueRecord::kRows;
    r.generation = generation;
    // The record now owns the items, so dropping a stale record frees them.
    r.rows = std::move(rows);
    Push(std::move(r));
}

void CQueuedRowSink::EndFill(uint64_t generation, FillOutcome outcome, const FillTotals& totals) {
    RowQueueRecord r;
    r.kind = RowQueueRecord::kEnd;
    r.generation = generation;
    r.outcome = outcome;
    r.totals = totals;
    Push(std::move(r));
}

void CQueuedRowSink::RefreshDone(uint64_t generation, RefreshResult result) {
    RowQueueRecord r;
    r.kind = RowQueueRecord::kRefresh;
    r.generation = generation;
    r.refresh = std::move(result);
    Push(std::move(r));
}

// Generation stays 0 here: the view matches images by row handle and handles them before its
// generation check.
void CQueuedRowSink::ItemImageReady(ItemImageResult result) {
    RowQueueRecord r;
    r.kind = RowQueueRecord::kImage;
    r.image = std::move(result);
    Push(std::move(r));
}

void CQueuedRowSink::TotalsReady(std::vector<TotalsResultRow> rows) {
    RowQueueRecord r;
    r.kind = RowQueueRecord::kTotals;
    r.totalsRows = std::move(rows);
    Push(std::move(r));
}

void CQueuedRowSink::FolderChanged(FolderChangeSet&& change) {
    RowQueueRecord r;
    r.kind = RowQueueRecord::kChange;
    r.change = std::move(change);
    Push(std::move(r));
}

void CQueuedRowSink::Push(RowQueueRecord record) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(record));
        // One wake-up in flight is enough: the window takes everything queued when it runs.
        if (!wakePending_) wakePending_ = wake = true;
    }
    // Posted after the lock is released; the toolkit deletes the event. Three pushes before a Take
    // post one event.
    if (wake) wxQueueEvent(target_, new wxThreadEvent(EVT_FILELIST_ROWS));
}

std::deque<RowQueueRecord> CQueuedRowSink::Take() {
    std::lock_guard lock(mutex_);
    // Reset under the same lock that empties the queue, or a record pushed in between could wait
    // without a wake-up. A Take called directly, as StopFill does, may leave a later event an
    // empty queue.
    wakePending_ = false;
    return std::exchange(queue_, {});
}

}  // namespace orv
