// Runs a piece of work in a child process and reports how long it took and how much its memory
// grew, stopping it past a time limit: for tests that a small hostile file is read within
// bounds. The child's peak resident size less the size the parent had when it forked is the
// growth, whatever the test process had used before (a peak of the parent's never hides it).
#pragma once

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes the program holds (its runtime exports it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// What the program holds allocated now, in KB: freed memory that the allocator keeps (the address
// sanitizer's quarantine of freed blocks, a heap not yet trimmed) does not count.
inline long LiveHeapKb() {
#if defined(__SANITIZE_ADDRESS__)
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
#endif
}

// The process's address space, in KB.
inline long VirtualKb() {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

// With capMb, the child's address space may grow by that much only (RLIMIT_AS over what it has
// when it starts, the sanitizers' reserved shadow included): work that would take more fails
// there instead of taking the machine's memory.
inline BoundedRun RunBounded(const std::function<bool()>& work, double limitSeconds, long capMb = 0) {
    BoundedRun out;
    std::fflush(nullptr);
    const long before = ResidentKb();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return out;
    if (child == 0) {
        if (capMb > 0) {
            const rlim_t cap = rlim_t(VirtualKb() + capMb * 1024) * 1024;
            const rlimit limit{cap, cap};
            setrlimit(RLIMIT_AS, &limit);
        }
        _exit(work() ? 0 : 1);
    }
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
