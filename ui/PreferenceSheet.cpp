/*
 * Builds the preferences sheet, a tree of pages whose controls are made when a page is first
 * shown. A page's OnLoad fills its model from the environment and binds control names to the
 * model's fields; ToControls and FromControls then carry values between the two. Leaving a page,
 * or pressing OK, reads and checks it, and a failed check keeps the user there. OK checks the
 * pages first, then lets those that were loaded store, and saves the profile once. A page that was
 * never shown passes the check and stores nothing, so its settings stay as they were.
 */
#include "ui/PreferenceSheet.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <system_error>

#include "common/ShellItemsSpecial.h"
#include "common/UserFolders.h"
#include "common/gui/BrowseFolderDlg.h"
#include "common/gui/SaveName.h"
#include "filelist/MarkedFiles.h"
#include "imaging/formats/OpeningFilters.h"
#include "imaging/gui/OpeningFilterDialogs.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

void InitPreferencesXmlResource();

namespace orv::prefs {
namespace {

wxString U(const std::string& s) { return orv::gui::ShownText(s); }
std::string S(const wxString& s) { return orv::gui::TextFromToolkit(s); }

void LoadResources() {
    // The handlers and the compiled-in resource are registered in the program-wide resource
    // object, so one registration serves every sheet opened later.
    static bool done = false;
    if (done) return;
    done = true;
    wxXmlResource::Get()->InitAllHandlers();
    InitPreferencesXmlResource();
}

// A number box with its up-down buttons: the buttons step the number within the range.
void AttachSpin(wxWindow* page, const char* textName, const char* spinName, int lo, int hi) {
    auto* text = XRCCTRL(*page, textName, wxTextCtrl);
    auto* spin = XRCCTRL(*page, spinName, wxSpinButton);
    // Without both controls there is nothing to link.
    if (!text || !spin) return;
    spin->SetRange(lo, hi);
    long v = 0;
    // The buttons start from the number already in the box, so the box must be filled before this
    // call. In a range of 1 to 65535, "70000" puts the buttons at 65535 and text that is no number
    // puts them at 1.
    spin->SetValue(text->GetValue().ToLong(&v) ? std::clamp<long>(v, lo, hi) : lo);
    // ChangeValue raises no text event, so the handler below is not called back for a step of the
    // buttons.
    spin->Bind(wxEVT_SPIN, [text](wxSpinEvent& e) { text->ChangeValue(wxString::Format("%d", e.GetPosition())); });
    text->Bind(wxEVT_TEXT, [text, spin, lo, hi](wxCommandEvent& e) {
        long n = 0;
        // A typed number moves the buttons, clamped, while the text stays as typed, so the page's
        // check still judges what the user wrote.
        if (text->GetValue().ToLong(&n)) spin->SetValue(std::clamp<long>(n, lo, hi));
        e.Skip();
    });
}

}  // namespace

// ---- the page base ----

CPrefPage::CPrefPage(wxWindow* parent, PrefEnv& env, const char* xrcName, int helpId, const wxString& caption)
    : wxPanel(parent, wxID_ANY), env_(env), xrcName_(xrcName), helpId_(helpId), caption_(caption) {
    // Only the sizer is made here; EnsureLoaded puts the content in it.
    SetSizer(new wxBoxSizer(wxVERTICAL));
}

void CPrefPage::EnsureLoaded() {
    // A non-null content_ marks the page as loaded, so later calls do nothing and edits in the
    // controls are not overwritten.
    if (content_) return;
    LoadResources();
    content_ = wxXmlResource::Get()->LoadPanel(this, xrcName_);
    // If the resource has no such panel an empty one takes its place. Field then finds nothing,
    // and the bindings are passed over.
    if (!content_) content_ = new wxPanel(this);
    GetSizer()->Add(content_, 1, wxEXPAND | wxALL, 4);
    // Runs once content_ is set, because Field searches in it, and before ToControls, which needs
    // the bindings that OnLoad adds.
    OnLoad();
    ToControls();
    Layout();
}

wxWindow* CPrefPage::Field(const std::string& name) const {
    // Null before the page is loaded, as well as for a name the panel does not have.
    if (!content_) return nullptr;
    return content_->FindWindow(XRCID(name.c_str()));
}

// A binding keeps the address of the value, which must live as long as the page; mostly it is a
// field of the page's own model. ToControls and FromControls go by the control's class to convert
// the value, and kind 3 sets a path apart from other text.
void CPrefPage::BindCheck(const char* name, int& value) { bindings_.push_back({name, 0, &value, nullptr}); }
void CPrefPage::BindText(const char* name, std::string& value) { bindings_.push_back({name, 1, nullptr, &value}); }
void CPrefPage::BindIndex(const char* name, int& value) { bindings_.push_back({name, 2, &value, nullptr}); }
void CPrefPage::BindPath(const char* name, std::string& value) { bindings_.push_back({name, 3, nullptr, &value}); }

gui::PathBox* CPrefPage::PathBoxOf(const char* name) {
    // The box is found only after ToControls has attached it. The pointer leads into bindings_, so
    // it must not be kept while bindings are still being added.
    for (Binding& b : bindings_)
        if (b.kind == 3 && std::string_view(b.name) == name && b.path.Box()) return &b.path;
    return nullptr;
}

void CPrefPage::ToControls() {
    for (Binding& b : bindings_) {
        // A name with no control gives null; the casts below then fail and the binding is skipped.
        wxWindow* w = Field(b.name);
        if (auto* c = dynamic_cast<wxCheckBox*>(w)) c->SetValue(*b.number != 0);
        if (auto* t = dynamic_cast<wxTextCtrl*>(w); t && b.kind == 3) {
            b.path.Attach(t);
            b.path.Set(*b.text);
        } else if (t) {
            // ChangeValue sets the text without an event, so filling a page does not look like
            // typing. It also means the buttons from AttachSpin do not follow.
            t->ChangeValue(U(*b.text));
        }
        if (auto* c = dynamic_cast<wxChoice*>(w)) c->SetSelection(*b.number);
        // A stored index the radio box does not have is ignored, and the box keeps its own
        // selection.
        if (auto* r = dynamic_cast<wxRadioBox*>(w))
            if (*b.number >= 0 && *b.number < static_cast<int>(r->GetCount())) r->SetSelection(*b.number);
    }
}

void CPrefPage::FromControls() {
    for (const Binding& b : bindings_) {
        wxWindow* w = Field(b.name);
        if (auto* c = dynamic_cast<wxCheckBox*>(w)) *b.number = c->GetValue() ? 1 : 0;
        // A path is read from its PathBox, other text from the control itself.
        if (auto* t = dynamic_cast<wxTextCtrl*>(w)) *b.text = b.kind == 3 ? b.path.Get().native() : S(t->GetValue());
        // A choice with nothing selected stores -1.
        if (auto* c = dynamic_cast<wxChoice*>(w)) *b.number = c->GetSelection();
        if (auto* r = dynamic_cast<wxRadioBox*>(w)) *b.number = r->GetSelection();
    }
}

FieldError CPrefPage::ReadAndCheck() {
    // A page without controls has nothing to read and counts as correct.
    if (!Loaded()) return {};
    FromControls();
    return CheckValues();
}

void CPrefPage::Follow(const char* box, std::vector<const char*> names) {
    auto* check = Ctrl<wxCheckBox>(box);
    if (!check) return;
    // The list of names is copied into the closure, which outlives this call. The pointers in it
    // must stay valid as well; the callers pass string literals.
    auto apply = [this, check, names] {
        for (const char* n : names)
            if (wxWindow* w = Field(n)) w->Enable(check->GetValue());
    };
    check->Bind(wxEVT_CHECKBOX, [apply](wxCommandEvent& e) {
        apply();
        e.Skip();
    });
    // OnLoad runs before EnsureLoaded has filled the controls, so the first enabling waits for the
    // event loop, when the box has its stored state.
    CallAfter(apply);
}

namespace {

constexpr int kHelpShow = 3740, kHelpView = 307, kHelpFilters = 30353, kHelpText = 30350, kHelpEditor = 8606,
              kHelpRtf = 30212, kHelpImage = 30349, kHelpRaw = 30352, kHelpFtp = 30255, kHelpConnection = 30351,
              kHelpTransfer = 359;

// ---- General ----
class CShowOptions : public CPrefPage {
public:
    CShowOptions(wxWindow* parent, PrefEnv& env) : CPrefPage(parent, env, "PrefShowOptions", kHelpShow, "General") {}
    void Store() override { m_.Store(env_); }

protected:
    void OnLoad() override {
        // The pages here share this pattern: the model takes its values from the environment, the
        // bindings point into it, EnsureLoaded shows them after OnLoad, and Store writes the model
        // back.
        m_.Load(env_);
        BindCheck("IDC_START_C", m_.startC);
        BindPath("IDC_START_FOLDER", m_.startFolder);
        BindCheck("IDC_ONE_INSTANCE", m_.oneInstance);
        BindCheck("IDC_STARTUP", m_.startup);
        BindCheck("IDC_NO_SPLASH", m_.noSplash);
        BindCheck("IDC_DESKTOP", m_.desktop);
        BindCheck("IDC_START_MENU", m_.startMenu);
        BindCheck("IDC_TRAY", m_.tray);
        BindCheck("IDC_SINGLE_CLICK", m_.singleClick);
        BindCheck("IDC_START_PARTIAL", m_.startPartial);
        BindCheck("IDC_SINGLE_EXPAND", m_.singleExpand);
        BindCheck("IDC_CLEAR_HISTORY", m_.clearHistory);
        BindCheck("IDC_RELOAD", m_.reload);
        BindCheck("IDC_DRAGDROP_EDIT", m_.dragdropEdit);
        BindCheck("IDC_AUTO_RELOAD", m_.autoReload);
        BindCheck("IDC_REMEMBER_POS", m_.rememberPos);
        BindCheck("IDC_NOTIFY_CHANGE", m_.notifyChange);
        BindCheck("IDC_LAST_PROJECT", m_.lastProject);
        // The "Exit" group holds only a hidden box: the group goes too.
        if (wxWindow* hidden = Field("IDC_CLEAR_HISTORY"))
            if (auto* box = dynamic_cast<wxStaticBoxSizer*>(hidden->GetContainingSizer())) box->GetStaticBox()->Hide();
        // Button events rise from the button to the page, so the page binds them by control id.
        Bind(wxEVT_BUTTON, &CShowOptions::OnBrowse, this, XRCID("IDC_BROWSE_FOLDER"));
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                // Clearing the marks takes effect at once and does not wait for OK: the file, the
                // marks in memory and the panes are cleared in turn. The error code keeps a failed
                // removal from throwing.
                std::error_code ec;
                std::filesystem::remove(GetTagIniPath(), ec);
                SharedMarkedFiles().Clear();
                env_.host.UnmarkPanes();
            },
            XRCID("IDC_CLEAR_MARKS"));
        // Like the marks, the histories are cleared at the click; Cancel does not bring them back.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { env_.host.ClearPaneHistories(false); }, XRCID("IDC_CLEAR_LOCAL"));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { env_.host.ClearPaneHistories(true); }, XRCID("IDC_CLEAR_SERVER"));
    }
    FieldError CheckValues() override { return m_.Check(); }

private:
    void OnBrowse(wxCommandEvent&) {
        // Brings the user's edits into the model first. Otherwise ToControls below would put the
        // old values back into every control of the page.
        FromControls();
        const std::string path = BrowseForFolder(this, "Select Folder", m_.startFolder, false);
        // An empty path means no folder was chosen, and the page stays as it is.
        if (path.empty()) return;
        m_.startFolder = path;
        ToControls();
    }
    ShowModel m_;
};

