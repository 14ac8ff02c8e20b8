/*
 * Answers questions about a shell item through its parent folder, and converts between names,
 * paths and ids through the namespace. The attribute tests hand a mask to the folder and read the
 * bits that come back. The path functions parse text into an id first and then bind the folder
 * they need. Row details come from the folder, with stat as the second source, and are kept in the
 * caller's ShellFindData. BindParentFolder also writes to the shared state, so its callers must
 * expect the scratch path to change.
 */
#include "common/ShellItems.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/AppSharedState.h"
#include "common/NameHelpers.h"
#include "common/ResourceText.h"
#include "platform/shell/ContentTypes.h"

namespace orv {

using namespace plat::shell;

namespace {
constexpr unsigned kFileFolderText = 30214;

// A reference without a folder answers 0, so it fails each attribute test instead of being
// dereferenced.
uint32_t Ask(const ShellItemRef& item, uint32_t mask) {
    return item.folder ? item.folder->GetAttributes(item.relative, mask) : 0;
}
}  // namespace

uint32_t ShellItemIsFileSystem(const ShellItemRef& item) { return Ask(item, kAttrFileSystem); }
// The caller must have asked for both bits. If the browsable bit was not in the mask, its absence
// here says nothing about the item.
int IsFolderAttributes(uint32_t a) { return (a & kAttrFolder) && !(a & kAttrBrowsable) ? 1 : 0; }
int ShellItemIsFolder(const ShellItemRef& item) { return IsFolderAttributes(Ask(item, kAttrFolder | kAttrBrowsable)); }
int FolderItemIsFolder(ShellFolder* folder, const ShellId& relative) {
    return folder ? IsFolderAttributes(folder->GetAttributes(relative, kAttrFolder | kAttrBrowsable)) : 0;
}
uint32_t ShellItemIsDropTarget(const ShellItemRef& item) { return Ask(item, kAttrDropTarget); }
uint32_t ShellItemIsLink(const ShellItemRef& item) { return Ask(item, kAttrLink); }
uint32_t ShellItemCanRename(const ShellItemRef& item) { return Ask(item, kAttrCanRename); }
uint32_t ShellItemHasSubfolders(const ShellItemRef* item) { return item ? Ask(*item, kAttrHasSubfolder) : 0; }

size_t GetPidlSize(const ShellId* list) { return list ? list->Size() : 0; }

ShellId ConcatPidls(const ShellId* first, const ShellId& second) { return first ? first->Concat(second) : second; }

ShellId CopyFirstItemId(const ShellId& list) { return list.First(); }

std::optional<ShellId> CopySingleItemId(const ShellId* list) {
    if (!list) return std::nullopt;
    return list->First();
}

// The null test comes before the identity test, so two null lists count as different.
int ArePidlsEqual(const ShellId* a, const ShellId* b) {
    if (!a || !b) return 0;
    if (a == b) return 1;
    return *a == *b ? 1 : 0;
}

// On failure `out` keeps its old text, whereas GetPidlDisplayName empties it.
int GetShellItemDisplayName(ShellFolder& folder, const ShellId& relative, NameKind kind, std::string& out) {
    auto name = folder.DisplayName(relative, kind);
    if (!name) return 0;
    out = std::move(*name);
    return 1;
}

int GetPidlDisplayName(const ShellNamespace& ns, const ShellId& absolute, std::string& out) {
    auto name = ns.DisplayNameOf(absolute, NameKind::kNormal);
    if (!name) {
        out.clear();
        return 0;
    }
    out = std::move(*name);
    return 1;
}

int PidlHasPath(const ShellNamespace& ns, const ShellId& absolute) { return ns.PathOf(absolute).empty() ? 0 : 1; }

std::string EscapeTreeText(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\' || c == '|') out += '\\';
        out += c;
    }
    return out;
}

