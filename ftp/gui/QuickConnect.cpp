/*
 * Builds the quick connect form from its XRC panel and keeps it in step with a QuickConnectModel.
 * An edit normally travels from control through ReadForm into the model's fields and then to
 * Store; a change made by the model comes back through FillList and ShowFields, in that order.
 * While the form writes to its own controls, showing_ keeps the text handlers from taking that for
 * typing. Connecting, saving and disconnecting reach the site tree through the host methods near
 * the end. MakeFtpServerPage stacks the tree above the form and divides the height between them.
 */
#include "ftp/gui/QuickConnect.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/collpane.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <mutex>

#include "common/gui/BrowseFolderDlg.h"
#include "ftp/gui/FtpTreeView.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

void InitFtpQuickXmlResource();  // made by wxrc from resources/Orvix/ftpquick.xrc

namespace orv::ftp::gui {

namespace {
wxString U(const std::string& s) { return orv::gui::ShownText(s); }

// Each name here gets the same text handler in the constructor, where IDC_NAME branches off
// because it also renames the site's row in the list.
constexpr const char* kTextFields[] = {"IDC_NAME",    "IDC_ADDRESS", "IDC_FTP_FOLDER", "IDC_LOCAL_FOLDER",
                                       "IDC_PORT",    "IDC_USER",    "IDC_PASSWORD",   "IDC_ACCOUNT",
                                       "IDC_FW_HOST", "IDC_FW_PORT", "IDC_FW_USER",    "IDC_FW_PASSWORD"};
// Counts the radio buttons IDC_FW_TYPE0 to IDC_FW_TYPE7; the number at the end of the name is the
// value kept in firewallType, and -1 means none is set.
constexpr int kFirewallTypes = 8;

// Climbs the parent chain, so a window counts as inside itself. A null window gives false, which
// covers focus going to nothing the toolkit knows.
bool IsInside(wxWindow* w, wxWindow* ancestor) {
    for (; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}
}  // namespace

// The order matters: the panel must be loaded before Control can find anything, the model must
// exist before ShowFields, and the rows must be measured while they are still horizontal.
CQuickConnect::CQuickConnect(wxWindow* parent, plat::Profile& profile, CFTPTreeView& tree, QuickConnectWiring wiring)
    : wxScrolled<wxPanel>(parent, wxID_ANY), profile_(profile), tree_(tree), wiring_(std::move(wiring)) {
    // The XRC handlers and the resource are registered for the whole process, so a second form
    // must not register them again.
    static std::once_flag once;
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitFtpQuickXmlResource();
    });
    SetName("QuickConnect");
    SetBackgroundColour(*wxWHITE);
    panel_ = wxXmlResource::Get()->LoadPanel(this, "IDD_QUICK_CONNECT");
    panel_->SetBackgroundColour(*wxWHITE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel_, 1, wxEXPAND);
    SetSizer(sizer);
    SetScrollRate(0, 10);

    model_ = std::make_unique<QuickConnectModel>(tree_.Model(), static_cast<QuickConnectHost&>(*this),
                                                 profile_.GetInt("FTP", "Passive", 1));
    // Any stored value other than 1 falls back to 0, so the field holds just the two values the
    // radio pair can show.
    model_->fields.fileList = profile_.GetInt("FTP", "File List", 0) == 1 ? 1 : 0;
    list_ = static_cast<wxComboBox*>(Control("IDC_SITE_LIST"));
    logonSection_ = static_cast<wxCollapsiblePane*>(Control("IDC_LOGON_SECTION"));
    firewallSection_ = static_cast<wxCollapsiblePane*>(Control("IDC_FIREWALL_SECTION"));
    for (const char* pw : {"IDC_PASSWORD", "IDC_FW_PASSWORD"})
        static_cast<wxTextCtrl*>(Control(pw))->SetMaxLength(long(kQuickPasswordMax));
    for (const char* bold : {"IDC_HINT"}) Control(bold)->SetFont(Control(bold)->GetFont().Bold());
    for (wxCollapsiblePane* section : {logonSection_, firewallSection_}) {
        // The section's title is bold, its fields are not.
        const wxFont normal = section->GetFont();
        section->SetFont(normal.Bold());
        section->GetPane()->SetFont(normal);
        section->GetPane()->SetBackgroundColour(*wxWHITE);
        // Opening or closing a section changes the height the form needs, so Relayout has to run
        // and may tell the page.
        section->Bind(wxEVT_COLLAPSIBLEPANE_CHANGED, [this](wxCollapsiblePaneEvent&) { Relayout(); });
    }

