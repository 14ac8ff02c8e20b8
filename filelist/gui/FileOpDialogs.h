// The windows of a running file operation: a small progress window with Cancel, and the
// collision question. The worker asks through the observer and waits; the question is shown on
// the owner's thread by `ask` (a plain dialog unless the caller puts its own behind it).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <wx/frame.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "filelist/FileOperationJobs.h"

class wxGauge;
class wxStaticText;

namespace orv {

// The message about the items of a finished operation that failed (the user's own skips and a
// cancel are no failures); "" when none failed.
std::string FileOpFailureText(const plat::shell::FileOpResult& result, plat::shell::FileOpKind kind);

class CFileOpWindowObserver : public CancellableFileOpObserver,
                              public std::enable_shared_from_this<CFileOpWindowObserver> {
public:
    using Reply = std::function<void(plat::shell::CollisionChoice choice, bool forAll)>;
    using Ask = std::function<void(const plat::shell::Collision&, Reply)>;

    // Made on the owner's thread. `ask` empty: the plain dialog.
    CFileOpWindowObserver(wxWindow* owner, std::string title, Ask ask = {});
    ~CFileOpWindowObserver() override;

    void Progress(uint64_t done, uint64_t total, const std::string& current) override;
    plat::shell::CollisionChoice OnCollision(const plat::shell::Collision& collision) override;
    void Cancel() override;
    // Owner's thread: the operation ended, the progress window goes.
    void Finish();

    // The plain dialog: Replace, Skip, Keep Both, Cancel and "for all".
    static void AskWithDialog(wxWindow* owner, const plat::shell::Collision& collision, Reply reply);

private:
    void ShowProgress(uint64_t done, uint64_t total, const std::string& current);

    wxWeakRef<wxWindow> owner_;
    std::string title_;
    Ask ask_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<plat::shell::CollisionChoice> answer_;
    std::optional<plat::shell::CollisionChoice> forAll_;
    int64_t lastPostMs_ = 0;
    int64_t startMs_ = 0;
    wxWeakRef<wxFrame> window_;  // owner's thread only; its parent may destroy it first
    wxGauge* gauge_ = nullptr;
    wxStaticText* text_ = nullptr;
    bool finished_ = false;
};

}  // namespace orv
