// Downloads and uploads: the local file's handling (temporary name, resume, refused names) and the transfer
// queue against vsftpd and pyftpdlib on 127.0.0.1, with pyftpdlib's scripted faults.
#include <gtest/gtest.h>

#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <future>
#include <thread>

#include "common/Process.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/FtpSession.h"
#include "ftp/FtpSiteDialogsCore.h"
#include "ftp/FtpTransferQueue.h"
#include "tests/ftp/FtpTestSupport.h"

namespace orv::ftp {
namespace {

using namespace std::chrono_literals;
using test::ServerProcess;
namespace fs = std::filesystem;

constexpr int64_t kServerTime = 1589710800;  // 2020-05-17 10:20 UTC

std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Whether the file holds exactly `want` (big contents are not printed on failure).
bool Holds(const fs::path& p, const std::string& want) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && orv::test::ReadFile(p) == want;
}

// --- the local side ---------------------------------------------------------------------------

TEST(FtpLocalFile, AsciiConversionIsTheSameHoweverTheBytesAreSplit) {
    const struct {
        std::string in, out;
    } rows[] = {
        {"a\nb\n", "a\r\nb\r\n"}, {"a\r\nb", "a\r\nb"},  // an existing pair stays one line end
        {"\n\n", "\r\n\r\n"},     {"x\r", "x\r"},        // a lone CR stays
        {"\r\r\n", "\r\r\n"},     {"", ""},
    };
    for (const auto& row : rows) {
        // Every split of the input into two chunks, and one byte at a time.
        for (size_t cut = 0; cut <= row.in.size(); ++cut) {
            AsciiUploadConverter conv;
            std::string out;
            conv.Convert(row.in.data(), cut, out);
            conv.Convert(row.in.data() + cut, row.in.size() - cut, out);
            EXPECT_EQ(out, row.out) << "cut " << cut << " of " << row.in.size();
        }
        AsciiUploadConverter conv;
        std::string out;
        for (char c : row.in) conv.Convert(&c, 1, out);
        EXPECT_EQ(out, row.out);
    }
}

TEST(FtpLocalFile, ServerNamesThatAreNoSingleStepAreRefused) {
    orv::test::ScratchDir dir;
    const std::string bads[] = {"../x", "/etc/x", "a/b", "..", ".", "", std::string("a\0b", 3), "a\rb", "a\nb"};
    for (const std::string& bad : bads) {
        std::string why;
        EXPECT_FALSE(LocalTargetFor(dir.Path(), bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    for (const std::string good : {"x.txt", "-rf", "*.c", "a[1]", "a\\b", "\xff\xfe"}) {
        const auto p = LocalTargetFor(dir.Path(), good);
        ASSERT_TRUE(p) << good;
        EXPECT_EQ(p->parent_path(), dir.Path()) << good;
    }
}

TEST(FtpLocalFile, PartialFileDecidesResume) {
    const struct {
        std::optional<uint64_t> partial;
        uint64_t remote;
        PartialState want;
    } rows[] = {
        {std::nullopt, 10, PartialState::None},
        {0, 10, PartialState::None},
        {4, 10, PartialState::Resume},
        {10, 10, PartialState::Complete},
        {11, 10, PartialState::Restart},
        {4, 0, PartialState::Restart},  // size unknown: nothing to compare with
        // 64-bit: 4 GiB against a remote file above it; low 32 bits of the partial are 0.
        {uint64_t(4) << 30, (uint64_t(5) << 30), PartialState::Resume},
        {uint64_t(4) << 30, 100, PartialState::Restart},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ClassifyPartial(r.partial, r.remote), r.want) << (r.partial ? *r.partial : -1) << " " << r.remote;
}

TEST(FtpLocalFile, ExistingTargetIsReplacedOnlyOnCommit) {
    orv::test::ScratchDir dir;
    const fs::path target = dir / "file.bin";
    orv::test::WriteFile(target, "good old contents");
    std::string why;
    {
        DownloadTarget t;
        ASSERT_TRUE(t.Open(target, 0, &why)) << why;
        EXPECT_EQ(t.WritePath(), fs::path(target.string() + ".orvidex"));
        ASSERT_TRUE(t.Write("part", 4, &why));
        t.Abandon();
        EXPECT_EQ(orv::test::ReadFile(target), "good old contents");
        EXPECT_EQ(orv::test::ReadFile(t.WritePath()), "part");
    }
    {
        // Resume appends to the partial file; the commit gives the server's time and the name.
        DownloadTarget t;
        ASSERT_TRUE(t.OpenPartial(target, target.string() + ".orvidex", 4, &why)) << why;
        ASSERT_TRUE(t.Write("-rest", 5, &why));
        ASSERT_TRUE(t.Commit(kServerTime, &why)) << why;
        EXPECT_EQ(orv::test::ReadFile(target), "part-rest");
        EXPECT_FALSE(fs::exists(target.string() + ".orvidex"));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, kServerTime);
    }
    // A symlink at the target is replaced, the file it points to is never written.
    const fs::path elsewhere = dir / "elsewhere";
    orv::test::WriteFile(elsewhere, "not mine");
    const fs::path link = dir / "link";
    fs::create_symlink(elsewhere, link);
    {
        DownloadTarget t;
        ASSERT_TRUE(t.Open(link, 0, &why)) << why;
        ASSERT_TRUE(t.Write("new", 3, &why));
        ASSERT_TRUE(t.Commit(0, &why)) << why;
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(orv::test::ReadFile(link), "new");
        EXPECT_EQ(orv::test::ReadFile(elsewhere), "not mine");
    }
    // A folder at the target fails; a FIFO as the partial file fails without blocking.
    fs::create_directory(dir / "folder");
    DownloadTarget t;
    EXPECT_FALSE(t.Open(dir / "folder", 0, &why));
    ASSERT_EQ(::mkfifo((dir / "fifo.orvidex").c_str(), 0600), 0);
    EXPECT_FALSE(t.Open(dir / "fifo", 0, &why));
    // A symlink in the temporary name's place is not followed.
    fs::create_symlink(elsewhere, dir / "x.orvidex");
    EXPECT_FALSE(t.Open(dir / "x", 0, &why));
    EXPECT_EQ(orv::test::ReadFile(elsewhere), "not mine");
}

// --- downloads against real servers ---------------------------------------------------------

class TransferEvents : public test::RecordingEvents {
public:
    std::mutex recordsMutex;
    std::vector<TransferDoneRecord> records;
    void OnTransferDone(std::unique_ptr<TransferDoneRecord> record) override {
        {
            std::lock_guard lock(recordsMutex);
            records.push_back(std::move(*record));
        }
        RecordingEvents::OnTransferDone(nullptr);
    }
};

// Answers replace questions from a list (Yes once it is used up), always later on the
// engine's thread, and keeps the questions.
class ScriptedPrompt : public ReplacePrompt {
public:
    std::vector<int32_t> answers;
    std::vector<ReplaceQuestion> asked;
    std::function<void(std::function<void(FtpConnection&)>)> post;
    FtpTransferQueue** queue = nullptr;
    void Ask(const ReplaceQuestion& q) override {
        asked.push_back(q);
        int32_t answer = REPLACE_YES;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        post([this, id = q.id, answer](FtpConnection&) { (*queue)->AnswerReplace(id, answer); });
    }
};

// A session with a transfer queue living on its worker.
struct Client {
    TransferEvents ev;
    FtpSettings settings;
    FtpSession session;
    std::unique_ptr<FtpTransferQueue> queue;
    FtpTransferQueue* queuePtr = nullptr;
    ScriptedPrompt prompt;
    size_t startedAt = 0;

    explicit Client(FtpSettings s, bool withPrompt = false) : settings(s), session(ev, s) {
        prompt.post = [this](std::function<void(FtpConnection&)> f) { session.Post(std::move(f)); };
        prompt.queue = &queuePtr;
        Run([this, withPrompt](FtpConnection& c) {
            queue = std::make_unique<FtpTransferQueue>(c, ev, settings);
            queuePtr = queue.get();
            if (withPrompt) queue->SetReplacePrompt(&prompt);
        });
    }
    ~Client() {
        Run([this](FtpConnection&) { queue.reset(); });
        session.Shutdown();
        // The dialogue, for a failed test.
        if (::testing::Test::HasFailure())
            for (const std::string& line : ev.log) std::fprintf(stderr, "log: %s", line.c_str());
        if (::testing::Test::HasFailure())
            for (const std::string& line : ev.commands) std::fprintf(stderr, "sent: %s\n", line.c_str());
    }
    void Run(std::function<void(FtpConnection&)> f) { test::RunOnWorker(session, std::move(f)); }
    bool Connect(int port, bool passive) {
        FtpConnectParams p;
        p.address = "127.0.0.1";
        p.port = port;
        p.user = "anonymous";
        p.password = "guest@example.invalid";
        p.passive = passive ? 1 : 0;
        session.Post([p](FtpConnection& c) {
            c.SetSiteItem(1);
            c.Connect(p);
        });
        const bool listed = ev.WaitFor([&] {
            return (!ev.listings.empty() && ev.statuses.back() == FTP_READY) || ev.disconnected > 0 ||
                   !ev.connectFailures.empty();
        }) && !ev.listings.empty();
        if (listed) Run([this](FtpConnection& c) { folder = c.CurrentFolder(); });
        return listed;
    }
    std::string folder;  // the server's name of the folder it starts in
    // Starts the download of the records and waits until the queue is over.
    bool Download(RemoteFolderList records, std::chrono::seconds limit = 60s) {
        return Transfer([this](RemoteFolderList r) { return queue->Download(std::move(r)); }, std::move(records),
                        limit);
    }
    bool Upload(RemoteFolderList records, std::chrono::seconds limit = 60s) {
        return Transfer([this](RemoteFolderList r) { return queue->Upload(std::move(r)); }, std::move(records), limit);
    }
    // Runs the start on the worker and waits until the queue is over and the connection idle
    // (after uploads it lists the server's folder again).
    bool Transfer(std::function<bool(RemoteFolderList)> start, RemoteFolderList records, std::chrono::seconds limit) {
        bool started = false;
        Run([&](FtpConnection&) {
            startedAt = ev.statuses.size();
            started = start(std::move(records));
        });
        if (!started) return false;
        const bool over = ev.WaitFor(
            [&] {
                for (size_t i = startedAt; i < ev.statuses.size(); ++i)
                    if (ev.statuses[i] == FTP_READY) return true;
                return ev.disconnected > 0;
            },
            limit);
        if (!over) return false;
        for (int i = 0; i < 200; ++i) {
            bool idle = false;
            Run([&](FtpConnection& c) { idle = c.Status() == FTP_READY || c.Status() == FTP_DISCONNECTED; });
            if (idle) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

RemoteFolder Record(const std::string& remoteFolder, const fs::path& local, std::vector<std::string> names,
                    uint64_t size = 0) {
    RemoteFolder r;
    r.sourceFolder = remoteFolder;
    r.targetFolder = local.string();
    for (auto& n : names) {
        RemoteItem item;
        item.name = n;
        item.size = size;
        item.modified = kServerTime;
        r.items.push_back(item);
    }
    return r;
}

RemoteFolderList One(RemoteFolder r) {
    RemoteFolderList l;
    l.push_back(std::move(r));
    return l;
}

// A scratch folder with the server's "root" and the "local" side, and a big file's contents.
struct Folders {
    orv::test::ScratchDir dir;
    fs::path root, local;
    std::string big;
    Folders(size_t bigSize, unsigned seed) : root(dir / "root"), local(dir / "local"), big(Pattern(bigSize, seed)) {
        fs::create_directories(root);
        fs::create_directories(local);
    }
};

struct Served : Folders {
    Served() : Folders(3 * 1024 * 1024 + 17, 1) {
        orv::test::WriteFile(root / "big.bin", big);
        orv::test::WriteFile(root / "empty", "");
        orv::test::WriteFile(root / "with space.txt", "line\nline\n");
        // vsftpd serves anonymous users only files everyone may read.
        for (const char* n : {"big.bin", "empty", "with space.txt"})
            fs::permissions(root / n, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    }
};

bool StartPyftpd(ServerProcess& server, const orv::test::ScratchDir& scratch, const fs::path& root,
                 std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"pyftpd", "--root", root.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::StartTestServer(server, scratch.Path(), args);
}

TEST(FtpDownload, FilesArriveIdenticalWithServerTimesFromBothServersInBothModes) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    Served s;
    for (const char* n : {"big.bin", "empty", "with space.txt"}) {
        struct timeval tv[2] = {{kServerTime, 0}, {kServerTime, 0}};
        ::utimes((s.root / n).c_str(), tv);
    }
    for (bool vsftpd : {true, false}) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(vsftpd ? test::StartVsftpd(server, scratch.Path(), s.root) : StartPyftpd(server, scratch, s.root));
        for (bool passive : {true, false}) {
            const std::string what = std::string(vsftpd ? "vsftpd" : "pyftpdlib") + (passive ? " passive" : " active");
            const fs::path local = s.local / what;
            // A good local file of the same name is replaced only by the complete download.
            fs::create_directories(local);
            orv::test::WriteFile(local / "big.bin", "old");
            Client client(test::TestSettings());
            ASSERT_TRUE(client.Connect(server.port, passive)) << what;
            ASSERT_TRUE(client.Download(One(Record(client.folder, local, {"big.bin", "empty", "with space.txt"}))))
                << what;
            EXPECT_TRUE(Holds(local / "big.bin", s.big)) << what;
            EXPECT_TRUE(fs::exists(local / "empty")) << what;
            EXPECT_EQ(fs::file_size(local / "empty"), 0u) << what;
            EXPECT_EQ(orv::test::ReadFile(local / "with space.txt"), "line\nline\n") << what;
            for (const char* n : {"big.bin", "empty", "with space.txt"}) {
                struct stat st {};
                ASSERT_EQ(::stat((local / n).c_str(), &st), 0) << what << n;
                EXPECT_EQ(st.st_mtime, kServerTime) << what << n;
            }
            EXPECT_FALSE(fs::exists(local / "big.bin.orvidex")) << what;
            EXPECT_TRUE(client.ev.HasLog("Successful download: big.bin")) << what;
            EXPECT_EQ(client.ev.transferDone, 0) << what;  // all success: no report
        }
        if (vsftpd) {
            const std::string log = orv::test::ReadFile(scratch / "vsftpd.log");
            for (const std::string cmd : {"\"TYPE I\"", "big.bin\"", "\"PORT 127,0,0,1,"})
                EXPECT_NE(log.find(cmd), std::string::npos) << cmd;
        }
    }
}

// A link's listing gives the link's own size (the length of its target's name): a link to a file
// shorter than that and one to a file far longer both arrive whole under the link's name, as
// the listing gave them, in both modes.
TEST(FtpDownload, LinksToFilesArriveWholeUnderTheirNames) {
    if (!test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    Served s;
    orv::test::WriteFile(s.root / "small-target.txt", "five!");
    fs::permissions(s.root / "small-target.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::create_symlink("small-target.txt", s.root / "to-small");  // a link of 16 bytes to 5
    fs::create_symlink("big.bin", s.root / "to-big");
    fs::create_symlink("missing", s.root / "dangling");
    for (bool vsftpd : {true, false}) {
        if (!vsftpd && !test::HavePyftpdlib()) continue;
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(vsftpd ? test::StartVsftpd(server, scratch.Path(), s.root) : StartPyftpd(server, scratch, s.root));
        for (bool passive : {true, false}) {
            const std::string what = std::string(vsftpd ? "vsftpd" : "pyftpdlib") + (passive ? " passive" : " active");
            const fs::path local = s.local / what;
            fs::create_directories(local);
            Client client(test::TestSettings());
            ASSERT_TRUE(client.Connect(server.port, passive)) << what;
            // The entries as the listing gave them.
            RemoteFolder record = Record(client.folder, local, {});
            for (const test::ListedEntry& e : client.ev.listings.back()) {
                if (!e.link) continue;
                RemoteItem item;
                item.name = e.name;
                item.size = e.size;
                item.isLink = 1;
                item.linkTarget = e.linkTarget;
                record.items.push_back(item);
            }
            ASSERT_EQ(record.items.size(), 3u) << what;
            for (const RemoteItem& item : record.items) EXPECT_EQ(item.size, item.linkTarget.size()) << what;
            ASSERT_TRUE(client.Download(One(std::move(record)))) << what;
            EXPECT_TRUE(Holds(local / "to-small", "five!")) << what;
            EXPECT_TRUE(Holds(local / "to-big", s.big)) << what;
            EXPECT_TRUE(client.ev.HasLog("Successful download: to-small")) << what;
            EXPECT_TRUE(client.ev.HasLog("Successful download: to-big")) << what;
            EXPECT_FALSE(client.ev.HasLog("Retrying download")) << what;
            // A link that leads nowhere fails alone, and leaves nothing behind.
            EXPECT_TRUE(client.ev.HasLog("Fail download: dangling")) << what;
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(local)) left.push_back(e.path().filename().string());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, (std::vector<std::string>{"to-big", "to-small"})) << what;
        }
    }
}

TEST(FtpDownload, UnsafeNamesAndMissingFilesFailTheirItemOnly) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    Served s;
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartPyftpd(server, scratch, s.root));
    Client client(test::TestSettings());
    ASSERT_TRUE(client.Connect(server.port, true));
    ASSERT_TRUE(
        client.Download(One(Record(client.folder, s.local, {"../x", "/etc/x", "a/b", "..", "missing", "empty"}))));
    EXPECT_TRUE(fs::exists(s.local / "empty"));
    EXPECT_FALSE(fs::exists(s.dir / "x"));
    EXPECT_TRUE(client.ev.HasLog("Fail download: ../x"));
    EXPECT_TRUE(client.ev.HasLog("Fail download: missing"));
    ASSERT_EQ(client.ev.transferDone, 1);
    std::lock_guard lock(client.ev.recordsMutex);
    ASSERT_EQ(client.ev.records.size(), 1u);
    EXPECT_EQ(client.ev.records[0].flag, 1);
    EXPECT_EQ(client.ev.records[0].folders.size(), 5u);  // one record per failed item
}

// Scripted faults of pyftpdlib: the download still ends in a whole file, or fails keeping the
// good local file.
TEST(FtpDownload, BrokenSilentThrottledAndRefusedTransfers) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int retryLimit;
        bool whole;
        const char* logLine;
    } rows[] = {
        {"426 once", {"--break-after", "1000000"}, 3, true, "Retrying download..."},
        {"426, no retries", {"--break-after", "1000000"}, 0, false, "No more retries, big.bin download failed..."},
        {"silent mid-file", {"--stall-after", "1000000", "--stall-seconds", "5"}, 3, true, "Retrying download..."},
        {"REST refused", {"--break-after", "1000000", "--refuse-resume"}, 3, true, "REST refused"},
        {"throttled", {"--throttle", "1500000"}, 3, true, "Successful download: big.bin"},
    };
    for (const auto& row : rows) {
        Served s;
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartPyftpd(server, scratch, s.root, row.args)) << row.what;
        orv::test::WriteFile(s.local / "big.bin", "good old file");
        FtpSettings settings = test::TestSettings(3);
        settings.downloadRetryLimit = row.retryLimit;
        Client client(settings);
        ASSERT_TRUE(client.Connect(server.port, true)) << row.what;
        ASSERT_TRUE(client.Download(One(Record(client.folder, s.local, {"big.bin"}, s.big.size())))) << row.what;
        EXPECT_TRUE(client.ev.HasLog(row.logLine)) << row.what;
        if (row.whole) {
            EXPECT_TRUE(Holds(s.local / "big.bin", s.big)) << row.what;
            EXPECT_EQ(client.ev.transferDone, 0) << row.what;
        } else {
            EXPECT_EQ(orv::test::ReadFile(s.local / "big.bin"), "good old file") << row.what;
            EXPECT_EQ(client.ev.transferDone, 1) << row.what;
        }
    }
}

