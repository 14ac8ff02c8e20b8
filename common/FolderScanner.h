// Found-file records and the folder walk of a file search. A record keeps what the search list,
// the batch tools and the print sheet show of a file; the list keeps records ordered by one of
// the sort modes; the walk descends a folder tree (never through a symbolic link), tests each
// file against a SearchFilter and inserts what passes.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/SearchFilter.h"

namespace orv {

// What one directory read or one lstat gives about a file.
struct FoundFindData {
    std::string name;  // the entry name (raw bytes)
    uint32_t attributes = 0;
    uint64_t size = 0;
    std::time_t created = 0;  // birth time where the file system keeps one, else the change time
    std::time_t accessed = 0;
    std::time_t modified = 0;
    bool notLink = false;  // read without following a link, and it is none
};

// Reads the find data of a path without following a final symbolic link. False when it does not
// exist or cannot be read.
bool ReadFoundFindData(const std::filesystem::path& path, FoundFindData& out);

struct FoundFileInfo {
    FoundFileInfo() { Reset(); }

    uint32_t marked = 0;
    uint32_t thumbRequested = 0;
    std::shared_ptr<const void> thumbState;  // the thumbnail the search list made for the record
    int32_t thumbWidth = 0, thumbHeight = 0;
    uint32_t missing = 0;
    std::filesystem::path path;
    uint32_t attributes = 0xFFFFFFFF;
    uint64_t size = 0;
    std::time_t created = 0, accessed = 0, modified = 0;  // UTC seconds
    int32_t pictureWidth = 0, pictureHeight = 0;
    // The walk read the entry itself and it is not a symbolic link (false when not known): its
    // row needs no second look at the file for its kind.
    bool notLink = false;

    // Empty: no path, attributes all ones, sizes and flags 0, the three times now.
    void Reset();
    void FillFromFindData(const FoundFindData& data, const std::filesystem::path& folder, uint32_t mark);
    void FillFromFindDataPath(const FoundFindData& data, std::filesystem::path path, uint32_t mark);
    // Reset, then the file's data; a path that does not exist leaves the record empty.
    void LoadFromPath(const std::filesystem::path& path);

    const std::filesystem::path& GetPath() const { return path; }
    uint64_t GetFileSize() const { return size; }
    std::time_t GetModifiedTime() const { return modified; }
    bool IsFolder() const { return attributes & kFoundDirectory; }
    bool IsArchive() const { return attributes & kFoundArchive; }
    bool IsReadOnly() const { return attributes & kFoundReadOnly; }
    bool IsSystem() const { return attributes & kFoundSystem; }
    bool IsHidden() const { return attributes & kFoundHidden; }
    void SetMarked(bool value) { marked = value ? 1 : 0; }
    void SetMissing(bool value) { missing = value ? 1 : 0; }
    void SetImageSize(int32_t w, int32_t h) { pictureWidth = w, pictureHeight = h; }
    void SetThumbState(std::shared_ptr<const void> state) { thumbState = std::move(state); }
    void SetThumbSize(int32_t w, int32_t h) { thumbWidth = w, thumbHeight = h; }
    bool GetThumbRequested() const { return thumbRequested != 0; }

