// File operations on locations without a local path (sftp://, ftp://, smb://, mtp:// ...) through
// GIO's GFile: the same promises as the local operations where GIO can keep them. Nothing is
// replaced unless the observer chose Replace, deletes never follow links, and a folder copy makes
// the folder and copies its entries one by one.
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/shell/FileOperations.h"

namespace plat::shell {

namespace {

// Owns one reference to a GFile and drops it at the end of the scope, which covers the many early
// returns below. Copying is deleted because two owners would release the same reference twice. A
// null pointer is allowed, and code that reads p only borrows it.
struct GFilePtr {
    GFile* p = nullptr;
    explicit GFilePtr(GFile* f) : p(f) {}
    GFilePtr(const GFilePtr&) = delete;
    GFilePtr& operator=(const GFilePtr&) = delete;
    ~GFilePtr() {
        if (p) g_object_unref(p);
    }
};

// Returns a new reference that the caller must release, which is why most callers put it straight
// into a GFilePtr. Text that IsLocationUri refuses is taken as a plain path.
GFile* FileOf(const std::string& location) {
    return IsLocationUri(location) ? g_file_new_for_uri(location.c_str()) : g_file_new_for_path(location.c_str());
}

// Gives the URI or the local path as text. GIO returns null when a file has no local path, and
// that becomes an empty string here.
std::string LocationOf(GFile* file, bool asUri) {
    gchar* text = asUri ? g_file_get_uri(file) : g_file_get_path(file);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The errno value of a GIO error (consumed); 0 for none.
int TakeError(GError* error) {
    if (!error) return 0;
    // EIO stands for whatever has no case below: an error of another domain, or a GIO code that is
    // not listed.
    int err = EIO;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND: err = ENOENT; break;
        case G_IO_ERROR_EXISTS: err = EEXIST; break;
        case G_IO_ERROR_IS_DIRECTORY: err = EISDIR; break;
        case G_IO_ERROR_NOT_DIRECTORY: err = ENOTDIR; break;
        case G_IO_ERROR_NOT_EMPTY: err = ENOTEMPTY; break;
        case G_IO_ERROR_NOT_SUPPORTED: err = ENOTSUP; break;
        case G_IO_ERROR_PERMISSION_DENIED: err = EACCES; break;
        case G_IO_ERROR_NO_SPACE: err = ENOSPC; break;
        case G_IO_ERROR_INVALID_FILENAME: err = EINVAL; break;
        case G_IO_ERROR_CANCELLED: err = ECANCELED; break;
        // GIO reports this when a folder would need a recursive copy. It shares EXDEV with the
        // "not possible in one step" case, so TransferOne copies and deletes instead, and
        // RenameLocation tries the display name.
        case G_IO_ERROR_WOULD_RECURSE: err = EXDEV; break;
        default: break;
        }
    }
    g_error_free(error);
    return err;
}

// Links are reported as links, not as their targets. A query that fails gives G_FILE_TYPE_UNKNOWN,
// which the callers read as "nothing there", so a dangling link still counts as an existing entry.
GFileType TypeOf(GFile* file) { return g_file_query_file_type(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr); }

std::string BaseName(GFile* file) {
    gchar* name = g_file_get_basename(file);
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

// Calls `each` with every entry of a folder (links not followed); the first error ends it.
template <typename F>
int ForEachChild(GFile* folder, FileOpObserver& observer, F&& each) {
    GError* error = nullptr;
    GFileEnumerator* en = g_file_enumerate_children(folder, G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                    G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error);
    if (!en) return TakeError(error);
    int err = 0;
    for (;;) {
        // Cancellation is asked before each entry, so a long walk ends between two entries and
        // never in the middle of one.
        if (observer.Cancelled()) {
            err = ECANCELED;
            break;
        }
        GFileInfo* info = g_file_enumerator_next_file(en, nullptr, &error);
        if (!info) {
            // Null means either the end of the folder or a failure. At the end error is still null
            // and TakeError turns that into 0, so both cases leave through this line.
            err = TakeError(error);
            break;
        }
        // The name belongs to info, so the child has to be made before info is released on the
        // next line.
        GFilePtr child(g_file_get_child(folder, g_file_info_get_name(info)));
        g_object_unref(info);
        if ((err = each(child.p)) != 0) break;
    }
    g_object_unref(en);
    return err;
}

// Deletes from the bottom up, because a folder must be empty before g_file_delete accepts it. A
// link to a folder is not of directory type, so only the link goes. On an error or a cancel,
// entries deleted earlier stay deleted.
int DeleteTree(GFile* file, FileOpObserver& observer) {
    if (TypeOf(file) == G_FILE_TYPE_DIRECTORY) {
        if (const int err = ForEachChild(file, observer, [&](GFile* child) { return DeleteTree(child, observer); }))
            return err;
    }
    GError* error = nullptr;
    return g_file_delete(file, nullptr, &error) ? 0 : TakeError(error);
}

// Copies a file or link directly and a folder entry by entry, with the same replace choice at
// every depth, so the observer is not asked again about collisions inside a folder. Whatever was
// copied before an error or a cancel stays at the target.
int CopyTree(GFile* from, GFile* to, bool replace, FileOpObserver& observer) {
    if (observer.Cancelled()) return ECANCELED;
    GError* error = nullptr;
    if (TypeOf(from) == G_FILE_TYPE_DIRECTORY) {
        // Into a folder of the same name when Replace merges, else a new folder.
        if (!g_file_make_directory(to, nullptr, &error)) {
            // An existing target is accepted only when Replace was chosen and it is a real folder.
            // A folder copied over a file, or over a link to a folder, ends with EEXIST even with
            // Replace.
            const int err = TakeError(error);
            if (!(err == EEXIST && replace && TypeOf(to) == G_FILE_TYPE_DIRECTORY)) return err;
        }
        return ForEachChild(from, observer, [&](GFile* child) {
            GFilePtr target(g_file_get_child(to, BaseName(child).c_str()));
            return CopyTree(child, target.p, replace, observer);
        });
    }
    const auto flags = GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | (replace ? G_FILE_COPY_OVERWRITE : 0));
    return g_file_copy(from, to, flags, nullptr, nullptr, nullptr, &error) ? 0 : TakeError(error);
}

// One item into a folder; the arrived location goes to `arrived`.
int TransferOne(bool move, const std::string& source, const std::string& targetFolder, FileOpObserver& observer,
                std::string& arrived, bool& isFolder) {
    GFilePtr from(FileOf(source)), folder(FileOf(targetFolder));
    const std::string name = BaseName(from.p);
    // The name comes from the source's location, so it is checked before it is used to build the
    // target.
    if (!IsValidEntryName(name)) return EINVAL;
    const GFileType type = TypeOf(from.p);
    if (type == G_FILE_TYPE_UNKNOWN) return ENOENT;
    isFolder = type == G_FILE_TYPE_DIRECTORY;
    GFilePtr to(g_file_get_child(folder.p, name.c_str()));
    // Refuses a target that is the source itself or lies inside it. Copying /x/a into /x gives
    // /x/a again, and copying /a into /a/b gives /a/b/a, which would keep growing while it is
    // being read.
    if (g_file_equal(from.p, to.p) || g_file_has_prefix(to.p, from.p)) return ELOOP;
    bool replace = false;
    GFile* target = to.p;
    GFilePtr renamed(nullptr);
    if (TypeOf(to.p) != G_FILE_TYPE_UNKNOWN) {
        const std::string toText = LocationOf(to.p, IsLocationUri(targetFolder));
        switch (observer.OnCollision({source, toText, isFolder, TypeOf(to.p) == G_FILE_TYPE_DIRECTORY})) {
        // A skip is reported as EEXIST: the item counts as not done, but unlike a cancel it does
        // not mark the whole batch as cancelled.
        case CollisionChoice::kSkip: return EEXIST;
        case CollisionChoice::kCancel: return ECANCELED;
        case CollisionChoice::kReplace: replace = true; break;
        case CollisionChoice::kRename:
            // Tries the numbers 2 to 9999 until a name is free. The number goes before the last
            // extension of a file: "a.txt" becomes "a (2).txt" and "a.tar.gz" becomes "a.tar
            // (2).gz". A leading dot starts no extension, so ".rc" becomes ".rc (2)", and a folder
            // "v1.2" becomes "v1.2 (2)".
            for (unsigned n = 2; n < 10000 && !renamed.p; ++n) {
                const size_t dot = isFolder ? std::string::npos : name.rfind('.');
                const bool split = dot != std::string::npos && dot > 0;
                const std::string free = (split ? name.substr(0, dot) : name) + " (" + std::to_string(n) + ")" +
                                         (split ? name.substr(dot) : std::string());
                GFile* candidate = g_file_get_child(folder.p, free.c_str());
                // A free candidate passes its reference to renamed, which also ends the loop; a
                // taken one is released at once.
                if (TypeOf(candidate) == G_FILE_TYPE_UNKNOWN)
                    renamed.p = candidate;
                else
                    g_object_unref(candidate);
            }
            if (!renamed.p) return EEXIST;
            // target only borrows from to or renamed, and both live until the function returns.
            target = renamed.p;
            break;
        }
    }
    int err = 0;
    if (move) {
        GError* error = nullptr;
        const auto flags =
            GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | (replace && !isFolder ? G_FILE_COPY_OVERWRITE : 0));
        // Replacing with a folder skips the move, because the two folders have to be merged entry
        // by entry. error is then still null, so the EXDEV that leads to the copy is set by hand
        // below.
        if (!(replace && isFolder) && g_file_move(from.p, target, flags, nullptr, nullptr, nullptr, &error)) {
            arrived = LocationOf(target, IsLocationUri(targetFolder));
            return 0;
        }
        err = replace && isFolder ? EXDEV : TakeError(error);
        // A folder GIO cannot move in one step (another backend, a merge): copied, then deleted.
        if (err != EXDEV && err != ENOTSUP) return err;
        err = CopyTree(from.p, target, replace, observer);
        // The source is deleted only after the whole copy has succeeded, so a failed or cancelled
        // copy leaves it complete.
        if (err == 0) err = DeleteTree(from.p, observer);
    } else {
        err = CopyTree(from.p, target, replace, observer);
    }
    if (err == 0) arrived = LocationOf(target, IsLocationUri(targetFolder));
    return err;
}

}  // namespace

