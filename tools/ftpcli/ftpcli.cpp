// ftpcli: a developer's front end over the FTP engine. Logs in, lists one folder and prints the
// parsed entries, one a line: kind ("d" folder, "f" file, "l" symbolic link), size, modification
// time (seconds since 1970, 0 when none) and name, separated by tabs; a link's line ends with a
// tab and its target. The password comes from the environment variable ORVELLA_FTP_PASSWORD
// (never from the command line, where other users could see it). A listing that did not
// complete (refused, broken off, timed out) prints nothing and exits 1. With --get, the named
// files of the folder are then downloaded into --to (default: the current folder); a download
// that fails exits 1 (a good local file of the same name is left as it was); a file whose size
// could not be had from the server to check it against (a link whose server answers no size)
// is kept, named on stderr, and the run exits 3 unless something failed. With --put, the
// named local files are uploaded into the folder. --replace answers the question about an
// existing target, for --get, --put, get -r and put -r alike (yes, no, rename; without it the
// target is replaced). An upload cannot take another name: with rename, an existing file on the
// server is kept, the file is not sent, and the run exits 1. --keep FILE writes the
// items that failed to FILE; --resume FILE starts such a kept list again (downloads resume from
// their partial files, uploads from the server's temporary files, folders of a walk that were
// not listed are walked).
//
// A verb after HOST acts on the server once the folder is listed; remote paths that do not start
// with "/" are taken below the listed folder. It exits 1 when the server refused anything (a
// --get, --put or --resume before it that failed counts as well):
//   mkdir PATH | rmdir PATH | rm PATH... | mv PATH... FOLDER | rename OLD NEW | quote LINE...
//   get -r REMOTE LOCAL      the remote folder and everything below it into LOCAL
//   put -r LOCAL REMOTE      the local folder and everything below it into REMOTE
//   find [-r] [-from T] [-until T] REMOTE
//                            prints "f" or "d", a tab and the path of every entry found (-r: in
//                            subfolders too); T in seconds since 1970
// --name, --include and --exclude set the site's name filters for get -r, put -r and find.
//
//   ftpcli [--active] [--port N] [--user NAME] [--timeout SECONDS] [--retry N] [--log]
//          [--get NAME]... [--to FOLDER] [--put FILE]... [--temp] [--replace ANSWER]
//          [--keep FILE] [--resume FILE] [--name PATTERN] [--include LIST] [--exclude LIST]
//          HOST[/FOLDER] [VERB ARGUMENT...]
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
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
    bool ready = false;                                       // the listing operation ended (status back to Ready)
    bool failLine = false;                                    // the engine logged a failure
    std::string filterPattern, filterInclude, filterExclude;  // the site filters given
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
        if (line.rfind("Fail", 0) == 0 || line.rfind("Skip list", 0) == 0) {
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
    // Transfers: running, over, and whether any item failed (with the failed list).
    bool downloading = false;
    bool downloaded = false;
    bool transferFailed = false;
    bool sizeUnchecked = false;  // a file came whose size nothing could check
    RemoteFolderList kept;
    void OnTransferDone(std::unique_ptr<TransferDoneRecord> record) override {
        std::lock_guard lock(mutex);
        for (RemoteFolder& f : record->folders) {
            if (f.result == TR_SIZE_UNCHECKED) {
                // Downloaded all the same: nothing to fetch again, but not a plain success.
                for (size_t i = f.currentItem; i < f.items.size(); ++i)
                    std::fprintf(stderr, "ftpcli: %s: %s\n", f.items[i].name.c_str(), kSizeUncheckedText);
                sizeUnchecked = true;
                continue;
            }
            transferFailed = true;
            kept.push_back(std::move(f));
        }
    }
    // A search's findings, printed as they come.
    void OnSearchFolder(std::unique_ptr<SearchFolderRecord> record) override {
        for (const RemoteItem& item : record->items)
            std::printf("%s\t%s\n", item.isFolder && !item.isLink ? "d" : "f",
                        JoinPathWithSeparator(record->folder, item.name, '/').c_str());
    }
};

