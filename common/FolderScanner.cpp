#include "common/FolderScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/FileTypeCodes.h"
#include "common/NameHelpers.h"
#include "common/OrderedWork.h"

namespace orv {

namespace {

std::atomic<ImageFileSizeFunction> g_imageFileSize{nullptr};

bool Stopped(const std::atomic<int>* stop) { return stop && stop->load(std::memory_order_relaxed) != 0; }

uint32_t AttributesOf(std::string_view name, mode_t mode) {
    uint32_t a = 0;
    if (S_ISDIR(mode)) a |= kFoundDirectory;
    if (!name.empty() && name.front() == '.') a |= kFoundHidden;
    if (!(mode & S_IWUSR)) a |= kFoundReadOnly;
    return a;
}

// One lstat-like read (statx for the birth time) at `dirfd`/`name`, or a whole path with AT_FDCWD.
bool StatInto(int dirfd, const char* name, std::string_view entryName, FoundFindData& out) {
    struct statx sx {};
    if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    out.name.assign(entryName);
    out.attributes = AttributesOf(entryName, sx.stx_mode);
    out.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    out.modified = sx.stx_mtime.tv_sec;
    out.accessed = sx.stx_atime.tv_sec;
    out.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    out.notLink = !S_ISLNK(sx.stx_mode);
    return true;
}

// The upper case of a name or pattern for the name test, written into `out`: ASCII upper case
// for pure ASCII text (most names; no allocation once `out` has grown), Unicode upper case for
// other valid UTF-8, ASCII upper case of the bytes otherwise.
void UpperForMatchInto(std::string_view text, std::string& out) {
    bool ascii = true;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii && g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        gchar* up = g_utf8_strup(text.data(), gssize(text.size()));
        if (up) {
            out.assign(up);
            g_free(up);
            return;
        }
    }
    out.assign(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

// The name test of one walk: the pattern upper-cased once, names upper-cased into one buffer.
class NameMatcher {
public:
    explicit NameMatcher(std::string_view pattern) : all_(pattern.empty() || pattern == "*.*") {
        if (!all_) UpperForMatchInto(pattern, pattern_);
    }
    bool Matches(std::string_view name) {
        if (all_) return true;
        UpperForMatchInto(name, name_);
        // As MatchShellPattern with flags 0, without its copies: the C strings end at a NUL.
        return fnmatch(pattern_.c_str(), name_.c_str(), 0) == 0;
    }

private:
    bool all_;
    std::string pattern_;
    std::string name_;
};

// The entries of one folder from one directory read ("." and ".." left out): the names one after
// the other in one buffer, each ended by a NUL, beside their offsets and types.
struct FolderEntries {
    struct Entry {
        uint32_t offset;
        unsigned char type;
    };
    std::string names;
    std::vector<Entry> entries;
    const char* NameAt(const Entry& e) const { return names.data() + e.offset; }
};

// Reads the open folder `fd` into `out`; the descriptor stays open.
bool ReadFolderEntries(int fd, FolderEntries& out) {
    const int own = dup(fd);
    if (own < 0) return false;
    DIR* dir = fdopendir(own);
    if (!dir) {
        close(own);
        return false;
    }
    while (dirent* e = readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        out.entries.push_back({static_cast<uint32_t>(out.names.size()), type});
        out.names.append(n, std::strlen(n) + 1);
    }
    closedir(dir);
    return true;
}

// `folder` / `name` for an entry name read from the folder (never empty, never holding a '/'):
// the whole text made first and split into its parts once. Appending to a copy of the folder's
// path copies every part of it and then grows the parts again: twice the allocations, on every
// entry of a large walk.
std::filesystem::path JoinName(const std::filesystem::path& folder, const char* name) {
    const std::string& base = folder.native();
    const size_t length = std::strlen(name);
    std::string text;
    text.reserve(base.size() + 1 + length);
    text.append(base);
    if (!text.empty() && text.back() != '/') text.push_back('/');
    text.append(name, length);
    return std::filesystem::path(std::move(text));
}

bool Before(const FoundFileInfo& element, const FoundFileInfo& record, int mode) {
    switch (mode) {
    case kFoundBySizeUp: return element.size < record.size;
    case kFoundBySizeDown: return element.size > record.size;
    case kFoundByPathUp: return IsStringLess(element.path.native(), record.path.native());
    case kFoundByPathDown: return IsStringGreater(element.path.native(), record.path.native());
    case kFoundByTimeUp: return element.modified < record.modified;
    case kFoundByTimeDown: return element.modified > record.modified;
    default: return true;
    }
}

bool IsSortedMode(int mode) {
    return mode == kFoundBySizeUp || mode == kFoundBySizeDown || mode == kFoundByPathUp || mode == kFoundByPathDown ||
           mode == kFoundByTimeUp || mode == kFoundByTimeDown;
}

}  // namespace

void RegisterImageFileSizeFunction(ImageFileSizeFunction function) { g_imageFileSize.store(function); }

bool ImageFileSizeOf(const std::filesystem::path& path, uint16_t typeCode, int* width, int* height) {
    const ImageFileSizeFunction f = g_imageFileSize.load();
    return f && f(path, typeCode, width, height);
}

bool ReadFoundFindData(const std::filesystem::path& path, FoundFindData& out) {
    const std::string name(GetFileNamePart(path.native()));
    return StatInto(AT_FDCWD, path.c_str(), name, out);
}

void FoundFileInfo::Reset() {
    marked = 0;
    thumbRequested = 0;
    thumbState.reset();
    thumbWidth = thumbHeight = 0;
    missing = 0;
    path.clear();
    attributes = 0xFFFFFFFF;
    size = 0;
    created = accessed = modified = std::time(nullptr);
    pictureWidth = pictureHeight = 0;
    notLink = false;
}

void FoundFileInfo::FillFromFindData(const FoundFindData& data, const std::filesystem::path& folder, uint32_t mark) {
    FillFromFindDataPath(data, folder / data.name, mark);
}

void FoundFileInfo::FillFromFindDataPath(const FoundFindData& data, std::filesystem::path p, uint32_t mark) {
    Reset();
    path = std::move(p);
    attributes = data.attributes;
    size = data.size;
    created = data.created;
    accessed = data.accessed;
    modified = data.modified;
    notLink = data.notLink;
    marked = mark;
}

void FoundFileInfo::LoadFromPath(const std::filesystem::path& p) {
    Reset();
    FoundFindData data;
    if (ReadFoundFindData(p, data)) FillFromFindDataPath(data, p, 0);
}

std::string FoundFileInfo::GetFolderPart() const {
    std::string folder;
    SplitPath(&folder, nullptr, path.native());
    return folder;
}
std::string FoundFileInfo::GetNamePart() const { return std::string(GetFileNamePart(path.native())); }
std::string FoundFileInfo::GetExtension() const {
    const std::string_view ext = GetFileExtension(path.native());
    return ext.empty() ? std::string() : "." + std::string(ext);
}
std::string FoundFileInfo::GetFileTitle() const {
    const std::string name = GetNamePart();
    const std::string ext = GetExtension();
    return name.substr(0, name.size() - ext.size());
}

bool IsStringLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }
bool IsStringGreater(std::string_view a, std::string_view b) { return a.compare(b) > 0; }

int MatchesNamePattern(const std::filesystem::path& path, std::string_view pattern) {
    NameMatcher matcher(pattern);
    return matcher.Matches(GetFileNamePart(path.native())) ? 1 : 0;
}

int MatchesFindData(const std::filesystem::path& path, const FoundFindData& data, const SearchFilter* filter,
                    bool contentTest, const std::atomic<int>* stop, const FolderScanHooks& hooks) {
    if (!filter) return 1;
    if ((filter->flags & kSearchDateTest) && (data.modified < filter->fromTime || data.modified > filter->toTime))
        return 0;
    if (filter->flags & kSearchSizeTest) {
        const uint64_t size = data.size;
        switch ((filter->flags >> kSearchSizeKindShift) & 3) {
        case 0:
            if (size > filter->sizeValue) return 0;
            break;
        case 1:
            if (size < filter->sizeValue) return 0;
            break;
        case 2:
            if (size != filter->sizeValue) return 0;
            break;
        default: break;
        }
    }
    if (filter->flags & kSearchAttributeTest) {
        const uint32_t a = data.attributes & kFoundTestedAttributes;
        if (a != filter->attributeMask && (a & filter->attributeMask) == 0) return 0;
    }
    if (contentTest) return hooks.containsSearchText && hooks.containsSearchText(path, stop) ? 1 : 0;
    return 1;
}

int MatchesPictureSize(const std::filesystem::path& path, const SearchFilter* filter, int32_t* width, int32_t* height,
                       const FolderScanHooks& hooks) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!filter || !filter->picture.enabled) return 1;
    const uint16_t code = hooks.typeOf ? hooks.typeOf(path) : FileTypeOf(path);
    if (code < 200 || code > 299) return 0;
    int w = 0, h = 0;
    if (!ImageFileSizeOf(path, code, &w, &h)) w = h = 0;
    if (width) *width = w;
    if (height) *height = h;
    const uint32_t uw = static_cast<uint32_t>(w), uh = static_cast<uint32_t>(h);
    const PictureSizeCriteria& c = filter->picture;
    switch (c.kind) {
    case 0: return uw <= c.width && uh <= c.height;
    case 1: return uw >= c.width && uh >= c.height;
    case 2: return uw == c.width && uh == c.height;
    default: return 0;
    }
}

