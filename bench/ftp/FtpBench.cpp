// The FTP engine beside references on the same input:
// - a 50,000-entry folder listed end to end (connect, login, PASV, LIST, parse) against curl
//   fetching the raw LIST from the same vsftpd on 127.0.0.1;
// - the listing parser over 1,000,000 lines against a plain sscanf reading of the same lines.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "ftp/FtpDataSocket.h"
#include "ftp/FtpSession.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::ftp;

constexpr int kEntries = 50000;
constexpr int kLines = 1000000;
constexpr size_t kBlock = 256 * 1024;

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// One vsftpd over a folder of kEntries files for the whole run; stopped by its pid at exit.
struct BigServer {
    fs::path dir;
    pid_t pid = -1;
    int port = 0;

    BigServer() {
        char tmpl[] = "/tmp/orvbench-ftp-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::create_directories(dir / "root");
        fs::create_directories(dir / "empty");
        for (int i = 0; i < kEntries; ++i) std::ofstream(dir / "root" / ("file-" + std::to_string(i) + ".dat")) << i;
        port = FreePort();
        std::ofstream(dir / "vsftpd.conf")
            << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port << "\n"
            << "background=NO\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=" << (dir / "root").string()
            << "\n"
            << "local_enable=NO\nwrite_enable=NO\nrun_as_launching_user=YES\nsecure_chroot_dir="
            << (dir / "empty").string()
            << "\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nsyslog_enable=NO\nxferlog_enable=NO\n"
            << "pasv_enable=YES\nconnect_from_port_20=NO\n";
        orv::SpawnOptions o;
        o.newSession = true;
        o.nullStdio = true;
        o.searchPath = false;
        if (auto p = orv::SpawnProcess({"/usr/sbin/vsftpd", (dir / "vsftpd.conf").string()}, o)) pid = *p;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~BigServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::kill(-pid, SIGTERM);
            orv::WaitProcess(pid);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

BigServer& Server() {
    static BigServer server;
    return server;
}

struct WaitEvents : FtpEvents {
    std::mutex m;
    std::condition_variable cv;
    size_t count = 0;
    bool over = false;
    void OnTreeNotify(RemoteItemList items, std::unique_ptr<ListingRecord>) override {
        std::lock_guard l(m);
        count = items.size();
        over = true;
        cv.notify_all();
    }
    void OnDisconnected() override {
        std::lock_guard l(m);
        over = true;
        cv.notify_all();
    }
    void OnConnectFailed(const std::string&) override { OnDisconnected(); }
};

void ListBigFolderOurs(benchmark::State& state) {
    BigServer& s = Server();
    FtpSettings settings;
    settings.connectRetryLimit = 0;
    for (auto _ : state) {
        WaitEvents ev;
        FtpSession session(ev, settings);
        FtpConnectParams p;
        p.address = "127.0.0.1";
        p.port = s.port;
        p.user = "anonymous";
        p.password = "bench@";
        session.Post([p](FtpConnection& c) { c.Connect(p); });
        std::unique_lock l(ev.m);
        ev.cv.wait_for(l, std::chrono::seconds(60), [&] { return ev.over; });
        if (ev.count != size_t(kEntries)) state.SkipWithError("listing incomplete");
        l.unlock();
        session.Post([](FtpConnection& c) { c.Disconnect(); });
        session.Shutdown();
    }
}

void ListBigFolderCurl(benchmark::State& state) {
    BigServer& s = Server();
    const std::string url = "ftp://127.0.0.1:" + std::to_string(s.port) + "/";
    for (auto _ : state) {
        int code = 0;
        auto out = orv::RunProcessCapture({"/usr/bin/curl", "-s", url}, &code);
        if (!out || code != 0) state.SkipWithError("curl failed");
        benchmark::DoNotOptimize(out);
    }
}

const std::string& ListingText() {
    static const std::string text = [] {
        std::string t;
        t.reserve(size_t(kLines) * 64);
        char line[128];
        for (int i = 0; i < kLines; ++i) {
            const int n =
                std::snprintf(line, sizeof line, "-rw-r--r--    1 1000     1000     %10d Mar %2d  2021 file-%d.dat\r\n",
                              i * 7, 1 + i % 28, i);
            t.append(line, size_t(n));
        }
        return t;
    }();
    return text;
}

void ParseLinesOurs(benchmark::State& state) {
    const std::string& text = ListingText();
    const ListClock clock = ListClock::At(1718884800);
    for (auto _ : state) {
        // Fed in the blocks the transport reads (256 KiB), lines cut at the block edges.
        FtpDataSocket socket(LIST_FORMAT_NONE, clock);
        for (size_t i = 0; i < text.size(); i += kBlock)
            socket.Append(text.data() + i, std::min(kBlock, text.size() - i));
        socket.ParseListing();
        RemoteItemList items = socket.TakeItems();
        benchmark::DoNotOptimize(items.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

// The baseline: split the same text into lines and read each with sscanf into a vector.
void ParseLinesSscanf(benchmark::State& state) {
    const std::string& text = ListingText();
    struct Entry {
        std::string name;
        unsigned long long size;
        int day;
        int year;
        char month[4];
    };
    for (auto _ : state) {
        std::vector<Entry> entries;
        const char* p = text.data();
        const char* end = p + text.size();
        char perms[16], owner[64], group[64], name[256];
        unsigned links;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const std::string line(p, nl ? nl : end);
            Entry e{};
            if (std::sscanf(line.c_str(), "%15s %u %63s %63s %llu %3s %d %d %255s", perms, &links, owner, group,
                            &e.size, e.month, &e.day, &e.year, name) == 9) {
                e.name = name;
                entries.push_back(std::move(e));
            }
            p = nl ? nl + 1 : end;
        }
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

}  // namespace

ORV_BENCH_PAIR(FtpList50000, ListBigFolderOurs, ListBigFolderCurl);
ORV_BENCH_PAIR(FtpParse1MLines, ParseLinesOurs, ParseLinesSscanf);
