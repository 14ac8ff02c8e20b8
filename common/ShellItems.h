#pragma once
// Helpers over the shell namespace that the panes need again and again: attribute tests,
// item-ID list operations, display and parsing names, paths to ids and back, the find data of a
// row. They never show messages: failures come back as 0, nullopt or null.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellNamespace.h"

namespace orv {

struct AppSharedState;
using plat::shell::ShellFolder;
using plat::shell::ShellId;
using plat::shell::ShellNamespace;

// A parent folder and an id relative to it.
struct ShellItemRef {
    std::shared_ptr<ShellFolder> folder;
    ShellId relative;
};

// The details of a row, read once.
struct ShellFindData {
    uint64_t size = 0;
    int64_t mtimeSec = 0;  // UTC seconds; 0 when unknown
    uint32_t mtimeNsec = 0;
    uint16_t attributes = 0;  // plat::shell::FileAttrBits
    bool detailsRead = false;
};

// ---- attribute tests (non-zero when the bit is set) ----
uint32_t ShellItemIsFileSystem(const ShellItemRef& item);
// 1 when FOLDER is set and BROWSABLE is clear (a file browsed in place is not a folder).
int ShellItemIsFolder(const ShellItemRef& item);
int FolderItemIsFolder(ShellFolder* folder, const ShellId& relative);
int IsFolderAttributes(uint32_t attributes);
uint32_t ShellItemIsDropTarget(const ShellItemRef& item);
uint32_t ShellItemIsLink(const ShellItemRef& item);
uint32_t ShellItemCanRename(const ShellItemRef& item);
// 0 for a null item or an item without a folder.
uint32_t ShellItemHasSubfolders(const ShellItemRef* item);

// ---- item-ID lists ----
// Total bytes with the terminator; 0 for null.
size_t GetPidlSize(const ShellId* list);
// The first list without its terminator followed by the second; a null first list copies the
// second.
ShellId ConcatPidls(const ShellId* first, const ShellId& second);
// The first item as a complete one-item list.
ShellId CopyFirstItemId(const ShellId& list);
// The same for a list that may be null.
std::optional<ShellId> CopySingleItemId(const ShellId* list);
// 0 when either is null; 1 for the same object or equal bytes.
int ArePidlsEqual(const ShellId* a, const ShellId* b);

// ---- names and parsing ----
int GetShellItemDisplayName(ShellFolder& folder, const ShellId& relative, plat::shell::NameKind kind, std::string& out);
// The display name of an absolute id; out emptied and 0 on failure.
int GetPidlDisplayName(const ShellNamespace& ns, const ShellId& absolute, std::string& out);
int PidlHasPath(const ShellNamespace& ns, const ShellId& absolute);
// The in-folder names of each item from the start folder, joined with "\" (a "\" inside a name
// is written "\\"), binding item by item. The text length, 0 on failure.
size_t GetPidlNamePath(ShellFolder& start, const ShellId& list, std::string& out);
// The absolute id of a path or URI; the attributes of `mask` are written to *attributes.
std::optional<ShellId> PathToPidl(const ShellNamespace& ns, std::string_view path, uint32_t* attributes = nullptr);
int IsShellParsablePath(const ShellNamespace& ns, std::string_view path, uint32_t* attributes = nullptr);
std::optional<ShellId> ParseNameInFolder(ShellFolder& folder, std::string_view name);
// The item's parsing name parsed again from the desktop.
std::optional<ShellId> GetAbsolutePidl(const ShellNamespace& ns, ShellFolder& folder, const ShellId& relative);
// Splits the path, writes its folder part (with the final "/") to state.scratchPath, binds the
// folder and parses the name in it. 0 on success (relative stays empty when the name does not
// parse), 1 when the folder does not parse, 2 when it cannot be bound.
int BindParentFolder(const ShellNamespace& ns, std::string_view fullPath, AppSharedState& state,
                     std::shared_ptr<ShellFolder>& folder, std::optional<ShellId>& relative);

// ---- rows ----
// Reads size, time and attributes once (the flag stays set afterwards). 1 when known; 0 with
// zeroed fields when neither the folder nor the file system gives them.
int LoadShellItemFindData(const ShellItemRef& item, ShellFindData& data);
// "File Folder" for folders, else the description of the type guessed from the name; `out`
// stays unchanged when there is none.
void GetShellItemTypeName(const ShellItemRef& item, std::string& out);
// 1 when the item's name has an extension of the list (".jpg;.png;"); unless skipFileCheck the
// item must be an existing file.
int ShellItemHasListedExtension(const ShellItemRef& item, std::string_view extensionList, bool skipFileCheck);
// Lower-cases `extension` (with its dot) and tests it against the ";"-separated list as a whole
// entry. 0 for an empty extension.
int IsExtensionInList(std::string_view list, std::string& extension);

// Escapes a name for "\"-joined tree text paths and "|"-joined lists ("\" -> "\\", "|" -> "\|").
std::string EscapeTreeText(std::string_view name);
// Splits a "\"-joined tree text path written with EscapeTreeText back into names.
std::vector<std::string> SplitTreeTextPath(std::string_view text);

}  // namespace orv
