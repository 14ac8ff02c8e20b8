// Removes what a benchmark made, outside the timed runs, on several threads.
//
// On a disk that trims each file's blocks as the file is deleted, one delete after the other costs
// about half a millisecond per small file or folder: the 200,000-entry extractions, the growth runs
// and the trees of folders spent minutes of the suite in fs::remove_all. The deletes wait on the
// disk, not on the processor, and overlap well: 16 threads remove 20,000 such files about ten
// times as fast as one.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orv_bench {

namespace remove_tree_detail {
// Runs `remove` on every path of `paths` on 16 threads (on the calling one alone for a few).
template <typename Remove>
void Each(const std::vector<std::string>& paths, size_t from, size_t to, Remove remove) {
    constexpr size_t kBatch = 64;
    if (to - from <= kBatch) {
        for (size_t i = from; i < to; ++i) remove(paths[i].c_str());
        return;
    }
    std::atomic<size_t> next{from};
    const auto work = [&] {
        for (size_t first; (first = next.fetch_add(kBatch)) < to;)
            for (size_t i = first; i < std::min(to, first + kBatch); ++i) remove(paths[i].c_str());
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < 16; ++i) pool.emplace_back(work);
    for (auto& t : pool) t.join();
}
}  // namespace remove_tree_detail

// Removes `root` and everything below it (never following a link), like fs::remove_all: first
// every file, then the folders from the deepest up, each level at once. Quietly leaves what it
// cannot remove.
inline void RemoveTree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> files;
    std::vector<std::pair<int, std::string>> folders;  // depth, path
    if (fs::is_directory(fs::symlink_status(root, ec))) {
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::error_code typeError;
            if (fs::is_directory(it->symlink_status(typeError)))
                folders.emplace_back(it.depth(), it->path().string());
            else
                files.push_back(it->path().string());
        }
    }
    remove_tree_detail::Each(files, 0, files.size(), [](const char* p) { ::unlink(p); });
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> paths;
    std::vector<size_t> levelEnds;
    for (size_t i = 0; i < folders.size(); ++i) {
        paths.push_back(std::move(folders[i].second));
        if (i + 1 == folders.size() || folders[i + 1].first != folders[i].first) levelEnds.push_back(i + 1);
    }
    size_t from = 0;
    for (const size_t to : levelEnds) {
        remove_tree_detail::Each(paths, from, to, [](const char* p) { ::rmdir(p); });
        from = to;
    }
    fs::remove_all(root, ec);  // the root, and anything left
}

}  // namespace orv_bench
