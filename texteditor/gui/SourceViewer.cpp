/*
 * Implements the source and HTML text viewers: one document object with a single text buffer,
 * shown by one or more panes that each hold an edit window and their own find state. Menu and key
 * commands arrive at a pane, which carries them out on its view, on the document rules in `core`,
 * or through optional hooks in the viewer options. `core` calls back into the document for
 * messages, file watching, carets and titles, and the document passes these on to its panes. A
 * source window can be split into two rows and two columns, while an HTML document gets one pane
 * beside its page. Documents may be destroyed before their windows, so panes check their document
 * pointer before use. The registration at the end hands the program the factories for documents,
 * views and the Edit menu.
 */
#include "texteditor/gui/SourceViewer.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/mdi.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "app/core/CommandIds.h"
#include "common/FileChangeMonitor.h"
#include "common/FileTypeCodes.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/UserFolders.h"
#include "platform/shell/DefaultApp.h"
#include "texteditor/RegistryAccess.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/find/ReplaceSession.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/EditorOptionsPage.h"
#include "texteditor/gui/SourceDialogs.h"
#include "texteditor/view/SourceViewCommands.h"
#include "common/gui/ToolkitText.h"

namespace orv {

namespace {

constexpr unsigned IDS_CHECK_SPELLING = 8728;  // "Check &Spelling"

// Text crosses between the program's byte strings and the toolkit through this pair: `W` on the
// way to the screen, `U` on the way back.
wxString W(const std::string& s) { return orv::gui::ShownText(s); }
std::string U(const wxString& s) { return orv::gui::TextFromToolkit(s); }

class CEditPadDoc;
class CEditPadPane;

// The buffer tells its document when its modified state is set, for the title markers.
class SourceEditBuffer final : public CCrystalTextBuffer {
public:
    // Only the reference is kept here, because the document is still being constructed when it
    // makes its buffer and most of its members do not exist yet.
    SourceEditBuffer(const SourceTypeTable* types, CEditPadDoc& doc) : CCrystalTextBuffer(types), m_doc(doc) {}
    void SetModifiedState(bool modified) override;

private:
    CEditPadDoc& m_doc;
};

// Reports of the monitor's thread go to the UI thread; a report that arrives after the document
// is gone finds its token expired.
struct DocToken {
    // A plain pointer, to be used only while a lock on the token succeeds; the document drops its
    // token in its destructor.
    CEditPadDoc* doc;
};

class DocMonitor final : public CFileChangeMonitor {
public:
    explicit DocMonitor(std::weak_ptr<DocToken> token) : m_token(std::move(token)) {}
    // The thread has to end in this destructor: once it returns, `m_token` and the override that
    // the thread calls are gone.
    ~DocMonitor() override { StopAndWait(); }

protected:
    void OnWatchedFileChanged(int flags, const std::filesystem::path&) override;

private:
    std::weak_ptr<DocToken> m_token;
};

// The document behind the source and HTML viewers. It joins the program's document interface to
// the editing rules in `core` and serves `core` as its owner, doing through the panes and the
// option hooks what `core` can't do itself.
class CEditPadDoc final : public app::ViewerDocument, public EditDocumentOwner {
public:
    // The options are copied first, as the buffer takes its type table from the copy and `core`
    // its starting options. Without a `documentOptions` hook `core` starts with default ones.
    CEditPadDoc(app::ViewerKind kind, const SourceViewerOptions& options)
        : m_kind(kind),
          m_options(options),
          buffer(m_options.sourceTypes, *this),
          core(buffer, *this, m_options.documentOptions ? m_options.documentOptions() : EditDocumentOptions{}) {
        // Without a profile there is no settings root; `SettingsRoot` then gives null and no caret
        // positions are remembered.
        if (options.profile) m_root = std::make_unique<RegistryRoot>(*options.profile);
        // Polls for the end of a drag that began in one of this document's panes. `DragInProgress`
        // starts the timer; the first tick without a drag source stops it and lets `core` go on
        // with what it had put off.
        m_dragTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (CEditViewWindow::DragSourceWindow()) return;
            m_dragTimer.Stop();
            core.DragEnded();
        });
    }
    ~CEditPadDoc() override;

    app::ViewerKind Kind() const override { return m_kind; }
    // Passes the caller's type code, open mode and origin to `core` before it reads the file.
    // `path` changes only on success, so after a failed open it still names the earlier file.
    bool Open(const std::filesystem::path& file) override {
        core.typeCode = typeCode;
        core.openMode = openMode;
        // Where the file goes back to: an archive entry (its name, shown as the display path)
        // and its archive, or the FTP folder a download came from.
        core.secondPath.clear();
        // Cleared for each open, so that a document used again for an ordinary file does not keep
        // the archive of the one before.
        core.archivePath.clear();
        if (openMode == app::kOpenArchiveCopy) {
            // The names shift by one here. With a display path of "docs/a.txt" and a second path
            // of "b.zip", `core.secondPath` becomes "docs/a.txt" and `core.archivePath` becomes
            // "b.zip".
            core.secondPath = displayPath.string();
            core.archivePath = secondPath.string();
        } else if (openMode == app::kOpenFtpDownload) {
            // The origin is looked up only when the caller gave none, and it stays in `secondPath`
            // for later opens.
            if (secondPath.empty() && m_options.services.remoteOrigin)
                secondPath = m_options.services.remoteOrigin(file);
            core.secondPath = secondPath.string();
        }
        if (!core.Open(file.string())) return false;
        path = file;
        // A display path set beforehand, such as an archive entry's name, is kept; otherwise the
        // file's own path is shown.
        if (displayPath.empty()) displayPath = file;
        return true;
    }
    bool Reload() override {
        bool done = false;
        core.Reload([&](bool r) { done = r; });
        return done;
    }
    // Puts another file into this document. Cancel, or Yes followed by a failed save, returns
    // false and leaves the text as it is; No goes on and opens over the unsaved edits.
    bool Reopen(const std::filesystem::path& file) override {
        if (IsModified()) {
            const int answer = wxMessageBox(W(FormatSaveQuestion()), wxTheApp->GetAppDisplayName(),
                                            wxYES_NO | wxCANCEL | wxICON_QUESTION);
            if (answer == wxCANCEL) return false;
            if (answer == wxYES && !core.SaveCommand()) return false;
        }
        return Open(file);
    }
    bool IsModified() const override { return buffer.IsModified(); }
    bool Save() override { return core.SaveCommand(); }
    bool CanPrint() const override { return !m_panes.empty(); }
    bool Print() override;

