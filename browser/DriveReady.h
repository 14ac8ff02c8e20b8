#pragma once
// Whether the folder of a path can be used now. Off removable media (and CD-ROMs) a path is
// ready without touching the disk, so a stalled network mount never blocks a click. On them the
// folder must be readable; when it is not, the user is asked (text 686, Retry/Cancel) without
// waiting: the answer comes later, and a Retry that finds the medium calls `onReady`. After a
// Cancel the same drive only beeps until some drive checks out ready.
#include <functional>
#include <memory>
#include <string>

namespace orv {

class Notifier;

// Held by a shared_ptr: an answer that arrives after the gate is gone is dropped.
class DriveReadyGate : public std::enable_shared_from_this<DriveReadyGate> {
public:
    DriveReadyGate();
    // True when ready. When not, false at once; a question goes to `notifier` unless the user
    // cancelled it for this drive the last time (then `beep` runs).
    bool EnsureDriveReady(const std::string& path, Notifier& notifier, std::function<void()> onReady,
                          const std::function<void()>& beep);

    // Replaceable for tests.
    std::function<bool(const std::string&)> isRemovable;
    std::function<bool(const std::string&)> isReadable;
    std::function<std::string(const std::string&)> driveOf;  // the mount point holding the path

private:
    void Ask(const std::string& path, Notifier& notifier, std::function<void()> onReady);
    std::string lastDrive_;
    bool cancelled_ = false;
};

}  // namespace orv
