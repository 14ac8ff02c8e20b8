// Remote entries and transfer records: the heap records every FTP operation passes around, and
// the small path and naming helpers that go with them.
//
// The records are singly linked chains (a `next` pointer) because the engine hands whole chains
// from one owner to another and keeps a cursor (`currentItem`) into them. Chains are freed only
// through the Free* functions, which walk iteratively: a listing of 100,000 entries must not
// recurse 100,000 deep. `RemoteItemList`/`RemoteFolderList` are owning handles over a chain head.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace orv::ftp {

struct RemoteItem {
    std::string name;     // bare name (listings) or name relative to the record's source folder
    std::string altPath;  // set at the first transfer attempt; non-empty marks a repeat
    uint64_t size = 0;
    int32_t isFolder = 0;
    int32_t isRetrievable = 0;
    int64_t modified = 0;  // seconds since 1970 (UTC); 0 = none given
    RemoteItem* next = nullptr;
    int32_t asciiFlag = 0;

    // Zeroes everything after the two texts.
    void Clear();
};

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
};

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
    RemoteItem* currentItem = nullptr;  // cursor into the owned list, never an owner
    RemoteItem* firstItem = nullptr;    // owned list
    RemoteFolder* next = nullptr;
    int32_t done = 0;
    int32_t result = 0;
    int64_t resumeOffset = 0;
    int32_t openAfterDownload = 0;
    int16_t openKind = 0;
    int32_t reportCode = 0;
    int32_t lastStep = 0;
    int32_t lastStatus = 0;
    int32_t renamePending = 0;

    // Zeroes every number and pointer field; the texts and openKind stay. Frees nothing.
    void Clear();
};

struct TransferSource {
    std::string folder;
    RemoteItem* items = nullptr;  // handed over to the records made from this source
    TransferSource* next = nullptr;
};

void FreeRemoteItemList(RemoteItem* first);
void FreeRemoteFolderList(RemoteFolder* first);
// Frees the source records only; their item chains belong to the records made from them.
void FreeTransferSourceList(TransferSource* first);

// Copies the first item, or the whole chain when `all` is set.
RemoteItem* CopyRemoteItemList(const RemoteItem* first, bool all);
// Copies the first record, or the whole chain when `chain` is set. Each copy holds copies of the
// items from the source's currentItem on (the items not yet done). With `allItems` clear only
// the item at the cursor is copied.
RemoteFolder* CopyRemoteFolderList(const RemoteFolder* first, bool chain, bool allItems = true);

struct RemoteItemDeleter {
    void operator()(RemoteItem* p) const { FreeRemoteItemList(p); }
};
struct RemoteFolderDeleter {
    void operator()(RemoteFolder* p) const { FreeRemoteFolderList(p); }
};
using RemoteItemList = std::unique_ptr<RemoteItem, RemoteItemDeleter>;
using RemoteFolderList = std::unique_ptr<RemoteFolder, RemoteFolderDeleter>;

size_t CountRemoteItems(const RemoteItem* first);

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
// A free name for `path` made with `templ` ("%f (%n)" by default): the path itself when
// nothing exists there, else the first "<folder>/<expanded template>.<ext>" that is free.
// Local paths on this system use "/".
std::string MakeUniqueNameFromTemplate(const std::string& path, const std::string& templ);
std::string StripLeadingSlash(const std::string& text);
std::string ReplacePathCharsWithUnderscore(std::string text);
// The target folder that mirrors `sourceFolder` below `sourceRoot` under `targetRoot`.
std::string MirrorTargetFolder(const std::string& sourceFolder, const std::string& sourceRoot,
                               const std::string& targetRoot, char targetSeparator);

}  // namespace orv::ftp