// ---- General::View Windows ----
class CViewOptions : public CPrefPage {
public:
    CViewOptions(wxWindow* parent, PrefEnv& env)
        : CPrefPage(parent, env, "PrefViewOptions", kHelpView, "General::View Windows") {}
    void Store() override { m_.Store(env_); }

protected:
    void OnLoad() override {
        m_.Load(env_);
        BindCheck("IDC_VIEW_LIMIT", m_.viewLimit);
        BindText("IDC_VIEW_SIZE", m_.viewSize);
        BindIndex("IDC_VIEW_UNIT", m_.viewUnit);
        BindCheck("IDC_SKIP_TYPE", m_.skipType);
        BindText("IDC_SKIP_FILE", m_.skipFile);
        BindCheck("IDC_EDITOR_LIMIT", m_.editorLimit);
        BindText("IDC_NUMBER_OF_VIEW", m_.numberOfView);
        // The number must be in its box before AttachSpin reads it. The ToControls that follows
        // OnLoad would be too late: it raises no text event, so the buttons would stay at the
        // lowest value.
        ToControls();
        // The range limits the buttons only; a typed number is left to the model's check.
        AttachSpin(this, "IDC_NUMBER_OF_VIEW", "IDC_NUMBER_SPIN", 1, 65535);
        Follow("IDC_VIEW_LIMIT", {"IDC_VIEW_SIZE", "IDC_VIEW_UNIT"});
        Follow("IDC_SKIP_TYPE", {"IDC_SKIP_FILE"});
        // The spin buttons are listed with their box, so both are greyed together.
        Follow("IDC_EDITOR_LIMIT", {"IDC_NUMBER_OF_VIEW", "IDC_NUMBER_SPIN"});
    }
    FieldError CheckValues() override { return m_.Check(); }

private:
    ViewModel m_;
};

