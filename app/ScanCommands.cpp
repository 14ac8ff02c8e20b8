// Tools > Select Source and Acquire: the scanner chosen from the ones SANE finds (kept in the
// options), the settings from the scanner's own lists, then the pages scanned on a worker while
// a progress window with a Cancel button shows; each finished page opens in a picture window.
// SANE runs in the scanning program (OrvixScan) beside this one.
#include <wx/choicdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>
#include <thread>

#include "app/MainFrame.h"
#include "app/ScanOptionsDialog.h"
#include "app/core/AppContext.h"
#include "archives/gui/UiRoundTrip.h"
#include "common/GlobalBlock.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "common/gui/ShellProgress.h"
#include "imaging/formats/ImageFileLimits.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"

namespace orv::app {

namespace {

constexpr unsigned kNoScanner = 40664;       // "No scanner was found.\n%s"
constexpr unsigned kScanFailed = 40665;      // "Scanning failed:\n%s"
constexpr unsigned kSourceTitle = 40666;     // "Select Source"
constexpr unsigned kScanning = 40668;        // "Scanning..."
constexpr unsigned kCancelling = 40669;      // "Cancelling scan..."
constexpr unsigned kSourceQuestion = 40673;  // "Choose the scanner:"
constexpr const char* kScanSection = "Scan";

wxString W(const std::string& s) { return orv::gui::ShownText(s); }

std::string TextWith(unsigned id, const std::string& value) {
    std::string text = LoadResourceText(id);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

plat::scan::ScanHelper ScanProgram() { return plat::scan::ScanHelper(GetModuleFolder() / "OrvixScan"); }

// The progress window of one scan; its Cancel button reaches the worker through the flag.
struct ScanWindow {
    ShellProgressDialog dialog;
    archives::gui::WindowTokenPtr token = std::make_shared<archives::gui::WindowToken>();
    std::shared_ptr<archives::gui::PostedProgress> progress;
    wxTimer timer;

    ScanWindow() {
        dialog.SetTitle(LoadResourceText(kScanning));
        dialog.SetCancelMsg(LoadResourceText(kCancelling));
        dialog.SetLine(1, LoadResourceText(kScanning), false);
        progress = std::make_shared<archives::gui::PostedProgress>(
            token, [this](const archives::gui::PostedProgress::Snapshot& snap) {
                dialog.SetProgress(uint64_t(std::max<int64_t>(snap.pos, 0)), 100);
                LookAtCancel();
            });
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { LookAtCancel(); });
    }
    void LookAtCancel() {
        if (dialog.HasUserCancelled()) progress->Cancel();
    }
    void Start(wxWindow* over) {
        dialog.StartModal(over);
        timer.Start(100);
    }
    void Stop() {
        timer.Stop();
        token.reset();
        dialog.Stop();
    }
};

}  // namespace

bool CMainFrame::ScannerReady() {
    // SANE installed is enough: its device list is read when the user asks (Select Source says
    // when there is none), never at start, where network back ends would probe the network and
    // could still be running when the program ends.
    return scanning_ || ScanProgram().Available();
}

void CMainFrame::SelectScanSource() {
    wxWeakRef<CMainFrame> self(this);
    wxBeginBusyCursor();
    std::thread([self] {
        auto devices = std::make_shared<std::vector<plat::scan::SaneDevice>>();
        std::string why;
        ScanProgram().ListDevices(*devices, &why);
        if (!wxTheApp) return;
        wxTheApp->CallAfter([self, devices, why] {
            wxEndBusyCursor();
            if (!self) return;
            if (devices->empty()) {
                self->ShowMessage(W(TextWith(kNoScanner, why)), wxICON_INFORMATION);
                return;
            }
            wxArrayString names;
            const std::string current = self->ctx_.profile.GetString(kScanSection, "Source");
            int selected = 0;
            for (size_t i = 0; i < devices->size(); ++i) {
                const auto& d = (*devices)[i];
                names.Add(W(d.vendor + " " + d.model + " (" + d.name + ")"));
                if (d.name == current) selected = int(i);
            }
            wxSingleChoiceDialog dlg(self.get(), W(LoadResourceText(kSourceQuestion)),
                                     W(LoadResourceText(kSourceTitle)), names);
            dlg.SetSelection(selected);
            if (self->ShowModal(dlg) && dlg.GetSelection() >= 0)
                self->ctx_.profile.WriteString(kScanSection, "Source", (*devices)[size_t(dlg.GetSelection())].name);
        });
    }).detach();
}

void CMainFrame::AcquireScan() {
    if (scanning_) return;
    // The scanner's settings are read on a worker (opening a scanner may take seconds), then
    // asked for over the frame, then the pages are read on a worker.
    scanning_ = true;
    wxBeginBusyCursor();
    wxWeakRef<CMainFrame> self(this);
    const std::string chosen = ctx_.profile.GetString(kScanSection, "Source");
    std::thread([self, chosen] {
        auto device = std::make_shared<std::string>(chosen);
        auto options = std::make_shared<std::vector<plat::scan::ScanOption>>();
        std::string why;
        const plat::scan::ScanResult read = ScanProgram().ReadOptions(*device, *options, &why);
        if (!wxTheApp) return;
        wxTheApp->CallAfter([self, device, options, read, why] {
            wxEndBusyCursor();
            if (!self) return;
            if (read != plat::scan::ScanResult::Done) {
                self->scanning_ = false;
                self->ShowMessage(W(TextWith(read == plat::scan::ScanResult::Failed ? kScanFailed : kNoScanner, why)),
                                  wxICON_ERROR);
                if (self->onScanEnded) self->onScanEnded(0);
                return;
            }
            self->ScanWithSettings(*device, *options);
        });
    }).detach();
}

void CMainFrame::ScanWithSettings(const std::string& device, const std::vector<plat::scan::ScanOption>& options) {
    plat::scan::ScanRequest request;
    request.device = device;
    bool asked = false;
    if (askScanSettings) {
        asked = askScanSettings(request);
    } else {
        ScanOptionsDialog dlg(this, options, ctx_.profile);
        asked = ShowModal(dlg);
        if (asked) {
            dlg.Fill(request);
            dlg.Remember(ctx_.profile);
        }
    }
    if (!asked) {
        scanning_ = false;
        if (onScanEnded) onScanEnded(-1);
        return;
    }
    // A feeder is read until it is empty; a flatbed gives one page.
    request.maxPages = 1000;
    const img::DecodeLimits limits;
    request.maxPixels = limits.maxPixels;
    request.maxSide = limits.maxSide;

    auto window = std::make_shared<ScanWindow>();
    window->Start(this);
    wxWeakRef<CMainFrame> self(this);
    std::shared_ptr<archives::gui::PostedProgress> progress = window->progress;
    cancelScan_ = [progress] { progress->Cancel(); };
    std::thread([self, request, window, progress]() mutable {
        const plat::scan::ScanOutcome out = ScanProgram().Scan(
            request,
            [self](std::vector<uint8_t> dib) {
                if (!wxTheApp) return;
                auto block = std::make_shared<std::vector<uint8_t>>(std::move(dib));
                wxTheApp->CallAfter([self, block] {
                    if (self) self->ProcessScannedImage(GlobalBlock::CopyOf(block->data(), block->size()));
                });
            },
            progress->CancelFlag(), [progress](int percent) { progress->SetPos(percent); });
        if (!wxTheApp) return;
        wxTheApp->CallAfter([self, out, window = std::move(window)] {
            window->Stop();
            if (!self) return;
            self->scanning_ = false;
            self->cancelScan_ = nullptr;
            switch (out.result) {
            case plat::scan::ScanResult::Done:
            case plat::scan::ScanResult::Cancelled: break;
            case plat::scan::ScanResult::NoSane:
            case plat::scan::ScanResult::NoDevice:
                self->ShowMessage(W(TextWith(kNoScanner, out.why)), wxICON_ERROR);
                break;
            case plat::scan::ScanResult::Failed:
                self->ShowMessage(W(TextWith(kScanFailed, out.why)), wxICON_ERROR);
                break;
            }
            if (self->onScanEnded) self->onScanEnded(out.pages);
        });
    }).detach();
}

}  // namespace orv::app
