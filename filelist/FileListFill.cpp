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

void FillDetails(const ItemData& data, ShellFindData& details) {
    details.size = data.size;
    details.mtimeSec = data.mtimeSec;
    details.mtimeNsec = data.mtimeNsec;
    details.attributes = data.fileAttributes;
    details.detailsRead = true;
}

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

uint64_t CFileListFill::StartFolderFill(FillRequest request, std::shared_ptr<void> releaseAfter) {
    return gate_.StartNewestWins([this, request = std::move(request), releaseAfter = std::move(releaseAfter)](
                                     std::stop_token stop, uint64_t generation) mutable {
        Run(request, stop, generation);
        releaseAfter.reset();
    });
}

void CFileListFill::Gathered::Truncate(size_t rows) {
    if (ids.size() > rows) ids.resize(rows);
    if (attributes.size() > rows) attributes.resize(rows);
    if (details.size() > rows) details.resize(rows);
    keys.Truncate(rows);
}

plat::shell::EnumResult CFileListFill::EnumerateRows(const FillRequest& request, ShellFolder& folder,
                                                     const std::shared_ptr<ShellFolder>& owner, std::stop_token stop,
                                                     bool& outOfMemory, RefreshDiffer* differ, Gathered* gathered) {
    EnumFlags flags;
    flags.includeHidden = request.showHidden;
    flags.wantData = request.wantDetails || request.sort.NeedsData();
    flags.names = request.namespaceFolder;  // a folder with a path filters by the id's name bytes
    const bool allTypes = IsAllTypesFilter(request.typeFilter);
    NameKeyBlock* keys = gathered && request.sort.key == kColName ? &gathered->keys : nullptr;
    outOfMemory = false;
    return folder.Enumerate(flags, stop, [&](EnumEntry&& entry) {
        if (stop.stop_requested()) return false;
        if (!request.namespaceFolder && !(entry.attributes & (kAttrFileSystem | kAttrFileSysAncestor))) return true;
        // In a folder without a path the filter takes the files by their names as shown (a Trash
        // entry's own name), each pattern whole; its folders always show.
        const bool alwaysShown = request.namespaceFolder && (entry.attributes & kAttrFolder);
        const std::string_view filterName =
            request.namespaceFolder ? std::string_view(entry.name) : entry.id.FirstIdentity();
        if (!allTypes && !alwaysShown && !MatchesTypeFilter(filterName, request.typeFilter)) return true;
        if (gathered) {
            const size_t row = gathered->ids.size();
            try {
                if (keys) keys->Add(NameCollationKey(entry.id.FirstIdentity()), IsFolderAttributes(entry.attributes));
                gathered->attributes.push_back(entry.attributes);
                if (entry.data) {
                    gathered->details.resize(row);
                    FillDetails(*entry.data, gathered->details.emplace_back());
                }
                gathered->ids.push_back(std::move(entry.id));
            } catch (const std::bad_alloc&) {
                gathered->Truncate(row);
                outOfMemory = true;
                return false;  // list what was gathered
            }
            return true;
        }
        // A refresh keeps the rows it already shows: only entries new to it become rows.
        try {
            const auto& bytes = entry.id.Bytes();
            const std::string_view identity(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            const bool kept = differ->Keep(identity, entry.id.FirstIdentity(), [&] {
                ShellFindData details;
                if (entry.data)
                    FillDetails(*entry.data, details);
                else
                    LoadShellItemFindData({owner, entry.id}, details);
                return details;
            });
            if (kept) return true;
            auto item = std::make_unique<FileListItem>(std::move(entry.id));
            item->folder = owner;
            item->shellAttributes = entry.attributes;
            if (entry.data) FillDetails(*entry.data, item->details);
            item->handle = nextHandle_++;
            differ->Add(std::move(item));
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return false;
        }
        return true;
    });
}

bool CFileListFill::MakeRows(const FillRequest& request, Gathered& gathered, const std::shared_ptr<ShellFolder>& owner,
                             const std::vector<uint32_t>* order, std::stop_token stop,
                             std::vector<std::unique_ptr<FileListItem>>& items, FillTotals& totals) {
    const int key = request.sort.key;
    const size_t count = order ? order->size() : gathered.ids.size();
    try {
        items.reserve(count);
        // In name order the entries are read all over the gathered arrays: the reads of a row a
        // few rows ahead are started early, so that they overlap instead of each waiting in turn.
        constexpr size_t kAhead = 16;
        const uint32_t* const ordered = order ? order->data() : nullptr;
        for (size_t n = 0; n < count; ++n) {
            if (stop.stop_requested()) return true;
            if (ordered && n + kAhead < count) {
                const size_t ahead = ordered[n + kAhead];
                __builtin_prefetch(&gathered.ids[ahead]);
                __builtin_prefetch(&gathered.attributes[ahead]);
                if (ahead < gathered.details.size()) __builtin_prefetch(&gathered.details[ahead]);
                if (ahead < gathered.keys.Count()) gathered.keys.PrefetchPlace(ahead);
            }
            if (ordered && n + kAhead / 2 < count) {
                // Their places were asked for earlier: now the bytes they point at.
                const size_t near = ordered[n + kAhead / 2];
                const auto& bytes = gathered.ids[near].Bytes();
                __builtin_prefetch(bytes.data());
                __builtin_prefetch(bytes.data() + bytes.size() - 1);
                if (near < gathered.keys.Count()) gathered.keys.PrefetchKey(near);
            }
            const size_t i = ordered ? ordered[n] : n;
            // A copy of the id, so that its bytes too are allocated in list order.
            auto item = std::make_unique<FileListItem>(ShellId(gathered.ids[i]));
            item->folder = owner;
            item->shellAttributes = gathered.attributes[i];
            if (i < gathered.details.size()) item->details = gathered.details[i];
            if (key == kColName && i < gathered.keys.Count())
                item->sortText = gathered.keys.Key(i);  // the key the order was made with
            else if (key == kColName || key == kColType)
                PrepareSortText(*item, key);
            item->handle = nextHandle_++;
            AddRowTotals(totals, *items.emplace_back(std::move(item)));
        }
    } catch (const std::bad_alloc&) {
        return false;  // the rows made so far are listed
    }
    return true;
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

    // The entries are gathered first and their rows made once their order is known: a large
    // list's rows then lie in memory in the order they are shown and freed.
    bool outOfMemory = false;
    std::vector<std::unique_ptr<FileListItem>> items;
    FillTotals totals;
    EnumResult result = EnumResult::kDone;
    {
        Gathered gathered;
        result = EnumerateRows(request, *folder, folder, stop, outOfMemory, nullptr, &gathered);
        if (stop.stop_requested() || (result == EnumResult::kStopped && !outOfMemory)) {
            sink_.EndFill(generation, FillOutcome::kStopped, {});
            return;
        }
        std::vector<uint32_t> order;
        bool ordered = false;
        if (request.sort.key == kColName) {
            try {
                order = NameOrder(
                    gathered.keys, [&](size_t i) { return gathered.ids[i].FirstIdentity(); }, request.sort.Direction());
                ordered = true;
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        }
        if (!MakeRows(request, gathered, folder, ordered ? &order : nullptr, stop, items, totals)) outOfMemory = true;
        if (stop.stop_requested()) {
            sink_.EndFill(generation, FillOutcome::kStopped, {});
            return;  // the rows made go with `items`
        }
        if (!ordered) {
            try {
                SortFileListItems(items, request.sort);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;  // listed in the order read
            }
        }
    }
    if (outOfMemory) NotifyError(LoadResourceText(kOutOfMemoryText));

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
    RefreshDiffer differ(request.shown, request.changed);
    bool outOfMemory = false;
    const EnumResult enumerated = EnumerateRows(request.list, *folder, folder, stop, outOfMemory, &differ, nullptr);
    if (stop.stop_requested() || outOfMemory || enumerated == EnumResult::kStopped) return;
    result = differ.Finish();
    if (enumerated == EnumResult::kFailed && result.removed.size() == request.shown.size() && result.added.empty()) {
        // The folder went away (or cannot be read any more): nothing of it is listed.
        result = {};
        result.folderGone = true;
    }
    sink_.RefreshDone(generation, std::move(result));
}

}  // namespace orv
