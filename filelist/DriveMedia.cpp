#include "filelist/DriveMedia.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv {

namespace {

struct EjectWait {
    bool done = false;
    bool ok = false;
    std::string error;
};

// Runs one eject on a private main context of this thread and waits for its answer; the
// program's own event loop is not run.
template <typename Start>
bool RunEject(Start start, std::string* error) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    EjectWait wait;
    start(&wait);
    while (!wait.done) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (!wait.ok && error) *error = wait.error;
    return wait.ok;
}

template <typename Finish>
void Finished(GObject* source, GAsyncResult* result, gpointer data, Finish finish) {
    auto* wait = static_cast<EjectWait*>(data);
    GError* failure = nullptr;
    wait->ok = finish(source, result, &failure);
    if (failure) {
        wait->error = failure->message;
        g_error_free(failure);
    }
    wait->done = true;
}

bool IsBlockDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// The device node of the mount that holds a path ("" when none is known).
std::string DeviceOfPath(const std::string& path) {
    if (IsBlockDevice(path)) return path;
    GUnixMountEntry* entry = g_unix_mount_for(path.c_str(), nullptr);
    if (!entry) return {};
    std::string device = g_unix_mount_get_device_path(entry);
    g_unix_mount_free(entry);
    return device;
}

bool EjectDevice(const std::string& device, std::string* error) {
    GVolumeMonitor* monitor = g_volume_monitor_get();
    GList* drives = g_volume_monitor_get_connected_drives(monitor);
    GDrive* found = nullptr;
    for (GList* l = drives; l; l = l->next) {
        GDrive* drive = G_DRIVE(l->data);
        char* id = g_drive_get_identifier(drive, G_DRIVE_IDENTIFIER_KIND_UNIX_DEVICE);
        if (id && device == id && !found) found = G_DRIVE(g_object_ref(drive));
        g_free(id);
    }
    g_list_free_full(drives, g_object_unref);
    g_object_unref(monitor);
    if (!found) {
        if (error) *error = device + ": no removable drive is known there";
        return false;
    }
    bool ok = false;
    if (!g_drive_can_eject(found)) {
        if (error) *error = device + ": the drive cannot eject its medium";
    } else {
        ok = RunEject(
            [&](EjectWait* wait) {
                g_drive_eject_with_operation(
                    found, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
                    [](GObject* s, GAsyncResult* r, gpointer d) {
                        Finished(s, r, d, [](GObject* o, GAsyncResult* a, GError** e) {
                            return g_drive_eject_with_operation_finish(G_DRIVE(o), a, e) != FALSE;
                        });
                    },
                    wait);
            },
            error);
    }
    g_object_unref(found);
    return ok;
}

bool EjectMountOf(const std::string& path, std::string* error) {
    GFile* file = g_file_new_for_path(path.c_str());
    GMount* mount = g_file_find_enclosing_mount(file, nullptr, nullptr);
    g_object_unref(file);
    if (!mount) {
        if (error) *error = path + ": not on a removable medium";
        return false;
    }
    bool ok = false;
    if (!g_mount_can_eject(mount)) {
        if (error) *error = path + ": the medium cannot be ejected";
    } else {
        ok = RunEject(
            [&](EjectWait* wait) {
                g_mount_eject_with_operation(
                    mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
                    [](GObject* s, GAsyncResult* r, gpointer d) {
                        Finished(s, r, d, [](GObject* o, GAsyncResult* a, GError** e) {
                            return g_mount_eject_with_operation_finish(G_MOUNT(o), a, e) != FALSE;
                        });
                    },
                    wait);
            },
            error);
    }
    g_object_unref(mount);
    return ok;
}

}  // namespace

bool EjectDriveMedia(const std::string& path, bool eject, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no drive";
        return false;
    }
    if (eject) return IsBlockDevice(path) ? EjectDevice(path, error) : EjectMountOf(path, error);
    // Loading: only an optical drive has a tray to close.
    const std::string device = DeviceOfPath(path);
    if (device.empty() || !IsBlockDevice(device)) {
        if (error) *error = path + ": no drive with a tray holds it";
        return false;
    }
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = device + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = ::ioctl(fd, CDROMCLOSETRAY, 0) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok && error)
        *error = device + ": " + (err == ENOTTY || err == EINVAL ? "the drive has no tray" : std::strerror(err));
    return ok;
}

}  // namespace orv