    // Panes are listed in the order they were made. The first one speaks for the document (caret,
    // printing, status text), and when it goes the next in line takes over.
    void AddPane(CEditPadPane* pane) { m_panes.push_back(pane); }
    void RemovePane(CEditPadPane* pane) {
        m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), pane), m_panes.end());
    }
    CEditPadPane* FirstPane() const { return m_panes.empty() ? nullptr : m_panes.front(); }
    const std::vector<CEditPadPane*>& Panes() const { return m_panes; }
    const SourceViewerOptions& Options() const { return m_options; }
    HREGKEY SettingsRoot() const { return m_root ? m_root->Key() : nullptr; }
    void ModifiedChanged(bool modified);
    void WatchedChange(int flags) {
        // "Notify Change" and "Auto Reload" as they stand now, not as when the file opened.
        if (m_options.documentOptions) {
            // Only these two options are refreshed; the others keep the values they had when the
            // document was made.
            const EditDocumentOptions now = m_options.documentOptions();
            core.Options().notifyChange = now.notifyChange;
            core.Options().autoReload = now.autoReload;
        }
        core.OnWatchedFileChanged(flags);
    }
    wxWindow* HtmlPage() const;
    bool IsHtml() const { return m_kind == app::ViewerKind::Html; }

    // --- EditDocumentOwner -----------------------------------------------------------------
    // Messages and questions go through the program's notifier (message boxes in the program).
    void ShowMessage(NoticeKind kind, const std::string& text) override {
        GetNotifier().Show(kind, text, orv::gui::TextFromToolkit(wxTheApp->GetAppDisplayName()));
    }
    // Whatever caption the question came with is replaced by the program's name. The answer comes
    // through `reply`, not as a return value.
    void Ask(Question q, AnswerCallback reply) override {
        q.caption = orv::gui::TextFromToolkit(wxTheApp->GetAppDisplayName());
        GetNotifier().AskAsync(std::move(q), std::move(reply));
    }
    // The token and the monitor are made for the first watched file and then kept, so a later call
    // only adds its path and starts the monitor again.
    void StartWatching(const std::string& p) override {
        if (!m_monitor) {
            m_token = std::make_shared<DocToken>(DocToken{this});
            m_monitor = std::make_unique<DocMonitor>(m_token);
        }
        m_monitor->AddFile(p);
        m_monitor->Start();
    }
    // The monitor is stopped before its list of files changes, and stays stopped until the next
    // `StartWatching`.
    void StopWatching(const std::string& p) override {
        if (!m_monitor) return;
        m_monitor->Stop();
        m_monitor->RemoveFile(p);
    }
    bool QueryCaret(TextPos& caret) override;
    void SaveCaret() override;
    void RestoreCaret() override;
    void RedrawViews() override;
    void ApplySourceType(const std::string& p) override;
    bool DragInProgress() override;
    void DrawAttention() override;
    void RefreshHtmlPane() override {
        // Does nothing for a document without a page beside it or a program without a reload hook.
        if (wxWindow* page = HtmlPage(); page && m_options.reloadPage) m_options.reloadPage(page);
    }
    void AddToFileHistory(const std::string& p) override {
        if (m_options.addToFileHistory) m_options.addToFileHistory(p);
    }
    void Renamed(const std::string& p) override;
    void WriteRememberedPosition(const std::string& p, const RememberedPosition& pos) override {
        // The positions live below the type table's key path, so both the settings root and the
        // table are needed.
        if (!m_root || !m_options.sourceTypes) return;
        // The oldest positions go once more than a hundred are kept.
        if (SaveRememberedPosition(m_root->Key(), m_options.sourceTypes->KeyPath(), p, pos))
            PruneRememberedPositions(m_root->Key(), m_options.sourceTypes->KeyPath(), pos.time);
    }
    // An empty result means the user cancelled. The dialog asks about overwriting, so callers need
    // not ask again.
    std::string AskSaveAsPath(const std::string& current) override {
        const std::filesystem::path cur(current);
        gui::FileChoice choice{wxFileSelectorPromptStr, cur.parent_path(), cur.filename(),
                               wxFileSelectorDefaultWildcardStr, wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
        const std::optional<std::filesystem::path> chosen = gui::ChooseFile(TopWindow(), choice);
        return chosen ? chosen->native() : std::string();
    }
    void UploadToFtp(const std::string& remote, const std::string& p) override {
        // The order turns round here: `core` names the remote place first, the hook takes the
        // local file first.
        if (m_options.services.publish) m_options.services.publish(p, remote);
    }
    void UpdateZipItem(const std::string& p, const std::string& entry, const std::string& archive) override {
        if (m_options.services.updateZip) m_options.services.updateZip(p, entry, archive, {});
    }
    void MailFiles(const std::vector<std::string>& paths) override {
        if (m_options.services.mailFiles)
            m_options.services.mailFiles(std::vector<std::filesystem::path>(paths.begin(), paths.end()));
    }
    // The document commands the program can carry out for this document now.
    bool CanRun(int id) const {
        // Asked twice for each of these commands: to enable its menu item, and again in
        // `RunCommand` before it runs, since a key or another route may bring a command whose item
        // is disabled.
        const app::DocumentServices& s = m_options.services;
        switch (id) {
        case ID_DOC_SEND_MAIL: return bool(s.mailFiles);
        case ID_DOC_PUBLISH: return s.publish && core.CanPublish();
        case ID_DOC_UPDATE_ZIP: return s.updateZip && core.CanUpdateZip();
        case ID_VIEW_OPEN_IN_TEXTAVO: return m_options.openInTextavo;
        case ID_VIEW_NEW_HEX_WINDOW: return m_options.openInHex && !path.empty();
        // Not a promise that the command exists, only that nothing here stands against it.
        default: return true;
        }
    }
    void OpenInEditor(const std::string& p) override {
        // The separate editor beside this program, the file after "--" (never through a shell).
        const std::filesystem::path program = GetModuleFolder() / "TextavoX";
        // The "--" keeps a file called "-x.txt" from being read as an option. The program is given
        // by its full path, so no search is asked for, and it gets a session and null streams of
        // its own.
        std::string error;
        SpawnOptions o;
        o.searchPath = false;
        o.newSession = true;
        o.nullStdio = true;
        if (!SpawnProcess({program.string(), "--", p}, o, &error)) ShowMessage(NoticeKind::Error, error);
    }

private:
    // Made before the buffer and the document rules, which are made from them.
    app::ViewerKind m_kind;
    // A copy, so the hooks stay usable for as long as the document lives.
    SourceViewerOptions m_options;

public:
    // Must stay above `core`, which takes a reference to it when constructed; members are
    // destroyed in reverse order, so `core` also goes first.
    SourceEditBuffer buffer;
    EditDocument core;

private:
    // Puts the path in place of the first "%s" of the text; a text without one is shown as it
    // stands.
    std::string FormatSaveQuestion() const {
        std::string text = LoadResourceText(IDS_SAVE_CHANGES);
        if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path.string());
        return text;
    }
    wxWindow* TopWindow() const;

    std::unique_ptr<RegistryRoot> m_root;
    // The one lasting owner of the token. The monitor and the queued reports hold weak pointers,
    // so resetting this is enough to make late reports do nothing.
    std::shared_ptr<DocToken> m_token;
    std::unique_ptr<DocMonitor> m_monitor;
    // Not owned: panes belong to their parent windows and enter and leave this list in their
    // constructor and destructor.
    std::vector<CEditPadPane*> m_panes;
    wxTimer m_dragTimer;
    // The state last written into the titles, so that they are touched only when it changes.
    bool m_shownModified = false;
};

void SourceEditBuffer::SetModifiedState(bool modified) {
    // The base goes first, so that `IsModified` already gives the new state while the document
    // updates its titles.
    CCrystalTextBuffer::SetModifiedState(modified);
    m_doc.ModifiedChanged(modified);
}

void DocMonitor::OnWatchedFileChanged(int flags, const std::filesystem::path&) {
    // The queued call takes a copy of the token and the flags, nothing of the monitor itself,
    // which may be destroyed before the call runs.
    std::weak_ptr<DocToken> token = m_token;
    if (wxTheApp)
        wxTheApp->CallAfter([token, flags] {
            // The lock is taken on the UI thread when the call runs, not when the report came in,
            // so a document closed in between is noticed.
            if (auto t = token.lock()) t->doc->WatchedChange(flags);
        });
}