// Scripted servers that end a download wrongly: the target is never made from what came, and a
// reply that never comes ends the session instead of a loop of retries. A link whose size no
// answer gives is kept, and reported as not checked.
TEST(FtpDownload, ScriptedServersThatEndTransfersWrongly) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    // `link`: the item is a symbolic link to "target.bin" whose listing said 5 bytes; `size`: the
    // server's answer to SIZE (none: not understood); `report`: the Error column of the item's
    // row in the transfer report; `replies`: the server's answers to MLST and STAT (none: not
    // understood).
    const std::string unchecked = kSizeUncheckedText;
    const struct {
        const char* what;
        std::string retr;
        bool whole;
        std::vector<std::string> left;
        bool link = false;
        std::string size;
        std::string report;
        std::string replies;
    } rows[] = {
        {"short, then 226", R"({"data":"abc"})", false, {"f.bin.orvidex"}, false, "", "short transfer: 3 of 10 bytes"},
        {"refused RETR", R"({"refuse":"550 No such file."})", false, {}, false, "", "550"},
        {"Telnet commands glued before 226",
         R"({"data":"0123456789","before_final":"\u00ff\u00f4\u00ff\u00f2"})",
         true,
         {"f.bin"}},
        {"no final reply", R"({"data":"0123456789","final":"none"})", false, {}, false, "", "no reply from the server"},
        {"server gone mid-file",
         R"({"data":"abc","final":"close"})",
         false,
         {"f.bin.orvidex"},
         false,
         "",
         "the server closed the connection"},
        {"link: shorter than SIZE, then 226",
         R"({"data":"abc"})",
         false,
         {"f.bin.orvidex"},
         true,
         "213 10",
         "short transfer: 3 of 10 bytes"},
        {"link: no size anywhere, kept unchecked", R"({"data":"0123456789"})", false, {"f.bin"}, true, "", unchecked},
        {"link: SIZE not a number, kept unchecked",
         R"({"data":"0123456789"})",
         false,
         {"f.bin"},
         true,
         "213 ten",
         unchecked},
        {"link: SIZE refused, MLST's size, short then 226",
         R"({"data":"01234"})",
         false,
         {"f.bin.orvidex"},
         true,
         "",
         "short transfer: 5 of 10 bytes",
         R"("mlst_reply":["250-Listing f.bin"," Type=file;Size=10;Modify=20200101000000; /f.bin","250 End."])"},
        {"link: SIZE refused, MLST's size, whole",
         R"({"data":"0123456789"})",
         true,
         {"f.bin"},
         true,
         "",
         "",
         R"("mlst_reply":["250-Listing f.bin"," type=file;size=10; /f.bin","250 End."])"},
        {"link: MLST gives the link's own facts, kept unchecked",
         R"({"data":"0123456789"})",
         false,
         {"f.bin"},
         true,
         "",
         unchecked,
         R"("mlst_reply":["250-Listing f.bin"," type=OS.unix=slink:/target.bin;size=10; /f.bin","250 End."])"},
        {"link: the target's listing gives its size, short then 226",
         R"({"data":"01234"})",
         false,
         {"f.bin.orvidex"},
         true,
         "",
         "short transfer: 5 of 10 bytes",
         R"("listing":"-rw-r--r--   1 u g 10 Jan 01  2020 target.bin\r\n")"},
        {"link: the target's listing holds other names, kept unchecked",
         R"({"data":"0123456789"})",
         false,
         {"f.bin"},
         true,
         "",
         unchecked,
         R"("listing":"-rw-r--r--   1 u g 10 Jan 01  2020 inner.bin\r\n")"},
        {"link: the target's listing shows a folder, kept unchecked",
         R"({"data":"0123456789"})",
         false,
         {"f.bin"},
         true,
         "",
         unchecked,
         R"("listing":"drwxr-xr-x   1 u g 10 Jan 01  2020 target.bin\r\n")"},
        // A size of 0, or one that is no number, says nothing of the file: the next way is
        // asked, and without a size the bytes are reported unchecked, never a success.
        {"link: SIZE says 0, kept unchecked", R"({"data":"0123456789"})", false, {"f.bin"}, true, "213 0", unchecked},
        {"link: SIZE says 0, MLST's size, short then 226",
         R"({"data":"01234"})",
         false,
         {"f.bin.orvidex"},
         true,
         "213 0",
         "short transfer: 5 of 10 bytes",
         R"("mlst_reply":["250-Listing f.bin"," type=file;size=10; /f.bin","250 End."])"},
        {"link: MLST says size=0, kept unchecked",
         R"({"data":"0123456789"})",
         false,
         {"f.bin"},
         true,
         "",
         unchecked,
         R"("mlst_reply":["250-Listing f.bin"," type=file;size=0; /f.bin","250 End."])"},
        {"link: the target's listing says 0, kept unchecked",
         R"({"data":"0123456789"})",
         false,
         {"f.bin"},
         true,
         "",
         unchecked,
         R"("listing":"-rw-r--r--   1 u g 0 Jan 01  2020 target.bin\r\n")"},
        {"link: the target's listing gives a size that is no number, kept unchecked",
         R"({"data":"0123456789"})",
         false,
         {"f.bin"},
         true,
         "",
         unchecked,
         R"("listing":"-rw-r--r--   1 u g 97.7K Jan 01  2020 target.bin\r\n")"},
    };
    for (const auto& row : rows) {
        orv::test::ScratchDir scratch;
        const fs::path local = scratch / "local";
        fs::create_directories(local);
        orv::test::WriteFile(scratch / "script.json",
                             R"({"listing":"","retr":)" + row.retr +
                                 (row.size.empty() ? "" : R"(,"size_reply":")" + row.size + "\"") +
                                 (row.replies.empty() ? "" : "," + row.replies) + "}");
        ServerProcess server;
        ASSERT_TRUE(test::StartTestServer(
            server, scratch.Path(),
            {"script", "--script", (scratch / "script.json").string(), "--record", (scratch / "record.txt").string()}))
            << row.what;
        FtpSettings settings = test::TestSettings(3);
        settings.downloadRetryLimit = 0;
        Client client(settings);
        ASSERT_TRUE(client.Connect(server.port, true)) << row.what;
        RemoteFolderList records = One(Record(client.folder, local, {"f.bin"}, row.link ? 5 : 10));
        records[0].items[0].isLink = row.link ? 1 : 0;
        if (row.link) records[0].items[0].linkTarget = "target.bin";
        ASSERT_TRUE(client.Download(std::move(records), 30s)) << row.what;
        EXPECT_EQ(client.ev.HasLog("Successful download: f.bin"), row.whole) << row.what;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(local)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, row.left) << row.what;
        if (left == std::vector<std::string>{"f.bin"})
            EXPECT_EQ(orv::test::ReadFile(local / "f.bin"), "0123456789") << row.what;
        const std::string record = orv::test::ReadFile(scratch / "record.txt");
        size_t retrs = 0;
        for (size_t at = record.find("RETR "); at != std::string::npos; at = record.find("RETR ", at + 1)) ++retrs;
        EXPECT_EQ(retrs, 1u) << row.what;
        std::lock_guard lock(client.ev.recordsMutex);
        if (row.whole) {
            EXPECT_TRUE(client.ev.records.empty()) << row.what;
            continue;
        }
        ASSERT_EQ(client.ev.records.size(), 1u) << row.what;
        const std::vector<ReportRow> report = BuildReportRows(client.ev.records[0].folders);
        ASSERT_EQ(report.size(), 1u) << row.what;
        EXPECT_EQ(report[0].error, row.report) << row.what;
    }
}

