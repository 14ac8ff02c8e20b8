/*
 * Supports FTP tests that talk to a real server on the loopback address. RecordingEvents stores
 * what the session reports under one mutex and wakes WaitFor on each change, so a test can wait
 * for a state instead of sleeping. The start helpers launch a server in a session of its own and
 * return true once it has published its port or answered with a banner; ServerProcess::Stop then
 * ends it together with its children. The remaining helpers read the server's log and run a
 * function through the session's queue.
 */
#include "tests/ftp/FtpTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "common/Process.h"
#include "ftp/FtpSession.h"

// GIO keeps its content-type database in process-wide caches for the life of the process;
// those are not leaks of ours.
// GStreamer (the sounds of the site tree) keeps its registry and types for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its plain C name, hence the extern "C". Each line
    // hides the leaks whose stack passes through a matching library.
    return "leak:libgio-2.0.so\nleak:libgstreamer-1.0.so\nleak:libgobject-2.0.so\nleak:libglib-2.0.so\n";
}

namespace orv::ftp::test {

using namespace std::chrono_literals;

// The notification is sent for every change, as a waiting test may be watching any of the recorded
// lists.
void RecordingEvents::Add(std::vector<std::string>& v, const std::string& s) {
    std::lock_guard lock(mutex_);
    v.push_back(s);
    changed_.notify_all();
}

void RecordingEvents::Bump(int& n) {
    std::lock_guard lock(mutex_);
    ++n;
    changed_.notify_all();
}

void RecordingEvents::OnTreeNotify(RemoteItemList items, std::unique_ptr<ListingRecord> record) {
    std::vector<ListedEntry> entries;
    for (const RemoteItem& item : items)
        entries.push_back({item.name, item.isFolder != 0, item.size, item.modified, item.isLink != 0, item.linkTarget});
    // The entries are copied before the lock is taken, to hold it briefly. Both lists grow under
    // the same lock, so index i in one always belongs to index i in the other. The record must not
    // be null.
    std::lock_guard lock(mutex_);
    listings.push_back(std::move(entries));
    listedFolders.push_back(record->remotePath);
    changed_.notify_all();
}

bool RecordingEvents::AskPassword(const FtpPasswordQuestion& question) {
    // A declined question is neither counted nor stored, so passwordPrompts covers only the
    // questions that were taken on.
    if (declineQuestions) return false;
    std::optional<FtpPasswordAnswer> answer;
    {
        std::lock_guard lock(mutex_);
        ++passwordPrompts;
        questions.push_back(question);
        if (!passwordAnswers.empty()) {
            // Prepared answers are used up in order, one for each question. When none is left, the
            // answerer receives an empty optional.
            answer = passwordAnswers.front();
            passwordAnswers.erase(passwordAnswers.begin());
        }
        changed_.notify_all();
    }
    // Called after the lock is released, because the answerer is the test's own code and may come
    // back into this object.
    if (answerer) answerer(question.id, std::move(answer));
    return true;
}

// The predicate runs with the mutex held. It may read the recorded lists directly or use
// HasLogUnlocked, but must not call HasLog or AllText, which take the mutex again. Returns false
// if the predicate still fails at the time limit.
bool RecordingEvents::WaitFor(const std::function<bool()>& pred, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, pred);
}

bool RecordingEvents::HasLog(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    return HasLogUnlocked(prefix);
}

// True if a log line starts with the prefix; rfind from position 0 can match only at the start.
// The caller must hold the mutex.
bool RecordingEvents::HasLogUnlocked(const std::string& prefix) const {
    for (const auto& l : log)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// Joins the four lists one after another, so the order of the lines is by list and not by time.
std::string RecordingEvents::AllText() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto* v : {&log, &commands, &replies, &connectFailures})
        for (const auto& s : *v) all += s + "\n";
    return all;
}

void ServerProcess::Stop() {
    // Besides making a second call harmless, this keeps 0 and -1 away from kill, where they mean
    // the caller's own process group and every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // The server leads its own process group (started in a new session): its per-connection
    // children go with it.
    ::kill(-pid, SIGTERM);
    // Reaps the server, so no zombie is left and the pid can be given up on the next line.
    WaitProcess(pid);
    pid = -1;
}