// One view of the document: the edit window, its find state and the document's commands.
class CEditPadPane final : public wxPanel, public SourceViewHost {
public:
    // `from`: the pane a split copies its source type from (the first pane has none and restores
    // the remembered caret instead).
    CEditPadPane(wxWindow* parent, CEditPadDoc& doc, CEditPadPane* from = nullptr)
        : wxPanel(parent, wxID_ANY), m_doc(&doc) {
        // The edit window is a child of this panel and is destroyed with it, so the raw pointer
        // needs no delete.
        m_edit = new CEditViewWindow(this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_edit, 1, wxEXPAND);
        SetSizer(sizer);
        CCrystalEditView& view = m_edit->View();
        // The buffer is connected before the source type is chosen and the caret restored, as both
        // work on the view's text.
        view.ConnectBuffer(&doc.buffer);
        view.SetSourceViewHost(this);
        if (doc.Options().editorFont) view.SetBaseFont(doc.Options().editorFont());
        // Each pane has its own find commands, so one pane's search does not move the caret of
        // another.
        m_find = std::make_unique<FindCommands>(
            view, doc.SettingsRoot(), doc.Options().sourceTypes ? doc.Options().sourceTypes->KeyPath() : std::string());
        if (const SourceTypeTable* t = doc.Options().sourceTypes) {
            m_edit->SetPrintSettings(doc.SettingsRoot(), t->KeyPath());
            // A split copies the type of the pane it came from, so a type picked by hand carries
            // over; the first pane goes by the file's extension.
            SelectSourceType(from ? from->View().CurrentSourceType()
                                  : t->FindSourceTypeForExtension(ExtensionOfPath(doc.path.string())));
        }
        doc.AddPane(this);
        if (!from) RestoreRememberedCaret();
        m_edit->Bind(wxEVT_KEY_DOWN, &CEditPadPane::OnKeyDown, this);
        // The wheel and the scroll bars move the panes beside (a row) or below (a column) too,
        // as the keys do; after the window has scrolled.
        m_edit->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            // Skipping lets the edit window scroll in its own handler; the queued call then finds
            // the new position and passes it on to the linked panes.
            e.Skip();
            CallAfter([this] { View().SyncSplitterPanes(true); });
        });
        for (const wxEventTypeTag<wxScrollWinEvent>& type :
             {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
              wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
              wxEVT_SCROLLWIN_THUMBRELEASE})
            m_edit->Bind(type, [this](wxScrollWinEvent& e) {
                e.Skip();
                // Read now, because the event object is gone by the time the queued call runs.
                const bool vertical = e.GetOrientation() == wxVERTICAL;
                CallAfter([this, vertical] { View().SyncSplitterPanes(vertical); });
            });
        Bind(wxEVT_MENU, &CEditPadPane::OnMenu, this);
        Bind(wxEVT_UPDATE_UI, &CEditPadPane::OnUpdateUI, this);
        // The write protection comes with the file, the setting and the read-only toggle: its
        // sign follows it once the events of a change are handled.
        Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
            // Idle events are skipped on, as the toolkit and other handlers need them too.
            e.Skip();
            ShowWriteProtection();
        });
        Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
            // A context menu opened from the keyboard carries no mouse position
            // (`wxDefaultPosition`); a real one comes in screen coordinates and is turned into the
            // panel's.
            wxPoint at = e.GetPosition() == wxDefaultPosition ? CaretPoint() : ScreenToClient(e.GetPosition());
            ShowContextMenu(at);
        });
        // Commands of the frame's menus and bars reach the frame; they are offered to this view.
        for (wxWindow* w = parent; w; w = w->GetParent())
            if ((m_frame = dynamic_cast<wxMDIChildFrame*>(w))) break;
        // This is the nearest child frame above the pane. Without one, the pane only gets the
        // commands of its own menus.
        if (m_frame) {
            // Every pane in a frame binds its handlers here, so each handler must skip what is not
            // its own for the others to see it.
            m_frame->Bind(wxEVT_MENU, &CEditPadPane::OnFrameMenu, this);
            m_frame->Bind(wxEVT_UPDATE_UI, &CEditPadPane::OnFrameUpdateUI, this);
        }
    }
    ~CEditPadPane() override {
        if (m_frame) {
            m_frame->Unbind(wxEVT_MENU, &CEditPadPane::OnFrameMenu, this);
            m_frame->Unbind(wxEVT_UPDATE_UI, &CEditPadPane::OnFrameUpdateUI, this);
        }
        // When the document went first, `DocumentGone` has cleared the pointer and there is no
        // list left to leave.
        if (m_doc) m_doc->RemovePane(this);
    }
    // The frame destroys its document before its windows.
    void DocumentGone() {
        // From here on the pane is an empty shell until its window is destroyed: commands are
        // refused, and the view lets go of the buffer while that still exists. The pane does not
        // leave the document's list, which the destructor is walking through at that moment.
        m_doc = nullptr;
        View().DisconnectBuffer();
    }

    CEditViewWindow& Edit() { return *m_edit; }
    CCrystalEditView& View() { return m_edit->View(); }
    wxMDIChildFrame* Frame() { return m_frame; }

    // Sets colours and settings as well as the parser for this pane alone. A null row is allowed,
    // for an extension without a source type, and leaves the view without a parse function.
    void SelectSourceType(const SourceTypeEntry* row) {
        CCrystalEditView& view = View();
        // The cast is there because the view's function takes a pointer to non-const.
        view.ApplySourceTypeSettings(const_cast<SourceTypeEntry*>(row));
        view.SetParseFunction(row ? row->parse : nullptr);
        m_edit->Refresh(false);
    }

    // --- SourceViewHost --------------------------------------------------------------------
    std::string DocumentPath() const override { return m_doc ? m_doc->path.string() : std::string(); }
    // The partner file opens in this program's own viewer, not in another program; after the
    // command has returned, as the opening may put it in this very window (this pane goes).
    void OpenCurrentFile(const std::string& p) override {
        if (!m_doc || !m_doc->Options().openFile || !wxTheApp) return;
        // The hook and the path are copied into the call, which does not touch the pane, so it may
        // run after the pane has been destroyed.
        wxTheApp->CallAfter([open = m_doc->Options().openFile, p] { open(p); });
    }
    // The `orv::` is needed: inside the class this member hides the free function of the same
    // name.
    void RunLineNumberDialog(CCrystalTextView& view) override { orv::RunLineNumberDialog(this, view); }

    // Runs a command of the document or the view; false when it is none of them.
    bool RunCommand(int id);

private:
    void OnMenu(wxCommandEvent& e) {
        // Toolkit ids are turned back into program commands first; what the pane does not know is
        // skipped and goes on to the parent windows.
        if (!RunCommand(app::ProgramCommandIds().CommandOf(e.GetId()))) e.Skip();
    }
    void OnFrameMenu(wxCommandEvent& e) {
        // Only the view that has the focus (or the first one) takes the frame's commands.
        wxWindow* focus = wxWindow::FindFocus();
        const bool focusInFrame = focus && m_frame->IsDescendant(focus);
        // With the focus somewhere in the frame, the pane holding it takes the command. With the
        // focus in the HTML page no pane does, and the command passes on. With the focus outside
        // the frame the first pane takes it.
        const bool mine =
            m_doc && (focusInFrame ? (focus == m_edit || IsDescendant(focus)) : m_doc->FirstPane() == this);
        if (!mine || !RunCommand(app::ProgramCommandIds().CommandOf(e.GetId()))) e.Skip();
    }
    void OnKeyDown(wxKeyEvent& e);
    wxPoint CaretPoint();
    void ShowContextMenu(const wxPoint& at);
    void OnUpdateUI(wxUpdateUIEvent& e);
    // The document commands' states, for the frame's menus and bars as for the pane's own.
    bool UpdateDocumentCommand(wxUpdateUIEvent& e);
    void OnFrameUpdateUI(wxUpdateUIEvent& e) {
        // One pane answers for the whole frame; the others skip, so the same item is not set
        // several times over.
        if (m_doc && m_doc->FirstPane() == this && UpdateDocumentCommand(e)) return;
        e.Skip();
    }
    void RestoreRememberedCaret();
    // "Read" in the frame's status pane while the text is write-protected (the first pane of a
    // document speaks for it).
    void ShowWriteProtection() {
        // Runs on every idle event, so it leaves early unless the state differs from what was last
        // shown. A pane that has become the first one starts from -1 and writes its state anew.
        if (!m_doc || m_doc->FirstPane() != this || !m_doc->Options().setStatusText) return;
        const int shown = m_doc->buffer.IsWriteProtected() ? 1 : 0;
        if (shown == m_shownWriteProtection) return;
        m_shownWriteProtection = shown;
        m_doc->Options().setStatusText(this, kReadOnlyStatusPane,
                                       shown ? LoadResourceText(ID_EDIT_INDICATOR_READ) : std::string());
    }

    CEditPadDoc* m_doc;               // null once the document is gone
    int m_shownWriteProtection = -1;  // what the status pane shows: -1 nothing yet
    CEditViewWindow* m_edit = nullptr;
    wxMDIChildFrame* m_frame = nullptr;
    // Declared last, so it is destroyed before the other members of the pane.
    std::unique_ptr<FindCommands> m_find;
};