    // Path parts: the folder with its trailing "/", the name, the name without its extension,
    // and the extension with its dot (empty when none).
    std::string GetFolderPart() const;
    std::string GetNamePart() const;
    std::string GetFileTitle() const;
    std::string GetExtension() const;
};

// Byte order of two texts (also the folder panes' order).
bool IsStringLess(std::string_view a, std::string_view b);
bool IsStringGreater(std::string_view a, std::string_view b);

// Sort modes of InsertSorted: 2/3 size up/down, 4/5 path up/down, 8/9 modified up/down; any other
// mode appends.
enum FoundSortMode : int {
    kFoundBySizeUp = 2,
    kFoundBySizeDown = 3,
    kFoundByPathUp = 4,
    kFoundByPathDown = 5,
    kFoundByTimeUp = 8,
    kFoundByTimeDown = 9,
};

// What the walk asks outside its own library. Every member may be empty.
struct FolderScanHooks {
    // Whether a path is in the marked-files list.
    std::function<bool(const std::filesystem::path&)> isPathMarked;
    // Whether a file holds the find form's text; gives up (false) when `stop` turns nonzero.
    std::function<bool(const std::filesystem::path&, const std::atomic<int>* stop)> containsSearchText;
    // The type code of a path (empty: the published opening-filter table).
    std::function<uint16_t(const std::filesystem::path&)> typeOf;
    // One step of a progress display per entry handled.
    std::function<void()> progressStep;
    // The list's row for a record just inserted at `index` (the search list's InsertFoundRow).
    std::function<void(const FoundFileInfo& record, size_t index)> insertRow;
    // When set, the walk hands each accepted record over here instead of inserting it into the
    // list (insertRow is then not called).
    std::function<void(FoundFileInfo&& record)> takeRecord;
};

// The name test: 1 when the pattern is empty or "*.*", else whether the upper-cased name part of
// the path matches the upper-cased pattern.
int MatchesNamePattern(const std::filesystem::path& path, std::string_view pattern);
// The date, size (64-bit), attribute and content tests, in that order.
int MatchesFindData(const std::filesystem::path& path, const FoundFindData& data, const SearchFilter* filter,
                    bool contentTest, const std::atomic<int>* stop, const FolderScanHooks& hooks = {});
// The picture-size criterion: 1 when it is off; else the file must be a picture (type 200-299)
// whose size passes the kind. The size found goes to width and height ((0, 0) otherwise).
int MatchesPictureSize(const std::filesystem::path& path, const SearchFilter* filter, int32_t* width, int32_t* height,
                       const FolderScanHooks& hooks = {});
// Whether an existing file passes the whole filter (always 1 without one).
int MatchesSearchFilter(const std::filesystem::path& path, const SearchFilter* filter, bool contentTest,
                        const FolderScanHooks& hooks = {});

// An ordered list of records. Records are held each in its own allocation, so a reference stays
// valid while others are inserted or removed. Not locked: one thread changes it at a time.
class CFoundFileList {
public:
    size_t GetSize() const { return records_.size(); }
    FoundFileInfo& operator[](size_t index) { return *records_[index]; }
    const FoundFileInfo& operator[](size_t index) const { return *records_[index]; }
    void RemoveAll() { records_.clear(); }
    void RemoveAt(size_t index) { records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index)); }

    // Inserts a copy where the mode puts it (before records of an equal key) and returns its
    // index; the hooks' insertRow (when given) then gets the record and the index.
    virtual size_t InsertSorted(const FoundFileInfo& record, int mode, const FolderScanHooks* hooks = nullptr);
    virtual ~CFoundFileList() = default;

    // Tests an existing file against the filter (the pattern always as one that must match) and
    // inserts it when it passes; -1 when it does not. Without a filter the file is inserted as
    // found (an empty record when it does not exist).
    ptrdiff_t AddFileIfMatching(const std::filesystem::path& path, int mode, std::atomic<uint32_t>* counter,
                                const SearchFilter* filter, bool contentTest, const std::atomic<int>* stop,
                                const FolderScanHooks& hooks = {});
    size_t AddFoundFile(const std::filesystem::path& path, const FoundFindData& data, int mode,
                        std::atomic<uint32_t>* counter);
    // Reloads the record at index from the file (empty when it is gone).
    size_t SetFromPath(const std::filesystem::path& path, size_t index);

    // Walks `folder`: first its subfolders (each, with includeFolders, as a record of its own
    // before its contents), then its files. Returns the number of records inserted. Stops after
    // the entry being handled when `stop` turns nonzero; counts accepted files in `counter`.
    // Symbolic links are listed as files and never followed.
    size_t ScanFolder(const std::filesystem::path& folder, bool recurse, int mode, bool includeFolders,
                      const std::atomic<int>* stop, std::atomic<uint32_t>* counter, const SearchFilter* filter,
                      bool contentTest, const FolderScanHooks& hooks = {});

private:
    struct ScanContext;  // what one walk passes down its levels
    // Walks the open folder `fd` (whose path is `folder`).
    size_t ScanLevel(int fd, const std::filesystem::path& folder, ScanContext& context);
    void Accept(FoundFileInfo&& record, ScanContext& context);

    std::vector<std::unique_ptr<FoundFileInfo>> records_;
};

// The walk of ScanFolder (subfolders first, each folder's record before its contents, links never
// followed) handing every record to hooks.takeRecord, which must be set, in the order ScanFolder
// hands them over, while the files are looked at on `threads` threads: on a large tree most of a
// walk's time is the one stat a file needs for its size and dates. Only for a filter without a
// content or picture-size test (those read the files; ScanFolder runs them). takeRecord,
// isPathMarked and progressStep run on the calling thread. Nothing is handed over after `stop`
// turns nonzero. Returns the number of records handed over; counts accepted files in `counter`.
size_t ScanFolderOnThreads(const std::filesystem::path& folder, bool recurse, bool includeFolders,
                           const std::atomic<int>* stop, std::atomic<uint32_t>* counter, const SearchFilter* filter,
                           const FolderScanHooks& hooks, unsigned threads);

}  // namespace orv