int MatchesSearchFilter(const std::filesystem::path& path, const SearchFilter* filter, bool contentTest,
                        const FolderScanHooks& hooks) {
    if (!filter) return 1;
    FoundFindData data;
    if (!ReadFoundFindData(path, data)) return 0;
    if (!MatchesNamePattern(path, filter->pattern)) return 0;
    if (!MatchesFindData(path, data, filter, contentTest, nullptr, hooks)) return 0;
    return MatchesPictureSize(path, filter, nullptr, nullptr, hooks);
}

size_t CFoundFileList::InsertSorted(const FoundFileInfo& record, int mode, const FolderScanHooks* hooks) {
    size_t index = records_.size();
    if (IsSortedMode(mode)) {
        // The first element that does not come before the record: new records go before equal keys.
        const auto it = std::partition_point(records_.begin(), records_.end(),
                                             [&](const auto& e) { return Before(*e, record, mode); });
        index = static_cast<size_t>(it - records_.begin());
    }
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(index), std::make_unique<FoundFileInfo>(record));
    if (hooks && hooks->insertRow) hooks->insertRow(*records_[index], index);
    return index;
}

ptrdiff_t CFoundFileList::AddFileIfMatching(const std::filesystem::path& path, int mode, std::atomic<uint32_t>* counter,
                                            const SearchFilter* filter, bool contentTest, const std::atomic<int>* stop,
                                            const FolderScanHooks& hooks) {
    FoundFileInfo record;
    int32_t w = 0, h = 0;
    if (filter) {
        FoundFindData data;
        if (!ReadFoundFindData(path, data)) return -1;
        if (!MatchesNamePattern(path, filter->pattern)) return -1;
        if (!MatchesFindData(path, data, filter, contentTest, stop, hooks)) return -1;
        if (!MatchesPictureSize(path, filter, &w, &h, hooks)) return -1;
    }
    record.LoadFromPath(path);
    record.SetImageSize(w, h);
    if (counter) counter->fetch_add(1, std::memory_order_relaxed);
    return static_cast<ptrdiff_t>(InsertSorted(record, mode));
}