bool IsLocationUri(std::string_view text) {
    const size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return text.substr(0, colon) != "file";
}

// Only builds the text, in the same form (URI or path) as folder. Nothing is read, so the child
// need not exist.
std::string ChildLocation(const std::string& folder, const std::string& name) {
    GFilePtr parent(FileOf(folder));
    GFilePtr child(g_file_get_child(parent.p, name.c_str()));
    return LocationOf(child.p, IsLocationUri(folder));
}

// Creates first and looks at the error afterwards, so no other program can take the name between a
// check and the creation. With base "New" it tries "New", "New (2)" and so on up to "New (9999)".
// Only EEXIST leads to the next name, and made receives the bare name, not a location.
int MakeFolderAt(const std::string& folder, const std::string& base, std::string& made) {
    GFilePtr parent(FileOf(folder));
    for (unsigned n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        GFilePtr child(g_file_get_child(parent.p, name.c_str()));
        GError* error = nullptr;
        if (g_file_make_directory(child.p, nullptr, &error)) {
            made = name;
            return 0;
        }
        if (const int err = TakeError(error); err != EEXIST) return err;
    }
    return ENOSPC;
}

int RenameLocation(const std::string& location, std::string_view newName, std::string* newLocation) {
    if (!IsValidEntryName(newName)) return EINVAL;
    GFilePtr file(FileOf(location));
    GFilePtr parent(g_file_get_parent(file.p));
    // The top of a file system or server has no parent and so cannot be renamed.
    if (!parent.p) return EINVAL;
    GFilePtr target(g_file_get_child(parent.p, std::string(newName).c_str()));
    // Filled in before anything is tried, so the value means something only when the function
    // returns 0.
    if (newLocation) *newLocation = LocationOf(target.p, IsLocationUri(location));
    if (g_file_equal(file.p, target.p)) return 0;
    // Never onto an entry that is there: the move below would refuse it too, but some backends
    // rename only by display name, which does not ask.
    if (TypeOf(target.p) != G_FILE_TYPE_UNKNOWN) return EEXIST;
    GError* error = nullptr;
    // Without a fallback GIO may not turn the rename into a copy and a delete. A backend that
    // cannot move in one step reports an error instead, and ENOTSUP and EXDEV lead on to the
    // display name.
    if (g_file_move(file.p, target.p, GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_NO_FALLBACK_FOR_MOVE),
                    nullptr, nullptr, nullptr, &error))
        return 0;
    const int err = TakeError(error);
    if (err != ENOTSUP && err != EXDEV) return err;
    GFile* renamed = g_file_set_display_name(file.p, std::string(newName).c_str(), nullptr, &error);
    if (!renamed) return TakeError(error);
    g_object_unref(renamed);
    return 0;
}

