/*
 * Runs the text editor's modal dialogs: find, replace, spelling and go to line, plus the progress
 * window of a long Replace All. Each dialog is built from XML resources that are loaded once, on
 * first use. The find and replace dialogs take a request, fill their controls from it and write
 * the user's choices back into it, sharing the option boxes and a stored history of texts. The
 * searching, replacing and spell checking are done by session objects and functions called from
 * here, which report back through callbacks. Replace All handles user input while it runs, so the
 * replace dialog blocks a second action until the first has ended.
 */
#include "texteditor/gui/SourceDialogs.h"

#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <cstdlib>
#include <wx/xrc/xmlres.h>

#include "common/ResourceText.h"
#include "common/gui/ToolkitText.h"
#include "texteditor/view/CrystalTextView.h"
#include "common/gui/ShownText.h"

// Declared outside the namespace so that the call below links to a global function.
extern void InitTextEditorXmlResource();

namespace orv {

constexpr unsigned IDS_REPLACE_ALL_TITLE = 33151;     // "Replace All"
constexpr unsigned IDS_REPLACE_ALL_PROGRESS = 33152;  // "%d occurrences replaced so far; Esc stops."
constexpr unsigned IDS_REPLACE_ALL_STOP = 33153;      // "&Stop"

namespace {

template <typename T>
T* Ctrl(wxWindow* dlg, const char* name) {
    return dynamic_cast<T*>(dlg->FindWindow(XRCID(name)));
}

// Puts the text in by search and replace, not as a printf argument, so a "%" in the user's text is
// kept as typed. A message without "%s" comes back unchanged.
std::string NotFoundText(const std::string& findText) {
    std::string text = LoadResourceText(IDS_FIND_NOT_FOUND);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, findText);
    return text;
}

// The option boxes shared by both dialogs.
struct OptionBoxes {
    wxCheckBox *wholeWord, *matchCase, *regexp;
    explicit OptionBoxes(wxWindow* dlg)
        : wholeWord(Ctrl<wxCheckBox>(dlg, "IDC_WHOLE_WORD")),
          matchCase(Ctrl<wxCheckBox>(dlg, "IDC_MATCH_CASE")),
          regexp(Ctrl<wxCheckBox>(dlg, "IDC_REGEXP")) {}
    // If the flags ask for both a regular expression and whole words, the regular expression wins.
    // The final call brings the enabled state of the whole-word box into line.
    void Set(uint32_t flags) {
        matchCase->SetValue(flags & SEARCH_MATCH_CASE);
        regexp->SetValue(flags & SEARCH_REGEXP);
        wholeWord->SetValue((flags & SEARCH_WHOLE_WORD) && !(flags & SEARCH_REGEXP));
        WholeWordRule();
    }
    // Builds the flags from zero, so bits for which there is no box do not survive a round through
    // Set and Get.
    uint32_t Get() const {
        uint32_t f = 0;
        if (matchCase->GetValue()) f |= SEARCH_MATCH_CASE;
        if (regexp->GetValue())
            f |= SEARCH_REGEXP;
        else if (wholeWord->GetValue())
            f |= SEARCH_WHOLE_WORD;
        return f;
    }
    // A regular expression has no whole-word option.
    void WholeWordRule() {
        if (regexp->GetValue()) wholeWord->SetValue(false);
        wholeWord->Enable(!regexp->GetValue());
    }
};

}  // namespace

// The flag makes later calls return at once, so each entry point can call this before it builds a
// dialog.
void LoadSourceDialogResources() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    wxXmlResource::Get()->InitAllHandlers();
    InitTextEditorXmlResource();
}

SearchHistoryCombo::SearchHistoryCombo(wxComboBox* combo, SearchHistoryMap& history, const char* group)
    : m_combo(combo), m_history(history), m_group(group) {}

// Clearing the combo box also drops its text, so the text is saved first and put back. A text set
// before Load therefore wins; with none, the first history entry is chosen, and an empty history
// leaves the box empty.
void SearchHistoryCombo::Load() {
    const wxString current = m_combo->GetValue();
    m_combo->Clear();
    for (const std::string& e : m_history.Entries(m_group)) m_combo->Append(orv::gui::ToolkitText(e));
    if (!current.empty())
        m_combo->SetValue(current);
    else if (m_combo->GetCount() > 0)
        m_combo->SetSelection(0);
}

void SearchHistoryCombo::Remember() { m_history.Add(m_group, Text()); }