// Without a history from the program, all documents share one that lasts as long as the program
// runs.
SearchHistoryMap& ProgramHistory(const SourceViewerOptions& o) {
    static SearchHistoryMap fallback;
    return o.history ? *o.history : fallback;
}

// Carries out a command and tells whether it belongs here. True does not mean that it succeeded: a
// known command that can't be done now also returns true, so that no other handler picks it up.
bool CEditPadPane::RunCommand(int id) {
    if (!m_doc) return false;
    CCrystalEditView& view = View();
    switch (id) {
    case ID_FILE_SAVE: m_doc->core.SaveCommand(); return true;
    case ID_FILE_SAVE_AS: {
        // An empty path means the dialog was cancelled, and nothing is saved.
        const std::string p = m_doc->AskSaveAsPath(m_doc->path.string());
        if (!p.empty()) m_doc->core.Save(p);
        return true;
    }
    case ID_EDITOR_OPTIONS: {
        SourceTypeTable* types = m_doc->Options().sourceTypes;
        if (!types) return true;
        std::vector<CCrystalEditView*> views;
        // The sheet gets the views of all panes, so that its changes can reach each of them and
        // not just the one it was opened from.
        for (CEditPadPane* p : m_doc->Panes()) views.push_back(&p->View());
        CEditorOptionsSheet sheet(wxGetTopLevelParent(this), *types, &view, views);
        if (sheet.ShowModal() == wxID_OK) m_doc->RedrawViews();
        return true;
    }
    case ID_EDIT_FIND: {
        // Making this object opens nothing. `OnFind` fills in the request and runs the dialog
        // through it.
        CSourceFindDlg dlg(this, *m_find, ProgramHistory(m_doc->Options()));
        m_find->OnFind(dlg);
        return true;
    }
    case ID_EDIT_REPEAT: m_find->OnFindNext(&ProgramHistory(m_doc->Options())); return true;
    case ID_EDIT_FIND_PREVIOUS: m_find->OnFindPrevious(&ProgramHistory(m_doc->Options())); return true;
    case ID_EDIT_REPLACE: {
        // The toolkit counts freezes, so each `true` passed to this callback needs a matching
        // `false`, or the edit window stays frozen.
        CSourceReplaceDlg dlg(this, *m_find, view, m_doc->buffer, ProgramHistory(m_doc->Options()), [this](bool on) {
            if (on)
                m_edit->Freeze();
            else
                m_edit->Thaw();
        });
        m_find->OnReplace(dlg);
        return true;
    }
    case ID_SPELL_CHECK:
        // Enabled while the caret is above the last line.
        if (!m_doc->buffer.IsWriteProtected() && view.QueryCaretPos().y < m_doc->buffer.QueryLineCount() - 1)
            RunSpellCheck(this, view, m_doc->buffer);
        m_edit->Refresh(false);
        return true;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
        // The flags come out as (true, true) for the preview, (false, true) for Print and (false,
        // false) for direct printing.
        m_edit->PrintOrPreview(id == ID_FILE_PRINT_PREVIEW, id != ID_FILE_PRINT_DIRECT);
        return true;
    case ID_FILE_PAGE_SETUP: m_edit->PageSetup(); return true;
    case ID_DOC_RELOAD: m_doc->core.Reload(); return true;
    case ID_DOC_READ_ONLY: m_doc->core.ToggleReadOnly(); return true;
    case ID_DOC_SEND_MAIL:
        if (m_doc->CanRun(id)) m_doc->core.SendViaEmail();
        return true;
    case ID_DOC_PUBLISH:
        if (m_doc->CanRun(id)) m_doc->core.Publish();
        return true;
    case ID_DOC_UPDATE_ZIP:
        if (m_doc->CanRun(id)) m_doc->core.UpdateZip();
        return true;
    case ID_VIEW_OPEN_IN_TEXTAVO:
        if (m_doc->CanRun(id)) m_doc->core.OpenInTextavo();
        return true;
    case ID_VIEW_NEW_HEX_WINDOW:
        if (m_doc->CanRun(id)) m_doc->Options().openInHex(m_doc->path, m_doc->displayPath);
        return true;
    case ID_VIEW_OPEN_DEFAULT: {
        std::string error;
        // A document without a path has nothing to launch, so the command ends quietly; a failed
        // launch is reported to the user.
        if (!m_doc->path.empty() && !plat::shell::LaunchDefaultApp(m_doc->path, &error))
            m_doc->ShowMessage(NoticeKind::Error, error);
        return true;
    }
    case ID_DOC_FIND_IN_WEB_VIEW: {
        TextPos s, e;
        view.QuerySelection(s, e);
        std::string text;
        // An empty selection leaves `text` empty and the page is then not searched. `CopyText`
        // takes the line before the column, hence y before x.
        if (!(s == e) && !m_doc->buffer.IsWriteProtected()) m_doc->buffer.CopyText(s.y, s.x, e.y, e.x, text);
        if (wxWindow* page = m_doc->HtmlPage(); page && !text.empty() && m_doc->Options().findInPage)
            m_doc->Options().findInPage(page, text);
        return true;
    }
    default: break;
    }
    // A half-open range of six equal groups of ids; the first id past the last group is no longer
    // taken.
    if (id >= int(kFirstOpenAsCommand) && id < int(kFirstOpenAsCommand + 6 * kOpenAsCommandsPerGroup)) {
        // "Switch Source to": only the language group's codes name a source type; any other
        // entry gives the first row (plain text).
        if (const SourceTypeTable* t = m_doc->Options().sourceTypes; t && t->RowCount() > 0) {
            // A file type code of 553 looks up row id 3. When no row has the id, row 0 is used, so
            // the choice always has an effect as long as the table has rows.
            const SourceTypeEntry* row = t->RowById(int(CommandIdToFileType(uint32_t(id))) - 550);
            SelectSourceType(row ? row : &t->Row(0));
        }
        return true;
    }
    // The view's own commands come last, so the cases above win where both know an id. Ids of zero
    // and below are not offered to it.
    if (id > 0 && view.RunCommand(id)) {
        m_edit->Refresh(false);
        return true;
    }
    return false;
}

// Handles a few keys before the edit window sees them. A key handled here is not skipped and so
// stops here; the rest goes on to the view.
void CEditPadPane::OnKeyDown(wxKeyEvent& e) {
    const int code = e.GetKeyCode();
    // On macOS `ControlDown` means the Command key, so the real Control key is asked for as well.
    const bool ctrl = e.RawControlDown() || e.ControlDown();
    const bool alt = e.AltDown(), shift = e.ShiftDown();
    // Keys of the menus; and keys the file list's accelerators must never take from the view.
    if (alt && !ctrl && !shift && (code == 'O' || code == 'o')) {
        RunCommand(ID_VIEW_OPEN_DEFAULT);
        return;
    }
    // When the command is not available, the key falls through to the end and is skipped like any
    // other.
    if (alt && !ctrl && !shift && (code == 'E' || code == 'e') && m_doc && m_doc->CanRun(ID_VIEW_OPEN_IN_TEXTAVO)) {
        RunCommand(ID_VIEW_OPEN_IN_TEXTAVO);
        return;
    }
    if (ctrl && !alt && !shift && (code == 'I' || code == 'i')) {
        RunCommand(ID_EDIT_CAPITALIZE);
        return;
    }
    if (ctrl && !alt && !shift && (code == 'J' || code == 'j')) {
        RunCommand(ID_EDIT_SENTENCE);
        return;
    }
    // Only Shift+F10 is tested for its modifiers; the two menu keys open the menu whatever else is
    // held down.
    if ((code == WXK_F10 && shift && !ctrl && !alt) || code == WXK_MENU || code == WXK_WINDOWS_MENU) {
        ShowContextMenu(CaretPoint());
        return;
    }
    if ((code == WXK_F2 && !ctrl && !alt && !shift) || (ctrl && !alt && !shift && (code == 'D' || code == 'd')))
        return;  // nothing in the view, and not the file list's rename or delete either
    // Without this the view would get neither typing nor cursor keys, as the handler sits in front
    // of its own.
    e.Skip();
}