// Waits until the connection is idle again (Ready, or closed): every operation a verb starts
// ends there, with its listing after it done too. The engine's own time-outs end every
// operation; a long walk takes as long as the server keeps answering.
void WaitIdle(FtpSession& session, int timeoutSeconds) {
    for (;;) {
        auto state = std::make_shared<std::promise<int32_t>>();
        auto future = state->get_future();
        session.Post([state](FtpConnection& c) { state->set_value(c.Status()); });
        if (future.wait_for(std::chrono::seconds(timeoutSeconds * 4 + 10)) != std::future_status::ready) return;
        const int32_t status = future.get();
        if (status == FTP_READY || status == FTP_DISCONNECTED) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string Absolute(const std::string& path, const std::string& folder) {
    return !path.empty() && path[0] == '/' ? path : JoinPathWithSeparator(folder, path, '/');
}

// Answers every replace question the same way, at once.
class FixedAnswer : public ReplacePrompt {
public:
    int32_t answer = REPLACE_YES;
    FtpTransferQueue* queue = nullptr;
    std::atomic<bool> renameRefused{false};  // an upload was asked to take another name
    void Ask(const ReplaceQuestion& q) override {
        int32_t a = answer;
        // A folder in the way can only be avoided by a free name.
        if (q.renameOnly && a == REPLACE_YES) a = REPLACE_AUTO_RENAME;
        if (q.isUpload && (a == REPLACE_AUTO_RENAME || a == REPLACE_RENAME_ALL)) {
            // An upload offers no other name: the server's file stays, and the run says so.
            std::fprintf(stderr, "ftpcli: %s exists on the server; an upload cannot be renamed, not sent\n",
                         q.existingPath.c_str());
            renameRefused = true;
            a = REPLACE_NO;
        }
        queue->AnswerReplace(q.id, a);
    }
};

// A kept list as text: one "R" line per record and one "I" line per item, fields separated by
// tabs, with "%", tab, CR and LF written as %25, %09, %0D, %0A. The record of a folder of a walk
// whose contents were not learned ends with a field "W" and its depth: it is walked again.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string f;
    while (std::getline(in, f, '\t')) out.push_back(Unescape(f));
    return out;
}

bool SaveKept(const std::string& path, const RemoteFolderList& list) {
    std::ofstream out(path, std::ios::trunc);
    for (const RemoteFolder& r : list) {
        out << "R\t" << r.isDownload << "\t" << Escape(r.sourceFolder) << "\t" << Escape(r.targetFolder);
        if (r.needsListing) out << "\tW" << r.depth;
        out << "\n";
        for (size_t i = r.currentItem; i < r.items.size(); ++i) {
            const RemoteItem& item = r.items[i];
            out << "I\t" << Escape(item.name) << "\t" << Escape(item.altPath) << "\t" << item.size << "\t"
                << item.modified << "\n";
        }
    }
    return static_cast<bool>(out.flush());
}

bool LoadKept(const std::string& path, RemoteFolderList& list) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        const auto f = Fields(line);
        if ((f.size() == 4 || (f.size() == 5 && f[4].size() > 1 && f[4][0] == 'W')) && f[0] == "R") {
            RemoteFolder r;
            r.isDownload = std::atoi(f[1].c_str());
            r.sourceFolder = r.sourceRoot = f[2];
            r.targetFolder = r.targetRoot = f[3];
            if (f.size() == 5) {
                r.needsListing = r.isRecursive = 1;
                r.depth = std::atoi(f[4].c_str() + 1);
            }
            list.push_back(std::move(r));
        } else if (f.size() == 5 && f[0] == "I" && !list.empty()) {
            RemoteItem item;
            item.name = f[1];
            item.altPath = f[2];
            item.size = std::strtoull(f[3].c_str(), nullptr, 10);
            item.modified = std::strtoll(f[4].c_str(), nullptr, 10);
            list.back().items.push_back(std::move(item));
        } else {
            return false;
        }
    }
    return !list.empty();
}