    // The rows that put controls side by side; in a narrow pane they stack instead of running
    // past the right edge (the form scrolls only up and down).
    std::function<void(wxSizer*, int)> collect = [&](wxSizer* sizer, int indent) {
        // Walks the sizer tree and adds up what lies to the left and right of each level. For
        // example, a row 200 wide, without borders of its own, in a static box with a 5 pixel
        // border on both sides gets indent 10 + 16 = 26, so it needs 226 to stay side by side.
        if (!sizer) return;
        auto* box = dynamic_cast<wxBoxSizer*>(sizer);
        // A static box sizer is itself a wxBoxSizer, so it is ruled out by name; its contents are
        // still visited below.
        if (box && !dynamic_cast<wxStaticBoxSizer*>(sizer) && box->GetOrientation() == wxHORIZONTAL) {
            Row row{box, box->CalcMin().x + indent, {}};
            // Stacking overwrites the item flags, so the first ones are kept, in child order, to
            // be put back when the pane widens.
            for (wxSizerItem* item : box->GetChildren()) row.flags.push_back(item->GetFlag());
            rows_.push_back(std::move(row));
        }
        const int inner = indent + (dynamic_cast<wxStaticBoxSizer*>(sizer) ? 16 : 0);
        for (wxSizerItem* item : sizer->GetChildren()) {
            // A border counts once for each horizontal side it applies to: 5 with wxLEFT alone
            // adds 5, with both sides 10.
            const int border =
                item->GetBorder() * ((item->GetFlag() & wxLEFT ? 1 : 0) + (item->GetFlag() & wxRIGHT ? 1 : 0));
            if (item->IsSizer()) collect(item->GetSizer(), inner + border);
            // A collapsible section's fields hang on the sizer of its inner pane, which a walk
            // over the outer sizers alone would miss.
            if (auto* section = dynamic_cast<wxCollapsiblePane*>(item->GetWindow()))
                collect(section->GetPane()->GetSizer(), inner + border + 8);
        }
    };
    collect(panel_->GetSizer(), 0);
    // The full text is kept because Wrap writes line breaks into the label; each new width starts
    // again from this copy.
    hintText_ = orv::gui::TextFromToolkit(Control("IDC_HINT")->GetLabel());
    localFolderBox_.Attach(static_cast<wxTextCtrl*>(Control("IDC_LOCAL_FOLDER")));
    ftpFolderBox_.Attach(static_cast<wxTextCtrl*>(Control("IDC_FTP_FOLDER")));
    std::replace(hintText_.begin(), hintText_.end(), '\n', ' ');  // wrapped again to the width
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // Skipping lets the scrolled window handle the size event as well.
        e.Skip();
        FitRowsToWidth(e.GetSize().x);
    });

    // Typing: every field goes into the record it edits; a user or password typed chooses the
    // named logon, a firewall host typed chooses the firewall.
    for (const char* name : kTextFields) {
        // A std::string copy makes the comparisons in the handler compare characters, not
        // pointers.
        const std::string n = name;
        Control(name)->Bind(wxEVT_TEXT, [this, n](wxCommandEvent&) {
            if (showing_) return;
            if (n == "IDC_NAME") {
                ReadForm();
                model_->NameChanged();
                const int at = model_->fields.siteIndex;
                // No site may be chosen, which gives -1, so the index is checked before the row's
                // text is replaced and the row selected again.
                if (at >= 0 && unsigned(at) < list_->GetCount()) {
                    list_->SetString(unsigned(at), U(model_->Entries()[size_t(at)].text));
                    list_->SetSelection(at);
                }
                return;
            }
            Changed(n == "IDC_USER" || n == "IDC_PASSWORD", n == "IDC_FW_HOST");
        });
    }
    for (const char* name : {"IDC_SAVE_PASSWORD", "IDC_SAVE_FW_PASSWORD", "IDC_PASSIVE"})
        Control(name)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Changed(false, false); });
    for (const char* name : {"IDC_ANONYMOUS", "IDC_NAMED_LOGON", "IDC_NO_FIREWALL", "IDC_FIREWALL"})
        Control(name)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            // Changed refreshes the enabled state just for typed logon fields, so the radio
            // buttons ask for it themselves.
            Changed(false, false);
            EnableLogonBoxes();
        });
    // The firewall types are read into the fields; the next store takes them.
    for (int k = 0; k < kFirewallTypes; ++k)
        Control(("IDC_FW_TYPE" + std::to_string(k)).c_str())->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            ReadForm();
        });
    for (const char* name : {"IDC_FILE_LIST1", "IDC_FILE_LIST2"})
        Control(name)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            ReadForm();
            // The list style is a program setting as well as a field, so it goes to the profile at
            // once; the constructor reads it back.
            profile_.WriteInt("FTP", "File List", model_->fields.fileList);
        });
    list_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSiteChosen(list_->GetSelection()); });
    Control("IDC_ADDRESS")->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnConnect(); });
    Control("wxID_OK")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnect(); });
    Control("IDC_NEW")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNew(); });
    Control("IDC_DELETE")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    Control("IDC_BROWSE")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Reading first keeps edits in the other fields and starts the dialog at the folder now in
        // the box. An empty answer leaves the model's record unstored and the form as it was.
        ReadForm();
        const std::string chosen = BrowseForFolder(this, "Select Folder", model_->fields.localFolder, true);
        if (chosen.empty()) return;
        model_->fields.localFolder = chosen;
        model_->Store();
        ShowFields();
    });
    // Return in the site list connects as in the address.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if ((e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) && FindFocus() == list_) {
            OnConnect();
            return;
        }
        e.Skip();
    });
    // While a control of the form has the focus the frame's accelerators stand aside.
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& e) {
        e.Skip();
        if (wiring_.keysInForm && !IsBeingDeleted()) wiring_.keysInForm(true);
    });
    WatchFocus(panel_);
    ShowFields();
    Relayout();
}

