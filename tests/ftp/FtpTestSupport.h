// Shared pieces of the FTP tests: an event recorder, a scripted transport for machine-level
// tests, and fixtures that start real servers on 127.0.0.1 and stop them by their own pid.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/ProgressSink.h"
#include "ftp/FtpConnection.h"
#include "ftp/FtpTransport.h"
#include "tests/support/TestSupport.h"

namespace orv::ftp {
class FtpSession;
}

namespace orv::ftp::test {

struct ListedEntry {
    std::string name;
    bool folder = false;
    uint64_t size = 0;
    int64_t modified = 0;
    bool link = false;
    std::string linkTarget;
};

// A progress window that counts its closing.
class TestProgress : public RecordingProgress {
public:
    explicit TestProgress(int& closed) : closed_(closed) {}
    ~TestProgress() override { ++closed_; }

private:
    int& closed_;
};

// Records every event; thread-safe, with a bounded wait for a condition.
class RecordingEvents : public FtpEvents {
public:
    std::vector<std::string> log, commands, replies;
    std::vector<int> statuses;
    std::vector<std::vector<ListedEntry>> listings;
    std::vector<std::string> listedFolders;
    std::vector<std::string> connectFailures;
    std::vector<std::string> treePaths;
    std::vector<std::string> savedSitePasswords, savedFirewallPasswords;
    std::vector<std::string> linksAsFiles;
    std::vector<std::string> doneReportCodes;  // of every failed-list record that left
    int disconnected = 0, ready = 0, transferDone = 0, passwordPrompts = 0, endSounds = 0;
    // Answers of the password prompt, taken in order; none left = Cancel.
    std::vector<FtpPasswordAnswer> passwordAnswers;
    std::vector<FtpPasswordQuestion> questions;
    // Delivers a question's answer (from passwordAnswers) to the engine later, never from inside
    // the question; unset: the test answers by hand.
    std::function<void(uint64_t id, std::optional<FtpPasswordAnswer>)> answerer;
    // Set: questions are declined (the engine then asks through the program's notifier).
    bool declineQuestions = false;
    // Progress windows: offered when set; `progress` is the open one (null once closed).
    bool offerProgress = false;
    int progressClosed = 0;
    TestProgress* progress = nullptr;
    std::unique_ptr<ProgressSink> CreateProgressWindow(int, bool, bool) override {
        if (!offerProgress) return nullptr;
        auto p = std::make_unique<TestProgress>(progressClosed);
        progress = p.get();
        return p;
    }

    void PlayEndSound() override { ++endSounds; }
    void OnReply(const std::string& code, const std::string& text) override {
        Add(replies, code.substr(0, 3) + " " + text);
    }
    void OnCommand(const std::string&, const std::string& line) override { Add(commands, line); }
    void OnStatus(int status, const std::string&) override {
        std::lock_guard lock(mutex_);
        statuses.push_back(status);
        changed_.notify_all();
    }
    void OnConnectFailed(const std::string& reason) override { Add(connectFailures, reason); }
    void OnConnectionReady(const std::string&) override { Bump(ready); }
    void OnDisconnected() override { Bump(disconnected); }
    void OnTransferDone(std::unique_ptr<TransferDoneRecord> record) override {
        if (record)
            for (const RemoteFolder& f : record->folders) Add(doneReportCodes, std::to_string(f.reportCode));
        Bump(transferDone);
    }
    void OnTreeNotify(RemoteItemList items, std::unique_ptr<ListingRecord> record) override;
    void OnTreePath(uint32_t, const std::string& folder) override { Add(treePaths, folder); }
    void OnSetSitePassword(uint32_t, const std::string& pw) override { Add(savedSitePasswords, pw); }
    void OnSetSiteFirewallPassword(uint32_t, const std::string& pw) override { Add(savedFirewallPasswords, pw); }
    void AppendFtpLog(const std::string& line) override { Add(log, line); }
    bool AskPassword(const FtpPasswordQuestion& question) override;
    void OnLinkIsFile(uint32_t, const std::string& path) override { Add(linksAsFiles, path); }

    // Waits (at most `limit`) until pred holds; pred runs under the recorder's lock.
    bool WaitFor(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(30));
    bool HasLog(const std::string& prefix);
    bool HasLogUnlocked(const std::string& prefix) const;  // inside a WaitFor predicate
    std::string AllText();                                 // every recorded text, for "no password anywhere" checks

private:
    void Add(std::vector<std::string>& v, const std::string& s);
    void Bump(int& n);
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A transport that records what the machine does and lets the test play the server.
class ScriptedTransport : public FtpTransport {
public:
    std::vector<std::string> sent;  // command lines without CR LF
    int controlConnects = 0, dataConnects = 0, listens = 0, closes = 0;
    int lastDataPort = 0;
    bool failSend = false;
    int64_t now = 1000;

    bool ConnectControl(const std::string&, int, std::string&) override {
        ++controlConnects;
        return true;
    }
    bool SendControl(const std::string& bytes) override {
        if (failSend) return false;
        sent.push_back(bytes.substr(0, bytes.size() - 2));
        return true;
    }
    void CloseControl() override { ++closes; }
    std::string ControlLocalAddress() override { return "192.168.1.5"; }
    std::string ControlPeerAddress() override { return "192.168.1.9"; }
    bool ConnectData(int port) override {
        ++dataConnects;
        lastDataPort = port;
        return true;
    }
    int ListenData() override {
        ++listens;
        return 4660;
    }
    void CloseData() override {
        ++dataCloses;
        wantWritable = false;
    }
    // Takes up to `dataRoom` bytes per call (then 0 until the test gives more room).
    int64_t SendData(const char* data, size_t length) override {
        if (dataBroken) return -1;
        const size_t n = std::min(length, dataRoom);
        dataSent.append(data, n);
        dataRoom -= n;
        return static_cast<int64_t>(n);
    }
    void WantDataWritable(bool want) override { wantWritable = want; }
    int64_t NowMs() override { return now; }
    std::string dataSent;
    size_t dataRoom = size_t(-1);
    bool dataBroken = false;
    bool wantWritable = false;
    int dataCloses = 0;
};

// A server process on 127.0.0.1, stopped by its pid when the object goes.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    void Stop();
    pid_t pid = -1;
    int port = 0;
};

// Starts ftp_test_server.py (mode "pyftpd" or "script") with extra arguments; false when it did
// not come up. Port files and logs go into `scratch`.
bool StartTestServer(ServerProcess& server, const std::filesystem::path& scratch, const std::vector<std::string>& args);
// Starts Debian's vsftpd in the foreground over `root` (anonymous; read-only unless `writable`:
// then uploads, new folders, deletes and renames are allowed) with its protocol log in
// scratch/"vsftpd.log".
bool StartVsftpd(ServerProcess& server, const std::filesystem::path& scratch, const std::filesystem::path& root,
                 bool writable = false);

// Runs `f` on the session's worker and waits for it (at most 20 s).
void RunOnWorker(FtpSession& session, std::function<void(FtpConnection&)> f);

// A loopback port that was free a moment ago (nothing listens on it).
int FreeLoopbackPort();

// The vsftpd protocol log's commands, in order ("CWD /up/" for `FTP command: ..., "CWD /up/"`).
std::vector<std::string> VsftpdCommands(const std::filesystem::path& log);

bool HavePyftpdlib();
bool HaveVsftpd();

// Settings for tests: short time-outs, no connect retries.
FtpSettings TestSettings(int timeoutSeconds = 10);

}  // namespace orv::ftp::test
