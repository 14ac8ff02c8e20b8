#include "platform/fs/DriveTypes.h"

#include <blkid/blkid.h>
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace plat {

namespace {

// The nearest existing folder of a path that may not exist yet (an archive about to be made).
fs::path ExistingFolderOf(const fs::path& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    while (!p.empty()) {
        if (fs::is_directory(p, ec)) return fs::canonical(p, ec);
        if (p == p.root_path()) break;
        p = p.parent_path();
    }
    return {};
}

std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The kernel's view of a block device: removable when the disk under the partition says so, or
// when it hangs on a USB or memory-card bus (USB sticks often report themselves as fixed).
bool IsRemovableDevice(const std::string& device) {
    if (device.rfind("/dev/", 0) != 0) return false;
    std::error_code ec;
    fs::path dev = fs::canonical(device, ec);  // /dev/disk/by-uuid/... names a /dev/sdXN
    if (ec) return false;
    fs::path sys = fs::canonical(fs::path("/sys/class/block") / dev.filename(), ec);
    if (ec) return false;
    fs::path disk = fs::exists(sys / "partition", ec) ? sys.parent_path() : sys;
    if (ReadFirstLine(disk / "removable") == "1") return true;
    const std::string where = disk.string();
    return where.find("/usb") != std::string::npos || where.find("/mmc_host/") != std::string::npos;
}

// The file system's UUID on a block device: udev's by-uuid names first (readable by every
// user), else the superblock itself (which needs the right to read the device).
std::string FileSystemUuid(const std::string& device) {
    std::error_code ec;
    const fs::path dev = fs::canonical(device, ec);
    if (ec) return {};
    for (fs::directory_iterator it("/dev/disk/by-uuid", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (fs::canonical(it->path(), ec2) == dev && !ec2) return it->path().filename().string();
    }
    std::string uuid;
    if (blkid_probe pr = blkid_new_probe_from_filename(dev.c_str())) {
        blkid_probe_enable_superblocks(pr, 1);
        blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_UUID);
        const char* value = nullptr;
        if (blkid_do_safeprobe(pr) == 0 && blkid_probe_lookup_value(pr, "UUID", &value, nullptr) == 0 && value)
            uuid = value;
        blkid_free_probe(pr);
    }
    return uuid;
}

std::string MediumId(const std::string& device, const fs::path& root) {
    const std::string uuid = FileSystemUuid(device);
    return uuid.empty() ? device + "@" + root.string() : "uuid:" + uuid;
}

// The mounts with a block device below them, as the paths show them now (identities not read).
std::vector<RemovableMedium> BlockMounts() {
    std::vector<RemovableMedium> media;
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* l = mounts; l; l = l->next) {
        auto* entry = static_cast<GUnixMountEntry*>(l->data);
        const std::string device = g_unix_mount_get_device_path(entry);
        const fs::path root = g_unix_mount_get_mount_path(entry);
        g_unix_mount_free(entry);
        // Mounted over: the later mount is what the path shows.
        std::erase_if(media, [&](const RemovableMedium& m) { return m.root == root; });
        if (device.rfind("/dev/", 0) == 0) media.push_back({root, device, {}});
    }
    g_list_free(mounts);
    return media;
}

// A D-Bus call on the disk service; the reason of a failure goes to `why`.
GVariant* CallDiskService(GDBusConnection* bus, const char* object, const char* iface, const char* method,
                          GVariant* args, const GVariantType* reply, int timeoutMs, std::string& why) {
    GError* error = nullptr;
    GVariant* out =
        g_dbus_connection_call_sync(bus, "org.freedesktop.UDisks2", object, iface, method, args, reply,
                                    G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION, timeoutMs, nullptr, &error);
    if (!out) {
        if (error) g_dbus_error_strip_remote_error(error);
        why = error ? error->message : "the disk service did not answer";
        if (error) g_error_free(error);
    }
    return out;
}

GVariant* NoOptions() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

class SystemLayer final : public DriveTypes {
public:
    std::optional<RemovableMedium> RemovableMediumOf(const fs::path& path) override {
        const fs::path folder = ExistingFolderOf(path);
        if (folder.empty()) return std::nullopt;
        GUnixMountEntry* entry = g_unix_mount_for(folder.c_str(), nullptr);
        if (!entry) return std::nullopt;
        RemovableMedium medium{g_unix_mount_get_mount_path(entry), g_unix_mount_get_device_path(entry), {}};
        g_unix_mount_free(entry);
        if (medium.root == medium.root.root_path() || !IsRemovableDevice(medium.device)) return std::nullopt;
        medium.id = MediumId(medium.device, medium.root);
        return medium;
    }

    std::vector<RemovableMedium> RemovableMedia() override {
        std::vector<RemovableMedium> media = BlockMounts();
        std::erase_if(media, [](const RemovableMedium& m) {
            return m.root == m.root.root_path() || !IsRemovableDevice(m.device);
        });
        for (RemovableMedium& m : media) m.id = MediumId(m.device, m.root);
        return media;
    }

    std::optional<uint64_t> FreeBytes(const fs::path& root) override {
        struct statvfs st {};
        if (::statvfs(root.c_str(), &st) != 0) return std::nullopt;
        const uint64_t free = uint64_t(st.f_bavail) * st.f_frsize;
        // The file system's own blocks for a file of that size (its folder entry; indirect
        // blocks, one in 256 on a file system of 1 KiB blocks) come out of the same room.
        const uint64_t slack = 2 * uint64_t(st.f_frsize) + free / 128;
        return free > slack ? free - slack : 0;
    }

    bool Format(RemovableMedium& medium, std::string& why) override {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (!bus) {
            why = std::string("the system's disk service cannot be reached: ") +
                  (error ? error->message : "no system bus");
            if (error) g_error_free(error);
            return false;
        }
        std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> hold(bus, g_object_unref);
        GVariantBuilder spec;
        g_variant_builder_init(&spec, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&spec, "{sv}", "path", g_variant_new_string(medium.device.c_str()));
        GVariant* found =
            CallDiskService(bus, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager", "ResolveDevice",
                            g_variant_new("(a{sv}@a{sv})", &spec, NoOptions()), G_VARIANT_TYPE("(ao)"), -1, why);
        if (!found) return false;
        GVariant* paths = g_variant_get_child_value(found, 0);
        std::string object;
        if (g_variant_n_children(paths) > 0) {
            GVariant* first = g_variant_get_child_value(paths, 0);
            object = g_variant_get_string(first, nullptr);
            g_variant_unref(first);
        }
        g_variant_unref(paths);
        g_variant_unref(found);
        if (object.empty()) {
            why = "the disk service does not know " + medium.device;
            return false;
        }
        // The medium keeps its kind of file system.
        std::string type = "vfat";
        if (GVariant* v = CallDiskService(bus, object.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                          g_variant_new("(ss)", "org.freedesktop.UDisks2.Block", "IdType"),
                                          G_VARIANT_TYPE("(v)"), -1, why)) {
            GVariant* inner = nullptr;
            g_variant_get(v, "(v)", &inner);
            if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) && *g_variant_get_string(inner, nullptr))
                type = g_variant_get_string(inner, nullptr);
            if (inner) g_variant_unref(inner);
            g_variant_unref(v);
        }
        const char* fsIface = "org.freedesktop.UDisks2.Filesystem";
        GVariant* done = CallDiskService(bus, object.c_str(), fsIface, "Unmount",
                                         g_variant_new("(@a{sv})", NoOptions()), nullptr, -1, why);
        if (!done) return false;
        g_variant_unref(done);
        // Formatting asks the user's authority; it may take long on a slow medium.
        done = CallDiskService(bus, object.c_str(), "org.freedesktop.UDisks2.Block", "Format",
                               g_variant_new("(s@a{sv})", type.c_str(), NoOptions()), nullptr, G_MAXINT, why);
        std::string formatWhy = why;
        GVariant* mounted = CallDiskService(bus, object.c_str(), fsIface, "Mount",
                                            g_variant_new("(@a{sv})", NoOptions()), G_VARIANT_TYPE("(s)"), -1, why);
        std::string at;
        if (mounted) {
            const char* s = nullptr;
            g_variant_get(mounted, "(&s)", &s);
            at = s ? s : "";
            g_variant_unref(mounted);
        }
        if (!done) {
            why = formatWhy;
            return false;
        }
        g_variant_unref(done);
        if (at.empty()) return false;
        // A fresh file system: a new UUID, and the desktop may mount it at a path of that name.
        medium.root = at;
        medium.id = MediumId(medium.device, medium.root);
        return true;
    }
};

std::atomic<DriveTypes*> g_installed{nullptr};

}  // namespace

std::vector<RemovableMedium> MountedMedia() {
    std::vector<RemovableMedium> media = BlockMounts();
    for (RemovableMedium& m : media) m.id = MediumId(m.device, m.root);
    return media;
}

DriveTypes& SystemDriveTypes() {
    static SystemLayer layer;
    return layer;
}

DriveTypes& GetDriveTypes() {
    DriveTypes* layer = g_installed.load();
    return layer ? *layer : SystemDriveTypes();
}

void SetDriveTypes(DriveTypes* layer) { g_installed.store(layer); }

}  // namespace plat