size_t CFoundFileList::AddFoundFile(const std::filesystem::path& path, const FoundFindData& data, int mode,
                                    std::atomic<uint32_t>* counter) {
    FoundFileInfo record;
    record.FillFromFindDataPath(data, path, 0);
    if (counter) counter->fetch_add(1, std::memory_order_relaxed);
    return InsertSorted(record, mode);
}

size_t CFoundFileList::SetFromPath(const std::filesystem::path& path, size_t index) {
    auto record = std::make_unique<FoundFileInfo>();
    record->LoadFromPath(path);
    if (index < records_.size()) records_[index] = std::move(record);
    return index;
}

struct CFoundFileList::ScanContext {
    bool recurse;
    int mode;
    bool includeFolders;
    const std::atomic<int>* stop;
    std::atomic<uint32_t>* counter;
    const SearchFilter* filter;
    bool contentTest;
    const FolderScanHooks& hooks;
    NameMatcher names;
};

size_t CFoundFileList::ScanFolder(const std::filesystem::path& folder, bool recurse, int mode, bool includeFolders,
                                  const std::atomic<int>* stop, std::atomic<uint32_t>* counter,
                                  const SearchFilter* filter, bool contentTest, const FolderScanHooks& hooks) {
    ScanContext context{recurse,     mode,    includeFolders,
                        stop,        counter, filter,
                        contentTest, hooks,   NameMatcher(filter ? std::string_view(filter->pattern) : "")};
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const size_t count = ScanLevel(fd, folder, context);
    close(fd);
    return count;
}