CQuickConnect::~CQuickConnect() = default;

// Kill-focus events do not travel up to parents, unlike the child-focus event bound in the
// constructor, so the handler is bound to the whole subtree. Controls added later would need their
// own call.
void CQuickConnect::WatchFocus(wxWindow* w) {
    w->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        wxWindow* top = wxGetTopLevelParent(this);
        // Focus also moves while windows are being torn down; the callback must not run then.
        if (IsBeingDeleted() || (top && top->IsBeingDeleted())) return;
        // The event's window is the one gaining the focus. Moving from the address to the port
        // stays inside the form and reports nothing; moving to the tree reports false.
        if (wiring_.keysInForm && !IsInside(e.GetWindow(), this)) wiring_.keysInForm(false);
    });
    for (wxWindow* child : w->GetChildren()) WatchFocus(child);
}

// Searches all descendants, including those in the collapsible sections, and gives null for an
// unknown name. Callers use the result unchecked, so each name used here must exist in the XRC
// panel.
wxWindow* CQuickConnect::Control(const char* name) const { return panel_->FindWindow(XRCID(name)); }

void CQuickConnect::FitRowsToWidth(int width) {
    if (width <= 0) return;
    bool changed = false;
    // Leaves 16 pixels of margin but never wraps below 40: width 300 gives 284, width 50 gives 40.
    const int hintWidth = std::max(width - 16, 40);
    if (hintWidth != hintWidth_) {
        hintWidth_ = hintWidth;
        auto* hint = static_cast<wxStaticText*>(Control("IDC_HINT"));
        hint->SetLabel(U(hintText_));
        hint->Wrap(hintWidth);
        changed = true;
    }
    int needed = 0;
    // The widest row decides for all of them. With rows needing 226 and 310, a width of 300 stacks
    // both, so the form never mixes the two layouts.
    for (const Row& row : rows_) needed = std::max(needed, row.sideBySide);
    const bool stack = width < needed;
    if (stack != stacked_) {
        stacked_ = stack;
        changed = true;
        for (const Row& row : rows_) {
            row.sizer->SetOrientation(stack ? wxVERTICAL : wxHORIZONTAL);
            // Stacked, every control takes the row's width.
            size_t k = 0;
            for (wxSizerItem* item : row.sizer->GetChildren()) {
                const int flags = k < row.flags.size() ? row.flags[k] : item->GetFlag();
                // Centring vertically means nothing in a vertical sizer, and the gap to the
                // right-hand neighbour becomes a gap below. Going back restores the saved flags
                // unchanged.
                item->SetFlag(stack ? (flags & ~(wxALIGN_CENTER_VERTICAL | wxRIGHT)) | wxEXPAND | wxBOTTOM : flags);
                ++k;
            }
        }
    }
    // The layout waits until the size event is done, since laying out inside it could raise
    // further size events. An unchanged width finds nothing changed and stops here.
    if (changed) CallAfter([this] { Relayout(); });
}

