// Runs a piece of work in a child process and reports how long it took and how much its memory
// grew, stopping it past a time limit: for tests that a small hostile file is read within
// bounds. The child's peak resident size less the size the parent had when it forked is the
// growth, whatever the test process had used before (a peak of the parent's never hides it).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace orv::test {

struct BoundedRun {
    bool finished = false;  // the work ended by itself within the limit
    bool ok = false;        // and answered true
    double seconds = 0;
    long growthKb = 0;
};

inline long ResidentKb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline BoundedRun RunBounded(const std::function<bool()>& work, double limitSeconds) {
    BoundedRun out;
    std::fflush(nullptr);
    const long before = ResidentKb();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return out;
    if (child == 0) _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done == child) {
            out.finished = WIFEXITED(status);
            out.ok = out.finished && WEXITSTATUS(status) == 0;
            break;
        }
        if (done < 0) return out;
        if (out.seconds > limitSeconds) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out.growthKb = usage.ru_maxrss - before;
    return out;
}

}  // namespace orv::test
