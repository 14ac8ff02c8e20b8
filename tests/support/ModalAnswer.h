// Answering a modal dialog that the code under test shows itself: a timer finds the dialog of
// the class among the top-level windows while its modal loop runs and runs the steps on it, one
// per tick, so that each step's events are handled before the next. The last step ends it.
// (Header only: the test support library itself has no toolkit.)
#pragma once

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace orv::test {

template <typename Dlg>
class AnswerModal : public wxTimer {
public:
    explicit AnswerModal(std::vector<std::function<void(Dlg&)>> steps) : steps_(std::move(steps)) { Start(20); }
    ~AnswerModal() override { Stop(); }
    // How many steps ran (all of them once the dialog was answered).
    size_t StepsRun() const { return next_; }

    void Notify() override {
        if (next_ >= steps_.size()) {
            Stop();
            return;
        }
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<Dlg*>(w); dlg && dlg->IsModal()) {
                steps_[next_++](*dlg);
                return;
            }
    }

private:
    std::vector<std::function<void(Dlg&)>> steps_;
    size_t next_ = 0;
};

// Sends a button's click to a dialog, as the button does.
inline void ClickButton(wxWindow& dlg, wxWindowID id) {
    wxWindow* button = dlg.FindWindow(id);
    if (!button) return;
    wxCommandEvent ev(wxEVT_BUTTON, id);
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
}

// Answers the file choosers shown while it lives, in turn, as a user who types a path and
// presses Save or Open; once the paths run out, a chooser is cancelled. Other dialogs show.
class AnswerFileChoosers : public wxModalDialogHook {
public:
    explicit AnswerFileChoosers(std::deque<std::filesystem::path> paths) : paths_(std::move(paths)) { Register(); }
    ~AnswerFileChoosers() override { Unregister(); }
    int Shown() const { return shown_; }

protected:
    int Enter(wxDialog* dialog) override {
        auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
        if (!chooser) return wxID_NONE;
        ++shown_;
        if (paths_.empty()) return wxID_CANCEL;
        chooser->SetPath(wxString::FromUTF8(paths_.front().string()));
        paths_.pop_front();
        // The chooser takes its folder in a moment.
        for (int i = 0; i < 200 && chooser->GetPath().empty(); ++i) {
            wxYield();
            wxMilliSleep(10);
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    std::deque<std::filesystem::path> paths_;
    int shown_ = 0;
};

}  // namespace orv::test
