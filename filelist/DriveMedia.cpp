/*
 * Ejects through GIO, or closes a tray with an ioctl on the device node. For an eject, a block
 * device path is looked up among the connected drives and any other path by its enclosing mount;
 * both hand the object they found, with its matching start and finish functions, to one template
 * that waits for the asynchronous answer. Loading instead resolves the path to a device node
 * first. Failures return false and fill the error text if the caller gave a place for it.
 */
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

// One eject through GIO (of a mount or of a drive), run on a private main context of this thread
// until its answer comes; the program's own event loop is not run. The object is released.
template <typename Object>
bool EjectObject(Object* object, bool canEject, const std::string& what,
                 void (*start)(Object*, GMountUnmountFlags, GMountOperation*, GCancellable*, GAsyncReadyCallback,
                               gpointer),
                 gboolean (*finish)(Object*, GAsyncResult*, GError**), std::string* error) {
    // Lives on this stack frame and is written by the callback through a plain pointer, so the
    // function must not return before `done` is set. It carries `finish` because a lambda that
    // captures cannot be passed as a C callback.
    struct Wait {
        gboolean (*finish)(Object*, GAsyncResult*, GError**);
        bool done = false;
        bool ok = false;
        std::string error;
    } wait{finish};
    if (canEject) {
        GMainContext* context = g_main_context_new();
        // GIO delivers the answer to the context that is the thread's default when the operation
        // starts, so the push must come before `start`; otherwise the loop below would wait on a
        // context that gets nothing.
        g_main_context_push_thread_default(context);
        start(
            object, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                GError* failure = nullptr;
                w->ok = w->finish(reinterpret_cast<Object*>(source), result, &failure) != FALSE;
                if (failure) {
                    w->error = failure->message;
                    g_error_free(failure);
                }
                w->done = true;
            },
            &wait);
        while (!wait.done) g_main_context_iteration(context, TRUE);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    } else {
        wait.error = "the medium cannot be ejected";
    }
    // Reached on both branches: the caller's reference is used up even when no eject was tried.
    g_object_unref(object);
    if (!wait.ok && error) *error = what + ": " + wait.error;
    return wait.ok;
}

// stat follows symbolic links, so a link to a device node counts as one; a path that cannot be
// read does not.
bool IsBlockDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// The device node of the mount that holds a path ("" when none is known).
std::string DeviceOfPath(const std::string& path) {
    if (IsBlockDevice(path)) return path;
    GUnixMountEntry* entry = g_unix_mount_for(path.c_str(), nullptr);
    if (!entry) return {};
    // Copied into a string before the entry that owns the text is freed.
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
        // The extra reference keeps the drive alive when the list is released below. Taking just
        // the first match means one reference, which EjectObject gives back.
        if (id && device == id && !found) found = G_DRIVE(g_object_ref(drive));
        g_free(id);
    }
    g_list_free_full(drives, g_object_unref);
    g_object_unref(monitor);
    if (!found) {
        if (error) *error = device + ": no removable drive is known there";
        return false;
    }
    return EjectObject(found, g_drive_can_eject(found) != FALSE, device, g_drive_eject_with_operation,
                       g_drive_eject_with_operation_finish, error);
}

bool EjectMountOf(const std::string& path, std::string* error) {
    GFile* file = g_file_new_for_path(path.c_str());
    GMount* mount = g_file_find_enclosing_mount(file, nullptr, nullptr);
    g_object_unref(file);
    if (!mount) {
        if (error) *error = path + ": not on a removable medium";
        return false;
    }
    return EjectObject(mount, g_mount_can_eject(mount) != FALSE, path, g_mount_eject_with_operation,
                       g_mount_eject_with_operation_finish, error);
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
    // A mount's source need not be a device node: tmpfs or a network share gives a name that fails
    // here.
    if (device.empty() || !IsBlockDevice(device)) {
        if (error) *error = path + ": no drive with a tray holds it";
        return false;
    }
    // O_NONBLOCK lets an optical drive be opened with no medium in it, as with an open tray.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = device + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = ::ioctl(fd, CDROMCLOSETRAY, 0) == 0;
    // Saved at once, as close may overwrite errno before the message is made.
    const int err = errno;
    ::close(fd);
    if (!ok && error)
        *error = device + ": " + (err == ENOTTY || err == EINVAL ? "the drive has no tray" : std::strerror(err));
    return ok;
}

}  // namespace orv
