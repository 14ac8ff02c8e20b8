/*
 * Turns item-ID lists into folder objects, display names and paths, and turns text back into such
 * lists, for a tree rooted at the desktop. ShellNamespace holds the root paths and creates a
 * DesktopFolder on request; that folder takes the first item of an id, picks the folder type for
 * its kind and hands the remaining items down. Items of Computer and Trash carry a full path, so
 * BindPathItem can open them directly as PosixFolder objects. Parse and PathOf convert between
 * text and ids without binding a folder. The mount table is read again whenever it is needed, so
 * no list of mounts is kept between calls.
 */
#include "platform/shell/ShellNamespace.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/paths/XdgDirs.h"
#include "platform/shell/PosixFolder.h"

namespace plat::shell {
namespace {

// Follows symlinks, so a link to a directory counts as a directory and a dangling link does not.
bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at the entry itself, so a dangling symlink still exists here although IsDir and stat fail
// on it.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// mountinfo writes space, tab, newline and backslash in paths as octal escapes (\040).
std::string DecodeMountField(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The first digit stops at 3 because \377 is 255, the largest value of one byte. A
        // backslash without three octal digits after it is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space.
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            // Skips the three digits; the loop's own step moves past the backslash.
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string JoinChild(const std::string& folder, std::string_view name) {
    std::string out = folder;
    // Avoids a double slash below the root: "/" and "etc" give "/etc", "/mnt" and "a" give
    // "/mnt/a".
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// Precondition: the identity fits into one item, because the optional is dereferenced without a
// test. The special roots pass no identity.
ShellId RootItem(ItemKind kind, std::string_view identity = {}) { return *ShellId::Item(kind, identity); }

// Splits a relative id into its first item and the rest.
ShellId Rest(const ShellId& id) {
    // An id of one item or none gives the empty list, which the callers detect with IsDesktop() as
    // "nothing left to bind".
    ShellId rest;
    for (size_t i = 1, n = id.ItemCount(); i < n; ++i) rest.Append(id.ItemAt(i));
    return rest;
}

// Binds a relative id whose first item names a local folder by its path (a mount point, a
// trashed folder), then the rest of the id below it.
std::shared_ptr<ShellFolder> BindPathItem(ItemKind kind, const ShellId& parentAbsolute, const ShellId& relative) {
    if (relative.FirstKind() != kind) return nullptr;
    const std::string path(relative.FirstIdentity());
    // The path comes out of the id and may be stale, for instance after an unmount, so it is
    // tested on each bind.
    if (!IsDir(path)) return nullptr;
    // The folder gets its absolute id from the parent's id plus this one item, not the whole
    // relative id; the deeper items are bound from it below.
    auto folder = std::make_shared<PosixFolder>(path, parentAbsolute.Concat(relative.First()));
    const ShellId rest = Rest(relative);
    return rest.IsDesktop() ? folder : folder->BindToObject(rest);
}

// ---- Computer: the mounted file systems, "/" first --------------------------------------

bool IsShownMount(const MountEntry& m) {
    // Enumerate puts "/" in front itself, so accepting it here would list it twice. DefaultRoots,
    // which also needs "/", tests for it separately.
    if (m.mountPoint == "/") return false;  // listed first on its own
    // Real devices and network shares; kernel and container file systems stay out.
    return m.source.rfind("/dev/", 0) == 0 || m.fsType == "nfs" || m.fsType == "nfs4" || m.fsType == "cifs" ||
           m.fsType == "smb3" || m.fsType == "fuseblk";
}

class ComputerFolder : public ShellFolder {
public:
    ComputerFolder() : absolute_(RootItem(ItemKind::kComputer)) {}
    const ShellId& AbsoluteId() const override { return absolute_; }

    EnumResult Enumerate(const EnumFlags& flags, std::stop_token stop,
                         const std::function<bool(EnumEntry&&)>& sink) override {
        // Mount points are all folders, so a caller that did not ask for folders gets an empty but
        // complete listing.
        if (!flags.folders) return EnumResult::kDone;
        std::vector<std::string> points{"/"};
        for (const auto& m : ReadMounts())
            if (IsShownMount(m)) points.push_back(m.mountPoint);
        for (const auto& p : points) {
            if (stop.stop_requested()) return EnumResult::kStopped;
            EnumEntry e;
            e.id = RootItem(ItemKind::kMount, p);
            e.name = Label(p);
            e.attributes = kAttrFolder | kAttrFileSystem | kAttrFileSysAncestor;
            if (flags.wantData) {
                ItemData d;
                // A mount that cannot be read is still listed, only without data.
                if (GetData(e.id, d)) e.data = d;
            }
            if (!sink(std::move(e))) return EnumResult::kStopped;
        }
        return EnumResult::kDone;
    }
    // Answers from the item kind alone, without touching the disk, so a mount that has gone still
    // reports these attributes.
    uint32_t GetAttributes(const ShellId& child, uint32_t mask) override {
        if (child.ItemCount() != 1 || child.FirstKind() != ItemKind::kMount) return 0;
        return (kAttrFolder | kAttrFileSystem | kAttrFileSysAncestor | kAttrHasSubfolder | kAttrDropTarget |
                kAttrCanCopy | kAttrCanLink) &
               mask;
    }
    // The parsing name is the bare path, which ParseDisplayName accepts again. The other kinds
    // give the label with the path in parentheses, whereas Enumerate reports the label alone.
    std::optional<std::string> DisplayName(const ShellId& child, NameKind kind) override {
        if (child.FirstKind() != ItemKind::kMount) return std::nullopt;
        const std::string path(child.FirstIdentity());
        if (kind == NameKind::kForParsing) return path;
        return Label(path) + " (" + DisplayFileName(path) + ")";
    }
    bool GetData(const ShellId& child, ItemData& out) override {
        if (child.FirstKind() != ItemKind::kMount) return false;
        const std::string path(child.FirstIdentity());
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return false;
        // Resets the record first, so fields not set below hold their defaults instead of values
        // from an earlier call. On failure the record is left untouched.
        out = ItemData{};
        out.mode = st.st_mode;
        out.mtimeSec = st.st_mtim.tv_sec;
        out.device = st.st_dev;
        out.fileAttributes = FileAttributesFor(st.st_mode, path, ::access(path.c_str(), W_OK) == 0);
        return true;
    }
    std::shared_ptr<ShellFolder> BindToObject(const ShellId& relative) override {
        return BindPathItem(ItemKind::kMount, absolute_, relative);
    }
    // Accepts the absolute path of any directory; the mount table is not consulted.
    std::optional<ShellId> ParseDisplayName(std::string_view name) override {
        if (name.empty() || name[0] != '/' || !IsDir(std::string(name))) return std::nullopt;
        return ShellId::Item(ItemKind::kMount, name);
    }

private:
    static std::string Label(const std::string& path) {
        if (path == "/") return "File System";
        // For "/mnt/usb" the last slash is at 4, so the label comes from "usb". The root has
        // nothing after its slash, hence the fixed label above.
        const size_t slash = path.rfind('/');
        return DisplayFileName(path.substr(slash + 1));
    }
    ShellId absolute_;
};

// ---- Trash: files/ and info/ of each trash folder (freedesktop Trash specification) ------

class TrashFolder : public ShellFolder {
public:
    explicit TrashFolder(std::vector<std::string> dirs)
        : dirs_(std::move(dirs)), absolute_(RootItem(ItemKind::kTrash)) {}
    const ShellId& AbsoluteId() const override { return absolute_; }

    // Lists each trash folder through a temporary PosixFolder and rewrites the entries on their
    // way to the caller's sink. Trash folders without a files/ directory are skipped, so the list
    // of dirs may name ones that do not exist.
    EnumResult Enumerate(const EnumFlags& flags, std::stop_token stop,
                         const std::function<bool(EnumEntry&&)>& sink) override {
        for (const auto& dir : dirs_) {
            const std::string files = JoinChild(dir, "files");
            if (!IsDir(files)) continue;
            PosixFolder folder(files, absolute_);
            EnumFlags f = flags;
            f.includeHidden = true;  // a trashed dot-file is still in the trash
            // The callback builds both the id and the shown name from e.name, so names are needed
            // even when the caller did not ask for them.
            f.names = true;
            bool stopped = false;
            const auto r = folder.Enumerate(f, stop, [&](EnumEntry&& e) {
                // The id must be built before the next line replaces e.name: it needs the name
                // stored in files/, which can differ from the original one.
                e.id = RootItem(ItemKind::kTrashItem, JoinChild(files, e.name));
                e.name = OriginalName(JoinChild(files, e.name));
                if (!sink(std::move(e))) {
                    // Records a refusal by the caller's sink, so that the outer loop ends too
                    // instead of going on with the next trash folder.
                    stopped = true;
                    return false;
                }
                return true;
            });
            if (stopped || r == EnumResult::kStopped) return EnumResult::kStopped;
        }
        return EnumResult::kDone;
    }
    uint32_t GetAttributes(const ShellId& child, uint32_t mask) override {
        if (child.FirstKind() != ItemKind::kTrashItem) return 0;
        const std::string path(child.FirstIdentity());
        struct stat st {};
        // Examines the entry itself, so a trashed symlink is reported as a link and not as the
        // folder it may point to.
        if (::lstat(path.c_str(), &st) != 0) return 0;
        uint32_t attrs = kAttrCanDelete | kAttrCanCopy;
        if (S_ISDIR(st.st_mode)) attrs |= kAttrFolder;
        if (S_ISLNK(st.st_mode)) attrs |= kAttrLink;
        return attrs & mask;
    }
    // The parsing name is the path inside the trash, while the other kinds show the name the file
    // had before it was deleted. An entry that has left the trash has no name.
    std::optional<std::string> DisplayName(const ShellId& child, NameKind kind) override {
        if (child.FirstKind() != ItemKind::kTrashItem) return std::nullopt;
        const std::string path(child.FirstIdentity());
        if (!Exists(path)) return std::nullopt;
        if (kind == NameKind::kForParsing) return path;
        return DisplayFileName(OriginalName(path));
    }
    bool GetData(const ShellId& child, ItemData& out) override {
        if (child.FirstKind() != ItemKind::kTrashItem) return false;
        const std::string path(child.FirstIdentity());
        const size_t slash = path.rfind('/');
        // Splits the path so that PosixFolder can do the work: "/t/files/a" becomes folder
        // "/t/files" and child "a".
        PosixFolder folder(path.substr(0, slash), absolute_);
        return folder.GetData(*ShellId::Child(path.substr(slash + 1)), out);
    }
    std::shared_ptr<ShellFolder> BindToObject(const ShellId& relative) override {
        return BindPathItem(ItemKind::kTrashItem, absolute_, relative);
    }
    // Expects the name as stored in files/, not the original name that DisplayName shows. If
    // several trash folders hold the same name, the first in dirs_ wins.
    std::optional<ShellId> ParseDisplayName(std::string_view name) override {
        for (const auto& dir : dirs_) {
            const std::string path = JoinChild(JoinChild(dir, "files"), name);
            if (IsValidChildName(name) && Exists(path)) return ShellId::Item(ItemKind::kTrashItem, path);
        }
        return std::nullopt;
    }

    // The original file name from "<trash>/info/<name>.trashinfo" (Path= is percent-encoded).
    static std::string OriginalName(const std::string& filesPath) {
        // For "/t/files/a.2" the name is "a.2", the trash folder is "/t" and the info file is
        // "/t/info/a.2.trashinfo". The path must therefore have the files/ level above the name.
        const size_t slash = filesPath.rfind('/');
        const std::string name = filesPath.substr(slash + 1);
        const std::string trashDir = filesPath.substr(0, filesPath.rfind('/', slash - 1));
        const std::string info = JoinChild(JoinChild(trashDir, "info"), name + ".trashinfo");
        // The stored name is the fallback when the info file is missing or unreadable, has no
        // Path, or has one that cannot be unescaped.
        std::string out = name;
        GKeyFile* file = g_key_file_new();
        if (g_key_file_load_from_file(file, info.c_str(), G_KEY_FILE_NONE, nullptr)) {
            if (gchar* value = g_key_file_get_string(file, "Trash Info", "Path", nullptr)) {
                if (gchar* plain = g_uri_unescape_string(value, nullptr)) {
                    std::string original = plain;
                    // Only the last step of the path counts: "/home/u/my%20file" gives "my file",
                    // and a Path without a slash is taken whole. One that ends in a slash leaves
                    // the fallback in place.
                    const size_t s = original.rfind('/');
                    if (s != std::string::npos && s + 1 < original.size())
                        out = original.substr(s + 1);
                    else if (s == std::string::npos && !original.empty())
                        out = original;
                    g_free(plain);
                }
                g_free(value);
            }
        }
        g_key_file_free(file);
        return out;
    }

private:
    std::vector<std::string> dirs_;
    ShellId absolute_;
};

// ---- Desktop ----------------------------------------------------------------------------

class DesktopFolder : public ShellFolder {
public:
    // Must be held by a shared_ptr, as ShellNamespace::Desktop() does, because BindToObject can
    // return shared_from_this().
    explicit DesktopFolder(const ShellNamespace& ns) : ns_(ns) {}
    const ShellId& AbsoluteId() const override { return absolute_; }
    std::string Path() const override { return ns_.Roots().desktopDir; }

    // Reports the special roots first, then passes the caller's flags and sink straight to the
    // desktop directory. Those entries need no rewriting, since the desktop's absolute id is empty
    // and a child's own id is already absolute.
    EnumResult Enumerate(const EnumFlags& flags, std::stop_token stop,
                         const std::function<bool(EnumEntry&&)>& sink) override {
        if (flags.folders) {
            for (ItemKind k : {ItemKind::kHome, ItemKind::kComputer, ItemKind::kTrash}) {
                if (stop.stop_requested()) return EnumResult::kStopped;
                EnumEntry e;
                e.id = RootItem(k);
                // DisplayName has a value for all three kinds of this loop, so the dereference
                // holds. A kind added to the loop needs a case there as well.
                e.name = *DisplayName(e.id, NameKind::kInFolder);
                // Home is a file-system folder; Computer holds file systems; Trash is neither.
                e.attributes = kAttrFolder | (k == ItemKind::kHome ? kAttrFileSystem | kAttrFileSysAncestor : 0) |
                               (k == ItemKind::kComputer ? kAttrFileSysAncestor : 0);
                if (flags.wantData) {
                    ItemData d;
                    // Of these three, only Home has data; Computer and Trash are sent without it.
                    if (GetData(e.id, d)) e.data = d;
                }
                if (!sink(std::move(e))) return EnumResult::kStopped;
            }
        }
        const std::string& dir = ns_.Roots().desktopDir;
        // When the desktop folder is the home folder itself, its entries are left out here and are
        // reached through the Home item.
        if (dir.empty() || dir == ns_.Roots().home || !IsDir(dir)) return EnumResult::kDone;
        PosixFolder entries(dir, absolute_);
        return entries.Enumerate(flags, stop, sink);
    }
    // An id of several items is answered by the folder that holds its last item; a single item is
    // answered here by kind. The empty list has kind 0 and falls to the default, 0.
    uint32_t GetAttributes(const ShellId& child, uint32_t mask) override {
        if (child.ItemCount() > 1)
            return Delegate(
                child, [&](ShellFolder& f, const ShellId& last) { return f.GetAttributes(last, mask); }, 0u);
        switch (child.FirstKind()) {
        case ItemKind::kHome:
            return (kAttrFolder | kAttrFileSystem | kAttrFileSysAncestor | kAttrHasSubfolder | kAttrDropTarget) & mask;
        case ItemKind::kComputer: return (kAttrFolder | kAttrHasSubfolder | kAttrFileSysAncestor) & mask;
        case ItemKind::kTrash: return (kAttrFolder | kAttrDropTarget) & mask;
        case ItemKind::kUri: return (kAttrFolder | kAttrHasSubfolder) & mask;
        case ItemKind::kFsChild: return Entries().GetAttributes(child, mask);
        default: return 0;
        }
    }
    std::optional<std::string> DisplayName(const ShellId& child, NameKind kind) override {
        // The empty list means the desktop itself, so its parsing name is the desktop directory's
        // path.
        if (child.IsDesktop()) return kind == NameKind::kForParsing ? Path() : std::string(kDesktopName);
        if (child.ItemCount() > 1)
            return Delegate(
                child, [&](ShellFolder& f, const ShellId& last) { return f.DisplayName(last, kind); },
                std::optional<std::string>());
        const bool parsing = kind == NameKind::kForParsing;
        switch (child.FirstKind()) {
        case ItemKind::kHome: return parsing ? ns_.Roots().home : std::string(kHomeName);
        case ItemKind::kComputer: return parsing ? std::string("computer:///") : std::string(kComputerName);
        case ItemKind::kTrash: return parsing ? std::string("trash:///") : std::string(kTrashName);
        case ItemKind::kUri: return std::string(child.FirstIdentity());
        case ItemKind::kFsChild: return Entries().DisplayName(child, kind);
        default: return std::nullopt;
        }
    }
    bool GetData(const ShellId& child, ItemData& out) override {
        if (child.ItemCount() > 1)
            return Delegate(
                child, [&](ShellFolder& f, const ShellId& last) { return f.GetData(last, out); }, false);
        if (child.FirstKind() == ItemKind::kFsChild) return Entries().GetData(child, out);
        if (child.FirstKind() != ItemKind::kHome) return false;
        struct stat st {};
        if (::stat(ns_.Roots().home.c_str(), &st) != 0) return false;
        out = ItemData{};
        out.mode = st.st_mode;
        out.mtimeSec = st.st_mtim.tv_sec;
        out.device = st.st_dev;
        out.fileAttributes = FileAttributesFor(st.st_mode, "", ::access(ns_.Roots().home.c_str(), W_OK) == 0);
        return true;
    }
    // Binds one step at a time: the first item selects the folder, and that folder binds the rest.
    // The result is null as soon as a step fails.
    std::shared_ptr<ShellFolder> BindToObject(const ShellId& relative) override {
        if (relative.IsDesktop()) return shared_from_this();
        std::shared_ptr<ShellFolder> first;
        const ShellId head = relative.First();
        switch (head.FirstKind()) {
        case ItemKind::kHome:
            // The desktop adds nothing to an absolute id, so the head item alone is the absolute
            // id of the folder it names.
            if (IsDir(ns_.Roots().home)) first = std::make_shared<PosixFolder>(ns_.Roots().home, head);
            break;
        case ItemKind::kComputer: first = std::make_shared<ComputerFolder>(); break;
        case ItemKind::kTrash: first = std::make_shared<TrashFolder>(ns_.Roots().trashDirs); break;
        case ItemKind::kUri: first = MakeGioFolder(std::string(head.FirstIdentity()), head); break;
        case ItemKind::kFsChild: first = Entries().BindToObject(head); break;
        default: break;
        }
        const ShellId rest = Rest(relative);
        // Returns early both when the first step failed and when no items remain, so the call
        // below has a folder and a non-empty id.
        if (!first || rest.IsDesktop()) return first;
        return first->BindToObject(rest);
    }
    std::optional<ShellId> ParseDisplayName(std::string_view name) override { return ns_.Parse(name); }

private:
    // Built anew on each call from the current roots, so no folder object is kept in this class.
    PosixFolder Entries() const { return PosixFolder(ns_.Roots().desktopDir, absolute_); }
    template <typename F, typename R>
    R Delegate(const ShellId& child, F&& f, R fallback) {
        // For the id Computer, "/", "etc" this binds Computer, "/" and calls f with that folder
        // and the one-item id "etc". The fallback is returned when the parent cannot be bound.
        const auto parent = child.Parent();
        auto folder = parent ? BindToObject(*parent) : nullptr;
        return folder ? f(*folder, child.Last()) : fallback;
    }

    ShellNamespace ns_;  // a copy: folders outlive the caller's namespace object
    // Stays the empty list, which is the desktop's own id.
    ShellId absolute_;
};

}  // namespace

std::vector<MountEntry> ReadMounts() {
    std::vector<MountEntry> out;
    // If the file cannot be opened, the loop does not run and the result is empty.
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mountpoint options [optional fields] - fstype source superopts
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string w;
        while (fields >> w) f.push_back(w);
        size_t dash = 0;
        // Six fixed fields come first and the number of optional ones varies, so the search for
        // the separator starts at 6. In "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it is
        // field 7, which puts the type at 8 and the source at 9.
        for (size_t i = 6; i < f.size(); ++i)
            if (f[i] == "-") {
                dash = i;
                break;
            }
        // A dash of 0 means that no separator was found. Lines without a type and a source after
        // it are skipped.
        if (f.size() < 7 || dash == 0 || dash + 2 >= f.size()) continue;
        // Decoding has to wait until the line is split: a decoded space would cut a mount point
        // into two fields.
        out.push_back({DecodeMountField(f[4]), f[dash + 1], DecodeMountField(f[dash + 2]), f[2]});
    }
    return out;
}

std::optional<MountEntry> MountOfPath(const std::string& path) {
    std::optional<MountEntry> best;
    for (auto& m : ReadMounts()) {
        const std::string& p = m.mountPoint;
        // The prefix must end at a path step: "/mnt" holds "/mnt" and "/mnt/a" but not "/mnt2".
        // The comparison is textual, so symlinks in the path are not resolved.
        const bool prefix =
            p == "/" || (path.compare(0, p.size(), p) == 0 && (path.size() == p.size() || path[p.size()] == '/'));
        // With >= the later of two mounts on the same point wins, which is the one mounted over
        // the other.
        if (prefix && (!best || p.size() >= best->mountPoint.size())) best = m;
    }
    return best;
}

NamespaceRoots DefaultRoots() {
    NamespaceRoots roots;
    roots.home = plat::HomeFolder().string();
    // GLib owns this string and the data folder name below, so neither is freed here.
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    // Falling back to home makes DesktopFolder::Enumerate list only the special roots.
    roots.desktopDir = desktop ? desktop : roots.home;
    const char* dataHome = g_get_user_data_dir();
    // Added without a test for existence; TrashFolder::Enumerate skips it for as long as it has no
    // files/ folder.
    if (dataHome) roots.trashDirs.push_back(JoinChild(dataHome, "Trash"));
    const std::string uid = std::to_string(::getuid());
    for (const auto& m : ReadMounts()) {
        if (!IsShownMount(m) && m.mountPoint != "/") continue;
        // $topdir/.Trash/$uid needs a real (not symlinked) sticky .Trash; else $topdir/.Trash-$uid.
        const std::string shared = JoinChild(m.mountPoint, ".Trash");
        struct stat st {};
        // lstat does not follow a link, so a symlinked .Trash fails the directory test.
        if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
            IsDir(JoinChild(shared, uid)))
            roots.trashDirs.push_back(JoinChild(shared, uid));
        // Tested independently of the shared folder, so a mount with both contributes both, the
        // shared one first.
        if (IsDir(JoinChild(m.mountPoint, ".Trash-" + uid)))
            roots.trashDirs.push_back(JoinChild(m.mountPoint, ".Trash-" + uid));
    }
    return roots;
}

ShellNamespace::ShellNamespace(NamespaceRoots roots) : roots_(std::move(roots)) {}

// Each call makes a new folder with its own copy of the roots, so it stays valid after this object
// is gone.
std::shared_ptr<ShellFolder> ShellNamespace::Desktop() const { return std::make_shared<DesktopFolder>(*this); }

std::shared_ptr<ShellFolder> ShellNamespace::Bind(const ShellId& absolute) const {
    return Desktop()->BindToObject(absolute);
}

// Reduces file URIs and absolute paths to one cleaned path, then builds the id step by step. The
// order of the tests matters: the Computer, Trash and file forms also contain "://" and would
// otherwise end up as GIO items.
std::optional<ShellId> ShellNamespace::Parse(std::string_view text) const {
    if (text.empty()) return std::nullopt;
    const std::string s(text);
    if (s == "computer:///" || s == "computer://") return RootItem(ItemKind::kComputer);
    if (s == "trash:///" || s == "trash://") return RootItem(ItemKind::kTrash);
    std::string path;
    if (s.rfind("file://", 0) == 0) {
        // Undoes the percent-encoding and returns null for a URI that does not name a valid local
        // path. The result is a new string, copied and then freed.
        gchar* p = g_filename_from_uri(s.c_str(), nullptr, nullptr);
        if (!p) return std::nullopt;
        path = p;
        g_free(p);
    } else if (s[0] == '/') {
        path = s;
    } else if (s.find("://") != std::string::npos) {
        GFile* file = g_file_new_for_uri(s.c_str());
        // Takes the URI back from GIO so that the id holds GIO's form of it. The string and the
        // file object are both owned here and released once the id is built.
        gchar* uri = g_file_get_uri(file);
        std::optional<ShellId> out = ShellId::Item(ItemKind::kUri, uri);
        g_free(uri);
        g_object_unref(file);
        return out;
    } else {
        return std::nullopt;
    }
    // Lexical clean-up: repeated and trailing "/" and "." steps; ".." is refused.
    std::vector<std::string> parts;
    size_t pos = 0;
    // For "/a//b/./" the parts are "a" and "b", and the cleaned path is "/a/b".
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        // Removing ".." from the text could name a different place when the step before it is a
        // symlink.
        if (part == "..") return std::nullopt;
        parts.push_back(std::move(part));
    }
    std::string clean;
    for (const auto& p : parts) clean += "/" + p;
    // A path made only of slashes and dots leaves no parts and means the root.
    if (clean.empty()) clean = "/";
    if (!Exists(clean)) return std::nullopt;