// Works from the inside out: the panel, then the scrolled window's sizer, then the scroll range.
// The callback runs just when the needed height differs from the last one, which keeps it from
// looping with the page's own layout.
void CQuickConnect::Relayout() {
    panel_->Layout();
    Layout();
    FitInside();
    if (const int whole = WholeHeight(); whole != wholeHeight_) {
        wholeHeight_ = whole;
        if (onWholeHeightChanged) onWholeHeightChanged();
    }
}

// This is the height the contents ask for, not the height the form has now, so it stays meaningful
// while the form is scrolled.
int CQuickConnect::WholeHeight() const { return panel_->GetSizer() ? panel_->GetSizer()->CalcMin().y : 0; }

void CQuickConnect::InitFromSiteTree() {
    // A model already filled is left alone, so a repeated call does not overwrite what the user
    // has entered.
    if (model_->Filled()) return;
    model_->InitFromSiteTree(tree_.CurrentItem());
    FillList();
    ShowFields();
}

// Clearing the list drops its selection, so callers follow with ShowFields to select siteIndex
// again. A ReadForm in between would take -1 as the chosen site.
void CQuickConnect::FillList() {
    showing_ = true;
    list_->Clear();
    for (const QuickConnectEntry& e : model_->Entries()) list_->Append(U(e.text));
    showing_ = false;
}

// Copies the whole form over the model's fields, not just the control that changed. Nothing is
// stored here; callers do that, or leave it to the next store.
void CQuickConnect::ReadForm() {
    QuickConnectFields& f = model_->fields;
    auto text = [this](const char* name) {
        return orv::gui::TextFromToolkit(static_cast<wxTextCtrl*>(Control(name))->GetValue());
    };
    auto checked = [this](const char* name) { return static_cast<wxCheckBox*>(Control(name))->GetValue() ? 1 : 0; };
    auto radio = [this](const char* name) { return static_cast<wxRadioButton*>(Control(name))->GetValue(); };
    f.siteIndex = list_->GetSelection();
    f.name = text("IDC_NAME");
    f.address = text("IDC_ADDRESS");
    f.fileList = radio("IDC_FILE_LIST2") ? 1 : 0;
    f.ftpFolder = ftpFolderBox_.Get().native();
    f.localFolder = localFolderBox_.Get().native();
    f.port = text("IDC_PORT");
    f.passive = checked("IDC_PASSIVE");
    f.logon = radio("IDC_NAMED_LOGON") ? 1 : 0;
    f.user = text("IDC_USER");
    f.password = text("IDC_PASSWORD");
    f.savePassword = checked("IDC_SAVE_PASSWORD");
    f.account = text("IDC_ACCOUNT");
    f.firewall = radio("IDC_FIREWALL") ? 1 : 0;
    f.firewallHost = text("IDC_FW_HOST");
    f.firewallPort = text("IDC_FW_PORT");
    f.firewallUser = text("IDC_FW_USER");
    f.firewallPassword = text("IDC_FW_PASSWORD");
    f.saveFirewallPassword = checked("IDC_SAVE_FW_PASSWORD");
    // Reset first, so that with no type button set the field says none instead of keeping the
    // previous type.
    f.firewallType = -1;
    for (int k = 0; k < kFirewallTypes; ++k)
        if (radio(("IDC_FW_TYPE" + std::to_string(k)).c_str())) f.firewallType = k;
}

