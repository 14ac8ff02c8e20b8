/*
 * Decides whether a path can be opened now, and otherwise puts a Retry/Cancel question whose
 * answer arrives by callback. The last drive and whether its question was cancelled are shared
 * between the check and the callback, so a cancelled drive is not asked about again at once.
 */
#include "browser/DriveReady.h"

#include <dirent.h>

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/ShellItemsSpecial.h"
#include "platform/shell/ShellNamespace.h"

namespace orv {

namespace {
constexpr unsigned kNotReadyText = 686;

// Opening the folder is the test itself, so a plain file or a folder without read permission also
// fails.
bool CanReadFolder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}
}  // namespace

DriveReadyGate::DriveReadyGate()
    : isRemovable([](const std::string& p) { return IsRemovableOrCdPath(p) != 0; }),
      isReadable(CanReadFolder),
      driveOf([](const std::string& p) {
          auto m = plat::shell::MountOfPath(p);
          return m ? m->mountPoint : std::string("/");
      }) {}

bool DriveReadyGate::EnsureDriveReady(const std::string& path, Notifier& notifier, std::function<void()> onReady,
                                      const std::function<void()>& beep) {
    // An empty drive stands for "not removable"; the test below then skips isReadable and leaves
    // the disk alone.
    const std::string drive = isRemovable(path) ? driveOf(path) : std::string();
    if (drive.empty() || isReadable(path)) {
        // A ready path on another drive also clears the cancel, so the next failure asks again.
        lastDrive_ = drive;
        cancelled_ = false;
        return true;
    }
    if (drive == lastDrive_ && cancelled_) {
        if (beep) beep();
        return false;
    }
    Ask(path, notifier, std::move(onReady));
    return false;
}

void DriveReadyGate::Ask(const std::string& path, Notifier& notifier, std::function<void()> onReady) {
    const std::string drive = driveOf(path);
    std::string text = LoadResourceText(kNotReadyText);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, drive);
    // The notifier is captured by reference and must outlive the open question.
    notifier.AskAsync(
        Question::Confirm(NoticeKind::Error, text, NoticeButtons::RetryCancel, NoticeAnswer::Cancel),
        [weak = weak_from_this(), path, drive, &notifier, onReady = std::move(onReady)](Answer a) mutable {
            auto self = weak.lock();
            if (!self) return;
            self->lastDrive_ = drive;
            if (a.button != NoticeAnswer::Retry) {
                self->cancelled_ = true;
                return;
            }
            if (self->isReadable(path)) {
                self->cancelled_ = false;
                if (onReady) onReady();
            } else {
                // Still unreadable: the same question is put again, and onReady is handed on to
                // it.
                self->Ask(path, notifier, std::move(onReady));
            }
        });
}

}  // namespace orv