std::string SearchHistoryCombo::Text() const { return orv::gui::TextFromToolkit(m_combo->GetValue()); }

void SearchHistoryCombo::SetText(const std::string& text) { m_combo->SetValue(orv::gui::ToolkitText(text)); }

// --- Find ----------------------------------------------------------------------------------

void CSourceFindDlg::Run(FindDialogRequest& request) {
    LoadSourceDialogResources();
    wxDialog dlg;
    if (!wxXmlResource::Get()->LoadDialog(&dlg, m_parent, "IDD_SOURCE_FIND")) return;
    SearchHistoryCombo find(Ctrl<wxComboBox>(&dlg, "IDC_FIND_TEXT"), m_history, SearchHistoryMap::kFindGroup);
    find.SetText(request.findText);
    find.Load();
    OptionBoxes boxes(&dlg);
    boxes.Set(request.flags);
    auto* up = Ctrl<wxRadioButton>(&dlg, "IDC_DIRECTION_UP");
    auto* down = Ctrl<wxRadioButton>(&dlg, "IDC_DIRECTION_DOWN");
    ((request.flags & SEARCH_BACKWARD) ? up : down)->SetValue(true);
    auto* ok = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_OK));
    // OK is enabled only while there is text to find. The rule runs once by hand for the initial
    // text, then on typing and on a choice from the list.
    auto textRule = [&] { ok->Enable(!find.Control()->GetValue().empty()); };
    textRule();
    find.Control()->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { textRule(); });
    find.Control()->Bind(wxEVT_COMBOBOX, [&](wxCommandEvent&) { textRule(); });
    boxes.regexp->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { boxes.WholeWordRule(); });
    // The search works from a local copy, so the start position in the request is not changed
    // here.
    TextPos start = request.start;
    auto collect = [&] {
        request.findText = find.Text();
        request.flags = boxes.Get() | (up->GetValue() ? SEARCH_BACKWARD : 0u);
    };
    // A hit closes the dialog. A miss shows a message and leaves the dialog open so that the text
    // or options can be changed; without Skip, the default OK handling cannot close it.
    dlg.Bind(
        wxEVT_BUTTON,
        [&](wxCommandEvent&) {
            collect();
            find.Remember();
            if (FindDialogFindNext(m_commands, request.findText, request.flags, start)) {
                dlg.EndModal(wxID_OK);
                return;
            }
            wxMessageBox(orv::gui::ToolkitText(NotFoundText(request.findText)), dlg.GetTitle(),
                         wxOK | wxICON_INFORMATION, &dlg);
        },
        wxID_OK);
    dlg.Fit();
    dlg.ShowModal();
    // Runs however the dialog was closed, so Cancel also keeps the text, options and history. The
    // controls can still be read because the dialog object lives until the function returns.
    collect();
    find.Remember();
}

// --- Replace -------------------------------------------------------------------------------