void CFoundFileList::Accept(FoundFileInfo&& record, ScanContext& c) {
    if (c.hooks.takeRecord)
        c.hooks.takeRecord(std::move(record));
    else
        InsertSorted(record, c.mode, &c.hooks);
}

size_t CFoundFileList::ScanLevel(int fd, const std::filesystem::path& folder, ScanContext& c) {
    // Every entry is looked at through the open folder: no path walk from the root per entry, and
    // a path is made only for what is listed (or tested beyond its name).
    FolderEntries read;
    if (!ReadFolderEntries(fd, read)) return 0;
    size_t count = 0;
    const FolderScanHooks& hooks = c.hooks;
    FoundFindData data;

    // Subfolders first, each with everything under it. A symbolic link is never a folder here, and
    // a subfolder is opened without following one, so the walk cannot loop through a link.
    if (c.recurse) {
        for (const FolderEntries::Entry& e : read.entries) {
            if (e.type != DT_DIR) continue;
            const char* name = read.NameAt(e);
            const std::filesystem::path sub = JoinName(folder, name);
            if (c.includeFolders) {
                if (hooks.progressStep) hooks.progressStep();
                if (StatInto(fd, name, name, data)) {
                    FoundFileInfo record;
                    record.FillFromFindDataPath(data, sub, 0);
                    Accept(std::move(record), c);
                    ++count;
                }
            }
            const int subFd = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (subFd >= 0) {
                count += ScanLevel(subFd, sub, c);
                close(subFd);
            }
            if (Stopped(c.stop)) return count;
        }
    }

    const bool excludes = c.filter && (c.filter->flags & kSearchPatternExcludes) != 0;
    for (const FolderEntries::Entry& e : read.entries) {
        if (Stopped(c.stop)) break;
        if (e.type == DT_DIR) continue;
        if (hooks.progressStep) hooks.progressStep();
        const char* name = read.NameAt(e);
        // The cheap name test before the file is looked at (or its path is made).
        if (c.filter && c.names.Matches(name) == excludes) continue;
        if (!StatInto(fd, name, name, data)) continue;  // gone since the folder was read
        std::filesystem::path path = JoinName(folder, name);
        int32_t w = 0, h = 0;
        if (c.filter) {
            if (!MatchesFindData(path, data, c.filter, c.contentTest, c.stop, hooks)) continue;
            if (!MatchesPictureSize(path, c.filter, &w, &h, hooks)) continue;
        }
        FoundFileInfo record;
        const bool marked = hooks.isPathMarked && hooks.isPathMarked(path);
        record.FillFromFindDataPath(data, std::move(path), marked ? 1 : 0);
        record.SetImageSize(w, h);
        Accept(std::move(record), c);
        ++count;
        if (c.counter) c.counter->fetch_add(1, std::memory_order_relaxed);
    }
    return count;
}

namespace {

// An open folder of an ordered walk, its entries and its path, shared by the pieces that read
// its files; closed when the last of them is done.
struct OpenFolder {
    OpenFolder(int descriptor, std::filesystem::path p) : fd(descriptor), path(std::move(p)) {}
    ~OpenFolder() { close(fd); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    const int fd;
    const std::filesystem::path path;
    FolderEntries entries;
};

// The walk of ScanFolderOnThreads. The calling thread reads the folders and cuts their files into
// pieces, in the order ScanFolder takes them; the pieces' files are looked at on the threads, and
// finished pieces are handed over in that order. At most a few pieces per thread wait at once:
// the walk never runs far ahead of the threads (nor holds many folders open).
class OrderedWalk {
public:
    OrderedWalk(bool recurse, bool includeFolders, const std::atomic<int>* stop, std::atomic<uint32_t>* counter,
                const SearchFilter* filter, const FolderScanHooks& hooks, unsigned threads)
        : recurse_(recurse),
          includeFolders_(includeFolders),
          stop_(stop),
          counter_(counter),
          filter_(filter),
          hooks_(hooks),
          names_(filter ? std::string_view(filter->pattern) : ""),
          excludes_(filter && (filter->flags & kSearchPatternExcludes) != 0),
          work_(
              threads, size_t(threads) * 8, [this](Piece& piece) { Read(piece); },
              [this](Piece&& piece) { HandOver(std::move(piece)); }, stop) {}