wxPoint CEditPadPane::CaretPoint() {
    // The caret's cell in the window (its top left), or the window's corner.
    const TextPos caret = View().QueryCaretPos();
    (void)caret;
    return m_edit->GetPosition() + wxPoint(8, 8);
}

void CEditPadPane::ShowContextMenu(const wxPoint& at) {
    // The menu is made anew each time, the file-type submenu with it.
    std::unique_ptr<wxMenu> menu(MakeSourceContextMenu(
        m_doc && m_doc->IsHtml(), m_doc ? m_doc->Options().buildFileTypeMenu : std::function<void(wxMenu*)>(),
        m_doc && m_doc->Options().openInHex));
    // `PopupMenu` does not take the menu over. It returns when the menu has closed, and the
    // pointer then frees it together with its submenus.
    PopupMenu(menu.get(), at);
}

// Returns true when the item's state has been settled here, and false to let the caller or the
// frame go on deciding.
bool CEditPadPane::UpdateDocumentCommand(wxUpdateUIEvent& e) {
    if (!m_doc) return false;
    const int id = app::ProgramCommandIds().CommandOf(e.GetId());
    switch (id) {
    case ID_DOC_SEND_MAIL:
    case ID_DOC_PUBLISH:
    case ID_DOC_UPDATE_ZIP:
    case ID_VIEW_NEW_HEX_WINDOW: e.Enable(m_doc->CanRun(id)); return true;
    case ID_VIEW_OPEN_IN_TEXTAVO:
        // This pane can only rule the command out; when it has nothing against it, the event goes
        // on unanswered.
        if (m_doc->CanRun(id)) return false;  // the frame decides (a file on disk)
        e.Enable(false);
        return true;
    case ID_SPELL_CHECK:
        // From the caret on, so only while there is a line after it.
        e.Enable(!m_doc->buffer.IsWriteProtected() && View().QueryCaretPos().y < m_doc->buffer.QueryLineCount() - 1);
        return true;
    default: return false;
    }
}

void CEditPadPane::OnUpdateUI(wxUpdateUIEvent& e) {
    if (UpdateDocumentCommand(e)) return;
    // The view's own enabling rules for the items of its menus (Undo with something to undo,
    // Toggle Source/Header only for C, and the like); the frame answers for everything else.
    if (!m_doc || !dynamic_cast<wxMenu*>(e.GetEventObject())) return e.Skip();
    // Asked only for events that come from a menu; those of tool bars and other windows were
    // skipped above.
    const CommandState state = View().QueryCommandState(app::ProgramCommandIds().CommandOf(e.GetId()));
    if (!state.handled) return e.Skip();
    e.Enable(state.enabled);
}

// Called from the first pane's constructor, so `m_doc` is set. It leaves the caret alone when
// there are no settings, no path, the option is off or nothing is stored for the file.
void CEditPadPane::RestoreRememberedCaret() {
    const SourceTypeTable* t = m_doc->Options().sourceTypes;
    RememberedPosition pos;
    if (!t || !m_doc->SettingsRoot() || m_doc->path.empty() || !m_doc->core.Options().rememberPos ||
        !LoadRememberedPosition(m_doc->SettingsRoot(), t->KeyPath(), m_doc->path.string(), pos))
        return;
    const int lines = m_doc->buffer.QueryLineCount();
    // `std::clamp` needs its lower bound not to exceed the upper one, which an empty buffer would
    // break.
    if (lines <= 0) return;
    TextPos p;
    p.y = std::clamp(pos.line, 0, lines - 1);
    // The end of the line counts as a valid place. The loop then steps back off the later bytes of
    // a multi-byte character: if it starts at 4 and the stored index is 5, the caret goes to 4.
    p.x = std::clamp(pos.charIndex, 0, m_doc->buffer.QueryLineLength(p.y));
    while (p.x > 0 && m_doc->buffer.IsTrailByteAt(p.y, p.x)) --p.x;
    CCrystalEditView& view = View();
    // The anchor and both ends of the selection go to the same place, so nothing is selected and a
    // following Shift+arrow extends from there.
    view.SetAnchor(p);
    view.SetSelectionRange(p, p);
    view.MoveCaretTo(p);
    view.EnsurePositionVisible(p);
}

// --- the document's services over its panes ----------------------------------------------

CEditPadDoc::~CEditPadDoc() {
    // `core` is closed first, while the monitor and the panes it can call back to still exist.
    core.Close();
    // Destroying the monitor waits for its thread, so no new report can be queued; dropping the
    // token next turns those already queued into no-ops.
    m_monitor.reset();
    m_token.reset();
    // The panes are told last but still in the destructor's body, where the buffer they disconnect
    // from is alive.
    for (CEditPadPane* p : m_panes) p->DocumentGone();
}

bool CEditPadDoc::Print() {
    CEditPadPane* p = FirstPane();
    // True means that the pane took the command, not that something was printed.
    return p && p->RunCommand(ID_FILE_PRINT);
}

wxWindow* CEditPadDoc::TopWindow() const {
    CEditPadPane* p = FirstPane();
    return p ? wxGetTopLevelParent(p) : wxTheApp->GetTopWindow();
}

// Finds the page that shares a splitter with the first pane. Gives null for a source document,
// without panes, or when the pane's parent is no splitter.
wxWindow* CEditPadDoc::HtmlPage() const {
    CEditPadPane* p = FirstPane();
    if (!p || !IsHtml()) return nullptr;
    auto* splitter = dynamic_cast<wxSplitterWindow*>(p->GetParent());
    if (!splitter) return nullptr;
    wxWindow* other = splitter->GetWindow1() == p ? splitter->GetWindow2() : splitter->GetWindow1();
    // When the splitter shows only the pane, its second window is null, but the hidden page is
    // still among its children.
    if (!other) {
        for (wxWindow* child : splitter->GetChildren())
            if (child != p) other = child;
    }
    return other;
}

bool CEditPadDoc::QueryCaret(TextPos& caret) {
    CEditPadPane* p = FirstPane();
    // On false the caller's position is left as it was.
    if (!p) return false;
    caret = p->View().QueryCaretPos();
    return true;
}

void CEditPadDoc::SaveCaret() {
    // Each pane keeps its own caret, so that after a reload every one of them can go back to its
    // place.
    for (CEditPadPane* p : m_panes) p->View().SaveCaretPos();
}

void CEditPadDoc::RestoreCaret() {
    for (CEditPadPane* p : m_panes) p->View().RestoreCaretPos();
}

void CEditPadDoc::RedrawViews() {
    for (CEditPadPane* p : m_panes) p->Edit().Refresh();
}

void CEditPadDoc::ApplySourceType(const std::string& p) {
    if (!m_options.sourceTypes) return;
    // The lookup's result is passed on even when it is null; `SelectSourceType` accepts that.
    const SourceTypeEntry* row = m_options.sourceTypes->FindSourceTypeForExtension(ExtensionOfPath(p));
    for (CEditPadPane* pane : m_panes) pane->SelectSourceType(row);
}

bool CEditPadDoc::DragInProgress() {
    // Null when no drag is going on, which matches no pane's window and so gives false.
    CEditViewWindow* source = CEditViewWindow::DragSourceWindow();
    for (CEditPadPane* p : m_panes)
        if (&p->Edit() == source) {
            // Asking is also what arranges for the answer later: the timer tells `core` when the
            // drag is over. It is not started again while running, as repeated questions would
            // keep putting off its tick.
            if (!m_dragTimer.IsRunning()) m_dragTimer.Start(200);
            return true;
        }
    return false;
}

void CEditPadDoc::DrawAttention() {
    wxBell();
    CEditPadPane* p = FirstPane();
    if (!p) return;
    // The document's own child frame comes to the front inside the program; the desktop is asked
    // for attention only if the program's window is not the active one.
    if (wxMDIChildFrame* f = p->Frame()) f->Activate();
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(p)); top && !top->IsActive())
        top->RequestUserAttention();
}