void CSourceReplaceDlg::Run(ReplaceDialogRequest& request) {
    LoadSourceDialogResources();
    wxDialog dlg;
    if (!wxXmlResource::Get()->LoadDialog(&dlg, m_parent, "IDD_SOURCE_REPLACE")) return;
    SearchHistoryCombo find(Ctrl<wxComboBox>(&dlg, "IDC_FIND_TEXT"), m_history, SearchHistoryMap::kFindGroup);
    SearchHistoryCombo replace(Ctrl<wxComboBox>(&dlg, "IDC_REPLACE_TEXT"), m_history, SearchHistoryMap::kReplaceGroup);
    // No text is set for the replace box here, so Load can offer the first entry of its history.
    // The find box gets the requested text before its Load, which preserves it.
    replace.Load();
    find.SetText(request.findText);
    find.Load();
    OptionBoxes boxes(&dlg);
    boxes.Set(request.flags);
    auto* selection = Ctrl<wxRadioButton>(&dlg, "IDC_SCOPE_SELECTION");
    auto* whole = Ctrl<wxRadioButton>(&dlg, "IDC_SCOPE_WHOLE_FILE");
    selection->Enable(request.offerSelectionScope);
    (request.selectionScope ? selection : whole)->SetValue(true);
    auto* findNext = Ctrl<wxButton>(&dlg, "IDC_FIND_NEXT");
    auto* replaceButton = Ctrl<wxButton>(&dlg, "IDC_REPLACE");
    auto* replaceAll = Ctrl<wxButton>(&dlg, "IDC_REPLACE_ALL");

    // One session lives as long as the dialog, so the state it keeps between clicks, such as the
    // current position and which button is the default, carries over from one action to the next.
    ReplaceSession session(m_commands, m_view, m_buffer);
    session.selectionScopeAllowed = request.offerSelectionScope;
    session.currentPos = request.start;
    session.rangeStart = request.rangeStart;
    session.rangeEnd = request.rangeEnd;

    // The three buttons are switched together, which lets the Return handler test just one of
    // them.
    auto textRule = [&] {
        const bool any = !find.Control()->GetValue().empty();
        findNext->Enable(any);
        replaceButton->Enable(any);
        replaceAll->Enable(any);
    };
    textRule();
    find.Control()->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { textRule(); });
    find.Control()->Bind(wxEVT_COMBOBOX, [&](wxCommandEvent&) { textRule(); });
    boxes.regexp->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { boxes.WholeWordRule(); });
    // Copies the controls into both the session and the request, so an action works with what is
    // on screen and the caller gets the same values.
    auto collect = [&] {
        session.findText = request.findText = find.Text();
        session.newText = replace.Text();
        session.flags = request.flags = boxes.Get();
        // The selection button can be checked while disabled, when the request asks for that scope
        // without offering it. The IsEnabled test turns this case into the whole file.
        session.selectionScope = request.selectionScope = selection->GetValue() && selection->IsEnabled();
        find.Remember();
        replace.Remember();
    };
    auto showDefault = [&] { (session.findNextIsDefault ? findNext : replaceButton)->SetDefault(); };
    bool running = false;  // the dialog's events go on while Replace All shows its progress
    // Runs Find Next (0), Replace (1) or Replace All (2). While one is running, further clicks and
    // Return are ignored, because they could otherwise enter the same session again. Each path out
    // must reset the running flag, or the buttons would stay dead. The default button is updated
    // afterwards, since an action may change it.
    auto act = [&](int which) {
        if (running) return;
        running = true;
        collect();
        if (session.findText.empty()) {
            running = false;
            return;
        }
        if (which == 0) session.FindNext();
        if (which == 1) session.Replace();
        if (which == 2) RunReplaceAll(&dlg, session, m_freeze);
        running = false;
        showDefault();
    };
    findNext->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { act(0); });
    replaceButton->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { act(1); });
    replaceAll->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { act(2); });
    // Return anywhere in the dialog runs the button that is the default now.
    dlg.Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
            // With nothing to find, Return is swallowed instead of passed on, so it cannot press
            // some other button.
            if (findNext->IsEnabled()) act(session.findNextIsDefault ? 0 : 1);
            return;
        }
        e.Skip();
    });
    dlg.Fit();
    dlg.ShowModal();
    collect();
}

// --- Replace All ---------------------------------------------------------------------------

ReplaceAllProgress::ReplaceAllProgress(wxWindow* parent, unsigned titleId, unsigned labelId)
    : m_parent(parent), m_titleId(titleId), m_labelId(labelId) {
    // The filter sees events ahead of their windows, so Esc works wherever the focus is. It must
    // be removed in the destructor, or the toolkit would keep a pointer to a dead object.
    wxEvtHandler::AddFilter(this);
    m_watch.Start();
}

ReplaceAllProgress::~ReplaceAllProgress() {
    wxEvtHandler::RemoveFilter(this);
    // Destroy puts off the deletion of the window until its pending events are done. A short run
    // never creates the window, so the pointer may be null.
    if (m_dialog) m_dialog->Destroy();
}

// Esc counts as a stop once the progress window exists; before that it passes through untouched.
// The cast is valid because both tested event types carry a wxKeyEvent.
int ReplaceAllProgress::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if ((type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) &&
        static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE && m_dialog) {
        m_stop = true;
        return Event_Processed;
    }
    return Event_Skip;
}

// Called during the replacing, and returns false once the user has asked to stop. The early return
// keeps frequent calls cheap: no window appears before kShowAfterMs, and updates are at least
// kStepMs apart.
bool ReplaceAllProgress::Continue(int count, int line, int lineCount) {
    const long now = m_watch.Time();
    if (now < kShowAfterMs || now - m_shownAt < kStepMs) return !m_stop;
    m_shownAt = now;
    if (!m_dialog) Create();
    std::string text = LoadResourceText(m_labelId);
    if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
    m_label->SetLabel(gui::ToolkitText(text));
    m_gauge->SetValue(lineCount > 0 ? int(int64_t(line) * kGaugeRange / lineCount) : 0);
    // Handles just painting and user input, so the window is redrawn and Stop or Esc can arrive,
    // while other kinds of events wait. The stop flag is read after this, so a press takes effect
    // in the same call.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
    return !m_stop;
}

