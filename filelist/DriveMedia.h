#pragma once
// Ejecting and loading the medium of a removable drive.
#include <string>

namespace orv {

// Ejects (`eject` true) or loads the medium of the drive that holds `path` (a folder or file on
// the medium, or the drive's device node such as /dev/sr0). Ejecting goes through GIO: the
// enclosing mount, or the drive of a device node, is ejected with its own operation (unmounted
// first). Loading closes the tray of the optical drive the path names (CDROMCLOSETRAY on its device
// node). A path on no removable drive is a failure: false with the reason in `error`. Blocks
// until the system answers: call it off the UI thread.
bool EjectDriveMedia(const std::string& path, bool eject, std::string* error = nullptr);

}  // namespace orv