// The type is queried first so that a missing entry gives ENOENT. A dangling link passes this test
// and is deleted itself.
int DeleteLocation(const std::string& location, FileOpObserver& observer) {
    GFilePtr file(FileOf(location));
    if (TypeOf(file.p) == G_FILE_TYPE_UNKNOWN) return ENOENT;
    return DeleteTree(file.p, observer);
}

// There is no fallback to a real delete: where the trash is not supported the caller gets ENOTSUP
// and the entry stays.
int TrashLocation(const std::string& location) {
    GFilePtr file(FileOf(location));
    GError* error = nullptr;
    return g_file_trash(file.p, nullptr, &error) ? 0 : TakeError(error);
}

// Empty when GIO knows no local path for the location.
std::string LocalPathOfLocation(const std::string& location) {
    GFilePtr file(FileOf(location));
    return LocationOf(file.p, false);
}

int CopyLocationToFolder(const std::string& location, const std::string& folder, std::string& made) {
    GFilePtr from(FileOf(location));
    const std::string name = BaseName(from.p);
    if (!IsValidEntryName(name)) return EINVAL;
    // Links are followed here, unlike in TypeOf: a link to a file delivers the file's content, and
    // a link to a folder is refused as EISDIR.
    const GFileType type = g_file_query_file_type(from.p, G_FILE_QUERY_INFO_NONE, nullptr);
    if (type == G_FILE_TYPE_UNKNOWN) return ENOENT;
    if (type == G_FILE_TYPE_DIRECTORY) return EISDIR;
    GFilePtr into(g_file_new_for_path(folder.c_str()));
    GFilePtr to(g_file_get_child(into.p, name.c_str()));
    GError* error = nullptr;
    // Never over an entry that is there; the content only (no times or modes of the source).
    if (!g_file_copy(from.p, to.p, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, &error)) return TakeError(error);
    made = LocationOf(to.p, false);
    // The copy is made read-only for its owner. If that fails, the copy is removed again so that
    // no writable one stays behind.
    if (::chmod(made.c_str(), 0400) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int err = errno;
        ::unlink(made.c_str());
        return err;
    }
    return 0;
}

