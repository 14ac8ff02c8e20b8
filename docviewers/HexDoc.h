// The hex viewer's document: the bytes of one file (a byte source with the user's edits on top),
// saving them, and the reaction to changes of the file on disk. Everything the document needs from
// the program (its messages, the options, the frame) comes through HexDocOwner, so that the
// document runs in tests with a fake owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Viewers.h"
#include "docviewers/HexByteModel.h"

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

class COrvixHexDoc : public orv::app::ViewerDocument {
public:
    explicit COrvixHexDoc(HexDocOwner& owner);
    ~COrvixHexDoc() override;

    orv::app::ViewerKind Kind() const override { return orv::app::ViewerKind::Hex; }
    // Opens a regular file (no bytes are read here); false with a message otherwise.
    bool Open(const std::filesystem::path& file) override;
    // Reads the file afresh; the new bytes replace the old only when it could be opened.
    bool Reload() override;
    bool IsModified() const override { return modified_; }
    bool Save() override { return SaveAs(path); }
    bool CanPrint() const override { return true; }
    bool Print() override { return printHook ? printHook() : false; }

    // Writes the bytes to `target` (see SaveHexPieces); on failure the file stays as it was and
    // message 30199 says why. The document then shows the saved file.
    bool SaveAs(const std::filesystem::path& target);

    HexPieceTable& Data() { return data_; }
    const HexPieceTable& Data() const { return data_; }
    uint64_t Length() const { return data_.Length(); }
    // Reads for display: bytes the file no longer holds read as zero, set *unreadable, and count
    // as a change on disk.
    size_t GetBytes(uint64_t offset, uint8_t* out, size_t count, bool* unreadable = nullptr) const;
    void SetModified(bool modified = true) { modified_ = modified; }
    bool ChangedOnDisk() const { return changedOnDisk_; }
    bool ReadOnly() const { return owner_.ReadOnly(); }
    std::string Title() const;

    // The reaction to a change on disk (on the UI thread): flags as CFileChangeMonitor gives them.
    void OnFileChanged(int flags);

    // File commands.
    bool CanPublish() const;
    bool Publish();
    bool CanSendViaEmail() const { return !path.empty() && owner_.CanMailFiles(); }
    bool SendViaEmail();
    bool CanUpdateZip() const;
    bool UpdateZip();

    // The views: told after the bytes were replaced (reload, save); they clamp and redraw.
    std::function<void()> onDataReplaced;
    // The view's printing (the frame's Print File reaches it through Print()).
    std::function<bool()> printHook;

private:
    class Watcher;
    void StartWatching();
    void StopWatching();
    bool SaveForCommand();

    HexDocOwner& owner_;
    HexPieceTable data_;
    bool modified_ = false;
    mutable bool changedOnDisk_ = false;
    bool asking_ = false;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<Watcher> watcher_;
};

// "%s" of `format` replaced by the arguments in order.
std::string FormatHexText(std::string format, const std::vector<std::string>& args);

}  // namespace orv::docviewers