void CEditPadDoc::ModifiedChanged(bool modified) {
    // The buffer may report the same state again and again; the titles are rewritten only when it
    // changes.
    if (modified == m_shownModified) return;
    m_shownModified = modified;
    // Every frame that shows this document, and the main caption while one of them is active.
    for (CEditPadPane* p : m_panes) {
        wxMDIChildFrame* f = p->Frame();
        if (!f) continue;
        // Panes of one split window share a frame, so with four panes the same title goes through
        // here four times. The marker function must therefore leave a title right that already has
        // its marker.
        f->SetTitle(W(ChildCaptionWithMarker(U(f->GetTitle()), modified)));
        if (auto* parent = dynamic_cast<wxMDIParentFrame*>(f->GetMDIParent()); parent && parent->GetActiveChild() == f)
            parent->SetTitle(W(MainCaptionWithMarker(U(parent->GetTitle()), modified)));
    }
}

void CEditPadDoc::Renamed(const std::string& p) {
    // After a save under a new name the display path follows as well, so an archive entry's name
    // is no longer shown.
    path = displayPath = p;
    // The windows' titles take the new name (the modified marker kept).
    const std::string name = std::filesystem::path(p).filename().string();
    for (CEditPadPane* pane : m_panes)
        if (wxMDIChildFrame* f = pane->Frame()) f->SetTitle(gui::ShownText(ChildCaptionWithMarker(name, IsModified())));
    // Called last, when the paths and the titles already carry the new name.
    if (m_options.renamed) m_options.renamed(*this);
}

// A strip at the head of a scroll bar; dragged into the text (or double-clicked) it splits the
// panes there.
class SplitGrip final : public wxWindow {
public:
    // `rows` makes a flat strip that splits into rows, otherwise an upright one that splits into
    // columns. The callback gets the release point in screen coordinates, or `middle` set and a
    // point to be ignored.
    SplitGrip(wxWindow* parent, bool rows, std::function<void(wxPoint screen, bool middle)> split)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, rows ? wxSize(-1, kThickness) : wxSize(kThickness, -1)),
          m_rows(rows),
          m_split(std::move(split)) {
        SetCursor(wxCursor(rows ? wxCURSOR_SIZENS : wxCURSOR_SIZEWE));
        // Only the thickness is fixed; -1 leaves the length to the sizer.
        SetMinSize(rows ? wxSize(-1, kThickness) : wxSize(kThickness, -1));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            // A raised bar with a row of dots at its head (the end next to the scroll bar).
            wxPaintDC dc(this);
            const wxSize size = GetClientSize();
            dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
            dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
            dc.DrawRectangle(wxPoint(0, 0), size);
            dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
            dc.SetPen(*wxTRANSPARENT_PEN);
            for (int i = 0; i < 3; ++i) {
                // The dots sit 6, 11 and 16 pixels from the right or the lower end of the strip.
                const int along = 6 + 5 * i;
                const wxPoint at = m_rows ? wxPoint(size.x - along, size.y / 2) : wxPoint(size.x / 2, size.y - along);
                dc.DrawRectangle(at - wxPoint(1, 1), wxSize(2, 2));
            }
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
            // With the mouse captured, the release is reported here even when it happens over the
            // text.
            if (!HasCapture()) CaptureMouse();
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            // A release without capture does not split. This covers the second release of a double
            // click, whose press comes as a double-click event and captures nothing.
            if (!HasCapture()) return;
            // The mouse is let go before the callback, since a successful split hides this grip. A
            // plain click ends on the grip itself, outside the panes, and is refused by the
            // minimum distance in the split functions.
            ReleaseMouse();
            m_split(ClientToScreen(e.GetPosition()), false);
        });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { m_split(wxPoint(), true); });
        // The toolkit insists on a handler for this event in a window that captures the mouse;
        // there is nothing to undo.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    }
    static constexpr int kThickness = 6;

private:
    bool m_rows;
    std::function<void(wxPoint, bool)> m_split;
};

// A splitter that tells when one of its windows was taken away (its sash dragged onto an edge).
class PaneSplitter final : public wxSplitterWindow {
public:
    // `wxSP_PERMIT_UNSPLIT` lets the sash be dragged onto the edge although `MakeSplitter` sets a
    // minimum pane size.
    PaneSplitter(wxWindow* parent, std::function<void(wxWindow*)> removed)
        : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_PERMIT_UNSPLIT),
          m_removed(std::move(removed)) {}

protected:
    void OnUnsplit(wxWindow* removed) override {
        // The toolkit calls this for `Unsplit` from code too, not only for the user's sash, so
        // owners that unsplit themselves must ignore the callback.
        wxSplitterWindow::OnUnsplit(removed);
        if (m_removed) m_removed(removed);
    }

private:
    std::function<void(wxWindow*)> m_removed;
};

// The source editor's client: one document in up to two rows and two columns of panes. Panes of
// one row scroll together up and down, panes of one column left and right; every pane shows
// every edit at once (they are views of one buffer). A grip at the head of each scroll bar
// splits; a sash dragged to the edge takes its row or column away.
class CSourceSplitView final : public wxPanel {
public:
    CSourceSplitView(wxWindow* parent, CEditPadDoc& doc) : wxPanel(parent, wxID_ANY), m_doc(doc) {
        m_rowGrip = new SplitGrip(this, true, [this](wxPoint at, bool middle) { GripReleased(true, at, middle); });
        m_columnGrip = new SplitGrip(this, false, [this](wxPoint at, bool middle) { GripReleased(false, at, middle); });
        m_rowSplit = MakeSplitter(this, [this](wxWindow* removed) {
            // The row's windows go once the splitter's own handling is over.
            const int row = removed == m_rowWindows[0] ? 0 : 1;
            // Queued, because the splitter is still working with the window that would be
            // destroyed. While `RemoveRow` itself unsplits, the flag keeps it from being queued a
            // second time.
            if (!m_removing) CallAfter([this, row] { RemoveRow(row); });
        });
        AddRowWindow(0);
        m_panes[0][0] = new CEditPadPane(m_rowWindows[0], doc);
        // Both levels start with a single window; an unsplit splitter has to be given it through
        // `Initialize` to show it.
        m_rowWindows[0]->Initialize(m_panes[0][0]);
        m_rowSplit->Initialize(m_rowWindows[0]);

        auto* inner = new wxBoxSizer(wxHORIZONTAL);
        inner->Add(m_columnGrip, 0, wxEXPAND);
        inner->Add(m_rowSplit, 1, wxEXPAND);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_rowGrip, 0, wxEXPAND);
        sizer->Add(inner, 1, wxEXPAND);
        SetSizer(sizer);
    }

    // The counts are read from the slots rather than stored. This works because slot 0 is filled
    // all the time and slot 1 only while split, which the remove functions keep up by moving the
    // rest down.
    int Rows() const { return m_rowWindows[1] ? 2 : 1; }
    int Columns() const { return m_panes[0][1] ? 2 : 1; }
    CEditPadPane* Pane(int row, int column) const {
        return (row >= 0 && row < 2 && column >= 0 && column < 2) ? m_panes[row][column] : nullptr;
    }

    // Splits into two rows, the sash `y` pixels below the top of the panes.
    bool SplitRows(int y) {
        // The sash must leave at least `kMinPane` on both sides: in an area 300 pixels high, y
        // from 10 to 290 is accepted.
        if (Rows() == 2 || y < kMinPane || y > m_rowSplit->GetClientSize().y - kMinPane) return false;
        AddRowWindow(1);
        // Every column of the upper row gets a partner below it, which copies that pane's type and
        // position; with two columns the new row's sash is put where the upper one has its own.
        for (int c = 0; c < Columns(); ++c) m_panes[1][c] = NewPane(m_rowWindows[1], m_panes[0][c]);
        if (Columns() == 2)
            m_rowWindows[1]->SplitVertically(m_panes[1][0], m_panes[1][1], m_rowWindows[0]->GetSashPosition());
        else
            m_rowWindows[1]->Initialize(m_panes[1][0]);
        // The new row is joined in only after it has its panes, so it never shows empty.
        m_rowSplit->SplitHorizontally(m_rowWindows[0], m_rowWindows[1], y);
        Relink();
        return true;
    }
    // Splits into two columns, the sash `x` pixels right of the panes' left edge.
    bool SplitColumns(int x) {
        if (Columns() == 2 || x < kMinPane || x > m_rowSplit->GetClientSize().x - kMinPane) return false;
        // With two rows both are split at the same x, so the grid stays complete and one column
        // sash seems to run through it.
        for (int r = 0; r < Rows(); ++r) {
            m_panes[r][1] = NewPane(m_rowWindows[r], m_panes[r][0]);
            m_rowWindows[r]->SplitVertically(m_panes[r][0], m_panes[r][1], x);
        }
        Relink();
        return true;
    }
    // Takes a row or a column away (as a sash dragged onto the edge does).
    void RemoveRow(int row) {
        if (Rows() < 2 || row < 0 || row > 1) return;
        m_removing = true;
        // After a sash drag the splitter is already unsplit and this is passed over; it acts when
        // the row is removed by a direct call.
        if (m_rowSplit->IsSplit()) m_rowSplit->Unsplit(m_rowWindows[row]);
        m_removing = false;
        // The panes go one by one before their row window, so that their views are unlinked and
        // the slots cleared.
        for (int c = 0; c < 2; ++c) DropPane(m_panes[row][c]);
        m_rowWindows[row]->Destroy();
        if (row == 0) {
            // The lower row moves up into the first slot, which the row and column counts rely on.
            m_rowWindows[0] = m_rowWindows[1];
            m_panes[0][0] = m_panes[1][0];
            m_panes[0][1] = m_panes[1][1];
        }
        m_rowWindows[1] = nullptr;
        m_panes[1][0] = m_panes[1][1] = nullptr;
        Relink();
    }
    void RemoveColumn(int column) {
        if (Columns() < 2 || column < 0 || column > 1) return;
        // A sash dragged to the edge unsplits just the row it was in; the loop takes the same
        // column out of the other row as well.
        for (int r = 0; r < Rows(); ++r) {
            m_removing = true;
            if (m_rowWindows[r]->IsSplit()) m_rowWindows[r]->Unsplit(m_panes[r][column]);
            m_removing = false;
            DropPane(m_panes[r][column]);
            // The right pane becomes the left one, so column 0 stays filled.
            if (column == 0) m_panes[r][0] = m_panes[r][1];
            m_panes[r][1] = nullptr;
        }
        Relink();
    }