// ftpcli --get of a link (alone, before a verb, and in the walk of get -r): its exit says whether
// the file came whole (0), short (1) or with no size to check it against (3, the file kept and
// named on stderr); a size of 0 is none.
TEST(FtpDownload, FtpcliExitSaysWhenALinksSizeCouldNotBeChecked) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    const struct {
        const char* what;
        std::string data;
        std::string replies;  // the server's answers to SIZE or MLST (none: not understood)
        int exit;
        std::vector<std::string> left;
    } rows[] = {
        {"no size anywhere", "0123456789", "", 3, {"f.bin"}},
        {"MLST's size, whole",
         "0123456789",
         R"("mlst_reply":["250-Listing f.bin"," type=file;size=10; /f.bin","250 End."])",
         0,
         {"f.bin"}},
        {"MLST's size, short then 226",
         "01234",
         R"("mlst_reply":["250-Listing f.bin"," type=file;size=10; /f.bin","250 End."])",
         1,
         {}},
        {"SIZE says 0, half the file came", "01234", R"("size_reply":"213 0")", 3, {"f.bin"}},
        {"MLST says size=0, half the file came",
         "01234",
         R"("mlst_reply":["250-Listing f.bin"," type=file;size=0; /f.bin","250 End."])",
         3,
         {"f.bin"}},
        // 0 bytes said and none came: an empty file and a transfer that sent nothing look alike.
        {"SIZE says 0, nothing came", "", R"("size_reply":"213 0")", 3, {"f.bin"}},
    };
    for (const auto& row : rows) {
        orv::test::ScratchDir scratch;
        const fs::path local = scratch / "local";
        fs::create_directories(local);
        orv::test::WriteFile(scratch / "script.json",
                             R"({"sessions":3,"listing":"lrwxrwxrwx   1 u g 10 Jan 01  2020 f.bin -> target.bin\r\n",)"
                             R"("retr":{"data":")" +
                                 row.data + "\"}" + (row.replies.empty() ? "" : "," + row.replies) + "}");
        ServerProcess server;
        ASSERT_TRUE(test::StartTestServer(
            server, scratch.Path(),
            {"script", "--script", (scratch / "script.json").string(), "--record", (scratch / "record.txt").string()}))
            << row.what;
        // --get alone, --get then a verb that succeeds, and the walk of get -r: the same exit.
        const std::vector<std::vector<std::string>> routes = {
            {"--get", "f.bin", "--to", local.string(), "127.0.0.1"},
            {"--get", "f.bin", "--to", (scratch / "verb").string(), "127.0.0.1", "quote", "NOOP"},
            {"127.0.0.1", "get", "-r", "/", (scratch / "walk").string()},
        };
        for (const auto& route : routes) {
            SCOPED_TRACE(route.back());
            fs::create_directories(scratch / "verb");
            std::vector<std::string> args = {ORV_FTPCLI, "--port", std::to_string(server.port), "--timeout", "5",
                                             "--retry",  "0"};
            args.insert(args.end(), route.begin(), route.end());
            int code = -1;
            const std::string out = RunProcessCapture(args, &code).value_or("");
            EXPECT_EQ(code, row.exit) << row.what << "\n" << out;
        }
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(local))
            if (e.path().extension() != ".orvidex") left.push_back(e.path().filename().string());
        EXPECT_EQ(left, row.left) << row.what;
        if (!left.empty()) EXPECT_EQ(orv::test::ReadFile(local / "f.bin"), row.data) << row.what;
    }
}