void CQuickConnect::ShowFields() {
    const QuickConnectFields& f = model_->fields;
    showing_ = true;
    auto text = [this](const char* name, const std::string& v) {
        auto* t = static_cast<wxTextCtrl*>(Control(name));
        // Text is replaced just when it differs, so the caret stays put in the box being typed in.
        // ChangeValue, unlike SetValue, sends no text event.
        if (orv::gui::TextFromToolkit(t->GetValue()) != v) t->ChangeValue(orv::gui::ToolkitText(v));
    };
    auto path = [](orv::gui::PathBox& box, const std::string& v) {
        if (box.Get().native() != v) box.Set(v);
    };
    auto check = [this](const char* name, int v) { static_cast<wxCheckBox*>(Control(name))->SetValue(v != 0); };
    auto radio = [this](const char* name, bool v) {
        // Setting one button clears the others of its group, so false needs no action.
        if (v) static_cast<wxRadioButton*>(Control(name))->SetValue(true);
    };
    if (list_->GetSelection() != f.siteIndex) list_->SetSelection(f.siteIndex);
    text("IDC_NAME", f.name);
    text("IDC_ADDRESS", f.address);
    radio("IDC_FILE_LIST1", f.fileList == 0);
    radio("IDC_FILE_LIST2", f.fileList == 1);
    path(ftpFolderBox_, f.ftpFolder);
    path(localFolderBox_, f.localFolder);
    text("IDC_PORT", f.port);
    check("IDC_PASSIVE", f.passive);
    radio("IDC_ANONYMOUS", f.logon == 0);
    radio("IDC_NAMED_LOGON", f.logon == 1);
    text("IDC_USER", f.user);
    text("IDC_PASSWORD", f.password);
    check("IDC_SAVE_PASSWORD", f.savePassword);
    text("IDC_ACCOUNT", f.account);
    radio("IDC_NO_FIREWALL", f.firewall == 0);
    radio("IDC_FIREWALL", f.firewall == 1);
    text("IDC_FW_HOST", f.firewallHost);
    text("IDC_FW_PORT", f.firewallPort);
    text("IDC_FW_USER", f.firewallUser);
    text("IDC_FW_PASSWORD", f.firewallPassword);
    check("IDC_SAVE_FW_PASSWORD", f.saveFirewallPassword);
    for (int k = 0; k < kFirewallTypes; ++k) {
        auto* r = static_cast<wxRadioButton*>(Control(("IDC_FW_TYPE" + std::to_string(k)).c_str()));
        // A radio group always shows one: without a type none of them stays set.
        if (k == f.firewallType)
            r->SetValue(true);
        else if (f.firewallType < 0 && r->GetValue())
            r->SetValue(false);
    }
    showing_ = false;
    EnableLogonBoxes();
}

void CQuickConnect::EnableLogonBoxes() {
    // Reads the button, not the model, so it must run after the button has been set. ShowFields
    // and Changed both keep to that order.
    const bool named = static_cast<wxRadioButton*>(Control("IDC_NAMED_LOGON"))->GetValue();
    for (const char* name : {"IDC_USER", "IDC_PASSWORD"}) Control(name)->Enable(named);
    // Without a keyring a password cannot be kept: the Save boxes say why.
    const bool keyring = !tree_.KeyringProbed() || tree_.NoKeyringReason().empty();
    Control("IDC_SAVE_PASSWORD")->Enable(named && keyring);
    Control("IDC_SAVE_FW_PASSWORD")->Enable(keyring);
    const wxString why = keyring ? wxString() : U(tree_.NoKeyringReason());
    Control("IDC_SAVE_PASSWORD")->SetToolTip(why);
    Control("IDC_SAVE_FW_PASSWORD")->SetToolTip(why);
}