// ---- General::Opening Filters ----
class CFilterPage : public CPrefPage {
public:
    CFilterPage(wxWindow* parent, PrefEnv& env, OpeningFilterDialogContext* filters)
        : CPrefPage(parent, env, "PrefFilters", kHelpFilters, "General::Opening Filters"), filters_(filters) {}
    void Store() override {}  // the filter dialogs save their changes themselves

protected:
    void OnLoad() override {
        auto* list = Ctrl<wxListBox>("IDC_CATEGORIES");
        // filters_ may be null; the list then stays empty and the buttons are disabled.
        if (filters_ && list)
            for (const std::string& name : LoadFilterGroupNames(filters_->profile)) list->Append(U(name));
        const std::pair<const char*, int> buttons[] = {{"IDC_FILTER_ADD", kFilterAdd},
                                                       {"IDC_FILTER_CHANGE", kFilterChange},
                                                       {"IDC_FILTER_REMOVE", kFilterRemove},
                                                       {"IDC_FILTER_RENAME", kFilterRename},
                                                       {"IDC_FILTER_RESTORE", kFilterRestore}};
        for (const auto& [name, button] : buttons) {
            wxWindow* w = Field(name);
            if (w && !filters_) w->Disable();
            // The init-capture makes a plain copy, as a structured binding cannot be captured
            // directly in C++17.
            Bind(
                wxEVT_BUTTON, [this, button = button](wxCommandEvent&) { Run(button); }, XRCID(name));
        }
    }

private:
    void Run(int button) {
        auto* list = Ctrl<wxListBox>("IDC_CATEGORIES");
        // The row's position serves as the group's index, so the list must keep the order in which
        // LoadFilterGroupNames gives the groups.
        const int group = list ? list->GetSelection() : wxNOT_FOUND;
        if (!filters_) return;
        // Restoring concerns the whole set of filters, so this button alone works without a
        // category selected.
        if (button == kFilterRestore) {
            // The user's own filters are lost for good: ask first.
            if (wxMessageBox("Restore the built-in opening filters? Your own filters are discarded.",
                             "Restore Defaults", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES)
                return;
        } else if (group == wxNOT_FOUND) {
            return;  // no category: nothing to open
        }
        RunOpeningFilterButton(this, *filters_, button, group);
        if (list) {
            // The names are read again because the dialog may have changed them. The loop stops at
            // the shorter of the two lists, so no row out of range is touched.
            const auto names = LoadFilterGroupNames(filters_->profile);
            for (size_t g = 0; g < names.size() && g < list->GetCount(); ++g) list->SetString(g, U(names[g]));
        }
    }
    OpeningFilterDialogContext* filters_;
};

// ---- Text ----
// The family the font system gives for a stored face name ("Courier New" may be drawn with
// another face); "" when it cannot tell.
std::string FaceInUse(const std::string& name) {
    std::string out;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return out;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Fontconfig expects both substitutions before a match: the configured rules first, then
    // defaults for whatever the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* family = nullptr;
        // The family string belongs to the match, so it is copied before the match is destroyed.
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
            out = reinterpret_cast<const char*>(family);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return out;
}

wxFont FontOf(const TextLogFont& f, int logPixelsY) {
    // An unknown resolution counts as 96 pixels per inch.
    const int ppi = logPixelsY > 0 ? logPixelsY : 96;
    // Turns a height in pixels, whose sign does not matter here, into points, rounded and at least
    // 1. At 96 pixels per inch a height of -13 is 9.75 points: (936 + 48) / 96 gives 10.
    const int points = std::max(1, (std::abs(f.height) * 72 + ppi / 2) / ppi);
    wxFont font(wxFontInfo(points).FaceName(U(f.faceName)));
    // Only two weights are told apart: 700 and above is bold, anything lighter stays normal.
    if (f.weight >= 700) font.SetWeight(wxFONTWEIGHT_BOLD);
    if (f.italic) font.SetStyle(wxFONTSTYLE_ITALIC);
    return font;
}

class CTextPage : public CPrefPage {
public:
    CTextPage(wxWindow* parent, PrefEnv& env) : CPrefPage(parent, env, "PrefText", kHelpText, "Text") {}
    void Store() override { m_.Store(env_); }

protected:
    void OnLoad() override {
        m_.Load(env_);
        BindCheck("IDC_TEXT_WRAP", env_.options.textWrap);
        if (auto* kind = Ctrl<wxChoice>("IDC_FONT_KIND")) {
            // No font is chosen at first, so ShowFace keeps the name and the buttons disabled
            // until the user picks one.
            kind->SetSelection(wxNOT_FOUND);
            kind->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowFace(); });
        }
        Bind(wxEVT_BUTTON, &CTextPage::OnChoose, this, XRCID("IDC_FONT_BROWSE"));
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                const int k = Kind();
                if (k < 0) return;
                // Index 0 is the editor's font and the other entry the text font. Only the model
                // changes here; Store hands it on with OK.
                TextModel::SetDefault(k == 0 ? m_.editorFont : m_.textFont, k == 0, env_.state.logPixelsY);
                ShowFace();
            },
            XRCID("IDC_FONT_DEFAULT"));
        CallAfter([this] { ShowFace(); });
    }