// ftpcli --get of a link the server cannot size, between two files, from vsftpd and pyftpdlib:
// the link fails alone (it leads nowhere, or to a folder) and the files after it arrive on the
// same session. One link's target has a CR in its name (no command can carry it); the other
// leads to a folder of 20,000 entries, more than a reply on the control connection may hold.
TEST(FtpDownload, ALinkThatCannotBeSizedFailsAloneAndTheFilesAfterItArrive) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    orv::test::ScratchDir top;
    const fs::path root = top / "root";
    fs::create_directories(root / "many");
    for (int i = 0; i < 20000; ++i) orv::test::WriteFile(root / "many" / ("entry-" + std::to_string(100000 + i)), "");
    for (const char* name : {"file.txt", "zz-after.txt"}) {
        orv::test::WriteFile(root / name, std::string("contents of ") + name);
        fs::permissions(root / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    }
    fs::create_symlink("gone\rname", root / "cr-dangling");
    fs::create_symlink("many", root / "to-many");
    for (bool vsftpd : {true, false}) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(vsftpd ? test::StartVsftpd(server, scratch.Path(), root) : StartPyftpd(server, scratch, root));
        for (const char* link : {"cr-dangling", "to-many"}) {
            const std::string what = std::string(vsftpd ? "vsftpd " : "pyftpdlib ") + link;
            const fs::path local = scratch / link;
            fs::create_directories(local);
            int code = -1;
            const std::string out = RunProcessCapture({ORV_FTPCLI, "--port", std::to_string(server.port), "--timeout",
                                                       "5", "--retry", "0", "--get", link, "--get", "file.txt", "--get",
                                                       "zz-after.txt", "--to", local.string(), "127.0.0.1"},
                                                      &code)
                                        .value_or("");
            EXPECT_EQ(code, 1) << what << "\n" << out;
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(local)) left.push_back(e.path().filename().string());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, (std::vector<std::string>{"file.txt", "zz-after.txt"})) << what;
            EXPECT_TRUE(Holds(local / "zz-after.txt", "contents of zz-after.txt")) << what;
        }
    }
}