private:
    static constexpr int kMinPane = 10;

    static wxSplitterWindow* MakeSplitter(wxWindow* parent, std::function<void(wxWindow*)> removed) {
        auto* w = new PaneSplitter(parent, std::move(removed));
        w->SetMinimumPaneSize(kMinPane);
        // When the window changes size, both sides share the difference equally.
        w->SetSashGravity(0.5);
        return w;
    }
    void AddRowWindow(int row) {
        // The column is looked up by its window and the row is not captured, since a row splitter
        // changes its index when the row above it is removed.
        wxSplitterWindow* w = MakeSplitter(m_rowSplit, [this](wxWindow* removed) {
            if (m_removing) return;
            // Which column went: its pane in this row.
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    if (m_panes[r][c] == removed) CallAfter([this, c] { RemoveColumn(c); });
        });
        m_rowWindows[row] = w;
        // The two rows keep one column sash.
        w->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this, w](wxSplitterEvent& e) {
            // Moving one row's column sash moves the other row's too; a row that is not split is
            // left alone.
            for (wxSplitterWindow* other : m_rowWindows)
                if (other && other != w && other->IsSplit()) other->SetSashPosition(e.GetSashPosition());
            e.Skip();
        });
    }
    // A new pane starts on the text the pane it was split from shows.
    CEditPadPane* NewPane(wxWindow* parent, CEditPadPane* from) {
        auto* pane = new CEditPadPane(parent, m_doc, from);
        pane->View().CopyPanePosition(&from->View(), &from->View());
        return pane;
    }
    // Takes the slot by reference so that it is emptied too. The view leaves its links before it
    // is destroyed, or the panes left behind would still point to it.
    void DropPane(CEditPadPane*& pane) {
        if (!pane) return;
        pane->View().UnlinkPanes();
        pane->Destroy();
        pane = nullptr;
    }
    // Rebuilds all scroll links from the slots after each change of the grid, so neither splitting
    // nor removing has to keep track of single links.
    void Relink() {
        for (auto& row : m_panes)
            for (CEditPadPane* p : row)
                if (p) p->View().UnlinkPanes();
        // The number is row times two plus column. Panes 1 and 3 are row 0 and row 1 of column 1,
        // so they are linked with same row false and same column true; for the diagonal pair 1 and
        // 2 both are false.
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) {
                CEditPadPane* pa = m_panes[a / 2][a % 2];
                CEditPadPane* pb = m_panes[b / 2][b % 2];
                if (pa && pb) CCrystalTextView::LinkPanes(pa->View(), pb->View(), a / 2 == b / 2, a % 2 == b % 2);
            }
        // A direction that is already split hides its grip, and the layout below gives the freed
        // strip to the panes.
        m_rowGrip->Show(Rows() < 2);
        m_columnGrip->Show(Columns() < 2);
        Layout();
    }
    void GripReleased(bool rows, wxPoint screen, bool middle) {
        const wxSize area = m_rowSplit->GetClientSize();
        // The split functions measure from the splitter's corner, not from the grip or this panel.
        const wxPoint at = m_rowSplit->ScreenToClient(screen);
        if (rows)
            SplitRows(middle ? area.y / 2 : at.y);
        else
            SplitColumns(middle ? area.x / 2 : at.x);
    }

    CEditPadDoc& m_doc;
    bool m_removing = false;  // a row or column is being taken away here
    SplitGrip* m_rowGrip;
    SplitGrip* m_columnGrip;
    wxSplitterWindow* m_rowSplit;
    // The windows belong to their parents; these arrays, indexed by row and then column, only say
    // which place each one has.
    wxSplitterWindow* m_rowWindows[2] = {nullptr, nullptr};
    CEditPadPane* m_panes[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
};

class SourceViewerView final : public app::ViewerView {
public:
    SourceViewerView(CEditPadDoc& doc, wxWindow* parent) {
        // A source window splits; an HTML document's view is one pane beside its page.
        if (doc.IsHtml())
            m_window = new CEditPadPane(parent, doc);
        else
            m_window = new CSourceSplitView(parent, doc);
    }
    // The pointer is made from a `wxWindow*`, so the caller has to cast it back to exactly that
    // type.
    void* Window() override { return m_window; }

private:
    wxWindow* m_window;  // owned by its parent window
};

wxMenu* MakeSourceEditMenu() {
    auto* menu = new wxMenu;
    // Each item gets the toolkit id that stands for its program command, with a new control id at
    // hand for a command without one; the panes' handlers turn it back with `CommandOf`.
    auto add = [menu](int command, unsigned text) {
        menu->Append(app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); }),
                     W(LoadResourceText(text)));
    };
    add(ID_EDIT_UNDO, 8710);
    add(ID_EDIT_REDO, 8711);
    menu->AppendSeparator();
    add(ID_EDIT_CUT, 8712);
    add(ID_EDIT_COPY, 8713);
    add(ID_EDIT_PASTE, 8714);
    add(ID_EDIT_SELECT_ALL, 8715);
    menu->AppendSeparator();
    add(ID_EDIT_FIND, 8716);
    add(ID_EDIT_REPEAT, 8717);
    add(ID_EDIT_REPLACE, 8718);
    add(ID_EDIT_GOTO_LINE, 8719);
    add(ID_DOC_FIND_IN_WEB_VIEW, 8720);
    add(ID_SPELL_CHECK, IDS_CHECK_SPELLING);
    menu->AppendSeparator();
    add(ID_FILE_SAVE, 8721);
    add(ID_FILE_PRINT_PREVIEW, 8733);
    add(ID_FILE_PAGE_SETUP, 8734);
    add(ID_DOC_RELOAD, 8722);
    add(ID_VIEW_OPEN_DEFAULT, 8723);
    add(ID_VIEW_OPEN_IN_TEXTAVO, 8724);
    menu->AppendSeparator();
    add(ID_DOC_SEND_MAIL, 8725);
    add(ID_DOC_PUBLISH, 8726);
    add(ID_DOC_UPDATE_ZIP, 8727);
    // The menu is handed over with its ownership; nothing here frees it.
    return menu;
}

}  // namespace

