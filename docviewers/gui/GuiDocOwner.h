// The document owner's services over the program's options and windows, shared by the hex and
// word-processor viewers. Base: the owner interface (HexDocOwner or one derived from it);
// Options: the viewer's options (notifyChange, autoReload, readOnly, flashUntilActive,
// addToFileHistory, services).
#pragma once

#include <wx/app.h>
#include <wx/utils.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/Notifier.h"

namespace orv::docviewers {

// Answers a document's requests by forwarding them to the callbacks in the options object it
// keeps. A callback may be empty: an unset option reads as false, an unset action does nothing or
// reports failure, and the queries for publishing, mailing and ZIP updates tell just whether the
// service is set. PostToUi queues its function on the wxWidgets application object, which runs it
// later on the UI thread, so a watcher's thread can call it.
template <class Base, class Options>
class GuiDocOwner : public Base {
public:
    explicit GuiDocOwner(Options options) : o_(std::move(options)) {}
    Notifier& GetNotifier() override { return orv::GetNotifier(); }
    // The callback is asked on each call, so a setting changed by the user counts at once for
    // documents already open.
    bool NotifyChange() const override { return o_.notifyChange && o_.notifyChange(); }
    bool AutoReload() const override { return o_.autoReload && o_.autoReload(); }
    bool ReadOnly() const override { return o_.readOnly && o_.readOnly(); }
    void PostToUi(std::function<void()> fn) override {
        // Without an application object, before start-up or after shutdown, the function is
        // dropped and does not run; no caller may wait for it.
        if (wxTheApp) wxTheApp->CallAfter(std::move(fn));
    }
    void Beep() override { wxBell(); }
    void FlashUntilActive() override {
        if (o_.flashUntilActive) o_.flashUntilActive();
    }
    void AddToFileHistory(const std::filesystem::path& path) override {
        if (o_.addToFileHistory) o_.addToFileHistory(path);
    }
    bool CanPublishFiles() const override { return bool(o_.services.publish); }
    bool CanMailFiles() const override { return bool(o_.services.mailFiles); }
    bool CanUpdateZipItems() const override { return bool(o_.services.updateZip); }
    std::string RemoteOrigin(const std::filesystem::path& file) const override {
        return o_.services.remoteOrigin ? o_.services.remoteOrigin(file) : std::string();
    }
    bool PublishFile(const std::filesystem::path& file, const std::string& folder) override {
        return o_.services.publish && o_.services.publish(file, folder);
    }
    bool MailFiles(const std::vector<std::filesystem::path>& files) override {
        return o_.services.mailFiles && o_.services.mailFiles(files);
    }
    bool UpdateZipItem(const std::filesystem::path& file, const std::string& entry,
                       const std::filesystem::path& archive) override {
        return o_.services.updateZip && o_.services.updateZip(file, entry, archive, {});
    }
    const Options& ViewerOptions() const { return o_; }

protected:
    Options o_;
};

}  // namespace orv::docviewers