private:
    int Kind() const {
        auto* kind = Ctrl<wxChoice>("IDC_FONT_KIND");
        return kind ? kind->GetSelection() : wxNOT_FOUND;
    }
    // The face shown is the one the font system gives for the stored name.
    void ShowFace() {
        const int k = Kind();
        // With no kind selected the index is -1 and all three controls are greyed.
        for (const char* n : {"IDC_FONT_NAME", "IDC_FONT_BROWSE", "IDC_FONT_DEFAULT"})
            if (wxWindow* w = Field(n)) w->Enable(k >= 0);
        auto* name = Ctrl<wxTextCtrl>("IDC_FONT_NAME");
        if (!name) return;
        const TextLogFont& f = k == 0 ? m_.editorFont : m_.textFont;
        // The stored name, and the face drawn for it when that is another one.
        wxString shown = U(f.faceName);
        const std::string used = FaceInUse(f.faceName);
        // A stored "Courier New" drawn with "Liberation Mono" is shown as "Courier New (Liberation
        // Mono)". The addition is for display only, as the name box is not bound to the model.
        if (!used.empty() && used != f.faceName) shown += " (" + U(used) + ")";
        name->ChangeValue(shown);
    }
    void OnChoose(wxCommandEvent&) {
        const int k = Kind();
        if (k < 0) return;
        TextLogFont& f = k == 0 ? m_.editorFont : m_.textFont;
        wxFont font = FontOf(k == 0 ? env_.host.EditorFont() : env_.state.view.textLogFont, env_.state.logPixelsY);
        // On false the model keeps the font it had.
        if (!ChooseTextFont(this, font, k == 0)) return;
        const int ppi = env_.state.logPixelsY > 0 ? env_.state.logPixelsY : 96;
        f.faceName = S(font.GetFaceName());
        // The reverse of FontOf: 12 points at 96 pixels per inch make 16 pixels, stored as -16,
        // which FontOf reads back as 12. The minus sign follows the LOGFONT convention for a
        // character height without the leading.
        f.height = -MulDiv(font.GetPointSize(), ppi, 72);
        // The weight is reduced to bold or normal, in step with the limit of 700 in FontOf.
        f.weight = font.GetWeight() == wxFONTWEIGHT_BOLD ? 700 : 400;
        f.italic = font.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
        ShowFace();
    }
    TextModel m_;
};

