// Marked files: a second, persistent selection. One list of marked paths serves every list of the
// process (exact, case-sensitive comparison); it is kept in "mytag.ini" in the user data folder,
// section "Tag": "Count" and the keys "1".."Count" in list order. Only the UI thread touches it.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace orv {

class MarkedFiles {
public:
    // Appends the path unless it is already listed; false when it was (or is empty).
    bool Add(const std::string& path);
    // False when the path was not listed.
    bool Remove(const std::string& path);
    bool IsMarked(const std::string& path) const { return set_.count(path) != 0; }
    const std::vector<std::string>& Paths() const { return paths_; }
    bool Empty() const { return paths_.empty(); }
    void Clear();

    // Writes the list; an empty list removes the file. False when the file cannot be written.
    bool Save(const std::filesystem::path& file) const;
    // Appends the non-empty paths the file lists (a missing file adds nothing).
    void Load(const std::filesystem::path& file);

private:
    std::vector<std::string> paths_;
    std::unordered_set<std::string> set_;
};

// The process's list.
MarkedFiles& SharedMarkedFiles();
// The user data folder's "mytag.ini".
std::filesystem::path GetTagIniPath();

}  // namespace orv
