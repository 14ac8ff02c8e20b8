// The disc's layout in memory: folders and files as they will stand on the disc, built from the
// paths a file list hands over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orv::output {

struct DiscFileEntry {
    std::string name;              // the name on the disc (UTF-8)
    std::filesystem::path source;  // the file it is read from
    uint64_t size = 0;
};

class DiscFolder {
public:
    explicit DiscFolder(std::string name = {}) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    const std::vector<std::unique_ptr<DiscFolder>>& Subfolders() const { return subfolders_; }
    const std::vector<DiscFileEntry>& Files() const { return files_; }

    // Names match exactly (case and bytes).
    DiscFolder* FindSubfolder(const std::string& name) const;
    bool HasName(const std::string& name) const;
    // A name already taken by a subfolder or a file refuses (nullptr / false).
    DiscFolder* AddSubfolder(const std::string& name);
    bool AddFile(const std::string& name, const std::filesystem::path& source, uint64_t size);
    // A name of this folder that equals `name` ignoring ASCII case but differs from it.
    std::string CaseTwin(const std::string& name) const;
    void Clear();

private:
    void Index(const std::string& name);

    std::string name_;
    std::vector<std::unique_ptr<DiscFolder>> subfolders_;
    std::vector<DiscFileEntry> files_;
    // Every name of the folder, and the first name of each ASCII-case-folded form: a folder of
    // 100,000 files stays quick to fill.
    std::unordered_set<std::string> names_;
    std::unordered_map<std::string, std::string> folded_;
};

// The folder of a disc path ("/" is the root; "/a/b" made as needed); nullptr for a path that
// does not begin with "/".
DiscFolder* EnsureDiscFolder(DiscFolder& root, const std::string& path);

// The names of a disc path, from the root ("/a//b/" gives a, b).
std::vector<std::string> DiscPathNames(const std::string& path);

// "/" joined paths on the disc.
std::string JoinDiscPath(const std::string& folder, const std::string& name);

// A file name's bytes as a disc name: each byte that is not part of valid UTF-8 becomes "_".
// `changed` tells whether any did.
std::string DiscNameOf(const std::string& bytes, bool* changed = nullptr);

// Totals of a tree.
struct DiscTreeTotals {
    uint64_t bytes = 0;
    uint64_t items = 0;  // files and folders below the root
    uint64_t largestFile = 0;
};
DiscTreeTotals TotalsOf(const DiscFolder& root);

// Adds the selected paths to `folder`: a file with its own name, a folder with its content
// (symbolic links met inside are not followed; FIFOs, sockets and devices are skipped). A
// selected link to a file adds that file under the link's name. Every path or entry left out,
// renamed or shadowed is told through `status` with one line. `stop` answering true ends the
// walk where it is (what was added stays).
void AddSelectionToDiscFolder(DiscFolder& folder, const std::vector<std::filesystem::path>& paths,
                              const std::function<void(const std::string&)>& status,
                              const std::function<void()>& step = {}, const std::function<bool()>& stop = {});

}  // namespace orv::output