// Builds the whole menu for one showing and leaves it to the caller to delete. `html` adds the
// search in the page, `newHexWindow` the hex window item.
wxMenu* MakeSourceContextMenu(bool html, const std::function<void(wxMenu*)>& buildFileTypeMenu, bool newHexWindow) {
    auto add = [](wxMenu* menu, int command, unsigned text) {
        menu->Append(app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); }),
                     W(LoadResourceText(text)));
    };
    auto* menuPtr = new wxMenu;
    wxMenu& menu = *menuPtr;
    if (newHexWindow) add(&menu, ID_VIEW_NEW_HEX_WINDOW, 47213);  // "New He&x Window"
    add(&menu, ID_VIEW_OPEN_DEFAULT, 8750);
    add(&menu, ID_VIEW_OPEN_IN_TEXTAVO, 8751);
    auto* types = new wxMenu;
    if (buildFileTypeMenu) buildFileTypeMenu(types);
    // A list with no entry or just one offers no choice, so it is emptied and a single disabled
    // item stands in for it.
    if (types->GetMenuItemCount() < 2) {
        while (types->GetMenuItemCount() > 0) types->Destroy(types->FindItemByPosition(0));
        add(types, ID_SWITCH_SOURCE_EMPTY, 8791);
        // Asking for the same command again has to give the id that `add` used, or the wrong item
        // would be disabled.
        types->Enable(app::ProgramCommandIds().UiId(ID_SWITCH_SOURCE_EMPTY, [] { return wxWindow::NewControlId(); }),
                      false);
    }
    // An appended submenu belongs to its parent menu from then on, so only the outermost menu has
    // to be freed.
    menu.AppendSubMenu(types, W(LoadResourceText(32837)));
    menu.AppendSeparator();
    add(&menu, ID_EDIT_UNDO, 8752);
    add(&menu, ID_EDIT_REDO, 8753);
    menu.AppendSeparator();
    add(&menu, ID_EDIT_CUT, 8754);
    add(&menu, ID_EDIT_COPY, 8755);
    add(&menu, ID_EDIT_PASTE, 8756);
    add(&menu, ID_EDIT_DELETE, 8757);
    add(&menu, ID_EDIT_SELECT_ALL, 8758);
    menu.AppendSeparator();
    auto* edit = new wxMenu;
    add(edit, ID_EDIT_FIND, 8760);
    add(edit, ID_EDIT_REPEAT, 8761);
    add(edit, ID_EDIT_FIND_PREVIOUS, 8762);
    // The page search is left out for plain source, which has no page to search.
    if (html) add(edit, ID_DOC_FIND_IN_WEB_VIEW, 8763);
    add(edit, ID_EDIT_REPLACE, 8764);
    auto* go = new wxMenu;
    add(go, ID_EDIT_GOTO_LINE, 8766);
    add(go, ID_EDIT_GOTO_LAST_CHANGE, 8767);
    add(go, ID_VIEW_FIRST_PAGE, 8768);
    add(go, ID_VIEW_LAST_PAGE, 8769);
    edit->AppendSubMenu(go, W(LoadResourceText(8765)));
    add(edit, ID_EDIT_MATCHBRACE, 8770);
    auto* marks = new wxMenu;
    add(marks, ID_EDIT_GOTO_NEXT_BOOKMARK, 8772);
    add(marks, ID_EDIT_GOTO_PREV_BOOKMARK, 8773);
    add(marks, ID_EDIT_TOGGLE_BOOKMARK, 8774);
    add(marks, ID_EDIT_CLEAR_ALL_BOOKMARKS, 8775);
    edit->AppendSubMenu(marks, W(LoadResourceText(8771)));
    auto* cases = new wxMenu;
    add(cases, ID_EDIT_LOWERCASE, 8777);
    add(cases, ID_EDIT_UPPERCASE, 8778);
    add(cases, ID_EDIT_CAPITALIZE, 8779);
    add(cases, ID_EDIT_SENTENCE, 8780);
    add(cases, ID_EDIT_SWAPCASE, 8781);
    edit->AppendSubMenu(cases, W(LoadResourceText(8776)));
    add(edit, ID_EDIT_AUTOCOMPLETE, 8782);
    add(edit, ID_VIEW_SELMARGIN, 8783);
    add(edit, ID_EDIT_SWITCH_SOURCE_HEADER, 8784);
    menu.AppendSubMenu(edit, W(LoadResourceText(8759)));
    menu.AppendSeparator();
    add(&menu, ID_VIEW_LARGER_FONT, 8785);
    add(&menu, ID_VIEW_SMALLER_FONT, 8786);
    add(&menu, ID_VIEW_WORDWRAP, 8787);
    add(&menu, ID_FILE_SAVE, 8788);
    add(&menu, ID_FILE_SAVE_AS, 8789);
    add(&menu, ID_EDITOR_OPTIONS, 8790);
    return menuPtr;
}

std::span<const int> SourceDocumentCommands() {
    // Static, so that the returned span stays valid. The list holds the commands with a case of
    // their own in `CEditPadPane::RunCommand`, and a case added there should be entered here as
    // well; the source type range and the view's own commands are not in it.
    static constexpr int kAll[] = {
        ID_FILE_SAVE,           ID_FILE_SAVE_AS,         ID_EDITOR_OPTIONS,    ID_EDIT_FIND,
        ID_EDIT_REPEAT,         ID_EDIT_FIND_PREVIOUS,   ID_EDIT_REPLACE,      ID_SPELL_CHECK,
        ID_DOC_RELOAD,          ID_DOC_READ_ONLY,        ID_DOC_SEND_MAIL,     ID_DOC_PUBLISH,
        ID_DOC_UPDATE_ZIP,      ID_VIEW_OPEN_IN_TEXTAVO, ID_VIEW_OPEN_DEFAULT, ID_DOC_FIND_IN_WEB_VIEW,
        ID_VIEW_NEW_HEX_WINDOW, ID_FILE_PRINT,           ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW,
        ID_FILE_PAGE_SETUP};
    return kAll;
}

// Source and HTML share all three factories; the kind caught in `makeDocument` is what later
// decides between a split view and a single pane.
void RegisterSourceViewer(app::ViewerRegistry& registry, SourceViewerOptions options) {
    for (app::ViewerKind kind : {app::ViewerKind::Source, app::ViewerKind::Html}) {
        auto& entry = registry[kind];
        // Each factory keeps its own copy of the options, so the caller's may go once this
        // returns.
        entry.makeDocument = [kind, options]() -> std::unique_ptr<app::ViewerDocument> {
            return std::make_unique<CEditPadDoc>(kind, options);
        };
        entry.makeView = [](app::ViewerDocument& doc, void* parent) -> std::unique_ptr<app::ViewerView> {
            // A document of another viewer gives no view instead of being cast wrongly.
            auto* source = dynamic_cast<CEditPadDoc*>(&doc);
            if (!source) return nullptr;
            return std::make_unique<SourceViewerView>(*source, static_cast<wxWindow*>(parent));
        };
        // The menu travels as a plain pointer made from a `wxMenu*`, and the receiver has to cast
        // it back to that.
        entry.makeEditMenu = []() -> void* { return MakeSourceEditMenu(); };
    }
}

}  // namespace orv