    ShellId id;
    size_t skip = 0;
    const std::string& home = roots_.home;
    std::vector<std::string> homeParts;
    // Splits home into steps like the path above, so that whole steps are compared: "/home/ann"
    // does not match "/home/anna".
    for (size_t p = 0; p < home.size();) {
        size_t slash = home.find('/', p);
        if (slash == std::string::npos) slash = home.size();
        if (slash > p) homeParts.push_back(home.substr(p, slash - p));
        p = slash + 1;
    }
    // A home of "" or "/" has no parts and is not used as a prefix, so such paths go through
    // Computer.
    const bool underHome = !homeParts.empty() && parts.size() >= homeParts.size() &&
                           std::equal(homeParts.begin(), homeParts.end(), parts.begin());
    if (underHome) {
        id = RootItem(ItemKind::kHome);
        // Home stands for its own steps. With home "/home/u", the path "/home/u/docs" skips 2
        // parts and becomes Home, "docs"; home itself becomes Home alone.
        skip = homeParts.size();
    } else {
        id = RootItem(ItemKind::kComputer);
        // Paths outside home start at "/" even when they lie on another mount: "/mnt/usb" becomes
        // Computer, "/", "mnt", "usb". That id differs from the one Computer lists for the same
        // mount, so comparing ids does not tell whether two paths are equal.
        id.Append(RootItem(ItemKind::kMount, "/"));
    }
    for (size_t i = skip; i < parts.size(); ++i) {
        auto child = ShellId::Child(parts[i]);
        if (!child) return std::nullopt;
        id.Append(*child);
    }
    return id;
}

