/*
 * Builds a disc's folder tree in memory and fills it from paths on the file system. A folder keeps
 * its names in two lookups beside its lists, and additions go through AddSubfolder or AddFile,
 * which check the exact name, store the entry and then index it. The walker turns a selection into
 * such additions, depth first; it reads directory entries and sizes, not file contents, and
 * reports what it leaves out. Path helpers and totals work on the same tree.
 */
#include "output/DiscTree.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "output/BurnTexts.h"

namespace orv::output {

namespace fs = std::filesystem;

// The lookup settles a miss without a scan. A name held by a file passes it, matches no subfolder
// and ends in nullptr as well.
DiscFolder* DiscFolder::FindSubfolder(const std::string& name) const {
    if (!HasName(name)) return nullptr;
    for (const auto& f : subfolders_)
        if (f->Name() == name) return f.get();
    return nullptr;
}

bool DiscFolder::HasName(const std::string& name) const { return names_.count(name) != 0; }

namespace {
// Bytes of multi-byte UTF-8 characters are 0x80 or above, so they pass unchanged: only A to Z
// fold.
std::string FoldAsciiCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

void DiscFolder::Index(const std::string& name) {
    names_.insert(name);
    // emplace keeps the first entry: after "Readme" and then "README", the key "readme" still
    // gives "Readme".
    folded_.emplace(FoldAsciiCase(name), name);
}

// The returned pointer stays good while more subfolders are added, because the list moves only the
// unique_ptrs, not the folders. Clear ends its life.
DiscFolder* DiscFolder::AddSubfolder(const std::string& name) {
    if (HasName(name)) return nullptr;
    subfolders_.push_back(std::make_unique<DiscFolder>(name));
    Index(name);
    return subfolders_.back().get();
}

bool DiscFolder::AddFile(const std::string& name, const fs::path& source, uint64_t size) {
    if (HasName(name)) return false;
    files_.push_back(DiscFileEntry{name, source, size});
    Index(name);
    return true;
}

// Only the first name of a folded form is known. With "Readme" added before "README", asking for
// "README" gives "Readme", but asking for "Readme" gives an empty string.
std::string DiscFolder::CaseTwin(const std::string& name) const {
    const auto it = folded_.find(FoldAsciiCase(name));
    return it != folded_.end() && it->second != name ? it->second : std::string();
}

// The lookups must be emptied along with the lists, or HasName would go on refusing names that are
// gone. The folder keeps its own name.
void DiscFolder::Clear() {
    subfolders_.clear();
    files_.clear();
    names_.clear();
    folded_.clear();
}

// Folders made before a failure stay: for "/a/b/c" with a file named b in a, the folder a remains
// and the result is nullptr.
DiscFolder* EnsureDiscFolder(DiscFolder& root, const std::string& path) {
    if (path.empty() || path[0] != '/') return nullptr;
    DiscFolder* current = &root;
    for (const std::string& name : DiscPathNames(path)) {
        DiscFolder* next = current->FindSubfolder(name);
        if (!next) next = current->AddSubfolder(name);
        if (!next) return nullptr;  // a file holds that name
        current = next;
    }
    return current;
}

std::vector<std::string> DiscPathNames(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // An empty stretch between slashes gives no name. In "/a//b/" the stretches at 0 and 3 are
        // empty, those at 1 and 4 give a and b, and start then reaches 6, the length, which ends
        // the loop.
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Both "" and "/" give "/name", while "/a" gives "/a/name".
std::string JoinDiscPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() != '/') return folder + "/" + name;
    return folder + name;
}

DiscTreeTotals TotalsOf(const DiscFolder& root) {
    DiscTreeTotals t;
    // An explicit stack instead of recursion, so deep nesting costs no call stack. A root with a
    // 10-byte file and a folder holding a 30-byte file gives 40 bytes, 3 items and a largest file
    // of 30.
    std::vector<const DiscFolder*> todo{&root};
    while (!todo.empty()) {
        const DiscFolder* f = todo.back();
        todo.pop_back();
        for (const auto& e : f->Files()) {
            t.bytes += e.size;
            t.largestFile = std::max(t.largestFile, e.size);
            ++t.items;
        }
        for (const auto& s : f->Subfolders()) {
            ++t.items;
            todo.push_back(s.get());
        }
    }
    return t;
}

namespace {

// Holds references to the caller's callbacks, so it must not outlive the call that made it. An
// empty callback is allowed, as each is tested before use.
class SelectionWalker {
public:
    SelectionWalker(const std::function<void(const std::string&)>& status, const std::function<void()>& step,
                    const std::function<bool()>& stop)
        : status_(status), step_(step), stop_(stop) {}

