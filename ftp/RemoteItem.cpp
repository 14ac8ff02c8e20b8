/*
 * Resets and copies transfer records, and does the text work on names and paths that listings and
 * transfers need. A list copy calls the record copy for each record it takes, and a record copy
 * takes entries from the source's cursor on, so entries already done are left behind. The path
 * helpers work on text alone. MirrorTargetFolder chains three of them: it cuts the common root off
 * a source folder, turns the slashes and joins the rest to the target root.
 */
#include "ftp/RemoteItem.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace orv::ftp {

// altPath survives too, so an item reused for another entry must have its texts overwritten by the
// caller.
void RemoteItem::Clear() {
    size = 0;
    isFolder = 0;
    isRetrievable = 0;
    isLink = 0;
    modified = 0;
    asciiFlag = 0;
}

void RemoteFolder::Clear() {
    searchOnly = isDownload = needsListing = isRecursive = resume = 0;
    items.clear();
    currentItem = 0;
    done = result = 0;
    resumeOffset = 0;
    openAfterDownload = 0;
    reportCode = lastStep = lastStatus = renamePending = depth = 0;
}

RemoteFolder CopyRemoteFolder(const RemoteFolder& source, bool allItems) {
    RemoteFolder copy;
    copy.searchOnly = source.searchOnly;
    copy.isDownload = source.isDownload;
    copy.needsListing = source.needsListing;
    copy.isRecursive = source.isRecursive;
    copy.resume = source.resume;
    copy.sourceFolder = source.sourceFolder;
    copy.targetFolder = source.targetFolder;
    copy.targetRoot = source.targetRoot;
    copy.targetPath = source.targetPath;
    copy.sourceRoot = source.sourceRoot;
    copy.done = source.done;
    copy.result = source.result;
    copy.resumeOffset = source.resumeOffset;
    copy.openAfterDownload = source.openAfterDownload;
    copy.openKind = source.openKind;
    copy.reportCode = source.reportCode;
    copy.reportText = source.reportText;
    copy.lastStep = source.lastStep;
    copy.lastStatus = source.lastStatus;
    copy.renamePending = source.renamePending;
    // Clamping keeps a cursor at or past the end from producing iterators outside the deque; the
    // copy then has no entries. With 5 entries and the cursor at 2, the copy holds entries 2 to 4,
    // or only entry 2 when allItems is clear.
    const size_t from = std::min(source.currentItem, source.items.size());
    const size_t to = allItems ? source.items.size() : std::min(from + 1, source.items.size());
    copy.items.assign(source.items.begin() + static_cast<std::ptrdiff_t>(from),
                      source.items.begin() + static_cast<std::ptrdiff_t>(to));
    return copy;
}

// An index at or past the end gives an empty list. Each copied record applies allItems to its own
// cursor.
RemoteFolderList CopyRemoteFolderList(const RemoteFolderList& list, size_t first, bool chain, bool allItems) {
    RemoteFolderList out;
    for (size_t i = first; i < list.size(); ++i) {
        out.push_back(CopyRemoteFolder(list[i], allItems));
        if (!chain) break;
    }
    return out;
}

std::string GetShellTypeNameByName(const std::string& name) {
    // Guess from the name alone: no data, so nothing is read from disk.
    using GText = std::unique_ptr<gchar, decltype(&g_free)>;
    gboolean uncertain = FALSE;
    // GLib hands over ownership of both strings, so the smart pointers free them on every return
    // path.
    const GText type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain), &g_free);
    if (!type || g_content_type_is_unknown(type.get())) return {};
    const GText desc(g_content_type_get_description(type.get()), &g_free);
    return desc ? std::string(desc.get()) : std::string();
}

uint64_t GetFileSizeByFind(const std::filesystem::path& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link reports its own size. A result of 0 can
    // also mean an empty file.
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
}

void ConvertSlashesInPlace(std::string& text, bool toForward) {
    const char from = toForward ? '\\' : '/';
    const char to = toForward ? '/' : '\\';
    for (char& c : text)
        if (c == from) c = to;
}

std::string ConvertSlashes(std::string text, bool toForward) {
    ConvertSlashesInPlace(text, toForward);
    return text;
}

int FindFirstDifference(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<int>(i);
    return static_cast<int>(n) - 1;
}

std::string AppendCharIfMissing(std::string text, char c) {
    if (!text.empty() && text.back() != c) text.push_back(c);
    return text;
}

// Exactly one separator ends up at the seam: "/pub/" with "/a" gives "/pub/a". An empty folder
// with "a" gives "/a", and a name that is empty or just the separator leaves the folder as it was.
std::string JoinPathWithSeparator(const std::string& folder, const std::string& name, char separator) {
    if (name.empty() || (name.size() == 1 && name[0] == separator)) return folder;
    const bool folderEnds = !folder.empty() && folder.back() == separator;
    if (name[0] == separator) return folderEnds ? folder + name.substr(1) : folder + name;
    return folderEnds ? folder + name : folder + separator + name;
}

std::string StripLeadingSlash(const std::string& text) {
    if (!text.empty() && (text[0] == '/' || text[0] == '\\')) return text.substr(1);
    return text;
}

// Different inputs can meet in one result: "a.b" and "a/b" both become "a_b".
std::string ReplacePathCharsWithUnderscore(std::string text) {
    for (char& c : text)
        if (c == '\\' || c == '/' || c == ':' || c == '.') c = '_';
    return text;
}

std::string MirrorTargetFolder(const std::string& sourceFolder, const std::string& sourceRoot,
                               const std::string& targetRoot, char targetSeparator) {
    // For "/pub/a/b" below "/pub/a" the index is 5, so the text from 6 on, "/b", is kept. Equal
    // folders leave nothing, and the join returns the target root itself. An empty root gives -1
    // and keeps the whole source folder.
    const int diff = FindFirstDifference(sourceFolder, sourceRoot);
    std::string below = diff < 0 ? sourceFolder : sourceFolder.substr(std::min<size_t>(diff + 1, sourceFolder.size()));
    ConvertSlashesInPlace(below, targetSeparator == '/');
    return JoinPathWithSeparator(targetRoot, below, targetSeparator);
}

}  // namespace orv::ftp
