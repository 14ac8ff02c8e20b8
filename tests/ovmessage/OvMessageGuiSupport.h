// Helpers of the library's gui tests: pumping, finding the library's windows, answering boxes.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/Process.h"

namespace orv::ovmessage::test {

// Runs the UI thread's queue until `done` holds (or 20 s pass); answers `done`.
inline bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

inline void Settle() {
    for (int i = 0; i < 10; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The library's dialog with this XRC name that is not being deleted, or null.
inline wxDialog* FindDialog(const char* name) {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->GetName() == name && !d->IsBeingDeleted()) return d;
    return nullptr;
}

inline std::string LabelOf(wxWindow* dlg, const char* name) {
    wxWindow* w = wxWindow::FindWindowByName(name, dlg);
    if (auto* t = dynamic_cast<wxStaticText*>(w)) return std::string(t->GetLabelText().utf8_str());
    if (auto* t = dynamic_cast<wxTextCtrl*>(w)) return std::string(t->GetValue().utf8_str());
    ADD_FAILURE() << "no control " << name;
    return {};
}

// Answers every message box instead of the user and records what it said. Other dialogs show.
class BoxHook : public wxModalDialogHook {
public:
    struct Seen {
        std::string text;
        std::string caption;
        wxWindow* parent;
        long style;
        bool onUiThread;
    };
    BoxHook() { Register(); }
    ~BoxHook() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box) return wxID_NONE;
        seen.push_back({std::string(box->GetMessage().utf8_str()), std::string(dialog->GetTitle().utf8_str()),
                        dialog->GetParent(), box->GetMessageDialogStyle(), wxIsMainThread()});
        return answer;
    }
    void Exit(wxDialog*) override {}
    std::vector<Seen> seen;
    int answer = wxID_OK;
};

// Screenshots for a person to look at, when ORV_OVMESSAGE_SHOTS names a folder.
inline void Screenshot(const std::string& name) {
    const char* dir = std::getenv("ORV_OVMESSAGE_SHOTS");
    if (!dir) return;
    Settle();
    orv::RunProcess({"/usr/bin/import", "-window", "root", std::string(dir) + "/" + name + ".png"});
}

// Presses a key in the visible window whose title holds `title` (xdotool, from another thread,
// so that a modal loop may be running meanwhile).
inline std::thread PressKeyIn(const std::string& title, const std::string& key) {
    return std::thread([title, key] {
        orv::RunProcess({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", title, "windowfocus",
                         "--sync", "%1", "key", "--clearmodifiers", key});
    });
}

}  // namespace orv::ovmessage::test