TEST(FtpDownload, KeptFailedListResumesWhereThePartialFileEnds) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    Served s;
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartPyftpd(server, scratch, s.root, {"--break-after", "1000000"}));
    FtpSettings settings = test::TestSettings();
    settings.downloadRetryLimit = 0;
    Client client(settings);
    ASSERT_TRUE(client.Connect(server.port, true));
    ASSERT_TRUE(client.Download(One(Record(client.folder, s.local, {"big.bin"}, s.big.size()))));
    RemoteFolderList kept;
    {
        std::lock_guard lock(client.ev.recordsMutex);
        ASSERT_EQ(client.ev.records.size(), 1u);
        kept = std::move(client.ev.records[0].folders);
    }
    ASSERT_EQ(kept.size(), 1u);
    const std::string partial = kept[0].items[0].altPath;
    ASSERT_FALSE(partial.empty());
    const uint64_t partialSize = fs::file_size(partial);
    ASSERT_GT(partialSize, 0u);
    ASSERT_LT(partialSize, s.big.size());
    // Started again from the kept list: REST at the partial size, and the whole file.
    ASSERT_TRUE(client.Download(std::move(kept)));
    EXPECT_TRUE(Holds(s.local / "big.bin", s.big));
    const std::string commands = client.ev.AllText();
    EXPECT_NE(commands.find("REST " + std::to_string(partialSize)), std::string::npos);
    // A repeated attempt whose partial file is already complete is skipped.
    RemoteFolderList again = One(Record(client.folder, s.local, {"big.bin"}, s.big.size()));
    again[0].items[0].altPath = (s.local / "big.bin").string();
    ASSERT_TRUE(client.Download(std::move(again)));
    EXPECT_TRUE(client.ev.HasLog("Skip download in update or resume mode: big.bin"));
}

// Offsets above 4 GiB: a sparse remote file of 4 GiB + 1 MiB and a partial file of exactly 4 GiB
// (its low 32 bits are 0). Only the last MiB moves.
TEST(FtpDownload, ResumesAboveFourGibibytes) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    Served s;
    const uint64_t fourGiB = uint64_t(4) << 30;
    const std::string tail = Pattern(1 << 20, 7);
    {
        std::ofstream out(s.root / "huge.bin", std::ios::binary);
        out.seekp(static_cast<std::streamoff>(fourGiB));
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    fs::permissions(s.root / "huge.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const fs::path partial = s.local / "huge.bin";
    orv::test::WriteFile(partial, "");
    fs::resize_file(partial, fourGiB);
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartPyftpd(server, scratch, s.root));
    Client client(test::TestSettings());
    ASSERT_TRUE(client.Connect(server.port, true));
    RemoteFolderList again = One(Record(client.folder, s.local, {"huge.bin"}, fourGiB + tail.size()));
    again[0].items[0].altPath = partial.string();
    ASSERT_TRUE(client.Download(std::move(again)));
    EXPECT_NE(client.ev.AllText().find("REST 4294967296"), std::string::npos);
    ASSERT_EQ(fs::file_size(partial), fourGiB + tail.size());
    std::ifstream in(partial, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(fourGiB));
    std::string got(tail.size(), '\0');
    in.read(got.data(), static_cast<std::streamsize>(got.size()));
    EXPECT_TRUE(got == tail);
}

// Broken off by the progress window's Cancel (the queue's Cancel) or by the site's Stop/Pause
// command (the connection's Stop): the good local file stays, the rest is kept as cancelled,
// and the connection works on.
TEST(FtpDownload, CancelKeepsTheGoodFileAndGivesTheCancelledRecord) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    const struct {
        const char* what;
        std::function<void(FtpTransferQueue&, FtpConnection&)> stop;
    } ways[] = {
        {"Cancel", [](FtpTransferQueue& q, FtpConnection&) { q.Cancel(); }},
        {"Stop/Pause", [](FtpTransferQueue&, FtpConnection& c) { c.Stop(); }},
    };
    for (const auto& way : ways) {
        Served s;
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartPyftpd(server, scratch, s.root, {"--throttle", "200000"})) << way.what;
        orv::test::WriteFile(s.local / "big.bin", "good old file");
        Client client(test::TestSettings());
        ASSERT_TRUE(client.Connect(server.port, true)) << way.what;
        client.Run([&](FtpConnection&) {
            client.startedAt = client.ev.statuses.size();
            ASSERT_TRUE(
                client.queue->Download(One(Record(client.folder, s.local, {"big.bin", "empty"}, s.big.size()))));
        });
        ASSERT_TRUE(client.ev.WaitFor([&] { return client.ev.HasLogUnlocked("FTP: Saving File: "); })) << way.what;
        client.Run([&](FtpConnection& c) { way.stop(*client.queue, c); });
        ASSERT_TRUE(client.ev.WaitFor([&] { return client.ev.transferDone > 0; }, 10s)) << way.what;
        EXPECT_EQ(orv::test::ReadFile(s.local / "big.bin"), "good old file") << way.what;
        {
            std::lock_guard lock(client.ev.recordsMutex);
            ASSERT_EQ(client.ev.records.size(), 1u) << way.what;
            EXPECT_EQ(client.ev.records[0].flag, 0) << way.what;
            ASSERT_EQ(client.ev.records[0].folders.size(), 1u) << way.what;
            EXPECT_EQ(client.ev.records[0].folders[0].reportCode, REPORT_USER_CANCEL) << way.what;
            EXPECT_EQ(client.ev.records[0].folders[0].items.size(), 2u) << way.what;
        }
        // The server's answer to the broken transfer was consumed: the connection works on.
        EXPECT_TRUE(client.ev.WaitFor([&] {
            return !client.ev.statuses.empty() && client.ev.statuses.back() == FTP_READY;
        })) << way.what;
        ASSERT_TRUE(client.Download(One(Record(client.folder, s.local, {"empty"})))) << way.what;
        EXPECT_TRUE(client.ev.HasLog("Successful download: empty")) << way.what;
    }
}