    bool Stopped() const { return stop_ && stop_(); }

    void AddSelected(DiscFolder& folder, const fs::path& path) {
        struct stat st {};
        // A selected link counts as what it points to.
        if (::stat(path.c_str(), &st) != 0) {
            Say(BurnTextf(kTxtSkippedMissing, Shown(path).c_str()));
            return;
        }
        std::error_code ec;
        // For a link, the source becomes the resolved target while the disc name still comes from
        // the link's path. If resolving fails, the link itself stays the source.
        fs::path source = path;
        struct stat lst {};
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            fs::path target = fs::canonical(path, ec);
            if (!ec) source = target;
        }
        AddEntry(folder, path, source, st);
    }

private:
    void Say(const std::string& line) {
        if (status_) status_(line);
    }
    static std::string Shown(const fs::path& path) { return DiscNameOf(path.string()); }

    // The disc name of a path's last component, told when it had to change.
    std::string NameFor(const fs::path& path) {
        bool changed = false;
        std::string raw = path.filename().string();
        // "/home/x/" has an empty last component, so its parent "/home/x" supplies "x". For "/"
        // the result stays empty, which AddEntry handles.
        if (raw.empty()) raw = path.parent_path().filename().string();  // a path ending in "/"
        std::string name = DiscNameOf(raw, &changed);
        if (changed) Say(BurnTextf(kTxtRenamedBytes, Shown(path).c_str(), name.c_str()));
        return name;
    }

    // Only checks and reports; the caller adds the entry afterwards. An exact duplicate is
    // refused, a case twin is just told and both names stay.
    bool Claim(DiscFolder& folder, const std::string& name, const fs::path& path) {
        if (folder.HasName(name)) {
            Say(BurnTextf(kTxtSkippedDuplicate, Shown(path).c_str()));
            return false;
        }
        const std::string twin = folder.CaseTwin(name);
        if (!twin.empty()) Say(BurnTextf(kTxtCaseTwins, twin.c_str(), name.c_str()));
        return true;
    }

    // `path` gives the name and `source` the place to read from; they differ only for a selected
    // link. The step is counted before the type is known, so skipped special files count too.
    void AddEntry(DiscFolder& folder, const fs::path& path, const fs::path& source, const struct stat& st) {
        if (step_) step_();
        if (S_ISREG(st.st_mode)) {
            const std::string name = NameFor(path);
            if (name.empty() || !Claim(folder, name, path)) return;
            folder.AddFile(name, source, static_cast<uint64_t>(st.st_size));
        } else if (S_ISDIR(st.st_mode)) {
            const std::string name = NameFor(path);
            if (name.empty()) {  // the file system's root: its content goes into this folder
                AddContent(folder, source);
                return;
            }
            if (!Claim(folder, name, path)) return;
            if (DiscFolder* sub = folder.AddSubfolder(name)) AddContent(*sub, source);
        } else {
            Say(BurnTextf(kTxtSkippedSpecial, Shown(path).c_str()));
        }
    }

    void AddContent(DiscFolder& folder, const fs::path& dir) {
        std::error_code ec;
        std::vector<fs::path> entries;
        // The whole listing is gathered first, so the directory is closed before the walk goes
        // deeper. An error midway drops the gathered entries, and the folder stays on the disc
        // without content.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
        if (ec) {
            Say(BurnTextf(kTxtUnreadableFolder, Shown(dir).c_str()));
            return;
        }
        // Directory order is unspecified. Sorting makes the layout repeatable and settles which
        // entry wins when two names become the same disc name.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& p : entries) {
            // `stop` has to keep answering true: the outer folders ask again on the way back and
            // would otherwise carry on.
            if (Stopped()) return;
            struct stat st {};
            // lstat looks at the link itself, so a link back to a parent folder cannot send the
            // walk round in circles.
            if (::lstat(p.c_str(), &st) != 0) {
                Say(BurnTextf(kTxtSkippedMissing, Shown(p).c_str()));
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                Say(BurnTextf(kTxtSkippedLink, Shown(p).c_str()));
                continue;
            }
            AddEntry(folder, p, p, st);
        }
    }

    const std::function<void(const std::string&)>& status_;
    const std::function<void()>& step_;
    const std::function<bool()>& stop_;
};

}  // namespace

void AddSelectionToDiscFolder(DiscFolder& folder, const std::vector<fs::path>& paths,
                              const std::function<void(const std::string&)>& status, const std::function<void()>& step,
                              const std::function<bool()>& stop) {
    SelectionWalker walker(status, step, stop);
    for (const fs::path& p : paths) {
        if (walker.Stopped()) return;
        walker.AddSelected(folder, p);
    }
}

}  // namespace orv::output
