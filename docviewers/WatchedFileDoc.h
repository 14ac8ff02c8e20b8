// What the hex and word-processor documents share: the program's services through their owner,
// the watch on the file on disk with its question, and the commands that send the saved file back
// where it came from (its FTP folder, its ZIP archive).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Viewers.h"

namespace orv {
class Notifier;
}

namespace orv::docviewers {

class HexDocOwner {
public:
    virtual ~HexDocOwner() = default;
    virtual Notifier& GetNotifier() = 0;
    virtual bool NotifyChange() const = 0;  // "Notify Change"
    virtual bool AutoReload() const = 0;    // "Auto Reload"
    virtual bool ReadOnly() const = 0;      // "read only"
    // Runs `fn` on the UI thread later (the change watcher's thread only posts).
    virtual void PostToUi(std::function<void()> fn) = 0;
    virtual void Beep() {}
    // Makes the document's window the active child and flashes the main window until it is active.
    virtual void FlashUntilActive() {}
    virtual void AddToFileHistory(const std::filesystem::path& path) { (void)path; }
    // Which of the services below the program offers (a command without one stays disabled).
    virtual bool CanPublishFiles() const { return false; }
    virtual bool CanMailFiles() const { return false; }
    virtual bool CanUpdateZipItems() const { return false; }
    // The FTP folder (its tree path) a downloaded file came from; empty when not known.
    virtual std::string RemoteOrigin(const std::filesystem::path& file) const {
        (void)file;
        return {};
    }
    // Uploads the saved file into the remote folder it came from; false when that cannot be done.
    virtual bool PublishFile(const std::filesystem::path& file, const std::string& remoteFolder) {
        (void)file, (void)remoteFolder;
        return false;
    }
    virtual bool MailFiles(const std::vector<std::filesystem::path>& files) {
        (void)files;
        return false;
    }
    virtual bool UpdateZipItem(const std::filesystem::path& file, const std::string& entry,
                               const std::filesystem::path& archive) {
        (void)file, (void)entry, (void)archive;
        return false;
    }
};

class CWatchedFileDoc : public orv::app::ViewerDocument {
public:
    explicit CWatchedFileDoc(HexDocOwner& owner);
    ~CWatchedFileDoc() override;

    bool IsModified() const override { return modified_; }
    void SetModified(bool modified = true) { modified_ = modified; }
    std::string Title() const;

    // The reaction to a change on disk (on the UI thread): flags as CFileChangeMonitor gives them.
    // Unsaved edits are never dropped without a question, "Auto Reload" or not.
    void OnFileChanged(int flags);

    // The saved file back to the FTP folder or into the ZIP archive it came from; a failed or
    // refused save stops either before anything is sent.
    bool CanPublish() const;
    bool Publish();
    bool CanUpdateZip() const;
    bool UpdateZip();

protected:
    void StartWatching();
    void StopWatching();
    // Saves when there is something to save; false when the save failed or was refused.
    bool SaveForCommand() { return !modified_ || Save(); }
    // Told when the file on disk changed or can no longer be opened.
    virtual void NoteChangedOnDisk() {}

    HexDocOwner& owner_;
    bool modified_ = false;
    // Expires with the document: calls posted to the UI thread check it first.
    std::shared_ptr<bool> alive_;

private:
    class Watcher;
    bool asking_ = false;
    std::unique_ptr<Watcher> watcher_;
};

// "%s" of `format` replaced by the arguments in order.
std::string FormatHexText(std::string format, const std::vector<std::string>& args);

}  // namespace orv::docviewers