TEST(FtpDownload, CommandLineGetFetchesNamedFilesAndFailsOnBadOnes) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    Served s;
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartPyftpd(server, scratch, s.root));
    const struct {
        std::vector<std::string> gets;
        int code;
    } rows[] = {
        {{"big.bin", "with space.txt"}, 0},
        {{"../escape"}, 1},
        {{"missing"}, 1},
    };
    for (const auto& row : rows) {
        std::vector<std::string> argv = {ORV_FTPCLI, "--port", std::to_string(server.port), "--to", s.local.string()};
        for (const auto& g : row.gets) argv.insert(argv.end(), {"--get", g});
        argv.push_back("127.0.0.1");
        int code = -1;
        ASSERT_TRUE(RunProcessCapture(argv, &code));
        EXPECT_EQ(code, row.code) << row.gets[0];
    }
    EXPECT_TRUE(Holds(s.local / "big.bin", s.big));
    EXPECT_TRUE(Holds(s.local / "with space.txt", "line\nline\n"));
    EXPECT_FALSE(fs::exists(s.dir / "escape"));
}

// --- uploads against real servers -------------------------------------------------------------

// Local files for uploads, and the record that sends them into `remoteFolder`.
struct Outgoing : Folders {
    Outgoing() : Folders(3 * 1024 * 1024 + 5, 3) {
        orv::test::WriteFile(local / "big.bin", big);
        orv::test::WriteFile(local / "empty", "");
        orv::test::WriteFile(local / "lf.txt", "one\ntwo\r\nthree\n");
        orv::test::WriteFile(local / "with space.bin", "x y");
        orv::test::WriteFile(local / "-rf", "dash");
        orv::test::WriteFile(local / "*.c", "star");
    }
    RemoteFolder Send(const std::string& remoteFolder, std::vector<std::string> names) const {
        RemoteFolder r;
        r.sourceFolder = local.string();
        r.targetFolder = remoteFolder;
        for (auto& n : names) {
            RemoteItem item;
            item.name = n;
            r.items.push_back(item);
        }
        return r;
    }
};

bool StartWritablePyftpd(ServerProcess& server, const orv::test::ScratchDir& scratch, const fs::path& root,
                         std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), "--writable");
    return StartPyftpd(server, scratch, root, extra);
}

TEST(FtpUpload, FilesArriveIdenticalOnBothServersInBothModesIntoAMissingFolder) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    Outgoing o;
    const std::vector<std::string> names = {"big.bin", "empty", "lf.txt", "with space.bin", "-rf", "*.c"};
    for (bool vsftpd : {true, false}) {
        std::string mkdFolder;
        orv::test::ScratchDir scratch;
        ServerProcess server;
        // A file the pattern name would match on the server: it must not count as the target.
        orv::test::WriteFile(o.root / "x.c", "other");
        ASSERT_TRUE(vsftpd ? test::StartVsftpd(server, scratch.Path(), o.root, true)
                           : StartWritablePyftpd(server, scratch, o.root));
        for (bool passive : {true, false}) {
            const std::string what = std::string(vsftpd ? "vsftpd" : "pyftpdlib") + (passive ? " passive" : " active");
            FtpSettings settings = test::TestSettings();
            settings.uploadToTemp = vsftpd ? 1 : 0;
            settings.transferMode = 2;
            settings.asciiExtensions = ".txt;.htm";
            Client client(settings, true);
            ASSERT_TRUE(client.Connect(server.port, passive)) << what;
            // Below the server's start folder (vsftpd here serves without a chroot).
            const std::string sub = std::string("up ") + (passive ? "p" : "a");
            const std::string folder = JoinPathWithSeparator(client.folder, sub, '/');
            mkdFolder = folder;
            ASSERT_TRUE(client.Upload(One(o.Send(folder, names)))) << what;
            const fs::path up = o.root / sub;
            EXPECT_TRUE(Holds(up / "big.bin", o.big)) << what;
            EXPECT_TRUE(Holds(up / "empty", "")) << what;
            // Sent as ASCII: vsftpd stores the bytes as they came, pyftpdlib turns CR LF back
            // into its system's line end.
            EXPECT_TRUE(Holds(up / "lf.txt", vsftpd ? "one\r\ntwo\r\nthree\r\n" : "one\ntwo\nthree\n")) << what;
            EXPECT_TRUE(Holds(up / "with space.bin", "x y")) << what;
            EXPECT_TRUE(Holds(up / "-rf", "dash")) << what;
            EXPECT_TRUE(Holds(up / "*.c", "star")) << what;
            EXPECT_FALSE(fs::exists(up / "big.bin.orvidex")) << what;
            EXPECT_TRUE(Holds(o.local / "big.bin", o.big)) << what;  // the local file stays
            EXPECT_TRUE(client.ev.HasLog("Successful upload: " + (o.local / "big.bin").string())) << what;
            EXPECT_TRUE(client.prompt.asked.empty()) << what;  // nothing existed
            EXPECT_EQ(client.ev.transferDone, 0) << what;
            // The folder is listed again at the end.
            EXPECT_EQ(client.ev.listedFolders.back(), folder) << what;
            EXPECT_TRUE(fs::is_directory(o.root / sub)) << what;
        }
        if (vsftpd) {
            // Entering the missing folder, and the temporary name's sequence.
            const auto cmds = test::VsftpdCommands(scratch / "vsftpd.log");
            const std::vector<std::string> want = {"CWD " + mkdFolder + "/",
                                                   "MKD " + mkdFolder,
                                                   "CWD " + mkdFolder + "/",
                                                   "Type A",
                                                   "LIST -a",
                                                   "TYPE I",
                                                   "STOR big.bin.orvidex",
                                                   "DELE big.bin",
                                                   "RNFR big.bin.orvidex",
                                                   "RNTO big.bin"};
            auto at = cmds.begin();
            for (const std::string& w : want) {
                // The server logs command words in capitals.
                at = std::find_if(at, cmds.end(), [&](const std::string& c) {
                    return c.size() >= w.size() && strncasecmp(c.c_str(), w.c_str(), w.size()) == 0;
                });
                ASSERT_NE(at, cmds.end()) << "missing in order: " << w;
            }
            const std::string log = orv::test::ReadFile(scratch / "vsftpd.log");
            if (::testing::Test::HasFailure()) std::fprintf(stderr, "%s", log.c_str());
            EXPECT_NE(log.find("\"550 Failed to change directory.\""), std::string::npos);
            EXPECT_NE(log.find("\"PORT 127,0,0,1,"), std::string::npos);
        }
        fs::remove_all(o.root);
        fs::create_directories(o.root);
    }
}

