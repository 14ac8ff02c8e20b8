/*
 * Runs a search on its own thread and turns what it finds into rows of the list view. StartSearch
 * ends the former run, clears its results and remembers the new run's generation number. The
 * search thread only adds records to a queue under the mutex and asks for a wake-up. DrainQueue
 * then takes the queue on the UI thread, skips records of other generations, appends the rest to
 * the result collection and hands the new rows to the view. The results, the folder cache and the
 * flags are used without a lock, so they must stay on the UI thread.
 */
#include "filelist/gui/SearchList.h"

#include <wx/app.h>

#include <chrono>
#include <set>

#include "common/NameHelpers.h"
#include "filelist/FileListItem.h"
#include "filelist/ListPaneState.h"
#include "filelist/gui/FileListView.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellNamespace.h"

namespace orv {

namespace {
// How often the rows found meanwhile are shown: a few times a second, however many batches the
// search thread posts.
constexpr std::chrono::milliseconds kSearchShowInterval{200};

// The attribute bits a row carries. MakeRow uses the same mask whether it derives them itself or
// asks the folder, so both ways give the same set of bits.
constexpr uint32_t kRowAttributeMask = plat::shell::kAttrFolder | plat::shell::kAttrFileSystem |
                                       plat::shell::kAttrFileSysAncestor | plat::shell::kAttrLink |
                                       plat::shell::kAttrHiddenBit | plat::shell::kAttrGhosted;
}  // namespace

CSearchList::CSearchList(CFileListView& view, ListPaneState& state, const plat::shell::ShellNamespace& ns)
    : view_(view), state_(state), ns_(ns), wake_(kSearchShowInterval, [this] { DrainQueue(); }) {
    view_.onSearchRowsDropped = [this](const std::vector<std::string>& paths) { ForgetDroppedRows(paths); };
}

// The view's callback goes first, as it points at this object. The thread must have ended before
// the form is told. A run whose end is still queued is reported as stopped too, since the queue is
// not drained here.
CSearchList::~CSearchList() {
    view_.onSearchRowsDropped = nullptr;
    thread_.RequestStop();
    thread_.Wait();
    // The form learns that the search is over.
    if (searching_ && onEnded) onEnded(SearchOutcome::kStopped);
}

void CSearchList::StartSearch(const FindCriteria& criteria, bool recurse, bool findInPrevious) {
    SearchRunRequest request;
    request.folder = criteria.folder;
    request.recurse = recurse;
    request.filter = criteria.filter;
    request.content = criteria.content;
    request.findInPrevious = findInPrevious;
    // The shown rows are copied before BeginSearchRows starts the view anew below. If the view
    // shows something other than search rows, request.previous stays empty.
    if (findInPrevious && view_.ShowsSearchRows()) {
        // The rows as shown, with their marks and thumbnails; the test reads each file anew.
        for (size_t r = 0; r < view_.RowCount(); ++r) {
            const FileListItem& item = view_.Row(r);
            FoundFileInfo record;
            record.path = view_.RowFullPath(r);
            record.attributes = item.details.attributes & (kFoundReadOnly | kFoundHidden | kFoundDirectory);
            if (item.IsFolder()) record.attributes |= kFoundDirectory;
            record.size = item.details.size;
            record.modified = item.details.mtimeSec;
            record.marked = item.marked ? 1 : 0;
            record.SetThumbState(item.thumbnail);
            record.SetThumbSize(int32_t(item.thumbWidth), int32_t(item.thumbHeight));
            // Without a size that was read the record keeps its defaults; MakeRow takes only a
            // width and height above zero as a known size.
            if (item.pictureSizeRead) record.SetImageSize(int32_t(item.pictureWidth), int32_t(item.pictureHeight));
            request.previous.push_back(std::move(record));
        }
    }
    // The old thread has to be finished before the queue is cleared, or it could add another batch
    // afterwards.
    thread_.RequestStop();
    thread_.Wait();
    {
        // Whatever the old run still queued is dropped.
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
    }
    results_.Clear();
    folders_.clear();
    examined_ = 0;
    view_.BeginSearchRows();
    searching_ = true;
    stopped_ = false;
    // The new thread may post before its number is stored here. That does no harm, as the queue is
    // drained on this same thread, after the assignment.
    generation_ = thread_.Start(std::move(request));
}

// Only asks for the end: searching_ stays true until DrainQueue takes the run's end record.
void CSearchList::RequestStop() { thread_.RequestStop(); }

// Once the thread has ended nothing more is queued, so this one drain takes all that is left,
// without waiting for the wake-up.
void CSearchList::WaitForEnd() {
    thread_.Wait();
    DrainQueue();
}

// Called by the search thread, so it touches nothing but the queue, through Push.
void CSearchList::SearchBatch(uint64_t generation, std::vector<FoundFileInfo> records, uint64_t examined) {
    Queued q;
    q.generation = generation;
    q.records = std::move(records);
    q.examined = examined;
    Push(std::move(q));
}

void CSearchList::SearchEnded(uint64_t generation, SearchOutcome outcome, uint64_t examined) {
    Queued q;
    q.generation = generation;
    q.end = true;
    q.outcome = outcome;
    q.examined = examined;
    Push(std::move(q));
}

// The lock covers only the queue and is released before the wake-up is requested.
void CSearchList::Push(Queued q) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(q));
    }
    wake_.Request();
}

