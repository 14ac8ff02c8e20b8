#include "filelist/SearchThread.h"

#include <algorithm>
#include <optional>

#include "common/NameHelpers.h"
#include "common/OrderedWork.h"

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
        // The next batch is about as large as this one: its room is taken at once, so the records
        // are not moved again and again while the vector grows.
        const size_t size = pending_.size();
        sink_.SearchBatch(generation_, std::move(pending_), examined_);
        pending_ = {};
        pending_.reserve(size + size / 4);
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

// Tests of one run on several threads, with the records handed on in the order they came: a
// record waits for its own test and for every record before it. Records go to the threads in
// groups (a group is handed over when full or a little while after its first record), so the
// threads seldom wait for one another; at most a few groups per thread wait at once, so the walk
// never runs far ahead of the tests. After a stop no test runs any more (the running ones end
// after their current read) and no record is handed on.
class OrderedTests {
public:
    using Test = std::function<bool(const std::filesystem::path&)>;
    using Deliver = std::function<void(FoundFileInfo&&)>;

    OrderedTests(unsigned threads, Test test, Deliver deliver, const std::atomic<int>& stop)
        : test_(std::move(test)),
          deliver_(std::move(deliver)),
          stop_(stop),
          work_(
              threads, size_t(threads) * 4, [this](Group& group) { Run(group); },
              [this](Group&& group) { HandOn(std::move(group)); }, &stop) {}
    ~OrderedTests() { Finish(); }

    // Adds a record; one that needs no test passes as it is once those before it are handed on.
    void Add(FoundFileInfo&& record, bool needsTest) {
        if (open_.records.empty() && !needsTest && work_.Empty()) {
            deliver_(std::move(record));
            return;
        }
        if (open_.records.empty()) openedAt_ = Clock::now();
        open_.records.push_back(std::move(record));
        open_.passed.push_back(needsTest ? 0 : 1);
        open_.tests += needsTest ? 1 : 0;
        if (open_.tests >= kGroupTests || Clock::now() - openedAt_ >= kGroupAge)
            Publish();
        else
            work_.Poll();
    }

    // Waits for every test and hands on what passed (nothing more after a stop); ends the threads.
    void Finish() {
        Publish();
        work_.Finish();
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kGroupTests = 32;
    static constexpr std::chrono::milliseconds kGroupAge{10};

    struct Group {
        std::vector<FoundFileInfo> records;
        std::vector<uint8_t> passed;  // per record: 0 not (yet) passed, 1 passed
        size_t tests = 0;             // records that need the test
    };

    bool Stopped() const { return stop_.load(std::memory_order_relaxed) != 0; }

    void Publish() {
        if (open_.records.empty()) return;
        const bool test = open_.tests > 0;
        work_.Add(std::move(open_), test);
        open_ = Group{};
    }

    void Run(Group& group) {
        for (size_t i = 0; i < group.records.size(); ++i)
            if (!group.passed[i]) group.passed[i] = !Stopped() && test_(group.records[i].path) ? 1 : 0;
    }

    void HandOn(Group&& group) {
        for (size_t i = 0; i < group.records.size() && !Stopped(); ++i)
            if (group.passed[i]) deliver_(std::move(group.records[i]));
    }

    Test test_;
    Deliver deliver_;
    const std::atomic<int>& stop_;
    Group open_;  // the group being filled (the walk's own)
    Clock::time_point openedAt_;
    OrderedWork<Group> work_;  // last: its threads end before the members above go
};

}  // namespace

unsigned ContentSearchThreadCount() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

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

    // The contents of several files are searched at once. The picture-size test comes after the
    // content test and reads the file too, so with it the files are tested one at a time.
    const unsigned threads = ContentSearchThreadCount();
    std::optional<OrderedTests> tests;
    // A search in the previous results reads each file anew (its stat at least): those reads are
    // spread over the threads too.
    if ((contentTest || request.findInPrevious) && threads > 1 && !request.filter.picture.enabled) {
        OrderedTests::Test test;
        if (request.findInPrevious)
            test = [&](const std::filesystem::path& p) {
                return PassesSearchFilter(p, request.filter, contentTest, hooks);
            };
        else
            test = [&](const std::filesystem::path& p) { return content.SearchFileContent(p, &stop_) != 0; };
        tests.emplace(
            threads, std::move(test), [&poster](FoundFileInfo&& r) { poster.Add(std::move(r)); }, stop_);
    }

    if (request.findInPrevious) {
        for (const FoundFileInfo& record : request.previous) {
            if (stop_.load()) break;
            poster.Step();
            if (record.missing) continue;
            if (tests)
                tests->Add(FoundFileInfo(record), true);
            else if (PassesSearchFilter(record.path, request.filter, contentTest, hooks))
                poster.Add(record);
        }
    } else {
        // The scanner hands the records straight to the poster (or to the content tests); its own
        // list stays empty.
        CFoundFileList scratch;
        FolderScanHooks walkHooks = hooks;
        walkHooks.progressStep = [&] { poster.Step(); };
        bool deferred = false;
        if (tests) {
            // The walk's content test only marks the file that passed every other test: with no
            // picture-size test it is the next record taken, and its content is searched there.
            walkHooks.containsSearchText = [&deferred](const std::filesystem::path&, const std::atomic<int>*) {
                deferred = true;
                return true;
            };
            walkHooks.takeRecord = [&](FoundFileInfo&& record) {
                tests->Add(std::move(record), deferred);
                deferred = false;
            };
        } else {
            walkHooks.takeRecord = [&](FoundFileInfo&& record) { poster.Add(std::move(record)); };
        }
        std::atomic<uint32_t> counter{0};
        if (!contentTest && !request.filter.picture.enabled && threads > 1)
            // Only the stat of each file is left to do beside the folder reads: spread over the
            // threads, in the walk's order.
            ScanFolderOnThreads(request.folder, request.recurse, true, &stop_, &counter, &request.filter, walkHooks,
                                threads);
        else
            scratch.ScanFolder(request.folder, request.recurse, 0, true, &stop_, &counter, &request.filter, contentTest,
                               walkHooks);
    }
    if (tests) tests->Finish();
    poster.Flush();
    content.End();
    const SearchOutcome outcome = stop_.load() ? SearchOutcome::kStopped : SearchOutcome::kFinished;
    running_.store(false);
    sink_.SearchEnded(generation, outcome, poster.Examined());
}

}  // namespace orv