// ---- Text::RTF Editor ----
class CRTFOptionPage : public CPrefPage {
public:
    CRTFOptionPage(wxWindow* parent, PrefEnv& env) : CPrefPage(parent, env, "PrefRtf", kHelpRtf, "Text::RTF Editor") {}
    void Store() override { m_.Store(env_); }

protected:
    void OnLoad() override {
        m_.Load(env_);
        BindIndex("IDC_RTF_WRAP", m_.wrap);
        BindIndex("IDC_RTF_UNIT", m_.unit);
        BindCheck("IDC_WORD_SEL", m_.wordSelection);
        // The array holds the margins in the order left, top, right, bottom. They stay text as
        // typed, so an entry that is no number reaches the check unchanged.
        BindText("IDC_MARGIN_LEFT", m_.margins[0]);
        BindText("IDC_MARGIN_TOP", m_.margins[1]);
        BindText("IDC_MARGIN_RIGHT", m_.margins[2]);
        BindText("IDC_MARGIN_BOTTOM", m_.margins[3]);
    }
    FieldError CheckValues() override { return m_.Check(env_); }

private:
    RtfModel m_;
};

// ---- Image, Image::Raw Format ----
class CImagePage : public CPrefPage {
public:
    CImagePage(wxWindow* parent, PrefEnv& env) : CPrefPage(parent, env, "PrefImage", kHelpImage, "Image") {}
    void Store() override { m_.Store(env_); }

protected:
    void OnLoad() override {
        m_.Load(env_);
        // The fit box drives the model's wrap field.
        BindCheck("IDC_FIT", m_.wrap);
        BindIndex("IDC_BACKGROUND", m_.background);
    }

private:
    ImageModel m_;
};

class CRawPage : public CPrefPage {
public:
    CRawPage(wxWindow* parent, PrefEnv& env) : CPrefPage(parent, env, "PrefRaw", kHelpRaw, "Image::Raw Format") {}
    void Store() override { m_.Store(env_); }

protected:
    void OnLoad() override {
        m_.Load(env_);
        // The three indexes are positions in the resource's choices, so reordering the entries
        // there changes what a stored number selects.
        BindIndex("IDC_WHITE_BALANCE", m_.whiteBalance);
        BindCheck("IDC_CAMERA_MATRIX", m_.cameraMatrix);
        BindIndex("IDC_QUALITY", m_.quality);
        BindIndex("IDC_HIGHLIGHT", m_.highlight);
    }

private:
    RawModel m_;
};

// ---- FTP ----
class CFTPOptionPage : public CPrefPage {
public:
    CFTPOptionPage(wxWindow* parent, PrefEnv& env) : CPrefPage(parent, env, "PrefFtp", kHelpFtp, "FTP") {}
    void Store() override { m_.Store(env_); }

protected:
    void OnLoad() override {
        m_.Load(env_);
        BindCheck("IDC_CONNECT_SOUND", m_.connectSound);
        // A path binding gets a PathBox, which ChooseWave and ChooseLog look up by this same name.
        BindPath("IDC_CONNECT_WAVE", m_.connectWave);
        BindCheck("IDC_END_SOUND", m_.endSound);
        BindPath("IDC_END_WAVE", m_.endWave);
        BindCheck("IDC_LOG", m_.log);
        BindPath("IDC_LOG_NAME", m_.logName);
        BindCheck("IDC_LOG_CLEAR", m_.logClear);
        BindCheck("IDC_PROGRESS", m_.progress);
        BindCheck("IDC_PREVIEW_PROGRESS", m_.previewProgress);
        BindCheck("IDC_STATUS", m_.status);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseWave("IDC_CONNECT_WAVE"); }, XRCID("IDC_CONNECT_BROWSE"));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseWave("IDC_END_WAVE"); }, XRCID("IDC_END_BROWSE"));
        Bind(wxEVT_BUTTON, &CFTPOptionPage::ChooseLog, this, XRCID("IDC_LOG_BROWSE"));
    }
    FieldError CheckValues() override { return m_.Check(); }