void CSearchList::DrainQueue() {
    std::deque<Queued> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap keeps the lock short: the search thread can go on queueing while rows are built
        // from the taken records.
        taken.swap(queue_);
    }
    // Rows from this index on are new to the view. With 120 rows kept and 30 more passing the
    // rule, firstRow is 120 and rows 120 to 149 are made.
    const size_t firstRow = results_.RowCount();
    bool ended = false;
    SearchOutcome outcome = SearchOutcome::kFinished;
    for (Queued& q : taken) {
        // A record from an earlier run must not get into the present results.
        if (q.generation != generation_) continue;
        // Replaced, not added up: the last record's count is the one reported.
        examined_ = q.examined;
        if (q.end) {
            // The end is only noted here and acted on after the loop, so that the last rows are in
            // the view before it is told that the search is over.
            ended = true;
            outcome = q.outcome;
            continue;
        }
        results_.Append(std::move(q.records), Rule());
    }
    ShowRowsFrom(firstRow);
    if (!taken.empty() && onProgress) onProgress(examined_);
    if (!ended) return;
    // Cleared before the callbacks, so a form that asks IsSearching from onEnded gets false.
    searching_ = false;
    stopped_ = outcome == SearchOutcome::kStopped;
    view_.EndSearchRows();
    if (onEnded) onEnded(outcome);
    if (results_.Totals().count > 0 && onDateSpan) onDateSpan(results_.Totals().earliest, results_.Totals().latest);
}

// Read from the pane's state each time, so a changed filter applies to the next batch; rows
// already shown follow it only after Refill.
SearchShowRule CSearchList::Rule() const {
    SearchShowRule rule;
    rule.includeFolders = state_.IncludeFolders();
    rule.typeFilter = state_.TypeFilter();
    rule.excludeTypes = state_.ExcludeTypes();
    return rule;
}

