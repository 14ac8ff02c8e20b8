#include "filelist/FileListFill.h"

#include <fnmatch.h>

#include <new>
#include <string>

#include "common/Notifier.h"
#include "common/ResourceText.h"

namespace orv {

using namespace plat::shell;

namespace {
constexpr unsigned kOutOfMemoryText = 483;
constexpr unsigned kPoolThreads = 10;

}  // namespace

bool MatchesTypeFilter(std::string_view name, std::string_view filter) {
    const std::string n(name);
    size_t pos = 0;
    while (pos <= filter.size()) {
        size_t end = filter.find(';', pos);
        if (end == std::string_view::npos) end = filter.size();
        std::string_view entry = filter.substr(pos, end - pos);
        pos = end + 1;
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
        if (entry.empty()) continue;
        // A bare extension (".jpg") stands for every name with it.
        std::string pattern = entry.front() == '.' ? "*" + std::string(entry) : std::string(entry);
        if (fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0) return true;
    }
    return false;
}

bool IsAllTypesFilter(std::string_view filter) { return filter.empty() || filter == "*" || filter == "*.*"; }

CFileListFill::CFileListFill(FileListRowSink& sink, const ShellNamespace* ns) : sink_(sink), ns_(ns) {}

CFileListFill::~CFileListFill() { Close(); }

void CFileListFill::Close() {
    gate_.StopAndWait();
    std::call_once(poolStarted_, [] {});  // a pool stopped by Close is not started afterwards
    pool_.Stop();
}

CWorkerPool& CFileListFill::Pool() {
    std::call_once(poolStarted_, [this] { pool_.Start(kPoolThreads); });
    return pool_;
}

uint64_t CFileListFill::StartFolderFill(FillRequest request) {
    return gate_.StartNewestWins([this, request = std::move(request)](std::stop_token stop, uint64_t generation) {
        Run(request, stop, generation);
    });
}

plat::shell::EnumResult CFileListFill::EnumerateRows(const FillRequest& request, ShellFolder& folder,
                                                     const std::shared_ptr<ShellFolder>& owner, std::stop_token stop,
                                                     std::vector<std::unique_ptr<FileListItem>>& items,
                                                     bool& outOfMemory, bool sortTexts) {
    EnumFlags flags;
    flags.includeHidden = request.showHidden;
    flags.wantData = request.wantDetails || request.sort.NeedsData();
    const bool allTypes = IsAllTypesFilter(request.typeFilter);
    const int key = request.sort.key;
    const bool needsSortText = sortTexts && (key == kColName || key == kColType);
    outOfMemory = false;
    return folder.Enumerate(flags, stop, [&](EnumEntry&& entry) {
        if (stop.stop_requested()) return false;
        if (!(entry.attributes & (kAttrFileSystem | kAttrFileSysAncestor))) return true;
        if (!allTypes && !MatchesTypeFilter(entry.id.FirstIdentity(), request.typeFilter)) return true;
        try {
            auto item = std::make_unique<FileListItem>();
            item->folder = owner;
            item->relative = std::move(entry.id);
            item->shellAttributes = entry.attributes;
            if (entry.data) {
                item->details.size = entry.data->size;
                item->details.mtimeSec = entry.data->mtimeSec;
                item->details.mtimeNsec = entry.data->mtimeNsec;
                item->details.attributes = entry.data->fileAttributes;
                item->details.detailsRead = true;
            }
            if (needsSortText) PrepareSortText(*item, key);
            item->handle = nextHandle_++;
            items.push_back(std::move(item));
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return false;  // list what was gathered
        }
        return true;
    });
}

void CFileListFill::Run(const FillRequest& request, std::stop_token stop, uint64_t generation) {
    // The previous fill's queued row jobs are discarded; running ones finish on their own.
    pool_.DiscardQueued();
    sink_.BeginFill(generation, request.title);

    std::shared_ptr<ShellFolder> folder = request.folder;
    if (!folder && ns_) folder = ns_->Bind(request.absolute);
    if (!folder) {
        sink_.EndFill(generation, FillOutcome::kNotBound, {});
        return;
    }

    std::vector<std::unique_ptr<FileListItem>> items;
    items.reserve(2000);
    bool outOfMemory = false;
    const EnumResult result = EnumerateRows(request, *folder, folder, stop, items, outOfMemory);
    if (outOfMemory) NotifyError(LoadResourceText(kOutOfMemoryText));
    if (stop.stop_requested() || (result == EnumResult::kStopped && !outOfMemory)) {
        sink_.EndFill(generation, FillOutcome::kStopped, {});
        return;  // the gathered records go with `items`
    }

    SortFileListItems(items, request.sort);
    const FillTotals totals = SumRowTotals(items);

    sink_.SetItemCount(generation, items.size());
    const size_t batchSize = request.batchSize ? request.batchSize : 256;
    std::vector<std::unique_ptr<FileListItem>> batch;
    batch.reserve(batchSize);
    for (auto& item : items) {
        if (stop.stop_requested()) {
            sink_.EndFill(generation, FillOutcome::kStopped, totals);
            return;  // rows not handed over are freed with `items` and `batch`
        }
        batch.push_back(std::move(item));
        if (batch.size() == batchSize) {
            sink_.AddRows(generation, std::move(batch));
            batch.clear();  // moved from: make it a valid empty vector
            batch.reserve(batchSize);
        }
    }
    if (!batch.empty()) sink_.AddRows(generation, std::move(batch));
    sink_.EndFill(generation, result == EnumResult::kFailed ? FillOutcome::kIncomplete : FillOutcome::kFinished,
                  totals);
}

uint64_t CFileListFill::StartRefresh(RefreshRequest request) {
    return gate_.StartNewestWins([this, request = std::move(request)](std::stop_token stop, uint64_t generation) {
        RunRefresh(request, stop, generation);
    });
}

void CFileListFill::RunRefresh(const RefreshRequest& request, std::stop_token stop, uint64_t generation) {
    std::shared_ptr<ShellFolder> folder = request.list.folder;
    if (!folder && ns_) folder = ns_->Bind(request.list.absolute);
    RefreshResult result;
    if (!folder) {
        result.folderGone = true;
        sink_.RefreshDone(generation, std::move(result));
        return;
    }
    std::vector<std::unique_ptr<FileListItem>> fresh;
    fresh.reserve(request.shown.size() + 16);
    bool outOfMemory = false;
    // Sort texts are made later, for the added rows only.
    const EnumResult enumerated = EnumerateRows(request.list, *folder, folder, stop, fresh, outOfMemory, false);
    if (stop.stop_requested() || outOfMemory || enumerated == EnumResult::kStopped) return;
    if (enumerated == EnumResult::kFailed && fresh.empty()) {
        // The folder went away (or cannot be read any more): nothing of it is listed.
        result.folderGone = true;
        sink_.RefreshDone(generation, std::move(result));
        return;
    }
    result = DiffFolderRows(request.shown, std::move(fresh), request.changed, stop);
    if (stop.stop_requested()) return;
    sink_.RefreshDone(generation, std::move(result));
}

}  // namespace orv