// A name with the byte 0xFF both ways on vsftpd: the byte goes doubled on the control connection
// (the Telnet rule), which vsftpd does not undo. An item is reported done only when the file of
// exactly that name arrived: vsftpd stores the upload under the doubled name, so the upload
// fails with its reason; the download finds no file of the doubled name and leaves nothing.
TEST(FtpUpload, NameWithByteFFIsDoneOnlyUnderThatName) {
    if (!test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    Outgoing o;
    const std::string name = "bad-\xff\xfe.txt";
    orv::test::WriteFile(o.local / name, "sent up");
    orv::test::WriteFile(o.root / ("down-" + name), "came down");
    fs::permissions(o.root / ("down-" + name),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(test::StartVsftpd(server, scratch.Path(), o.root, true));
    Client client(test::TestSettings());
    ASSERT_TRUE(client.Connect(server.port, true));
    ASSERT_TRUE(client.Upload(One(o.Send(client.folder, {name}))));
    const bool upDone = client.ev.HasLog("Successful upload: " + (o.local / name).string());
    EXPECT_EQ(upDone, Holds(o.root / name, "sent up"));
    EXPECT_FALSE(upDone);
    EXPECT_TRUE(
        client.ev.HasLog("Fail upload: " + (o.local / name).string() + " (the server did not keep the name as sent)"));
    EXPECT_TRUE(Holds(o.root / "bad-\xff\xff\xfe.txt", "sent up"));  // where vsftpd put it
    const fs::path down = o.dir / "down";
    fs::create_directories(down);
    ASSERT_TRUE(client.Download(One(Record(client.folder, down, {"down-" + name}, 9))));
    EXPECT_FALSE(client.ev.HasLog("Successful download: down-" + name));
    EXPECT_TRUE(fs::is_empty(down));
}

// A sparse 5 GiB file whose earlier upload left all but its last MiB under the temporary name
// on vsftpd: the repeated attempt resumes at the 64-bit offset, sends only the rest, and renames
// the whole file into place.
TEST(FtpUpload, ResumesASparseFiveGibibyteFileOnVsftpd) {
    if (!test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    Outgoing o;
    const uint64_t size = uint64_t(5) << 30;
    const std::string tail = Pattern(1 << 20, 9);
    const fs::path local = o.local / "huge.bin";
    {
        std::ofstream out(local, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(size - tail.size()));
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    orv::test::WriteFile(o.root / "huge.bin.orvidex", "");
    fs::resize_file(o.root / "huge.bin.orvidex", size - tail.size());  // what the first attempt sent
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(test::StartVsftpd(server, scratch.Path(), o.root, true));
    FtpSettings settings = test::TestSettings();
    settings.uploadToTemp = 1;
    Client client(settings);
    ASSERT_TRUE(client.Connect(server.port, true));
    RemoteFolder again = o.Send(client.folder, {"huge.bin"});
    again.items[0].altPath = "huge.bin.orvidex";
    ASSERT_TRUE(client.Upload(One(std::move(again))));
    EXPECT_NE(client.ev.AllText().find("REST " + std::to_string(size - tail.size())), std::string::npos);
    EXPECT_TRUE(client.ev.HasLog("Successful upload: " + local.string()));
    ASSERT_EQ(fs::file_size(o.root / "huge.bin"), size);
    EXPECT_FALSE(fs::exists(o.root / "huge.bin.orvidex"));
    std::ifstream in(o.root / "huge.bin", std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size - tail.size()));
    std::string got(tail.size(), '\0');
    in.read(got.data(), static_cast<std::streamsize>(got.size()));
    EXPECT_TRUE(got == tail);
}

// Scripted faults of pyftpdlib on the receiving side: the upload still ends whole, or fails
// leaving the server's file of the final name alone; the local file never changes.
TEST(FtpUpload, BrokenSilentThrottledAndRefusedUploads) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int retryLimit;
        bool whole;
        const char* logLine;
        const char* command;  // a command the client sent, or ""
    } rows[] = {
        {"426 once", {"--break-after", "1000000"}, 3, true, "Retrying upload...", "REST "},
        {"426, no retries", {"--break-after", "1000000"}, 0, false, "No more retries, ", ""},
        {"silent mid-file", {"--stall-after", "1000000", "--stall-seconds", "5"}, 3, true, "Retrying upload...", ""},
        {"REST refused",
         {"--break-after", "1000000", "--refuse-resume"},
         3,
         true,
         "REST refused, upload starts again",
         ""},
        {"throttled", {"--throttle", "1500000"}, 3, true, "Successful upload: ", ""},
    };
    for (const auto& row : rows) {
        Outgoing o;
        orv::test::WriteFile(o.root / "big.bin", "good old remote file");
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartWritablePyftpd(server, scratch, o.root, row.args)) << row.what;
        FtpSettings settings = test::TestSettings(3);
        settings.uploadRetryLimit = row.retryLimit;
        settings.uploadToTemp = 1;
        Client client(settings);
        ASSERT_TRUE(client.Connect(server.port, true)) << row.what;
        ASSERT_TRUE(client.Upload(One(o.Send(client.folder, {"big.bin"})))) << row.what;
        EXPECT_TRUE(client.ev.HasLog(row.logLine)) << row.what;
        if (*row.command) {
            EXPECT_NE(client.ev.AllText().find(row.command), std::string::npos) << row.what;
        }
        EXPECT_TRUE(Holds(o.local / "big.bin", o.big)) << row.what;
        if (row.whole) {
            EXPECT_TRUE(Holds(o.root / "big.bin", o.big)) << row.what;
            EXPECT_FALSE(fs::exists(o.root / "big.bin.orvidex")) << row.what;
            EXPECT_EQ(client.ev.transferDone, 0) << row.what;
        } else {
            EXPECT_TRUE(Holds(o.root / "big.bin", "good old remote file")) << row.what;
            EXPECT_EQ(client.ev.transferDone, 1) << row.what;
        }
    }
}

// Every replace answer, for uploads (server files) and downloads (local files, a folder in the
// way too); the "All" answers last to the end of the operation.
TEST(FtpUpload, ReplaceAnswersDecideEachExistingTarget) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    const struct {
        const char* what;
        std::vector<int32_t> answers;
        size_t questions;
        const char* newOnes;  // the files replaced (of a, b, c)
        bool cancelled;
    } uploads[] = {
        {"No, Yes, Yes", {REPLACE_NO, REPLACE_YES, REPLACE_YES}, 3, "bc", false},
        {"Yes To All", {REPLACE_YES_TO_ALL}, 1, "abc", false},
        {"No To All", {REPLACE_NO_TO_ALL}, 1, "", false},
        {"Yes, Cancel", {REPLACE_YES, REPLACE_CANCEL}, 2, "a", true},
        // An upload cannot take another name: a renaming answer keeps the server's file.
        {"Auto Rename, Rename All, Yes", {REPLACE_AUTO_RENAME, REPLACE_RENAME_ALL, REPLACE_YES}, 3, "c", false},
    };
    for (const auto& row : uploads) {
        Outgoing o;
        for (const char* n : {"a", "b", "c"}) {
            orv::test::WriteFile(o.local / n, std::string("new ") + n);
            orv::test::WriteFile(o.root / n, std::string("old ") + n);
        }
        fs::create_directories(o.root / "d");  // a folder where a file would go: 900, no question
        orv::test::WriteFile(o.local / "d", "file d");
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartWritablePyftpd(server, scratch, o.root)) << row.what;
        Client client(test::TestSettings(), true);
        client.prompt.answers = row.answers;
        ASSERT_TRUE(client.Connect(server.port, true)) << row.what;
        ASSERT_TRUE(client.Upload(One(o.Send(client.folder, {"d", "a", "b", "c"})))) << row.what;
        ASSERT_EQ(client.prompt.asked.size(), row.questions) << row.what;
        EXPECT_TRUE(client.prompt.asked[0].isUpload) << row.what;
        EXPECT_EQ(client.prompt.asked[0].existingSize, 5u) << row.what;
        EXPECT_EQ(client.prompt.asked[0].incomingSize, 5u) << row.what;
        for (const char* n : {"a", "b", "c"}) {
            const bool replaced = std::string(row.newOnes).find(n) != std::string::npos;
            EXPECT_EQ(orv::test::ReadFile(o.root / n), std::string(replaced ? "new " : "old ") + n) << row.what << n;
        }
        EXPECT_TRUE(fs::is_directory(o.root / "d")) << row.what;
        EXPECT_TRUE(client.ev.HasLog("Collide with folder and skip: " + (o.local / "d").string())) << row.what;
        std::lock_guard lock(client.ev.recordsMutex);
        ASSERT_EQ(client.ev.records.size(), 1u) << row.what;
        const TransferDoneRecord& rec = client.ev.records[0];
        EXPECT_EQ(rec.flag, row.cancelled ? 0 : 1) << row.what;
        ASSERT_GE(rec.folders.size(), 1u) << row.what;
        EXPECT_EQ(rec.folders[0].reportCode, REPORT_COLLIDE_WITH_FOLDER) << row.what;
        if (row.cancelled) {
            EXPECT_EQ(rec.folders.back().reportCode, REPORT_USER_CANCEL) << row.what;
        }
    }

    const struct {
        const char* what;
        std::vector<int32_t> answers;
        size_t questions;
        std::vector<std::string> newFiles;  // local files holding the server's contents
        bool renameOnlyLast;
    } downloads[] = {
        {"Yes, No, Auto Rename", {REPLACE_YES, REPLACE_NO, REPLACE_AUTO_RENAME}, 3, {"x", "z (2)"}, true},
        {"Rename All", {REPLACE_RENAME_ALL}, 1, {"x (2)", "y (2)", "z (2)"}, false},
        {"No To All", {REPLACE_NO_TO_ALL}, 1, {}, false},
    };
    for (const auto& row : downloads) {
        Served s;
        for (const char* n : {"x", "y", "z"}) orv::test::WriteFile(s.root / n, std::string("server ") + n);
        orv::test::WriteFile(s.local / "x", "local x");
        orv::test::WriteFile(s.local / "y", "local y");
        fs::create_directories(s.local / "z");
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartPyftpd(server, scratch, s.root)) << row.what;
        Client client(test::TestSettings(), true);
        client.prompt.answers = row.answers;
        ASSERT_TRUE(client.Connect(server.port, true)) << row.what;
        ASSERT_TRUE(client.Download(One(Record(client.folder, s.local, {"x", "y", "z"})))) << row.what;
        ASSERT_EQ(client.prompt.asked.size(), row.questions) << row.what;
        EXPECT_FALSE(client.prompt.asked[0].isUpload) << row.what;
        EXPECT_EQ(client.prompt.asked.back().renameOnly, row.renameOnlyLast) << row.what;
        for (const std::string& n : row.newFiles)
            EXPECT_EQ(orv::test::ReadFile(s.local / n), "server " + n.substr(0, 1)) << row.what << n;
        if (std::find(row.newFiles.begin(), row.newFiles.end(), "x") == row.newFiles.end()) {
            EXPECT_EQ(orv::test::ReadFile(s.local / "x"), "local x") << row.what;
        }
        EXPECT_EQ(orv::test::ReadFile(s.local / "y"), "local y") << row.what;
        EXPECT_TRUE(fs::is_directory(s.local / "z")) << row.what;
        EXPECT_EQ(client.ev.transferDone, 0) << row.what;
    }
}