void CQuickConnect::Changed(bool logonTyped, bool firewallTyped) {
    if (showing_) return;
    // The buttons move before ReadForm so that the same pass picks them up. Typing a firewall host
    // while no firewall is chosen sets IDC_FIREWALL, ReadForm then yields firewall = 1, and Store
    // receives host and choice together.
    if (logonTyped) static_cast<wxRadioButton*>(Control("IDC_NAMED_LOGON"))->SetValue(true);
    if (firewallTyped) static_cast<wxRadioButton*>(Control("IDC_FIREWALL"))->SetValue(true);
    ReadForm();
    model_->Store();
    if (logonTyped) EnableLogonBoxes();
}

void CQuickConnect::OnSiteChosen(int index) {
    ReadForm();
    // Choosing a site connects it (after the question about a typed-in site, when there is one).
    model_->SelectionChanged(index, [this] {
        FillList();
        ShowFields();
        OnConnect();
    });
    // Shows what the model settled on, whether or not it has run the callback.
    ShowFields();
}

void CQuickConnect::OnConnect() {
    // Takes in edits that no handler has read yet; afterwards the list and fields are rebuilt, as
    // connecting may have changed the model's entries.
    ReadForm();
    model_->Connect();
    FillList();
    ShowFields();
}

void CQuickConnect::OnNew() {
    ReadForm();
    // The refill is handed over as a callback, so the form changes when the model calls it, not
    // simply because the button was pressed. OnDelete works the same way.
    model_->New([this] {
        FillList();
        ShowFields();
    });
}

void CQuickConnect::OnDelete() {
    ReadForm();
    model_->Delete([this] {
        FillList();
        ShowFields();
    });
}

// ---- what Connect asks of the tree ----

void CQuickConnect::DisconnectSelected() { tree_.DisconnectSelected(); }

void CQuickConnect::ShowServerList(int choice) {
    if (wiring_.showServerList) wiring_.showServerList(choice);
}

bool CQuickConnect::ConnectSite(SiteItemId site) {
    // Selecting first makes the tree's current item the site that is about to connect.
    tree_.Select(site);
    return tree_.ConnectSite(site);
}

void CQuickConnect::SaveSites(std::vector<PendingSecret> secrets) { tree_.SaveSiteFile(std::move(secrets)); }

// A keyring not yet probed counts as unavailable here, while EnableLogonBoxes leaves the Save
// boxes usable until the probe has answered.
bool CQuickConnect::KeyringAvailable() const { return tree_.KeyringProbed() && tree_.NoKeyringReason().empty(); }

// ---- the Server page ----

wxWindow* MakeFtpServerPage(wxWindow* parent, plat::Profile& profile, QuickConnectWiring wiring) {
    auto* page = new wxPanel(parent, wxID_ANY);
    auto* tree = new CFTPTreeView(page, profile);
    // Must come before the form is made, because the wiring is moved into it on the next line.
    if (wiring.onTree) wiring.onTree(tree);
    auto* form = new CQuickConnect(page, profile, *tree, std::move(wiring));
    // The form takes the height that shows all of it (no wheel to reach Connect); the tree the
    // rest, down to a few rows of its own. Only a page shorter than that lets the form scroll.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tree, 1, wxEXPAND);
    wxSizerItem* formItem = sizer->Add(form, 0, wxEXPAND | wxTOP, 4);
    page->SetSizer(sizer);
    // With a character height of 16 and a page 600 high, the tree keeps 80 and the form may have
    // 516: one needing 400 gets 400, one needing 700 gets 516 and scrolls. On a page 100 high the
    // room is 16, so the floor of 32 applies.
    const auto fit = [page, form, formItem] {
        const int treeRows = 5 * page->GetCharHeight();
        const int room = page->GetClientSize().y - treeRows - 4;
        const int height = std::max(std::min(form->WholeHeight(), room), 2 * page->GetCharHeight());
        // Layout can resize the form and lead back here, so an unchanged height ends the round.
        if (formItem->GetMinSize().y == height) return;
        formItem->SetMinSize(wxSize(-1, height));
        page->Layout();
    };
    form->onWholeHeightChanged = fit;
    page->Bind(wxEVT_SIZE, [fit](wxSizeEvent& e) {
        e.Skip();
        fit();
    });
    form->InitFromSiteTree();
    // The form's constructor did its first layout before the callback was set, so the first fit
    // has to be asked for.
    fit();
    return page;
}

}  // namespace orv::ftp::gui
