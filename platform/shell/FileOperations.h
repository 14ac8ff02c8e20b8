#pragma once
// File operations on local paths: copy, move, trash, delete, rename, shortcuts. Everything here is
// synchronous and meant to run on a worker; the caller's FileOpObserver receives progress, answers
// collisions, is polled for cancel and hears of every finished top-level item.
//
// What the operations promise:
//  - Nothing is ever overwritten unless the observer chose Replace; renames and moves use
//    renameat2(RENAME_NOREPLACE), so a name that appears meanwhile is not lost either.
//  - A copied file is written to an unnamed file of the target folder (O_TMPFILE; a hidden
//    temporary name where the file system has none, and for a replace) and gets its name once
//    complete: a cancel, a full disk or a read error leaves no partial file. Mode (without setuid
//    and setgid) and times are kept; symbolic links are copied as links; FIFOs are recreated;
//    device nodes are recreated where permitted (else that item fails); sockets fail.
//  - A move across file systems copies each file and deletes its source only after its copy has
//    completed; a folder is moved into itself or its own subfolder never.
//  - Deletes never follow symbolic links and never cross into another mounted file system.
//  - Trash goes through GIO (the freedesktop trash); a file system without a trash fails and the
//    item stays where it was.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::shell {

enum class FileOpKind { kCopy, kMove, kTrash, kDelete };

enum class CollisionChoice {
    kSkip,     // leave the existing item, do not transfer this one
    kReplace,  // files: replace the existing file; folders: merge into the existing folder
    kRename,   // transfer under a free numbered name ("name (2).ext")
    kCancel,   // stop the whole operation
};

struct Collision {
    std::string source;
    std::string target;
    bool sourceIsFolder = false;
    bool targetIsFolder = false;
};

class FileOpObserver {
public:
    virtual ~FileOpObserver() = default;
    // Bytes copied so far of the whole operation (0..total), and the item being worked on.
    virtual void Progress(uint64_t done, uint64_t total, const std::string& current) {
        (void)done;
        (void)total;
        (void)current;
    }
    // Polled between items and between chunks of a file.
    virtual bool Cancelled() const { return false; }
    // A target name already exists. The default leaves the existing item alone.
    virtual CollisionChoice OnCollision(const Collision& collision) {
        (void)collision;
        return CollisionChoice::kSkip;
    }
    // A top-level item finished: `target` is empty for trash and delete.
    virtual void ItemDone(FileOpKind kind, const std::string& source, const std::string& target, bool isFolder) {
        (void)kind;
        (void)source;
        (void)target;
        (void)isFolder;
    }
};

// The outcome of one top-level item.
struct FileOpItem {
    std::string source;
    std::string target;  // where it arrived (may be a numbered name); empty when not transferred
    int error = 0;       // 0, or an errno value (EEXIST for a skipped collision, ELOOP for "into itself")
    bool done = false;
};

struct FileOpResult {
    std::vector<FileOpItem> items;
    bool cancelled = false;
    // True when every item was done.
    bool Succeeded() const;
    // The first failed item's errno (0 when none).
    int FirstError() const;
};

struct TransferOptions {
    // When a copy's target is the source itself (a copy into the folder that holds it), the copy
    // takes a free numbered name without asking.
    bool renameCopyOntoItself = true;
};

// Copies or moves each source into `targetFolder` under its own name.
FileOpResult CopyItems(const std::vector<std::string>& sources, const std::string& targetFolder,
                       FileOpObserver& observer, const TransferOptions& options = {});
FileOpResult MoveItems(const std::vector<std::string>& sources, const std::string& targetFolder,
                       FileOpObserver& observer);
// Pairwise: sources[i] goes to targets[i] (full target paths).
FileOpResult TransferPairs(bool move, const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                           FileOpObserver& observer, const TransferOptions& options = {});

// Sends each path to the trash (g_file_trash). Items that cannot be trashed stay and fail.
FileOpResult TrashItems(const std::vector<std::string>& paths, FileOpObserver& observer);
// Deletes each path for good: folders with their contents, links as links, never across a mount.
FileOpResult DeleteItems(const std::vector<std::string>& paths, FileOpObserver& observer);

// Locations without a local path (a URI of another scheme than file://) go through GIO: the
// copy, move, trash and delete above and RenameEntry take them in place of paths, with the same
// promises (no replace unasked, links never followed by a delete).
bool IsLocationUri(std::string_view text);
// The location of `name` inside a folder given by path or URI (a path for a path).
std::string ChildLocation(const std::string& folder, const std::string& name);
// Makes a new folder in a folder given by path or URI: `base`, else "base (2)", "base (3)", ...;
// the name made goes to `made`. 0 or errno.
int MakeFolderAt(const std::string& folder, const std::string& base, std::string& made);
// Renames a location in its folder, never onto an existing entry. 0 or errno.
int RenameLocation(const std::string& location, std::string_view newName, std::string* newLocation = nullptr);
// Deletes a location for good, folders with their contents, links as links. 0 or errno.
int DeleteLocation(const std::string& location, FileOpObserver& observer);
int TrashLocation(const std::string& location);
// The local path GIO gives a location (its FUSE path), or empty when it has none.
std::string LocalPathOfLocation(const std::string& location);
// Copies a file location's content into `folder` (a local folder) under the location's own name,
// the copy read-only (mode 0400); its path goes to `made`. 0 or errno (EISDIR for a folder).
int CopyLocationToFolder(const std::string& location, const std::string& folder, std::string& made);
// Copies or moves each source (path or URI) into a folder (path or URI) under its own name.
FileOpResult TransferLocations(bool move, const std::vector<std::string>& sources, const std::string& targetFolder,
                               FileOpObserver& observer);

// True when `name` can name an entry of a folder: not empty, not "." or "..", no "/" and no NUL.
bool IsValidEntryName(std::string_view name);

// Renames `path` to `newName` in the same folder, never replacing an existing entry. 0, or an
// errno value (EINVAL for a name IsValidEntryName refuses, EEXIST when the name is taken).
int RenameEntry(const std::string& path, std::string_view newName, std::string* newPath = nullptr);

// Removes one file or link (not a folder) with unlink: a link goes, its target stays. 0 or errno.
int ForceDeleteFile(const std::string& path);

// A name in `folder` that does not exist yet: `name` itself when free, else "stem (2).ext",
// "stem (3).ext", ... (the extension of a folder name is not split off). Empty when none is free.
std::string FreeNameIn(const std::string& folder, const std::string& name, bool isFolder);

// Makes a symbolic link at `linkPath` to `target`; never replaces. 0 or errno.
int CreateShortcut(const std::string& linkPath, const std::string& target);
// A link to `target` in `folder`, named "Link to <name>" (numbered when taken). The new link's path
// goes to `linkPath`. 0 or errno.
int CreateShortcutInFolder(const std::string& folder, const std::string& target, std::string* linkPath = nullptr);
// The target of a link (as stored); empty when `path` is not a link.
std::string ResolveShortcut(const std::string& path);
// Symlinks and desktop entries of type Link count as shortcuts whatever their names.
bool IsShortcut(const std::string& path);

}  // namespace plat::shell
