// Helpers of the image benchmarks: a reference tool run once per iteration (output discarded),
// and reading a file's bytes as the floor a reader is measured against.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "platform/fs/AtomicWrite.h"

namespace orv::bench {

inline void RunReference(benchmark::State& state, bool inputsReady, const std::vector<std::string>& argv) {
    if (!inputsReady) {
        state.SkipWithError("the inputs could not be prepared");
        return;
    }
    orv::SpawnOptions quiet;
    quiet.nullStdio = true;
    for (auto _ : state)
        if (orv::RunProcess(argv, quiet) != 0) {
            state.SkipWithError("reference failed");
            return;
        }
}

inline void ReadFileBytes(benchmark::State& state, const std::filesystem::path& path) {
    // Read once untimed: the buffer then has its size, and the timed reads copy into warm memory
    // (the first read of a large file is mostly page faults and regrowing the buffer).
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes)) return state.SkipWithError("read failed");
    for (auto _ : state) {
        if (!plat::ReadWholeFile(path, bytes)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
}

}  // namespace orv::bench
