// ftpcli: a developer's front end over the FTP engine. Logs in, lists one folder and prints the
// parsed entries, one a line: kind ("d" folder, "f" file, "l" symbolic link), size, modification
// time (seconds since 1970, 0 when none) and name, separated by tabs; a link's line ends with a
// tab and its target. The password comes from the environment variable ORVELLA_FTP_PASSWORD
// (never from the command line, where other users could see it). A listing that did not
// complete (refused, broken off, timed out) prints nothing and exits 1. With --get, the named
// files of the folder are then downloaded into --to (default: the current folder); a download
// that fails exits 1 (a good local file of the same name is left as it was).
//
//   ftpcli [--active] [--port N] [--user NAME] [--timeout SECONDS] [--retry N] [--log]
//          [--get NAME]... [--to FOLDER] HOST[/FOLDER]
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/GeneralOptions.h"
#include "ftp/FtpSession.h"
#include "ftp/FtpTransferQueue.h"

namespace {

using namespace orv::ftp;

class CliEvents : public FtpEvents {
public:
    bool verbose = false;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool failed = false;
    bool listed = false;
    bool ready = false;     // the listing operation ended (status back to Ready)
    bool failLine = false;  // the engine logged a failure
    RemoteItemList items;
    std::string folder;

    void Finish(bool failure) {
        std::lock_guard lock(mutex);
        done = true;
        failed = failed || failure;
        changed.notify_all();
    }
    void OnReply(const std::string& code, const std::string& text) override {
        if (verbose) std::fprintf(stderr, "< %s %s\n", code.substr(0, 3).c_str(), text.c_str());
    }
    void OnCommand(const std::string&, const std::string& line) override {
        if (verbose) std::fprintf(stderr, "> %s\n", line.c_str());
    }
    void AppendFtpLog(const std::string& line) override {
        if (verbose) std::fprintf(stderr, "log: %s", line.c_str());
        if (line.rfind("Fail", 0) == 0) {
            std::lock_guard lock(mutex);
            failLine = true;
        }
    }
    // Over when the listing and the end of its operation were both seen (in either order), or
    // the operation ended with a failure.
    void CheckDone() {
        if (ready && (listed || failLine)) {
            done = true;
            failed = failed || !listed;
            changed.notify_all();
        }
    }
    void OnConnectFailed(const std::string& reason) override {
        std::fprintf(stderr, "ftpcli: %s\n", reason.c_str());
        Finish(true);
    }
    void OnDisconnected() override {
        {
            std::lock_guard lock(mutex);
            if (downloading) {
                downloading = false;
                downloaded = transferFailed = true;
            }
        }
        Finish(!listed);
    }
    void OnTreeNotify(RemoteItemList list, std::unique_ptr<ListingRecord> record) override {
        std::lock_guard lock(mutex);
        items = std::move(list);
        folder = record->remotePath;
        listed = true;
        CheckDone();
    }
    void OnStatus(int status, const std::string&) override {
        if (status != FTP_READY) return;
        std::lock_guard lock(mutex);
        ready = true;
        if (downloading) {
            downloading = false;
            downloaded = true;
            changed.notify_all();
        }
        CheckDone();
    }
    // Downloads: running, over, and whether any item failed.
    bool downloading = false;
    bool downloaded = false;
    bool transferFailed = false;
    void OnTransferDone(std::unique_ptr<TransferDoneRecord>) override {
        std::lock_guard lock(mutex);
        transferFailed = true;
    }
};

int Usage() {
    std::fprintf(stderr,
                 "usage: ftpcli [--active] [--port N] [--user NAME] [--timeout SECONDS] [--retry N] [--log]\n"
                 "              [--get NAME]... [--to FOLDER] HOST[/FOLDER]\n"
                 "Lists FOLDER on HOST, else the folder the server starts in. FOLDER is absolute:\n"
                 "HOST/pub/x lists /pub/x whatever the start folder is.\n"
                 "--get downloads the named files of that folder into --to (default: here).\n"
                 "The password is read from ORVELLA_FTP_PASSWORD.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    FtpConnectParams params;
    params.user = "anonymous";
    FtpSettings settings = FtpSettings::FromOptions(orv::GeneralOptions{});
    settings.connectRetryLimit = 0;
    CliEvents events;
    std::vector<std::string> gets;
    std::string to = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--active")
            params.passive = 0;
        else if (arg == "--log")
            events.verbose = true;
        else if (arg == "--port" && hasValue)
            params.port = std::atoi(argv[++i]);
        else if (arg == "--user" && hasValue)
            params.user = argv[++i];
        else if (arg == "--get" && hasValue)
            gets.emplace_back(argv[++i]);
        else if (arg == "--to" && hasValue)
            to = argv[++i];
        else if (arg == "--retry" && hasValue)
            settings.downloadRetryLimit = std::atoi(argv[++i]);
        else if (arg == "--timeout" && hasValue)
            settings.timeoutSeconds = std::atoi(argv[++i]);
        else if (!arg.empty() && arg[0] != '-' && params.address.empty())
            params.address = arg;
        else
            return Usage();
    }
    if (params.address.empty()) return Usage();
    if (const char* pw = std::getenv("ORVELLA_FTP_PASSWORD"))
        params.password = pw;
    else if (params.user == "anonymous")
        params.password = "guest@example.invalid";

    FtpSession session(events, settings);
    session.Post([params](FtpConnection& c) {
        c.SetSiteName("ftpcli");
        c.Connect(params);
    });
    {
        std::unique_lock lock(events.mutex);
        // Bounded: the engine's own time-outs end every wait; this is a last guard.
        const auto limit = std::chrono::seconds(settings.timeoutSeconds * 4 + 10);
        if (!events.changed.wait_for(lock, limit, [&] { return events.done; })) events.failed = true;
    }
    std::unique_ptr<FtpTransferQueue> queue;
    if (!gets.empty() && !events.failed && events.listed) {
        // The listed entries give the sizes and times; a name not listed is asked for all the same.
        RemoteFolder record;
        record.sourceFolder = events.folder;
        record.targetFolder = to;
        for (const std::string& name : gets) {
            RemoteItem item;
            item.name = name;
            for (const RemoteItem& listed : events.items)
                if (listed.name == name) item = listed;
            record.items.push_back(item);
        }
        session.Post([&, record = std::move(record)](FtpConnection& c) mutable {
            queue = std::make_unique<FtpTransferQueue>(c, events, settings);
            RemoteFolderList list;
            list.push_back(std::move(record));
            {
                std::lock_guard lock(events.mutex);
                events.downloading = true;
            }
            if (!queue->Download(std::move(list))) {
                std::lock_guard lock(events.mutex);
                events.downloading = false;
                events.downloaded = events.transferFailed = true;
                events.changed.notify_all();
            }
        });
        std::unique_lock lock(events.mutex);
        events.changed.wait(lock, [&] { return events.downloaded || events.failed; });
    }
    session.Post([&queue](FtpConnection& c) {
        queue.reset();
        if (c.Status() != FTP_DISCONNECTED) {
            c.SendCommand("QUIT");
            c.Disconnect();
        }
    });
    session.Shutdown();
    if (events.failed || !events.listed) return 1;
    if (!gets.empty()) return events.transferFailed ? 1 : 0;
    std::printf("# %s\n", events.folder.c_str());
    for (const RemoteItem& item : events.items) {
        std::printf("%s\t%llu\t%lld\t%s",
                    item.isLink     ? "l"
                    : item.isFolder ? "d"
                                    : "f",
                    static_cast<unsigned long long>(item.size), static_cast<long long>(item.modified),
                    item.name.c_str());
        if (item.isLink) std::printf("\t%s", item.linkTarget.c_str());
        std::printf("\n");
    }
    return 0;
}
