#include "filelist/SearchThread.h"

#include "common/NameHelpers.h"

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

// Gathers records and hands them to the sink when the interval has passed.
class BatchPoster {
public:
    BatchPoster(ISearchSink& sink, uint64_t generation, std::chrono::milliseconds interval)
        : sink_(sink), generation_(generation), interval_(interval), last_(Clock::now()) {}

    void Add(FoundFileInfo record) {
        pending_.push_back(std::move(record));
        MaybeFlush();
    }
    void Step() {
        ++examined_;
        if ((examined_ & 63) == 0) MaybeFlush();
    }
    void MaybeFlush() {
        if (pending_.empty()) return;
        const auto now = Clock::now();
        if (now - last_ < interval_) return;
        last_ = now;
        Flush();
    }
    void Flush() {
        if (pending_.empty()) return;
        sink_.SearchBatch(generation_, std::move(pending_), examined_);
        pending_.clear();
    }
    uint64_t Examined() const { return examined_; }

private:
    ISearchSink& sink_;
    uint64_t generation_;
    std::chrono::milliseconds interval_;
    Clock::time_point last_;
    std::vector<FoundFileInfo> pending_;
    uint64_t examined_ = 0;
};

}  // namespace

bool PassesSearchFilter(const std::filesystem::path& path, const SearchFilter& filter, bool contentTest,
                        const FolderScanHooks& hooks) {
    const bool nameMatches = MatchesNamePattern(path, filter.pattern) != 0;
    if (nameMatches == ((filter.flags & kSearchPatternExcludes) != 0)) return false;
    SearchFilter rest = filter;
    rest.pattern.clear();
    return MatchesSearchFilter(path, &rest, contentTest, hooks) != 0;
}

CSearchThread::~CSearchThread() {
    RequestStop();
    Wait();
}

void CSearchThread::Wait() {
    if (thread_.joinable()) thread_.join();
}

uint64_t CSearchThread::Start(SearchRunRequest request) {
    RequestStop();
    Wait();
    stop_.store(0);
    running_.store(true);
    const uint64_t generation = ++generation_;
    thread_ = std::thread([this, r = std::move(request), generation]() mutable { Run(std::move(r), generation); });
    return generation;
}

void CSearchThread::Run(SearchRunRequest request, uint64_t generation) {
    BatchPoster poster(sink_, generation, request.batchInterval);
    ContentSearch content;
    const bool contentTest = !request.content.text.empty();
    if (contentTest) content.Begin(request.content);

    FolderScanHooks hooks;
    hooks.typeOf = request.typeOf;
    if (contentTest)
        hooks.containsSearchText = [&content](const std::filesystem::path& p, const std::atomic<int>* stop) {
            return content.SearchFileContent(p, stop) != 0;
        };

    if (request.findInPrevious) {
        for (const FoundFileInfo& record : request.previous) {
            if (stop_.load()) break;
            poster.Step();
            if (record.missing) continue;
            if (PassesSearchFilter(record.path, request.filter, contentTest, hooks)) poster.Add(record);
        }
    } else {
        // The scanner hands the records straight to the poster; its own list stays empty.
        CFoundFileList scratch;
        hooks.progressStep = [&] { poster.Step(); };
        hooks.takeRecord = [&](FoundFileInfo&& record) { poster.Add(std::move(record)); };
        std::atomic<uint32_t> counter{0};
        scratch.ScanFolder(request.folder, request.recurse, 0, true, &stop_, &counter, &request.filter, contentTest,
                           hooks);
    }
    poster.Flush();
    content.End();
    const SearchOutcome outcome = stop_.load() ? SearchOutcome::kStopped : SearchOutcome::kFinished;
    running_.store(false);
    sink_.SearchEnded(generation, outcome, poster.Examined());
}

}  // namespace orv
