// The source views' Find, Replace and Go to line dialogs (XRC with sizers) over the core state of
// ReplaceSession.h, and the search-history combo boxes shared by all of them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/stopwatch.h>

#include "texteditor/find/FindCommands.h"
#include "texteditor/SpellCheck.h"
#include "texteditor/find/ReplaceSession.h"

class wxComboBox;
class wxCheckBox;
class wxRadioButton;
class wxButton;
class wxTextCtrl;
class wxGauge;
class wxStaticText;

namespace orv {

class CCrystalTextView;

// Loads the dialogs' XRC once.
void LoadSourceDialogResources();

// A find or replace combo bound to a history group: the list is filled when the dialog starts
// and the current text joins the history when the dialog closes.
class SearchHistoryCombo {
public:
    SearchHistoryCombo(wxComboBox* combo, SearchHistoryMap& history, const char* group);
    void Load();
    void Remember();
    std::string Text() const;
    void SetText(const std::string& text);
    wxComboBox* Control() { return m_combo; }

private:
    wxComboBox* m_combo;
    SearchHistoryMap& m_history;
    std::string m_group;
};

class CSourceFindDlg final : public FindDialog {
public:
    CSourceFindDlg(wxWindow* parent, FindCommands& commands, SearchHistoryMap& history)
        : m_parent(parent), m_commands(commands), m_history(history) {}
    void Run(FindDialogRequest& request) override;

private:
    wxWindow* m_parent;
    FindCommands& m_commands;
    SearchHistoryMap& m_history;
};

class CSourceReplaceDlg final : public ReplaceDialog {
public:
    CSourceReplaceDlg(wxWindow* parent, FindCommands& commands, FindView& view, CCrystalTextBuffer& buffer,
                      SearchHistoryMap& history, std::function<void(bool)> freezeView)
        : m_parent(parent),
          m_commands(commands),
          m_view(view),
          m_buffer(buffer),
          m_history(history),
          m_freeze(std::move(freezeView)) {}
    void Run(ReplaceDialogRequest& request) override;

private:
    wxWindow* m_parent;
    FindCommands& m_commands;
    FindView& m_view;
    CCrystalTextBuffer& m_buffer;
    SearchHistoryMap& m_history;
    std::function<void(bool)> m_freeze;
};

// The progress of a long command of a text window (Replace All, a block indent of a whole text):
// after half a second a small window with the count so far (`labelId`, "%d" in it), a bar and
// Stop; Esc anywhere in the program stops too. While it shows, the screen's and the user's events
// are handled between steps; timers and other work wait for the end of the command.
class ReplaceAllProgress final : public wxEventFilter {
public:
    ReplaceAllProgress(wxWindow* parent, unsigned titleId, unsigned labelId);
    ~ReplaceAllProgress() override;
    int FilterEvent(wxEvent& event) override;
    // False once the user asked to stop.
    bool Continue(int count, int line, int lineCount);

private:
    static constexpr long kShowAfterMs = 500, kStepMs = 50;
    static constexpr int kGaugeRange = 1000;
    void Create();

    wxWindow* m_parent;
    unsigned m_titleId, m_labelId;
    wxStopWatch m_watch;
    long m_shownAt = 0;
    bool m_stop = false;
    wxDialog* m_dialog = nullptr;
    wxStaticText* m_label = nullptr;
    wxGauge* m_gauge = nullptr;
};

// The Replace dialog's Replace All: the run with the view frozen until its end and, once it has
// taken half a second, a window with its progress whose Stop button (or Esc) ends it; what was
// replaced stays. Returns how many were replaced.
int RunReplaceAll(wxWindow* parent, ReplaceSession& session, const std::function<void(bool)>& freezeView);

// Spelling: runs a check of the view's buffer from the caret line with the dictionary of the
// user's language, asking in a dialog about each unknown word.
void RunSpellCheck(wxWindow* parent, CCrystalTextView& view, CCrystalTextBuffer& buffer);

// Go to line: runs the dialog and jumps; false when cancelled.
bool RunLineNumberDialog(wxWindow* parent, CCrystalTextView& view);

}  // namespace orv
