// Remote entries and transfer records: the records every FTP operation passes around, and the
// small path and naming helpers that go with them.
//
// Lists are owning containers: a listing is a deque of entries (it grows without moving what it
// holds, and a listing may hold a million), a transfer is a vector of folder records, and a
// cursor into a list is an index. A list handed from one owner to another is moved, never shared.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "common/UniqueName.h"

namespace orv::ftp {

struct RemoteItem {
    std::string name;        // bare name (listings) or name relative to the record's source folder
    std::string altPath;     // set at the first transfer attempt; non-empty marks a repeat
    std::string linkTarget;  // a symbolic link's target as the server listed it (may be empty)
    uint64_t size = 0;
    int32_t isFolder = 0;
    int32_t isRetrievable = 0;
    // A symbolic link: neither folder nor file until it is opened (tried as a folder first).
    int32_t isLink = 0;
    int64_t modified = 0;  // seconds since 1970 (UTC); 0 = none given
    int32_t asciiFlag = 0;

    // Zeroes every number; the texts stay.
    void Clear();
};

using RemoteItemList = std::deque<RemoteItem>;

// Result codes of a transfer record's last step.
enum TransferResult : int32_t {
    TR_OK = 0,
    TR_CWD_FAILED = 1,
    TR_DOWNLOAD_FAILED = 2,
    TR_DOWNLOAD_BROKEN = 3,
    TR_LIST_FAILED = 4,
    TR_DOWNLOAD_REST_REFUSED = 5,
    TR_FOLDER_NOT_FOUND = 6,
    TR_MKD_FAILED = 7,
    TR_UPLOAD_FAILED = 8,
    TR_UPLOAD_BROKEN = 9,
    TR_UPLOAD_REST_REFUSED = 10,
    TR_LOCAL_FILE_MISSING = 11,
    // Downloaded, but no size to check the bytes against could be had (a link whose server
    // answers no size): reported, not counted a success.
    TR_SIZE_UNCHECKED = 12,
};

// The report's reason for TR_SIZE_UNCHECKED.
inline constexpr const char* kSizeUncheckedText = "the file's size could not be checked";

// The engine's own report codes (beside server reply codes) in RemoteFolder::reportCode.
constexpr int32_t REPORT_COLLIDE_WITH_FOLDER = 900;
constexpr int32_t REPORT_USER_CANCEL = 901;
constexpr int32_t REPORT_OPEN_FILE_FAILED = 902;

struct RemoteFolder {
    int32_t searchOnly = 0;
    int32_t isDownload = 0;
    int32_t needsListing = 0;
    int32_t isRecursive = 0;
    int32_t resume = 0;
    std::string sourceFolder;
    std::string targetFolder;
    std::string targetRoot;
    std::string targetPath;
    std::string sourceRoot;
    RemoteItemList items;    // owned
    size_t currentItem = 0;  // cursor into `items`: the first entry not done yet
    int32_t done = 0;
    int32_t result = 0;
    int64_t resumeOffset = 0;
    int32_t openAfterDownload = 0;
    int16_t openKind = 0;
    int32_t reportCode = 0;
    // Why the record's entries were not transferred, in words, where no refusal of the server
    // says it (a file cut short, the session's end); empty when unknown.
    std::string reportText;
    int32_t lastStep = 0;
    int32_t lastStatus = 0;
    int32_t renamePending = 0;
    int32_t depth = 0;  // folder levels below the walk's root (folder transfers and searches)

    // The entry at the cursor; nullptr when every entry is done.
    RemoteItem* Current() { return currentItem < items.size() ? &items[currentItem] : nullptr; }
    const RemoteItem* Current() const { return currentItem < items.size() ? &items[currentItem] : nullptr; }
    // Zeroes every number, empties the entries and resets the cursor; the texts and openKind stay.
    void Clear();
};

using RemoteFolderList = std::vector<RemoteFolder>;

struct TransferSource {
    std::string folder;
    RemoteItemList items;  // moved into the records made from this source
};

// A copy of the record holding copies of its entries from the cursor on (the entries not yet
// done), or only the entry at the cursor when `allItems` is clear; the copy's cursor is 0.
RemoteFolder CopyRemoteFolder(const RemoteFolder& source, bool allItems = true);
// Copies of the records from index `first` on, or only that one when `chain` is clear.
RemoteFolderList CopyRemoteFolderList(const RemoteFolderList& list, size_t first, bool chain, bool allItems = true);

// The desktop's type description for the name's extension alone (nothing is looked up on
// disk); empty when none is known.
std::string GetShellTypeNameByName(const std::string& name);
// Size of what is found at the path (file or folder entry), 0 when nothing is there.
uint64_t GetFileSizeByFind(const std::filesystem::path& path);

void ConvertSlashesInPlace(std::string& text, bool toForward);
std::string ConvertSlashes(std::string text, bool toForward);
// Index of the first differing position; equal texts give length-1; when one is a prefix of
// the other, the shorter length minus 1 (so "" against "x" gives -1).
int FindFirstDifference(const std::string& a, const std::string& b);
std::string AppendCharIfMissing(std::string text, char c);
std::string JoinPathWithSeparator(const std::string& folder, const std::string& name, char separator);
using orv::MakeUniqueNameFromTemplate;
std::string StripLeadingSlash(const std::string& text);
std::string ReplacePathCharsWithUnderscore(std::string text);
// The target folder that mirrors `sourceFolder` below `sourceRoot` under `targetRoot`.
std::string MirrorTargetFolder(const std::string& sourceFolder, const std::string& sourceRoot,
                               const std::string& targetRoot, char targetSeparator);

}  // namespace orv::ftp