TEST(FtpUpload, CancelMidUploadGivesTheCancelledRecordAndTheConnectionWorksOn) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    Outgoing o;
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartWritablePyftpd(server, scratch, o.root, {"--throttle", "200000"}));
    orv::test::WriteFile(o.root / "big.bin", "good old remote file");
    FtpSettings settings = test::TestSettings();
    settings.uploadToTemp = 1;
    Client client(settings);
    ASSERT_TRUE(client.Connect(server.port, true));
    client.Run([&](FtpConnection&) {
        client.startedAt = client.ev.statuses.size();
        ASSERT_TRUE(client.queue->Upload(One(o.Send(client.folder, {"big.bin", "empty"}))));
    });
    ASSERT_TRUE(client.ev.WaitFor([&] { return client.ev.HasLogUnlocked("FTP: Opening File: "); }));
    std::this_thread::sleep_for(300ms);
    client.Run([&](FtpConnection&) { client.queue->Cancel(); });
    ASSERT_TRUE(client.ev.WaitFor([&] { return client.ev.transferDone > 0; }));
    {
        std::lock_guard lock(client.ev.recordsMutex);
        ASSERT_EQ(client.ev.records.size(), 1u);
        EXPECT_EQ(client.ev.records[0].flag, 0);
        ASSERT_EQ(client.ev.records[0].folders.size(), 1u);
        EXPECT_EQ(client.ev.records[0].folders[0].reportCode, REPORT_USER_CANCEL);
        EXPECT_EQ(client.ev.records[0].folders[0].items.size(), 2u);  // both are left
    }
    EXPECT_TRUE(Holds(o.root / "big.bin", "good old remote file"));
    EXPECT_TRUE(Holds(o.local / "big.bin", o.big));
    EXPECT_TRUE(
        client.ev.WaitFor([&] { return !client.ev.statuses.empty() && client.ev.statuses.back() == FTP_READY; }));
    ASSERT_TRUE(client.Upload(One(o.Send(client.folder, {"empty"}))));
    EXPECT_TRUE(client.ev.HasLog("Successful upload: " + (o.local / "empty").string()));
}

// ftpcli --put of a local file whose name holds a CR, between two others, to vsftpd and
// pyftpdlib: no command can carry the name, so that file fails alone and is reported (exit 1);
// the files after it go up on the same session.
TEST(FtpUpload, AFileWhoseNameHoldsACrFailsAloneAndTheFilesAfterItGoUp) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    for (bool vsftpd : {true, false}) {
        const std::string what = vsftpd ? "vsftpd" : "pyftpdlib";
        orv::test::ScratchDir top;
        const fs::path root = top / "root", local = top / "local";
        fs::create_directories(root);
        fs::create_directories(local);
        for (const char* name : {"first.txt", "cr\rname.txt", "zz-after.txt"})
            orv::test::WriteFile(local / name, std::string("contents of ") + name);
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(vsftpd ? test::StartVsftpd(server, scratch.Path(), root, true)
                           : StartWritablePyftpd(server, scratch, root))
            << what;
        std::vector<std::string> argv = {ORV_FTPCLI, "--port", std::to_string(server.port), "--timeout", "5",
                                         "--retry",  "0"};
        for (const char* name : {"first.txt", "cr\rname.txt", "zz-after.txt"}) {
            argv.push_back("--put");
            argv.push_back((local / name).string());
        }
        argv.push_back("127.0.0.1");
        int code = -1;
        const std::string out = RunProcessCapture(argv, &code).value_or("");
        EXPECT_EQ(code, 1) << what << "\n" << out;
        std::vector<std::string> sent;
        for (const auto& e : fs::directory_iterator(root)) sent.push_back(e.path().filename().string());
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, (std::vector<std::string>{"first.txt", "zz-after.txt"})) << what;
        EXPECT_TRUE(Holds(root / "zz-after.txt", "contents of zz-after.txt")) << what;
    }
}

TEST(FtpUpload, CommandLinePutKeepsTheFailedListAndResumesIt) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    Outgoing o;
    orv::test::WriteFile(o.root / "small", "old");
    orv::test::WriteFile(o.local / "small", "new");
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartWritablePyftpd(server, scratch, o.root, {"--break-after", "1000000"}));
    const fs::path kept = scratch / "kept.txt";
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> argv = {ORV_FTPCLI, "--port", std::to_string(server.port), "--temp", "--retry", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("127.0.0.1");
        int code = -1;
        EXPECT_TRUE(RunProcessCapture(argv, &code));
        return code;
    };
    // The upload breaks off once: exit 1, the failed item kept, the server's file not replaced.
    EXPECT_EQ(run({"--put", (o.local / "big.bin").string(), "--keep", kept.string()}), 1);
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(o.root / "big.bin"));
    ASSERT_TRUE(fs::exists(o.root / "big.bin.orvidex"));
    EXPECT_LT(fs::file_size(o.root / "big.bin.orvidex"), o.big.size());
    // Started again from the kept list: the rest goes, and the file takes its name.
    EXPECT_EQ(run({"--resume", kept.string()}), 0);
    EXPECT_TRUE(Holds(o.root / "big.bin", o.big));
    EXPECT_FALSE(fs::exists(o.root / "big.bin.orvidex"));
    // An existing target answered No stays.
    EXPECT_EQ(run({"--put", (o.local / "small").string(), "--replace", "no"}), 0);
    EXPECT_TRUE(Holds(o.root / "small", "old"));
    // An upload cannot take another name: rename keeps it too, and the run says it sent nothing.
    EXPECT_EQ(run({"--put", (o.local / "small").string(), "--replace", "rename"}), 1);
    EXPECT_TRUE(Holds(o.root / "small", "old"));
    EXPECT_EQ(run({"--put", (o.local / "small").string(), "--replace", "yes"}), 0);
    EXPECT_TRUE(Holds(o.root / "small", "new"));
}

}  // namespace
}  // namespace orv::ftp