    size_t Run(const std::filesystem::path& folder) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) Level(std::make_shared<OpenFolder>(fd, folder));
        work_.Finish();
        return handedOver_;
    }

private:
    static constexpr size_t kPieceFiles = 512;

    struct Piece {
        std::shared_ptr<OpenFolder> folder;  // null: `records` is made already
        std::vector<uint32_t> entries;       // indexes of the files to look at
        std::vector<FoundFileInfo> records;
        bool files = true;  // records of files (counted), not a folder's own record
    };

    bool Stopped() const { return orv::Stopped(stop_); }

    void Level(const std::shared_ptr<OpenFolder>& folder) {
        if (!ReadFolderEntries(folder->fd, folder->entries)) return;
        const FolderEntries& read = folder->entries;
        if (recurse_) {
            for (const FolderEntries::Entry& e : read.entries) {
                if (e.type != DT_DIR) continue;
                const char* name = read.NameAt(e);
                std::filesystem::path sub = JoinName(folder->path, name);
                if (includeFolders_) {
                    if (hooks_.progressStep) hooks_.progressStep();
                    FoundFindData data;
                    if (StatInto(folder->fd, name, name, data)) {
                        Piece piece;
                        piece.files = false;
                        piece.records.emplace_back().FillFromFindDataPath(data, sub, 0);
                        work_.Add(std::move(piece), false);
                    }
                }
                const int subFd = openat(folder->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (subFd >= 0) Level(std::make_shared<OpenFolder>(subFd, std::move(sub)));
                if (Stopped()) return;
            }
        }
        Piece piece;
        for (size_t i = 0; i < read.entries.size(); ++i) {
            if (Stopped()) break;
            const FolderEntries::Entry& e = read.entries[i];
            if (e.type == DT_DIR) continue;
            if (hooks_.progressStep) hooks_.progressStep();
            // The cheap name test before the file is looked at.
            if (filter_ && names_.Matches(read.NameAt(e)) == excludes_) continue;
            piece.entries.push_back(uint32_t(i));
            if (piece.entries.size() == kPieceFiles) {
                piece.folder = folder;
                work_.Add(std::move(piece), true);
                piece = Piece{};
            }
        }
        if (!piece.entries.empty()) {
            piece.folder = folder;
            work_.Add(std::move(piece), true);
        }
    }

    // Looks at a piece's files (on a worker): their stat, the filter's tests of it, their records.
    void Read(Piece& piece) const {
        const OpenFolder& folder = *piece.folder;
        piece.records.reserve(piece.entries.size());
        FoundFindData data;
        for (const uint32_t i : piece.entries) {
            if (Stopped()) break;
            const char* name = folder.entries.NameAt(folder.entries.entries[i]);
            if (!StatInto(folder.fd, name, name, data)) continue;  // gone since the folder was read
            std::filesystem::path path = JoinName(folder.path, name);
            if (filter_ && !MatchesFindData(path, data, filter_, false, stop_, hooks_)) continue;
            piece.records.emplace_back().FillFromFindDataPath(data, std::move(path), 0);
        }
    }

    // Hands a finished piece's records over (on the calling thread).
    void HandOver(Piece&& piece) {
        for (FoundFileInfo& record : piece.records) {
            if (Stopped()) break;
            if (piece.files && hooks_.isPathMarked && hooks_.isPathMarked(record.path)) record.marked = 1;
            hooks_.takeRecord(std::move(record));
            ++handedOver_;
            if (piece.files && counter_) counter_->fetch_add(1, std::memory_order_relaxed);
        }
    }

    const bool recurse_, includeFolders_;
    const std::atomic<int>* stop_;
    std::atomic<uint32_t>* counter_;
    const SearchFilter* filter_;
    const FolderScanHooks& hooks_;
    NameMatcher names_;  // the calling thread's
    const bool excludes_;
    size_t handedOver_ = 0;    // records, on the calling thread
    OrderedWork<Piece> work_;  // last: its threads end before the members above go
};

}  // namespace

size_t ScanFolderOnThreads(const std::filesystem::path& folder, bool recurse, bool includeFolders,
                           const std::atomic<int>* stop, std::atomic<uint32_t>* counter, const SearchFilter* filter,
                           const FolderScanHooks& hooks, unsigned threads) {
    OrderedWalk walk(recurse, includeFolders, stop, counter, filter, hooks, threads);
    return walk.Run(folder);
}

}  // namespace orv