std::unique_ptr<FileListItem> CSearchList::MakeRow(const FoundFileInfo& record) {
    std::string folderPath;
    SplitPath(&folderPath, nullptr, record.path.native());
    // One bound folder serves all rows found in it, so 5000 hits in one folder bind it once. The
    // reference fills the map entry; a failed bind leaves it null and is tried again for the next
    // record.
    auto& folder = folders_[folderPath];
    if (!folder) {
        if (auto id = ns_.Parse(folderPath.empty() ? std::string("/") : folderPath)) folder = ns_.Bind(*id);
        if (!folder) return nullptr;
    }
    auto relative = plat::shell::ShellId::Child(std::string(GetFileNamePart(record.path.native())));
    if (!relative) return nullptr;
    auto item = std::make_unique<FileListItem>();
    item->folder = folder;
    item->relative = std::move(*relative);
    const std::string_view name = GetFileNamePart(record.path.native());
    // The length test comes first because size() - 8 would wrap around for a shorter name.
    const bool desktopEntry = name.size() >= 8 && name.substr(name.size() - 8) == ".desktop";
    if (record.notLink && !desktopEntry) {
        // The walk has just read the entry and it is no link: its kind is known, and the folder's
        // look at the file (a second stat by the whole path, a million times in a large search)
        // would give the same. A link (whose target decides) and a desktop entry (whose text can
        // make it a link) are looked at by the folder.
        item->shellAttributes = plat::shell::kAttrFileSystem;
        if (record.IsFolder()) item->shellAttributes |= plat::shell::kAttrFolder | plat::shell::kAttrFileSysAncestor;
        if (!name.empty() && name.front() == '.')
            item->shellAttributes |= plat::shell::kAttrHiddenBit | plat::shell::kAttrGhosted;
        item->shellAttributes &= kRowAttributeMask;
    } else {
        item->shellAttributes = folder->GetAttributes(item->relative, kRowAttributeMask);
    }
    if (!item->shellAttributes) {
        // Gone since it was found: shown from what the search read.
        item->shellAttributes = plat::shell::kAttrFileSystem;
        if (record.IsFolder()) item->shellAttributes |= plat::shell::kAttrFolder | plat::shell::kAttrFileSysAncestor;
    }
    // Taken from the record, so the row needs no further read for its details.
    item->details.size = record.size;
    item->details.mtimeSec = record.modified;
    item->details.attributes = static_cast<uint16_t>(record.attributes & 0xFFFF);
    item->details.detailsRead = true;
    item->marked = record.marked != 0;
    if (record.pictureWidth > 0 && record.pictureHeight > 0) {
        item->pictureWidth = uint32_t(record.pictureWidth);
        item->pictureHeight = uint32_t(record.pictureHeight);
        item->pictureSizeRead = true;
    }
    // A thumbnail carried over from the previous rows is shared, not loaded again; the flag marks
    // it as already requested.
    if (record.thumbState) {
        item->thumbnail = std::static_pointer_cast<const RgbaImage>(record.thumbState);
        item->thumbWidth = uint32_t(record.thumbWidth);
        item->thumbHeight = uint32_t(record.thumbHeight);
        item->thumbnailRequested = true;
    }
    return item;
}

void CSearchList::ShowRowsFrom(size_t firstRow) {
    std::vector<std::unique_ptr<FileListItem>> rows;
    for (size_t r = firstRow; r < results_.RowCount(); ++r)
        if (auto row = MakeRow(results_.RowRecord(r))) rows.push_back(std::move(row));
    view_.AppendSearchRows(std::move(rows));
}

// Rebuilds the view from the kept results, without a new search. While a search runs the rows are
// left open, and DrainQueue closes them when its end arrives.
void CSearchList::Refill() {
    results_.Refill(Rule());
    view_.BeginSearchRows();
    ShowRowsFrom(0);
    if (!searching_) view_.EndSearchRows();
}

// The view has dropped these rows itself, so only the results are brought in line. The indexes are
// collected first and removed after the loop, since removing while counting would shift the rows
// still to be tested.
void CSearchList::ForgetDroppedRows(const std::vector<std::string>& paths) {
    const std::set<std::string> gone(paths.begin(), paths.end());
    std::vector<size_t> rows;
    for (size_t r = 0; r < results_.RowCount(); ++r) {
        FoundFileInfo& record = results_.RowRecord(r);
        if (gone.count(record.path.string())) {
            record.SetMissing(true);
            rows.push_back(r);
        }
    }
    results_.RemoveRows(rows, false);
}

}  // namespace orv