// Starts with one empty part, so an empty text gives one empty name, not an empty vector. An
// escaped pair is consumed whole by the extra increment; a backslash before another character, or
// at the end, starts a new part. The text a\|b\c gives "a|b" and "c".
std::vector<std::string> SplitTreeTextPath(std::string_view text) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '|')) {
            parts.back() += text[++i];
        } else if (text[i] == '\\') {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

// The start folder must be owned by a shared_ptr, because shared_from_this is called on it. The
// text is built aside, so a failure halfway leaves `out` alone. An empty list also returns 0, but
// it does clear `out`.
size_t GetPidlNamePath(ShellFolder& start, const ShellId& list, std::string& out) {
    std::string text;
    std::shared_ptr<ShellFolder> current = start.shared_from_this();
    for (size_t i = 0, n = list.ItemCount(); i < n; ++i) {
        const ShellId item = list.ItemAt(i);
        auto name = current->DisplayName(item, NameKind::kInFolder);
        if (!name) return 0;
        if (i > 0) text += '\\';
        text += EscapeTreeText(*name);
        // The last item is named but not bound, so it may be something that is not a folder.
        if (i + 1 < n) {
            current = current->BindToObject(item);
            if (!current) return 0;
        }
    }
    out = std::move(text);
    return out.size();
}

// `attributes` works in both directions: it brings in the mask and takes back the answer. The
// desktop, or an id whose parent cannot be bound, gives 0. When the path does not parse, the
// caller's mask is still there.
std::optional<ShellId> PathToPidl(const ShellNamespace& ns, std::string_view path, uint32_t* attributes) {
    auto id = ns.Parse(path);
    if (id && attributes) {
        ShellId last;
        auto parent = ns.BindParent(*id, last);
        *attributes = parent && !id->IsDesktop() ? parent->GetAttributes(last, *attributes) : 0;
    }
    return id;
}

int IsShellParsablePath(const ShellNamespace& ns, std::string_view path, uint32_t* attributes) {
    return PathToPidl(ns, path, attributes) ? 1 : 0;
}

std::optional<ShellId> ParseNameInFolder(ShellFolder& folder, std::string_view name) {
    return folder.ParseDisplayName(name);
}

// Goes by way of the parsing name because the folder is passed without its own absolute id, so
// there is nothing to join `relative` to.
std::optional<ShellId> GetAbsolutePidl(const ShellNamespace& ns, ShellFolder& folder, const ShellId& relative) {
    auto parsing = folder.DisplayName(relative, NameKind::kForParsing);
    if (!parsing) return std::nullopt;
    return ns.Parse(*parsing);
}

int BindParentFolder(const ShellNamespace& ns, std::string_view fullPath, AppSharedState& state,
                     std::shared_ptr<ShellFolder>& folder, std::optional<ShellId>& relative) {
    std::string folderPart, namePart;
    SplitPath(&folderPart, &namePart, fullPath);
    // Written before the parse, so the scratch path changes even when the result is 1 or 2. Both
    // outputs are reset next, so no failure leaves an older folder or id behind.
    state.scratchPath = folderPart;
    relative.reset();
    folder.reset();
    auto id = ns.Parse(folderPart);
    if (!id) return 1;
    folder = ns.Bind(*id);
    if (!folder) return 2;
    // A path without a name part still succeeds, with the folder bound and `relative` empty.
    if (!namePart.empty()) relative = folder->ParseDisplayName(namePart);
    return 0;
}

int LoadShellItemFindData(const ShellItemRef& item, ShellFindData& data) {
    if (data.detailsRead) return 1;
    // Set before the read, so a failed attempt is not repeated for the same row.
    data.detailsRead = true;
    data.size = 0;
    ItemData d;
    bool known = item.folder && item.folder->GetData(item.relative, d);
    if (!known && item.folder) {
        // Fall back on the file system for a folder that has no data of its own.
        auto path = item.folder->DisplayName(item.relative, NameKind::kForParsing);
        struct stat st {};
        // A parsing name that does not begin with "/", such as a URI, is not given to stat. For a
        // symbolic link, stat reports the size and time of the target.
        if (path && !path->empty() && (*path)[0] == '/' && ::stat(path->c_str(), &st) == 0) {
            d.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
            d.mtimeSec = st.st_mtim.tv_sec;
            d.mtimeNsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
            d.fileAttributes = FileAttributesFor(st.st_mode, item.relative.LastIdentity(), true);
            known = true;
        }
    }
    if (!known) {
        data.mtimeSec = 0;
        data.mtimeNsec = 0;
        data.attributes = 0;
        return 0;
    }
    data.size = d.size;
    data.mtimeSec = d.mtimeSec;
    data.mtimeNsec = d.mtimeNsec;
    data.attributes = d.fileAttributes;
    return 1;
}

void GetShellItemTypeName(const ShellItemRef& item, std::string& out) {
    if (!item.folder) return;
    const uint32_t attrs = item.folder->GetAttributes(item.relative, kAttrFolder);
    if (attrs & kAttrFolder) {
        out = LoadResourceText(kFileFolderText);
        return;
    }
    // Reached by items that are not folders. The type is looked up from the item's last identity,
    // and an empty description leaves the caller's text in place.
    const std::string type = ContentTypeForName(item.relative.LastIdentity(), false);
    std::string description = ContentTypeDescription(type);
    if (!description.empty()) out = std::move(description);
}

int IsExtensionInList(std::string_view list, std::string& extension) {
    if (extension.empty()) return 0;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    // Whole ";"-separated entries only: ".jpe" is not inside ".jpeg;", ".gz" not inside ".tar.gz;".
    size_t pos = 0;
    // The "<=" allows a last, empty entry after a closing ";". For ".jpg;.png;" the starts are 0,
    // 5 and 10; the entry at 10 is empty and cannot match, since the extension is not empty. The
    // next start, 11, ends the loop.
    while (pos <= list.size()) {
        size_t end = list.find(';', pos);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view entry = list.substr(pos, end - pos);
        if (entry.size() == extension.size() &&
            std::equal(entry.begin(), entry.end(), extension.begin(), [](char a, char b) {
                // Lowering the list side is enough, because `extension` was lowered above. Both
                // conversions change ASCII letters alone.
                const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
                return lower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
            }))
            return 1;
        pos = end + 1;
    }
    return 0;
}

int ShellItemHasListedExtension(const ShellItemRef& item, std::string_view extensionList, bool skipFileCheck) {
    if (!item.folder) return 0;
    auto name = item.folder->DisplayName(item.relative, NameKind::kForParsing);
    if (!name) name = item.folder->DisplayName(item.relative, NameKind::kInFolder);
    if (!name) return 0;
    if (!skipFileCheck) {
        struct stat st {};
        // Because stat follows links, a link to a directory is refused like the directory itself.
        if (::stat(name->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    }
    const std::string_view namePart = GetFileNamePart(*name);
    // The last dot counts: "a.tar.gz" is tested as ".gz", and a name such as ".profile" is its own
    // extension. A name without a dot matches nothing.
    const size_t dot = namePart.rfind('.');
    if (dot == std::string_view::npos) return 0;
    std::string extension(namePart.substr(dot));
    return IsExtensionInList(extensionList, extension);
}

}  // namespace orv