int Usage();

// Runs a verb on the listed connection; the exit code (2: the verb is not known).
int RunVerb(FtpSession& session, CliEvents& events, const FtpSettings& settings, FixedAnswer& answer,
            const std::vector<std::string>& verb) {
    const std::string& word = verb[0];
    const std::vector<std::string> args(verb.begin() + 1, verb.end());
    const std::string here = events.folder;
    {
        std::lock_guard lock(events.mutex);
        events.failLine = false;
        events.transferFailed = false;
    }
    std::unique_ptr<FtpTransferQueue> queue;
    bool started = false;
    std::function<bool(FtpConnection&)> start;
    if (word == "mkdir" && args.size() == 1) {
        start = [p = Absolute(args[0], here)](FtpConnection& c) { return c.MakeFolder(p); };
    } else if (word == "rmdir" && args.size() == 1) {
        start = [p = Absolute(args[0], here)](FtpConnection& c) { return c.RemoveFolder(p); };
    } else if (word == "rename" && args.size() == 2) {
        start = [from = Absolute(args[0], here), to = Absolute(args[1], here)](FtpConnection& c) {
            return c.RenameItem(from, to);
        };
    } else if (word == "mv" && args.size() >= 2) {
        std::vector<std::string> paths;
        for (size_t i = 0; i + 1 < args.size(); ++i) paths.push_back(Absolute(args[i], here));
        start = [paths, target = Absolute(args.back(), here)](FtpConnection& c) { return c.MoveItems(paths, target); };
    } else if (word == "rm" && !args.empty()) {
        // Files of one folder are named in it; files of several below the root.
        start = [args, here](FtpConnection& c) {
            std::vector<std::string> paths;
            std::string folder;
            bool oneFolder = true;
            for (const std::string& a : args) {
                paths.push_back(Absolute(a, here));
                const size_t slash = paths.back().rfind('/');
                const std::string parent = slash == 0 ? "/" : paths.back().substr(0, slash);
                if (folder.empty()) folder = parent;
                oneFolder = oneFolder && parent == folder;
            }
            RemoteItemList items;
            for (const std::string& p : paths) {
                RemoteItem item;
                item.name = oneFolder ? p.substr(p.rfind('/') + 1) : p.substr(1);
                items.push_back(std::move(item));
            }
            return c.DeleteItems(oneFolder ? folder : "/", std::move(items));
        };
    } else if (word == "quote" && !args.empty()) {
        std::string line;
        for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
        start = [line](FtpConnection& c) {
            c.SendQuote(line);
            return true;
        };
    } else if ((word == "get" || word == "put") && args.size() == 3 && args[0] == "-r") {
        const bool get = word == "get";
        const std::string remote = Absolute(get ? args[1] : args[2], here);
        const std::string local = get ? args[2] : args[1];
        start = [&, get, remote, local](FtpConnection& c) {
            queue = std::make_unique<FtpTransferQueue>(c, events, settings);
            answer.queue = queue.get();
            queue->SetReplacePrompt(&answer);
            return get ? queue->DownloadFolder(remote, local) : queue->UploadFiles(local, remote);
        };
    } else if (word == "find" && !args.empty()) {
        bool recursive = false;
        int64_t from = 0, until = 0;
        size_t i = 0;
        for (; i + 1 < args.size(); ++i) {
            if (args[i] == "-r")
                recursive = true;
            else if (args[i] == "-from" && i + 2 < args.size())
                from = std::strtoll(args[++i].c_str(), nullptr, 10);
            else if (args[i] == "-until" && i + 2 < args.size())
                until = std::strtoll(args[++i].c_str(), nullptr, 10);
            else
                return Usage();
        }
        const std::string remote = Absolute(args[i], here);
        start = [&, recursive, from, until, remote](FtpConnection& c) {
            if (from || until)
                c.SetFilter(events.filterPattern, events.filterInclude, events.filterExclude, from, until);
            queue = std::make_unique<FtpTransferQueue>(c, events, settings);
            return queue->SearchFolders(remote, recursive);
        };
    } else {
        return Usage();
    }
    auto done = std::make_shared<std::promise<bool>>();
    auto future = done->get_future();
    session.Post([done, start](FtpConnection& c) { done->set_value(start(c)); });
    started = future.get();
    if (started) WaitIdle(session, settings.timeoutSeconds);
    session.Post([&queue](FtpConnection&) { queue.reset(); });
    WaitIdle(session, settings.timeoutSeconds);
    std::lock_guard lock(events.mutex);
    if (!started) std::fprintf(stderr, "ftpcli: %s could not start\n", word.c_str());
    if (!started || events.failLine || events.transferFailed || answer.renameRefused) return 1;
    return events.sizeUnchecked ? 3 : 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ftpcli [--active] [--port N] [--user NAME] [--timeout SECONDS] [--retry N] [--log]\n"
                 "              [--get NAME]... [--to FOLDER] [--put FILE]... [--temp] [--replace ANSWER]\n"
                 "              [--keep FILE] [--resume FILE] [--name PATTERN] [--include LIST]\n"
                 "              [--exclude LIST] HOST[/FOLDER] [VERB ARGUMENT...]\n"
                 "Verbs: mkdir PATH, rmdir PATH, rm PATH..., mv PATH... FOLDER, rename OLD NEW,\n"
                 "quote LINE..., get -r REMOTE LOCAL, put -r LOCAL REMOTE,\n"
                 "find [-r] [-from SECONDS] [-until SECONDS] REMOTE.\n"
                 "Lists FOLDER on HOST, else the folder the server starts in. FOLDER is absolute:\n"
                 "HOST/pub/x lists /pub/x whatever the start folder is.\n"
                 "--get downloads the named files of that folder into --to (default: here).\n"
                 "--put uploads the local files into that folder (--temp: under temporary names).\n"
                 "--replace yes|no|rename answers for an existing target (default: yes); an upload\n"
                 "cannot be renamed: its existing target is kept and the run exits 1.\n"
                 "--keep FILE writes the failed items; --resume FILE starts a kept list again.\n"
                 "A file whose size the server would not tell (a link) is kept unchecked: exit 3.\n"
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
    std::vector<std::string> gets, puts;
    std::string to = ".", keepFile, resumeFile;
    std::string namePattern, include, exclude;
    std::vector<std::string> verb;
    FixedAnswer answer;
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
        else if (arg == "--put" && hasValue)
            puts.emplace_back(argv[++i]);
        else if (arg == "--temp")
            settings.uploadToTemp = settings.downloadToTemp = 1;
        else if (arg == "--keep" && hasValue)
            keepFile = argv[++i];
        else if (arg == "--resume" && hasValue)
            resumeFile = argv[++i];
        else if (arg == "--replace" && hasValue) {
            const std::string a = argv[++i];
            if (a == "yes")
                answer.answer = REPLACE_YES;
            else if (a == "no")
                answer.answer = REPLACE_NO;
            else if (a == "rename")
                answer.answer = REPLACE_AUTO_RENAME;
            else
                return Usage();
        } else if (arg == "--retry" && hasValue)
            settings.downloadRetryLimit = settings.uploadRetryLimit = std::atoi(argv[++i]);
        else if (arg == "--timeout" && hasValue)
            settings.timeoutSeconds = std::atoi(argv[++i]);
        else if (arg == "--name" && hasValue)
            namePattern = argv[++i];
        else if (arg == "--include" && hasValue)
            include = argv[++i];
        else if (arg == "--exclude" && hasValue)
            exclude = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && params.address.empty()) {
            params.address = arg;
            // Everything after the host is the verb and its arguments, taken as they stand.
            for (++i; i < argc; ++i) verb.emplace_back(argv[i]);
        } else
            return Usage();
    }
    if (params.address.empty()) return Usage();
    if (const char* pw = std::getenv("ORVELLA_FTP_PASSWORD"))
        params.password = pw;
    else if (params.user == "anonymous")
        params.password = "guest@example.invalid";

    events.filterPattern = namePattern;
    events.filterInclude = include;
    events.filterExclude = exclude;
    FtpSession session(events, settings);
    session.Post([params, namePattern, include, exclude](FtpConnection& c) {
        c.SetSiteName("ftpcli");
        c.Connect(params);
        if (!namePattern.empty() || !include.empty() || !exclude.empty())
            c.SetFilter(namePattern, include, exclude, 0, 0);
    });
    {
        std::unique_lock lock(events.mutex);
        // Bounded: the engine's own time-outs end every wait; this is a last guard.
        const auto limit = std::chrono::seconds(settings.timeoutSeconds * 4 + 10);
        if (!events.changed.wait_for(lock, limit, [&] { return events.done; })) {
            // The engine's own limits did not end it (a server that keeps answering slowly):
            // said, so that an exit 1 with nothing printed is not a mystery.
            std::fprintf(stderr, "ftpcli: %s: no listing after %lld seconds (ftpcli's own limit), stopped\n",
                         params.address.c_str(), static_cast<long long>(limit.count()));
            events.failed = true;
        }
    }
    std::unique_ptr<FtpTransferQueue> queue;
    RemoteFolderList list;
    bool upload = false;
    if (!resumeFile.empty()) {
        if (!LoadKept(resumeFile, list)) {
            std::fprintf(stderr, "ftpcli: cannot read the kept list %s\n", resumeFile.c_str());
            events.transferFailed = true;
        }
    } else if (!gets.empty()) {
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
        list.push_back(std::move(record));
    } else if (!puts.empty()) {
        RemoteFolder record;
        record.sourceFolder = ".";
        record.targetFolder = events.folder;
        for (const std::string& file : puts) {
            RemoteItem item;
            item.name = file;
            record.items.push_back(item);
        }
        list.push_back(std::move(record));
        upload = true;
    }
    const bool transfer = !list.empty();
    if (transfer && !events.failed && events.listed) {
        session.Post([&, list = std::move(list)](FtpConnection& c) mutable {
            queue = std::make_unique<FtpTransferQueue>(c, events, settings);
            answer.queue = queue.get();
            queue->SetReplacePrompt(&answer);
            {
                std::lock_guard lock(events.mutex);
                events.downloading = true;
            }
            const bool started = !resumeFile.empty() ? queue->Restart(std::move(list))
                                 : upload            ? queue->Upload(std::move(list))
                                                     : queue->Download(std::move(list));
            if (!started) {
                std::lock_guard lock(events.mutex);
                events.downloading = false;
                events.downloaded = events.transferFailed = true;
                events.changed.notify_all();
            }
        });
        std::unique_lock lock(events.mutex);
        events.changed.wait(lock, [&] { return events.downloaded || events.failed; });
    }
    // What the transfer came to, before a verb runs (it starts its own count).
    const int transferResult = !(transfer || !resumeFile.empty())              ? 0
                               : events.transferFailed || answer.renameRefused ? 1
                               : events.sizeUnchecked                          ? 3
                                                                               : 0;
    int verbResult = -1;
    if (!verb.empty() && !events.failed && events.listed) verbResult = RunVerb(session, events, settings, answer, verb);
    session.Post([&queue](FtpConnection& c) {
        queue.reset();
        if (c.Status() != FTP_DISCONNECTED) {
            c.SendCommand("QUIT");
            c.Disconnect();
        }
    });
    session.Shutdown();
    if (!keepFile.empty() && !events.kept.empty() && !SaveKept(keepFile, events.kept))
        std::fprintf(stderr, "ftpcli: cannot write %s\n", keepFile.c_str());
    // A verb's success does not undo a failed transfer before it: the worse of the two counts.
    if (verbResult >= 0)
        return verbResult == 1 || transferResult == 1 ? 1 : verbResult != 0 ? verbResult : transferResult;
    if (events.failed || !events.listed) return 1;
    if (transfer || !resumeFile.empty()) return transferResult;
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