private:
    void ChooseWave(const char* field) {
        std::string documents;
        GetMyDocumentsPath(documents);
        // The chooser opens in the sound folder used last, or in the documents folder while none
        // is recorded.
        const std::string start = env_.profile.GetString("Sound", "Dir", documents);
        gui::FileChoice choice{"Get List File Name",
                               start,
                               {},
                               "Wave (*.wav)|*.wav;*.WAV|All files (*.*)|*",
                               wxFD_OPEN | wxFD_FILE_MUST_EXIST};
        const std::optional<std::filesystem::path> chosen = gui::ChooseFile(this, choice);
        if (!chosen) return;
        const std::string path = chosen->native();
        // The choice goes into the box only. The model takes it when the page is next read, and it
        // is stored with OK.
        if (gui::PathBox* box = PathBoxOf(field)) box->Set(path);
        // The folder is kept now, even when the sheet is then cancelled.
        RememberSoundFolder(env_.profile, path);
    }
    void ChooseLog(wxCommandEvent&) {
        gui::PathBox* box = PathBoxOf("IDC_LOG_NAME");
        if (!box) return;
        // Starts from what the box holds now, including an edit that is not stored yet.
        const LogPathParts parts = SplitLogPath(box->Get().native(), GetLogFolder().string());
        gui::FileChoice choice{"Get Log File Name", parts.folder, parts.file,
                               "Log (*.txt)|*.txt;*.log|All files (*.*)|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
        const std::optional<std::filesystem::path> answer = gui::ChooseFile(this, choice);
        if (!answer) return;
        const std::optional<std::filesystem::path> chosen = SaveNameWithExtension(this, *answer, ".log");
        // Without a final name the box keeps its old path.
        if (chosen) box->Set(*chosen);
    }
    FtpModel m_;
};

class CFTPConnection : public CPrefPage {
public:
    CFTPConnection(wxWindow* parent, PrefEnv& env)
        : CPrefPage(parent, env, "PrefConnection", kHelpConnection, "FTP::Connection") {}
    void Store() override { m_.Store(env_); }

protected:
    void OnLoad() override {
        m_.Load(env_);
        BindCheck("IDC_KEEP_ALIVE", m_.keepAlive);
        BindCheck("IDC_PASSIVE", m_.passive);
        BindText("IDC_RETRY", m_.retry);
        BindText("IDC_WAIT", m_.wait);
        BindText("IDC_TIMEOUT", m_.timeout);
        // Fills the boxes before AttachSpin takes its starting values from them, as on the view
        // page.
        ToControls();
        AttachSpin(this, "IDC_RETRY", "IDC_RETRY_SPIN", 0, 100);
        AttachSpin(this, "IDC_WAIT", "IDC_WAIT_SPIN", 0, 100);
        AttachSpin(this, "IDC_TIMEOUT", "IDC_TIMEOUT_SPIN", 0, 100);
    }
    FieldError CheckValues() override { return m_.Check(); }

private:
    ConnectionModel m_;
};

class CFTPTransferOptionPage : public CPrefPage {
public:
    CFTPTransferOptionPage(wxWindow* parent, PrefEnv& env)
        : CPrefPage(parent, env, "PrefTransfer", kHelpTransfer, "FTP::Transfer") {}
    void Store() override { m_.Store(env_); }

protected:
    void OnLoad() override {
        m_.Load(env_);
        BindText("IDC_DOWNLOAD_RETRY", m_.downloadRetry);
        BindText("IDC_RENAME", m_.rename);
        BindCheck("IDC_DOWNLOAD_TEMP", m_.downloadTemp);
        BindCheck("IDC_SERVER_TIME", m_.serverTime);
        BindText("IDC_UPLOAD_RETRY", m_.uploadRetry);
        BindCheck("IDC_UPLOAD_TEMP", m_.uploadTemp);
        BindText("IDC_EXTENSION", m_.extension);
        // Needed before the two AttachSpin calls, which read their boxes.
        ToControls();
        AttachSpin(this, "IDC_DOWNLOAD_RETRY", "IDC_DOWNLOAD_SPIN", 0, 100);
        AttachSpin(this, "IDC_UPLOAD_RETRY", "IDC_UPLOAD_SPIN", 0, 100);
        if (auto* list = Ctrl<wxListCtrl>("IDC_SUGGESTIONS")) {
            list->InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT, 200);
            // Inserting at the current count appends, so the suggestions keep their order.
            for (const std::string& s : AsciiExtensionSuggestions()) list->InsertItem(list->GetItemCount(), U(s));
        }
        Bind(wxEVT_BUTTON, &CFTPTransferOptionPage::OnAdd, this, XRCID("IDC_ADD"));
    }
    FieldError CheckValues() override { return m_.Check(); }

