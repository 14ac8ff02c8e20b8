// Temporary files and folders made while Orvix runs (archive entries extracted for viewing and
// the like), deleted when the main frame closes.
#pragma once

#include <filesystem>
#include <vector>

namespace orv::app {

class TempFileList {
public:
    // `root` is the program's private temporary folder; only paths inside it are ever deleted.
    explicit TempFileList(std::filesystem::path root) : root_(std::move(root)) {}

    void Add(const std::filesystem::path& path) { paths_.push_back(path); }
    const std::vector<std::filesystem::path>& Paths() const { return paths_; }
    const std::filesystem::path& Root() const { return root_; }

    // Deletes every listed path that lies inside the root (a folder with its content), without
    // following symlinks: a link is removed as a link, and a path that reaches through a link
    // on its way is left alone. Paths outside the root are only forgotten. Empties the list;
    // returns how many paths were refused or could not be deleted (nothing is reported to the user).
    size_t DeleteAll();

    // True when `path` names something strictly inside `root` with no symlink among the
    // folders between them.
    static bool IsDeletableInside(const std::filesystem::path& root, const std::filesystem::path& path);

private:
    std::filesystem::path root_;
    std::vector<std::filesystem::path> paths_;
};

}  // namespace orv::app
