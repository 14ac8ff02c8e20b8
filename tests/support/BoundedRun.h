// Runs a piece of work in a child process and reports the processor time it took and how much
// its memory grew, stopping it past a limit of processor time: for tests that a small hostile
// file is read within bounds. Processor time, not the clock on the wall: on a machine busy with
// other work the child waits for a processor, and waiting is no fault of the work. A child that
// blocks without working is stopped too, by a far wider limit on the wall clock. The child's
// peak resident size less the size the parent had when it forked is the growth, whatever the
// test process had used before (a peak of the parent's never hides it).
#pragma once

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    double seconds = 0;     // on the wall clock: for messages only, never to compare
    double cpuSeconds = 0;  // processor time of the child, its threads together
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

// `limitSeconds` is processor time (RLIMIT_CPU in the child: the kernel stops it past that);
// a child still there after many times that on the wall clock is stopped as blocked.
// With capMb, the child's address space may grow by that much only (RLIMIT_AS over what it has
// when it starts, the sanitizers' reserved shadow included): work that would take more fails
// there instead of taking the machine's memory.
inline BoundedRun RunBounded(const std::function<bool()>& work, double limitSeconds, long capMb = 0) {
    BoundedRun out;
    std::fflush(nullptr);
    const long before = ResidentKb();
    const auto start = std::chrono::steady_clock::now();
    const double wallGuard = std::max(limitSeconds * 20, 300.0);
    const pid_t child = fork();
    if (child < 0) return out;
    if (child == 0) {
        if (capMb > 0) {
            const rlim_t cap = rlim_t(VirtualKb() + capMb * 1024) * 1024;
            const rlimit limit{cap, cap};
            setrlimit(RLIMIT_AS, &limit);
        }
        // Processor time the child has had so far (inherited) counts from here.
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const rlim_t cpu = rlim_t(self.ru_utime.tv_sec + self.ru_stime.tv_sec + 1) + rlim_t(limitSeconds + 0.999);
        const rlimit cpuLimit{cpu, cpu + 1};
        setrlimit(RLIMIT_CPU, &cpuLimit);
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
        if (out.seconds > wallGuard) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out.growthKb = usage.ru_maxrss - before;
    out.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return out;
}

}  // namespace orv::test