void ReplaceAllProgress::Create() {
    // With a caption and no close box, the window offers Stop and Esc as its ways to end the run.
    // It is shown without being modal, because the replacing must go on beneath it.
    m_dialog = new wxDialog(m_parent, wxID_ANY, gui::ToolkitText(LoadResourceText(m_titleId)), wxDefaultPosition,
                            wxDefaultSize, wxCAPTION);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_label = new wxStaticText(m_dialog, wxID_ANY, wxString());
    m_gauge = new wxGauge(m_dialog, wxID_ANY, kGaugeRange, wxDefaultPosition, wxSize(320, -1));
    auto* stop = new wxButton(m_dialog, wxID_CANCEL, gui::ToolkitText(LoadResourceText(IDS_REPLACE_ALL_STOP)));
    // The button has the cancel id, and not skipping the event keeps the dialog's own cancel
    // handling from hiding the window.
    stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_stop = true; });
    sizer->Add(m_label, 0, wxALL | wxEXPAND, 10);
    sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(stop, 0, wxALL | wxALIGN_RIGHT, 10);
    m_dialog->SetSizerAndFit(sizer);
    m_dialog->CentreOnParent();
    m_dialog->Show();
    stop->SetFocus();
}

int RunReplaceAll(wxWindow* parent, ReplaceSession& session, const std::function<void(bool)>& freezeView) {
    wxBusyCursor wait;
    // One redraw for all replacements.
    if (freezeView) freezeView(true);
    int count = 0;
    {
        // The inner block removes the progress window and its event filter before the view is
        // allowed to redraw.
        ReplaceAllProgress progress(parent, IDS_REPLACE_ALL_TITLE, IDS_REPLACE_ALL_PROGRESS);
        session.progress = [&progress](int replaced, int line, int lineCount) {
            return progress.Continue(replaced, line, lineCount);
        };
        count = session.ReplaceAll();
        // The callback refers to the local progress object, so it must be cleared before that
        // object goes away; the session lives on in the dialog.
        session.progress = nullptr;
    }
    if (freezeView) freezeView(false);
    return count;
}

// --- Spelling ------------------------------------------------------------------------------

namespace {

// Asks the user about one word at a time on behalf of the spelling session, with a new dialog for
// each word.
class SpellDialogPrompt final : public SpellPrompt {
public:
    SpellDialogPrompt(wxWindow* parent, CCrystalTextView& view) : m_parent(parent), m_view(view) {}
    SpellAnswer Ask(const std::string& word, const std::vector<std::string>& suggestions, TextPos pos,
                    int length) override {
        // The word is selected in the view while the dialog asks about it.
        const TextPos end{pos.x + length, pos.y};
        m_view.SetAnchor(pos);
        m_view.SetSelectionRange(pos, end);
        m_view.MoveCaretTo(end);
        m_view.EnsurePositionVisible(pos);
        if (m_parent) m_parent->Refresh(false);
        wxDialog dlg;
        // Without the dialog nothing can be asked, so the answer is Cancel.
        if (!wxXmlResource::Get()->LoadDialog(&dlg, m_parent, "IDD_SPELL_CHECK")) return {SpellAnswer::Cancel, {}};
        auto* wordCtrl = Ctrl<wxTextCtrl>(&dlg, "IDC_SPELL_WORD");
        auto* replacement = Ctrl<wxTextCtrl>(&dlg, "IDC_SPELL_REPLACEMENT");
        auto* list = Ctrl<wxListBox>(&dlg, "IDC_SPELL_SUGGESTIONS");
        wordCtrl->SetValue(orv::gui::ToolkitText(word));
        for (const std::string& s : suggestions) list->Append(orv::gui::ToolkitText(s));
        // The first suggestion is offered, or the word itself when there are none. Choosing from
        // the list copies the entry into this box, and the box is what gets returned, so the user
        // can still edit it.
        replacement->SetValue(orv::gui::ToolkitText(suggestions.empty() ? word : suggestions.front()));
        if (!suggestions.empty()) list->SetSelection(0);
        list->Bind(wxEVT_LISTBOX, [&](wxCommandEvent&) { replacement->SetValue(list->GetStringSelection()); });
        SpellAnswer answer{SpellAnswer::Cancel, {}};
        // The three buttons share one way out: the dialog ends with wxID_OK and the kind tells
        // them apart. Any other result of ShowModal is treated as Cancel.
        auto end_ = [&](SpellAnswer::Kind kind) {
            answer.kind = kind;
            answer.replacement = orv::gui::TextFromToolkit(replacement->GetValue());
            dlg.EndModal(wxID_OK);
        };
        Ctrl<wxButton>(&dlg, "IDC_SPELL_REPLACE")->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
            end_(SpellAnswer::Replace);
        });
        Ctrl<wxButton>(&dlg, "IDC_SPELL_IGNORE")->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
            end_(SpellAnswer::Ignore);
        });
        Ctrl<wxButton>(&dlg, "IDC_SPELL_IGNORE_ALL")->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
            end_(SpellAnswer::IgnoreAll);
        });
        dlg.Fit();
        if (dlg.ShowModal() != wxID_OK) return {SpellAnswer::Cancel, {}};
        return answer;
    }