// Works from the id alone and does not check that the path exists. The first items supply a base
// path and i marks the first item still to be appended, so Computer, "/", "etc" starts with "/"
// and i = 2 and gives "/etc".
std::string ShellNamespace::PathOf(const ShellId& absolute) const {
    if (absolute.IsDesktop()) return roots_.desktopDir;
    std::string path;
    const size_t n = absolute.ItemCount();
    size_t i = 1;
    const ShellId head = absolute.First();
    switch (head.FirstKind()) {
    case ItemKind::kHome: path = roots_.home; break;
    case ItemKind::kComputer:
        // Computer alone has no path; its second item must supply the mount point. Trash below
        // works the same way with its entry path.
        if (n < 2 || absolute.ItemAt(1).FirstKind() != ItemKind::kMount) return {};
        path = std::string(absolute.ItemAt(1).FirstIdentity());
        i = 2;
        break;
    case ItemKind::kTrash:
        if (n < 2 || absolute.ItemAt(1).FirstKind() != ItemKind::kTrashItem) return {};
        path = std::string(absolute.ItemAt(1).FirstIdentity());
        i = 2;
        break;
    case ItemKind::kUri: {
        // Only file URIs convert to a path; for other schemes the call returns null and the result
        // is "".
        gchar* p = g_filename_from_uri(std::string(head.FirstIdentity()).c_str(), nullptr, nullptr);
        if (!p) return {};
        path = p;
        g_free(p);
        break;
    }
    case ItemKind::kFsChild:
        path = roots_.desktopDir;
        // The first item is itself a name in the desktop folder, so appending starts with it.
        i = 0;
        break;
    default: return {};
    }
    for (; i < n; ++i) {
        const ShellId item = absolute.ItemAt(i);
        // Below the base, only plain file names can extend a path; another kind means that the id
        // has none.
        if (item.FirstKind() != ItemKind::kFsChild) return {};
        path = JoinChild(path, item.FirstIdentity());
    }
    return path;
}

std::shared_ptr<ShellFolder> ShellNamespace::BindParent(const ShellId& absolute, ShellId& lastItem) const {
    // Set before the parent is bound, so the caller has the last item even when the returned
    // folder is null.
    lastItem = absolute.Last();
    const auto parent = absolute.Parent();
    // Parent() has no value for one item or none, and in both cases the desktop is the folder to
    // ask.
    return parent ? Bind(*parent) : Desktop();
}

std::optional<std::string> ShellNamespace::DisplayNameOf(const ShellId& absolute, NameKind kind) const {
    // The desktop has no parent to name it, so it is asked about itself. Other ids are named by
    // the folder that holds their last item.
    if (absolute.IsDesktop()) return Desktop()->DisplayName(absolute, kind);
    ShellId last;
    auto parent = BindParent(absolute, last);
    if (!parent) return std::nullopt;
    return parent->DisplayName(last, kind);
}

}  // namespace plat::shell
