// File-type matching over real file names: our first-match table walk against a plain
// fnmatch(3) loop over the same patterns in the same order (case folded, on the file name).
#include <fnmatch.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/FileTypeCodes.h"
#include "imaging/formats/OpeningFilters.h"

namespace {

// Names of files on this machine: headers, documentation, icons and the like.
const std::vector<std::filesystem::path>& Names() {
    // The static is filled on the first call only, so both benchmarks match the same names in the
    // same order and the disk walk runs once.
    static const std::vector<std::filesystem::path> names = [] {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (const char* root : {"/usr/include", "/usr/share/doc", "/usr/share/icons", "/usr/lib/x86_64-linux-gnu"}) {
            // A missing root sets ec and the loop is skipped; an error during the walk ends that
            // root alone and keeps the names found so far. The 40,000 cap counts over the roots
            // together, and folders are taken along with files.
            for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator() && out.size() < 40000; it.increment(ec))
                out.push_back(it->path());
        }
        return out;
    }();
    return names;
}

const orv::OpeningPatternTable& Table() {
    static const orv::OpeningPatternTable table = orv::BuildOpeningPatternTable(orv::BuiltInOpeningFilters());
    return table;
}

void MatchOurs(benchmark::State& state) {
    const auto& names = Names();
    const auto& table = Table();
    for (auto _ : state) {
        unsigned sum = 0;
        // The whole path goes in here, while the fnmatch side cuts off the folder itself.
        for (const auto& n : names) sum += orv::FileTypeOf(n, table);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

void MatchFnmatch(benchmark::State& state) {
    const auto& names = Names();
    const auto& table = Table();
    for (auto _ : state) {
        unsigned sum = 0;
        for (const auto& n : names) {
            const char* base = n.c_str();
            // "/usr/include/stdio.h" leaves "stdio.h"; a name without a slash stays whole.
            if (const char* slash = std::strrchr(base, '/')) base = slash + 1;
            for (const auto& e : table.entries) {
                if (::fnmatch(e.pattern.c_str(), base, FNM_CASEFOLD) == 0) {
                    sum += e.code;
                    // Stopping at the first hit makes the entry order decide; a name that no
                    // pattern matches adds nothing.
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // Items are names, so 10 passes over 40,000 names count as 400,000.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

}  // namespace

ORV_BENCH_PAIR(FileTypeOfRealNames, MatchOurs, MatchFnmatch);
