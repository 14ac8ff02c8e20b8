// A vsftpd of the benchmarks' own over a scratch folder on 127.0.0.1, anonymous, for the whole
// run of a benchmark program.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bench/RemoveTree.h"
#include "bench/SideBySide.h"
#include "common/Process.h"

namespace orv_bench {

namespace fs = std::filesystem;

inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // The zeroed sin_port asks the kernel for an unused port, and getsockname reads back which one
    // it chose. If either call fails, the result stays 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// One vsftpd over a scratch folder ("root" below `dir`, made by `fill`) for the whole run,
// anonymous, writable when asked; stopped by its pid at exit.
struct VsftpdServer {
    fs::path dir;
    pid_t pid = -1;
    int port = 0;

    VsftpdServer(bool writable, const std::function<void(const fs::path& dir)>& fill) {
        // mkdtemp writes the final name over the X's, so it needs this writable string and not a
        // constant.
        std::string tmpl = (fs::temp_directory_path() / "orvbench-ftp-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ORV_BENCH_FAIL();
        dir = tmpl;
        fs::create_directories(dir / "root");
        fs::create_directories(dir / "empty");
        // Runs before the server starts, so the first client finds the folder complete. It gets
        // `dir` and not "root", so it can also lay out local files that the server does not serve.
        fill(dir);
        port = FreePort();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // vsftpd reads it. background=NO keeps the server in the process that was spawned, which
        // makes `pid` its own.
        std::ofstream(dir / "vsftpd.conf")
            << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port << "\n"
            << "background=NO\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=" << (dir / "root").string()
            << "\nlocal_enable=NO\n"
            << (writable ? "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                           "anon_other_write_enable=YES\nanon_umask=022\n"
                           "allow_writeable_chroot=YES\n"
                         : "write_enable=NO\n")
            << "run_as_launching_user=YES\nsecure_chroot_dir=" << (dir / "empty").string()
            << "\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nsyslog_enable=NO\nxferlog_enable=NO\n"
            << "pasv_enable=YES\nconnect_from_port_20=NO\n";
        orv::SpawnOptions o;
        // The destructor's kill(-pid) needs the child to lead a process group of its own.
        o.newSession = true;
        o.nullStdio = true;
        o.searchPath = false;
        if (auto p = orv::SpawnProcess({"/usr/sbin/vsftpd", (dir / "vsftpd.conf").string()}, o)) pid = *p;
        // Gives vsftpd time to open its listening socket before callers connect.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~VsftpdServer() {
        // Without this test a failed start (pid -1) would reach kill(-1), which signals every
        // process the user may signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::kill(-pid, SIGTERM);
            // The server must have ended before its folder is removed.
            orv::WaitProcess(pid);
        }
        orv_bench::RemoveTree(dir);
    }
    // `path` comes without a leading slash, as in Url("up/curl.bin").
    std::string Url(const std::string& path) const { return "ftp://127.0.0.1:" + std::to_string(port) + "/" + path; }
};

}  // namespace orv_bench
