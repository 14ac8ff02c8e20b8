// The source views' Find, Replace and Go to line dialogs (XRC with sizers) over the core state of
// ReplaceSession.h, and the search-history combo boxes shared by all of them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "texteditor/find/FindCommands.h"
#include "texteditor/SpellCheck.h"
#include "texteditor/find/ReplaceSession.h"

class wxComboBox;
class wxCheckBox;
class wxRadioButton;
class wxButton;
class wxTextCtrl;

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