// Handles the sources in order and gives each one an item in the result, so items[i] belongs to
// sources[i]. A failed source does not stop the later ones.
FileOpResult TransferLocations(bool move, const std::vector<std::string>& sources, const std::string& targetFolder,
                               FileOpObserver& observer) {
    FileOpResult result;
    for (size_t i = 0; i < sources.size(); ++i) {
        FileOpItem item{sources[i], {}, 0, false};
        if (observer.Cancelled()) {
            result.cancelled = true;
            item.error = ECANCELED;
            result.items.push_back(std::move(item));
            // Goes on instead of leaving the loop, so that the sources not tried also get an item,
            // marked ECANCELED.
            continue;
        }
        observer.Progress(i, sources.size(), sources[i]);
        bool isFolder = false;
        std::string arrived;
        item.error = TransferOne(move, sources[i], targetFolder, observer, arrived, isFolder);
        item.done = item.error == 0;
        if (item.done) {
            // The observer must be told before arrived is moved into the item on the next line.
            observer.ItemDone(move ? FileOpKind::kMove : FileOpKind::kCopy, sources[i], arrived, isFolder);
            item.target = std::move(arrived);
        }
        // This only marks the result. Whether the remaining sources are tried depends on what
        // observer.Cancelled() answers in the next round.
        if (item.error == ECANCELED) result.cancelled = true;
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace plat::shell
