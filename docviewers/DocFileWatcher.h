// A watch of a document's file whose reports reach the document on the UI thread, and only while
// the document lives: the monitor's thread posts through the owner, the posted call checks the
// document's liveness token first.
#pragma once

#include <filesystem>
#include <memory>

#include "common/FileChangeMonitor.h"

namespace orv {

// Owner: has PostToUi(std::function<void()>); Doc: has OnFileChanged(int flags).
template <class Owner, class Doc>
class DocFileWatcher : public CFileChangeMonitor {
public:
    DocFileWatcher(Owner& owner, std::weak_ptr<bool> alive, Doc& doc)
        : owner_(owner), alive_(std::move(alive)), doc_(doc) {}
    ~DocFileWatcher() override { StopAndWait(); }

protected:
    void OnWatchedFileChanged(int flags, const std::filesystem::path&) override {
        owner_.PostToUi([alive = alive_, doc = &doc_, flags] {
            if (alive.lock()) doc->OnFileChanged(flags);
        });
    }

private:
    Owner& owner_;
    std::weak_ptr<bool> alive_;
    Doc& doc_;
};

}  // namespace orv
