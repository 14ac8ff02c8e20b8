// Folders of URIs that no local backend serves (sftp://, smb://, mtp://, network://), through
// GIO's GFile. Children are identified by their GIO names (bytes, like local names).
#include <gio/gio.h>

#include "platform/shell/ShellNamespace.h"

namespace plat::shell {
namespace {

// Presents a GIO directory as a ShellFolder, with one GFile as the root of all its lookups.
// MakeGioFolder admits a URI only after GIO reports a directory there; BindToObject makes the same
// check for a subfolder. Calls about a child go through Resolve, which turns the id into a GFile,
// and mostly on through Query, which fetches its attributes. Nothing is cached, so repeated calls
// ask GIO again, and only Enumerate can be interrupted. An attribute read further down has to be
// in this list, since one that was not requested reads as 0 or false.
constexpr const char* kAttrs =
    "standard::name,standard::type,standard::is-hidden,standard::is-symlink,"
    "standard::size,time::modified,time::modified-usec,access::can-write,"
    "access::can-rename,access::can-delete,unix::mode,unix::device";

// Owns one reference and drops it at scope exit, so early returns need no unref. Keep it a local:
// a copy would not add a reference of its own.
template <typename T>
struct GPtr {
    T* p = nullptr;
    ~GPtr() {
        if (p) g_object_unref(p);
    }
};

void FillData(GFileInfo* info, ItemData& out) {
    out = ItemData{};
    const GFileType type = g_file_info_get_file_type(info);
    out.size = type == G_FILE_TYPE_DIRECTORY ? 0 : static_cast<uint64_t>(g_file_info_get_size(info));
    out.mtimeSec = static_cast<int64_t>(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
    // Microseconds to nanoseconds: 250000 becomes 250000000. The largest value, 999999, still fits
    // 32 bits after the multiplication.
    out.mtimeNsec = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC) * 1000u;
    out.mode = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_UNIX_MODE);
    // A backend that reports no Unix mode reads as 0, so a plausible mode with the file type bits
    // stands in: rwxr-xr-x for a directory, rw-r--r-- for the rest.
    if (out.mode == 0) out.mode = type == G_FILE_TYPE_DIRECTORY ? 0040755 : 0100644;
    out.device = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_UNIX_DEVICE);
    out.isLink = g_file_info_get_is_symlink(info);
    // Without the attribute the item counts as writable; only an explicit false makes it
    // read-only.
    const bool writable = !g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE) ||
                          g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE);
    const char* name = g_file_info_get_name(info);
    out.fileAttributes = FileAttributesFor(out.mode, name ? name : "", writable);
}

class GioFolder : public ShellFolder {
public:
    // Takes over the caller's reference to `file` without adding one; the destructor releases it.
    GioFolder(GFile* file, ShellId absolute) : file_(file), absolute_(std::move(absolute)) {}
    ~GioFolder() override { g_object_unref(file_); }
    const ShellId& AbsoluteId() const override { return absolute_; }
    std::string Path() const override {
        gchar* p = g_file_get_path(file_);
        std::string out = p ? p : "";
        g_free(p);
        return out;
    }

    EnumResult Enumerate(const EnumFlags& flags, std::stop_token stop,
                         const std::function<bool(EnumEntry&&)>& sink) override {
        GCancellable* cancel = g_cancellable_new();
        std::stop_callback onStop(stop, [cancel] { g_cancellable_cancel(cancel); });
        GError* error = nullptr;
        // No NOFOLLOW flag here, so a link to a folder is listed with the type of its target and
        // passes the `folders` filter.
        GFileEnumerator* en = g_file_enumerate_children(file_, kAttrs, G_FILE_QUERY_INFO_NONE, cancel, &error);
        EnumResult result = EnumResult::kDone;
        if (!en) {
            // Cancelling also surfaces as a GIO error, so the token decides whether this was a
            // stop or a real failure.
            result = stop.stop_requested() ? EnumResult::kStopped : EnumResult::kFailed;
        } else {
            for (;;) {
                if (stop.stop_requested()) {
                    result = EnumResult::kStopped;
                    break;
                }
                GFileInfo* info = g_file_enumerator_next_file(en, cancel, &error);
                if (!info) {
                    // Null without an error is the normal end of the listing and leaves kDone in
                    // place.
                    if (error) result = stop.stop_requested() ? EnumResult::kStopped : EnumResult::kFailed;
                    break;
                }
                const char* name = g_file_info_get_name(info);
                const bool isDir = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
                const bool hidden = name && name[0] == '.';
                auto id = name ? ShellId::Child(name) : std::nullopt;
                // Both filters must pass: with includeHidden off, a folder ".cache" is dropped
                // even when folders are wanted.
                const bool keep = id && (!hidden || flags.includeHidden) && (isDir ? flags.folders : flags.nonfolders);
                if (keep) {
                    EnumEntry e;
                    e.id = std::move(*id);
                    e.name = name;
                    e.attributes = (isDir ? kAttrFolder : 0) | (g_file_info_get_is_symlink(info) ? kAttrLink : 0) |
                                   (hidden ? kAttrHiddenBit | kAttrGhosted : 0);
                    if (flags.wantData) {
                        ItemData d;
                        FillData(info, d);
                        e.data = d;
                    }
                    // Released before the sink runs, so neither outcome of that call has to do it.
                    // `name` points into `info` and must not be read after this.
                    g_object_unref(info);
                    if (!sink(std::move(e))) {
                        result = EnumResult::kStopped;
                        break;
                    }
                } else {
                    g_object_unref(info);
                }
            }
            g_object_unref(en);
        }
        if (error) g_error_free(error);
        g_object_unref(cancel);
        return result;
    }