namespace {

// False while the file is missing, empty or without a positive number, so the caller can simply
// ask again.
bool ReadPortFile(const std::filesystem::path& file, int& port) {
    std::ifstream in(file);
    return static_cast<bool>(in >> port) && port > 0;
}

// A true result also reaps the process, after which its pid may be reused. The callers therefore
// set the stored pid to -1 at once.
bool Exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Connects once and expects a greeting that starts with "220". A refused connection returns false
// right away, while a silent server holds the call for at most 5 s.
bool WaitForBanner(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ok = n >= 3 && std::string(buf, 3) == "220";
        if (ok) {
            // Ends the probe's session politely. The size leaves out the terminating zero, and
            // MSG_NOSIGNAL keeps a server that has already hung up from killing the test with
            // SIGPIPE.
            const char quit[] = "QUIT\r\n";
            [[maybe_unused]] ssize_t w = ::send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. The port
// is released again before the return, so another process may take it first; StartVsftpd tries up
// to three ports for that reason. Returns 0 on failure.
int FreeLoopbackPort() {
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

bool HavePyftpdlib() {
    return orv::test::HaveTool("/usr/bin/python3") &&
           std::filesystem::exists("/usr/lib/python3/dist-packages/pyftpdlib/__init__.py");
}

bool HaveVsftpd() { return orv::test::HaveTool("/usr/sbin/vsftpd"); }

FtpSettings TestSettings(int timeoutSeconds) {
    FtpSettings s;
    s.timeoutSeconds = timeoutSeconds;
    s.connectRetryLimit = 0;
    s.keepAlive = 0;
    return s;
}

bool StartTestServer(ServerProcess& server, const std::filesystem::path& scratch,
                     const std::vector<std::string>& args) {
    // Gives every start its own port file, so a server started later in the same scratch directory
    // is not mistaken for an earlier one.
    static int counter = 0;
    const auto portFile = scratch / ("port" + std::to_string(++counter));
    std::vector<std::string> argv = {"/usr/bin/python3", ORV_FTP_TEST_SERVER};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--port-file");
    argv.push_back(portFile.string());
    SpawnOptions options;
    // Makes the server the leader of its own process group, which Stop needs in order to signal
    // the children through the negative pid.
    options.newSession = true;
    options.nullStdio = true;
    options.searchPath = false;
    const auto pid = SpawnProcess(argv, options);
    if (!pid) return false;
    server.pid = *pid;
    for (int i = 0; i < 400; ++i) {  // at most 20 s
        if (ReadPortFile(portFile, server.port)) return true;
        // Gives up early when the server dies during its start, instead of waiting out the 20 s.
        if (Exited(server.pid)) {
            server.pid = -1;
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    server.Stop();
    return false;
}

bool StartVsftpd(ServerProcess& server, const std::filesystem::path& scratch, const std::filesystem::path& root,
                 bool writable) {
    std::filesystem::create_directories(scratch / "empty");
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreeLoopbackPort();
        const auto conf = scratch / "vsftpd.conf";
        std::ofstream out(conf);
        // Foreground, loopback only, anonymous read-only over a scratch root. Running as the
        // launching user (root in CI) without chroot or privilege separation; nothing is
        // writable and the server is reachable only from this machine.
        out << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port << "\n"
            << "background=NO\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=" << root.string() << "\n"
            << "local_enable=NO\nrun_as_launching_user=YES\n"
            << (writable ? "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                           "anon_other_write_enable=YES\nanon_umask=022\nallow_writeable_chroot=YES\n"
                         : "write_enable=NO\n")
            << "secure_chroot_dir=" << (scratch / "empty").string() << "\n"
            << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
            << "log_ftp_protocol=YES\nxferlog_enable=YES\nxferlog_std_format=NO\n"
            << "vsftpd_log_file=" << (scratch / "vsftpd.log").string() << "\n"
            << "syslog_enable=NO\npasv_enable=YES\npasv_address=127.0.0.1\nport_enable=YES\n"
            << "connect_from_port_20=NO\nuse_localtime=NO\nhide_ids=NO\n";
        // Flushes the configuration to disk before the server is started and reads it.
        out.close();
        SpawnOptions options;
        options.newSession = true;
        options.nullStdio = true;
        options.searchPath = false;
        const auto pid = SpawnProcess({"/usr/sbin/vsftpd", conf.string()}, options);
        if (!pid) return false;
        server.pid = *pid;
        server.port = port;
        for (int i = 0; i < 200; ++i) {  // at most 10 s
            // Asked before the banner: a server that could not take its port ends, and the next
            // attempt then picks another port. The pid is -1 by then, so the Stop after the loop
            // does nothing.
            if (Exited(server.pid)) {
                server.pid = -1;
                break;
            }
            if (WaitForBanner(port)) return true;
            std::this_thread::sleep_for(50ms);
        }
        server.Stop();
    }
    return false;
}

// The vsftpd protocol log's commands, in order ("CWD /up/" for `FTP command: ..., "CWD /up/"`).
std::vector<std::string> VsftpdCommands(const std::filesystem::path& log) {
    std::vector<std::string> out;
    std::istringstream in(orv::test::ReadFile(log));
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("FTP command: ");
        if (at == std::string::npos) continue;
        const size_t open = line.find(", \"", at);
        // Skips lines without a quoted command. The length check also keeps the subtraction below
        // from wrapping around.
        if (open == std::string::npos || line.size() < open + 4) continue;
        // Skips the comma, the space and the opening quote, and drops the closing quote. If the
        // rest of the line is the 12 characters of `, "CWD /up/"`, the 8 characters from offset 3
        // remain.
        out.push_back(line.substr(open + 3, line.size() - open - 4));
    }
    return out;
}

// Posts f to the session and blocks until it has run, or for 20 s at most; the caller is not told
// which.
void RunOnWorker(FtpSession& session, std::function<void(FtpConnection&)> f) {
    // Shared with the posted function, so that the promise still exists if the function runs only
    // after this call has given up waiting.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    session.Post([done, f = std::move(f)](FtpConnection& c) {
        f(c);
        done->set_value();
    });
    future.wait_for(std::chrono::seconds(20));
}

}  // namespace orv::ftp::test