private:
    void OnAdd(wxCommandEvent&) {
        auto* list = Ctrl<wxListCtrl>("IDC_SUGGESTIONS");
        if (!list) return;
        // Reads the page first, so the extensions are added to what the user has typed and the
        // other edits survive the ToControls below.
        FromControls();
        std::vector<std::string> selected;
        // The search starts before the first row and goes on from the row found last; -1 means
        // there are no more selected rows.
        for (long i = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
             i = list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            selected.push_back(S(list->GetItemText(i)));
        m_.extension = AppendExtensions(m_.extension, selected);
        ToControls();
    }
    TransferModel m_;
};

}  // namespace

// ---- the sheet ----

CPreferenceSheet::CPreferenceSheet(wxWindow* parent, const wxString& title, PrefEnv& env) : env_(env) {
    // Must come before Create, which builds the book in the style chosen here.
    SetSheetStyle(wxPROPSHEET_TREEBOOK);
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    CreateButtons(wxOK | wxCANCEL | wxHELP);  // no Apply: OK stores
    // The book exists only after Create, so the handlers that check and load pages are bound to it
    // here.
    GetBookCtrl()->Bind(wxEVT_TREEBOOK_PAGE_CHANGING, &CPreferenceSheet::OnChanging, this);
    GetBookCtrl()->Bind(wxEVT_TREEBOOK_PAGE_CHANGED, &CPreferenceSheet::OnChanged, this);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& e) {
            // Skipping passes the click on to the dialog's own OK handling, which closes the
            // sheet. When a check or the saving fails the click ends here and the sheet stays
            // open.
            if (CheckAndStore()) e.Skip();
        },
        wxID_OK);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            const int sel = GetBookCtrl()->GetSelection();
            // The current page's number picks the help topic, since entries_ runs in step with the
            // book; showHelp may be unset.
            if (sel >= 0 && static_cast<size_t>(sel) < entries_.size() && showHelp) showHelp(entries_[sel].helpId);
        },
        wxID_HELP);
}

void CPreferenceSheet::AddEntry(Entry entry) {
    auto* book = static_cast<wxTreebook*>(GetBookCtrl());
    // The part before "::" only marks a page as a child: "General::View Windows" has the mark at
    // 7, and the text from 9 on, "View Windows", is the label. The book hangs a child under the
    // top-level page added last, so the parent must be added before its children.
    const int sep = entry.caption.Find("::");
    if (sep == wxNOT_FOUND)
        book->AddPage(entry.window, entry.caption);
    else
        book->AddSubPage(entry.window, entry.caption.Mid(sep + 2));
    // An entry's index must equal its page's index in the book, as the code below uses one for the
    // other. Pages therefore go in through this method and at the end.
    entries_.push_back(std::move(entry));
}

// The page is both the window in the book and the object that checks and stores, so the two
// callbacks stay empty.
void CPreferenceSheet::AddPrefPage(CPrefPage* page) { AddEntry({page, page, page->HelpId(), {}, {}, page->Caption()}); }

void CPreferenceSheet::AddStandardPages(OpeningFilterDialogContext* filters,
                                        std::function<wxWindow*(wxWindow* parent)> makeEditorPage,
                                        std::function<bool()> editorOk, std::function<void()> editorStore) {
    wxBookCtrlBase* book = GetBookCtrl();
    // The pages get the book as parent, and the toolkit destroys them with it. Their order here
    // gives the order and the nesting in the tree.
    AddPrefPage(new CShowOptions(book, env_));
    AddPrefPage(new CViewOptions(book, env_));
    AddPrefPage(new CFilterPage(book, env_, filters));
    AddPrefPage(new CTextPage(book, env_));
    if (makeEditorPage) {
        // The editor's page is made inside this one when first shown.
        auto* holder = new wxPanel(book);
        holder->SetSizer(new wxBoxSizer(wxVERTICAL));
        // This entry has no CPrefPage, so the callbacks take the place of its check and store, and
        // LoadPage calls makeEditorPage to fill the holder.
        AddEntry({holder, nullptr, kHelpEditor, std::move(editorOk), std::move(editorStore), "Text::HTML and Syntax",
                  std::move(makeEditorPage)});
    }
    AddPrefPage(new CRTFOptionPage(book, env_));
    AddPrefPage(new CImagePage(book, env_));
    AddPrefPage(new CRawPage(book, env_));
    AddPrefPage(new CFTPOptionPage(book, env_));
    AddPrefPage(new CFTPConnection(book, env_));
    AddPrefPage(new CFTPTransferOptionPage(book, env_));
    // Pages make their controls when first shown: room for the tallest page from the start.
    book->SetMinSize(FromDIP(wxSize(640, 600)));
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].caption.Find("::") == wxNOT_FOUND) static_cast<wxTreebook*>(book)->ExpandNode(i);
}

CPrefPage* CPreferenceSheet::PageAt(size_t index) const {
    // Null for an index out of range, and also for the editor's entry, which has no CPrefPage.
    return index < entries_.size() ? entries_[index].page : nullptr;
}

CPrefPage* CPreferenceSheet::FindPage(const wxString& caption) const {
    for (const Entry& e : entries_)
        if (e.caption == caption) return e.page;
    return nullptr;
}