    uint32_t GetAttributes(const ShellId& child, uint32_t mask) override {
        GPtr<GFileInfo> info{Query(child)};
        // A failed query looks the same as an item with no attributes.
        if (!info.p) return 0;
        const bool isDir = g_file_info_get_file_type(info.p) == G_FILE_TYPE_DIRECTORY;
        const char* name = g_file_info_get_name(info.p);
        uint32_t attrs = kAttrCanCopy;
        if (isDir) attrs |= kAttrFolder | kAttrDropTarget;
        if (g_file_info_get_is_symlink(info.p)) attrs |= kAttrLink;
        if (name && name[0] == '.') attrs |= kAttrHiddenBit | kAttrGhosted;
        // Here a missing attribute reads as false and denies the right, unlike the writable test
        // in FillData. Moving depends on the rename right.
        if (g_file_info_get_attribute_boolean(info.p, G_FILE_ATTRIBUTE_ACCESS_CAN_RENAME))
            attrs |= kAttrCanRename | kAttrCanMove;
        if (g_file_info_get_attribute_boolean(info.p, G_FILE_ATTRIBUTE_ACCESS_CAN_DELETE)) attrs |= kAttrCanDelete;
        if (g_file_is_native(file_)) attrs |= kAttrFileSystem | (isDir ? kAttrFileSysAncestor : 0);
        return attrs & mask;
    }
    std::optional<std::string> DisplayName(const ShellId& child, NameKind kind) override {
        GFile* f = Resolve(child);
        if (!f) return std::nullopt;
        std::optional<std::string> out;
        if (kind == NameKind::kForParsing) {
            gchar* uri = g_file_get_uri(f);
            out = uri;
            g_free(uri);
        } else {
            out = DisplayFileName(child.LastIdentity());
        }
        g_object_unref(f);
        return out;
    }
    // `out` is left untouched when the query fails.
    bool GetData(const ShellId& child, ItemData& out) override {
        GPtr<GFileInfo> info{Query(child)};
        if (!info.p) return false;
        FillData(info.p, out);
        return true;
    }
    std::shared_ptr<ShellFolder> BindToObject(const ShellId& relative) override {
        if (relative.IsDesktop()) return shared_from_this();
        GFile* f = Resolve(relative);
        if (!f) return nullptr;
        if (g_file_query_file_type(f, G_FILE_QUERY_INFO_NONE, nullptr) != G_FILE_TYPE_DIRECTORY) {
            g_object_unref(f);
            return nullptr;
        }
        // The new folder takes over the reference in `f`, so this path has no unref while the
        // rejection above needs one.
        return std::make_shared<GioFolder>(f, absolute_.Concat(relative));
    }
    // Accepts a single child name, not a path, and returns an id only if GIO finds the entry at
    // that moment.
    std::optional<ShellId> ParseDisplayName(std::string_view name) override {
        auto id = IsValidChildName(name) ? ShellId::Child(name) : std::nullopt;
        if (!id) return std::nullopt;
        GFile* f = Resolve(*id);
        const bool exists = f && g_file_query_exists(f, nullptr);
        if (f) g_object_unref(f);
        return exists ? id : std::nullopt;
    }

private:
    // Walks the id one item at a time: from folder a, the items b and c give a/b, then a/b/c. The
    // caller owns the result. Null comes back for the desktop id or if any item is not a kFsChild.
    GFile* Resolve(const ShellId& relative) const {
        if (relative.IsDesktop()) return nullptr;
        // The extra reference lets the loop release every intermediate `f` alike without giving up
        // the one file_ holds.
        GFile* f = G_FILE(g_object_ref(file_));
        for (size_t i = 0, n = relative.ItemCount(); i < n; ++i) {
            const ShellId item = relative.ItemAt(i);
            if (item.FirstKind() != ItemKind::kFsChild) {
                g_object_unref(f);
                return nullptr;
            }
            GFile* child = g_file_get_child(f, std::string(item.FirstIdentity()).c_str());
            g_object_unref(f);
            f = child;
        }
        return f;
    }
    GFileInfo* Query(const ShellId& child) const {
        GFile* f = Resolve(child);
        if (!f) return nullptr;
        // Describes a link itself, not its target. The error is discarded, so callers learn only
        // that the query failed.
        GFileInfo* info = g_file_query_info(f, kAttrs, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
        g_object_unref(f);
        return info;
    }

    GFile* file_;
    ShellId absolute_;
};

}  // namespace

// The type check may block on the network. A missing or unreachable location has no directory
// type, so it yields null just as a plain file does.
std::shared_ptr<ShellFolder> MakeGioFolder(const std::string& uri, ShellId absolute) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) != G_FILE_TYPE_DIRECTORY) {
        g_object_unref(file);
        return nullptr;
    }
    return std::make_shared<GioFolder>(file, std::move(absolute));
}

}  // namespace plat::shell