private:
    wxWindow* m_parent;
    CCrystalTextView& m_view;
};

}  // namespace

void RunSpellCheck(wxWindow* parent, CCrystalTextView& view, CCrystalTextBuffer& buffer) {
    LoadSourceDialogResources();
    // Takes the first variable that is set and not empty, in the usual locale order. With LC_ALL
    // empty, LC_MESSAGES unset and LANG set to "de_DE.UTF-8", the last one is used; with none of
    // them, an empty name is passed on.
    const char* lang = std::getenv("LC_ALL");
    if (!lang || !*lang) lang = std::getenv("LC_MESSAGES");
    if (!lang || !*lang) lang = std::getenv("LANG");
    std::string aff, dic, wanted;
    const wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
    if (!FindDictionary(lang ? lang : "", DefaultDictionaryFolders(), aff, dic, &wanted)) {
        std::string text = LoadResourceText(IDS_SPELL_NO_DICTIONARY);
        // The message may name the wanted dictionary up to three times; each pass fills the next
        // "%s", and passes without one do nothing.
        for (int i = 0; i < 3; ++i)
            if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, wanted);
        wxMessageBox(orv::gui::ToolkitText(text), caption, wxOK | wxICON_ERROR, parent);
        return;
    }
    std::string error;
    auto checker = HunspellChecker::Open(aff, dic, &error);
    if (!checker) {
        wxMessageBox(orv::gui::ShownText(error), caption, wxOK | wxICON_ERROR, parent);
        return;
    }
    // The session works with the checker and prompt created here, so both are declared before it
    // and outlive it. Checking starts on the caret's line, and the closing message appears only if
    // the run reports that it finished.
    SpellDialogPrompt prompt(parent, view);
    SpellSession session(buffer, &view, *checker, prompt);
    if (session.Run(view.QueryCaretPos().y) == SpellSession::Result::Finished)
        wxMessageBox(orv::gui::ToolkitText(LoadResourceText(IDS_SPELL_FINISHED)), caption, wxOK | wxICON_INFORMATION,
                     parent);
}

// --- Go to line ----------------------------------------------------------------------------

bool RunLineNumberDialog(wxWindow* parent, CCrystalTextView& view) {
    LoadSourceDialogResources();
    wxDialog dlg;
    if (!wxXmlResource::Get()->LoadDialog(&dlg, parent, "IDD_LINE_NUMBER")) return false;
    auto* edit = Ctrl<wxTextCtrl>(&dlg, "IDC_LINE_NUMBER");
    auto* ok = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_OK));
    // OK starts disabled and follows whether the box is empty. The text is not checked for being a
    // number at this point; it is parsed after the dialog has closed.
    ok->Enable(false);
    edit->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ok->Enable(!edit->GetValue().empty()); });
    dlg.Fit();
    edit->SetFocus();
    if (dlg.ShowModal() != wxID_OK) return false;
    // The parsed result holds a number and whether it is relative, and both go to the view.
    const LineNumberRequest r = ParseLineNumberText(orv::gui::TextFromToolkit(edit->GetValue()));
    view.JumpToLine(r.number, r.relative);
    return true;
}

}  // namespace orv