// True when the page at `index` does not pass: the user is told, and with `select` the page is
// brought up with the focus on the field.
bool CPreferenceSheet::Fails(size_t index, bool select) {
    Entry& e = entries_[index];
    // An entry without a CPrefPage passes here; CheckAndStore asks its ok callback instead.
    if (!e.page) return false;
    // Reads the controls into the model on the way, so the values stored later are the ones
    // checked here.
    const FieldError err = e.page->ReadAndCheck();
    if (!err) return false;
    // ChangeSelection sends no page events, so the switch does not run the check in OnChanging
    // again.
    if (select && GetBookCtrl()->GetSelection() != static_cast<int>(index)) GetBookCtrl()->ChangeSelection(index);
    if (showMessage)
        showMessage(U(err.message));
    else
        wxMessageBox(U(err.message), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
    if (wxWindow* field = e.page->Field(err.field)) {
        // Once the message is gone (the toolkit gives the focus back to where the click was).
        auto focus = [field = wxWeakRef<wxWindow>(field)] {
            // The weak reference turns null if the field is destroyed before the postponed call
            // runs.
            if (!field) return;
            field->SetFocus();
            if (auto* text = dynamic_cast<wxTextCtrl*>(field.get())) text->SelectAll();
        };
        focus();
        CallAfter(focus);
    }
    return true;
}

bool CPreferenceSheet::CheckAndStore() {
    const int current = GetBookCtrl()->GetSelection();
    // The page in view comes first, so the user hears of a mistake there before being taken to
    // another page.
    if (current >= 0 && static_cast<size_t>(current) < entries_.size() && Fails(current, true)) return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Pages not yet loaded pass at once, so this pass does not build any controls.
        if (entries_[i].page && Fails(i, true)) return false;
        // The editor's callback is asked only when its entry counts as shown.
        if (!entries_[i].page && Shown(entries_[i]) && entries_[i].ok && !entries_[i].ok()) {
            GetBookCtrl()->ChangeSelection(i);
            return false;
        }
    }
    std::vector<std::string> problems;
    // Points at the local list while the pages store, so that a store can report a problem. It
    // must be reset before this function returns and the list is gone.
    env_.storeProblems = &problems;
    // Taken before the first store changes anything, for PutBack when the file cannot be written.
    const AppliedSettings before = AppliedSettings::Take(env_);
    bool saved = true;
    {
        plat::Profile::Batch batch(env_.profile);
        for (Entry& e : entries_) {
            // The model of a page never loaded has not been filled from the environment, and
            // storing it would write its initial values over the user's settings.
            if (e.page && e.page->Loaded()) e.page->Store();
            if (!e.page && Shown(e) && e.store) e.store();
        }
        // Written here, not silently at the batch's end: a file that cannot be written is said.
        std::string error;
        saved = env_.profile.Save(&error);
        if (!saved)
            problems.push_back("The settings could not be saved" + (error.empty() ? std::string(".") : ": " + error));
    }
    env_.storeProblems = nullptr;
    // Nothing was written: the program goes on with the values it had; the pages keep theirs.
    if (!saved) before.PutBack(env_);
    // Only a store without problems returns true and lets the sheet close. After any problem the
    // messages are shown together, one to a line, and the sheet stays open.
    if (problems.empty()) return true;
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
    if (showMessage)
        showMessage(U(text));
    else
        wxMessageBox(U(text), GetTitle(), wxOK | wxICON_ERROR, this);
    return false;
}

bool CPreferenceSheet::Show(bool show) {
    const bool changed = wxPropertySheetDialog::Show(show);
    // The page in view gets its controls once the window is up, before it first paints: made
    // earlier, every control would take its look twice (once more when the window maps).
    if (show) LoadPage(GetBookCtrl()->GetSelection());
    return changed;
}

void CPreferenceSheet::LoadPage(int index) {
    // The index is negative when the book has no page selected.
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
    Entry& e = entries_[index];
    if (e.page) {
        // Repeated visits cost nothing, as the page builds its controls on the first call only.
        e.page->EnsureLoaded();
    } else if (e.make && !e.made) {
        // Set before the call, so a page that could not be made is not tried again at each visit.
        e.made = true;
        if (wxWindow* content = e.make(e.window)) {
            e.window->GetSizer()->Add(content, 1, wxEXPAND);
            e.window->Layout();
        }
    }
}

void CPreferenceSheet::OnChanging(wxBookCtrlEvent& event) {
    const int old = event.GetOldSelection();
    // The old page is still in view, so Fails need not select it; the veto then keeps it there. An
    // old index of -1, with no page to leave, passes.
    if (old >= 0 && static_cast<size_t>(old) < entries_.size() && Fails(old, false)) {
        event.Veto();
        return;
    }
    event.Skip();
}

void CPreferenceSheet::OnChanged(wxBookCtrlEvent& event) {
    // Show loads the page the sheet opens with; the others get their controls here, when first
    // selected.
    LoadPage(event.GetSelection());
    event.Skip();
}

}  // namespace orv::prefs
