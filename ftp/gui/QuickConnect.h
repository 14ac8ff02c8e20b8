// CQuickConnect: the quick-connect form below the FTP site tree (resources/Orvix/ftpquick.xrc).
// The fields and every rule live in QuickConnectModel; the form shows the model's fields, reads
// them back as the user types and hands its commands to the model. Its two sections (user ID and
// password, firewall) fold away; the form scrolls when they are open.
#pragma once

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/gui/PathChooser.h"
#include "ftp/QuickConnectModel.h"

class wxComboBox;
class wxTextCtrl;
class wxCheckBox;
class wxRadioButton;
class wxCollapsiblePane;
class wxBoxSizer;

namespace plat {
class Profile;
}

namespace orv::ftp::gui {

class CFTPTreeView;

struct QuickConnectWiring {
    // The file list (0 or 1) that shows the server's files.
    std::function<void(int choice)> showServerList;
    // Keys typed in the form are the form's: true while a control of the form has the focus.
    std::function<void(bool inForm)> keysInForm;
    // Called once with the page's site tree, before the form fills from it.
    std::function<void(CFTPTreeView* tree)> onTree;
};

class CQuickConnect : public wxScrolled<wxPanel>, private QuickConnectHost {
public:
    CQuickConnect(wxWindow* parent, plat::Profile& profile, CFTPTreeView& tree, QuickConnectWiring wiring = {});
    ~CQuickConnect() override;

    // Fills the form from the site tree (only the first call does anything).
    void InitFromSiteTree();
    QuickConnectModel& Model() { return *model_; }

    // The form's commands, as its buttons run them.
    void OnConnect();
    void OnNew();
    void OnDelete();
    void OnSiteChosen(int index);
    // Reads the controls into the model's fields; shows the fields in the controls.
    void ReadForm();
    void ShowFields();

    wxWindow* Control(const char* name) const;
    wxCollapsiblePane* LogonSection() const { return logonSection_; }
    wxCollapsiblePane* FirewallSection() const { return firewallSection_; }
    // Whether the rows stand stacked (label above field) because the form is too narrow for
    // them side by side.
    bool Stacked() const { return stacked_; }
    // The height that shows the whole form, Connect included, at its width now; called after
    // each change of that height (a section opened or closed, the rows stacked).
    int WholeHeight() const;
    std::function<void()> onWholeHeightChanged;

private:
    // QuickConnectHost
    void DisconnectSelected() override;
    void ShowServerList(int choice) override;
    bool ConnectSite(SiteItemId site) override;
    void SaveSites(std::vector<PendingSecret> secrets) override;
    bool KeyringAvailable() const override;

    void FillList();
    void Changed(bool logonTyped, bool firewallTyped);
    void EnableLogonBoxes();
    void Relayout();
    void WatchFocus(wxWindow* w);
    // Puts every label-and-field row side by side or stacked, as the width allows.
    void FitRowsToWidth(int width);

    plat::Profile& profile_;
    CFTPTreeView& tree_;
    QuickConnectWiring wiring_;
    std::unique_ptr<QuickConnectModel> model_;
    wxPanel* panel_ = nullptr;
    wxComboBox* list_ = nullptr;
    wxCollapsiblePane* logonSection_ = nullptr;
    wxCollapsiblePane* firewallSection_ = nullptr;
    bool showing_ = false;  // fields are being shown: no change events of our own
    struct Row {
        wxBoxSizer* sizer;
        int sideBySide;          // the width the row needs side by side
        std::vector<int> flags;  // its items' flags side by side
    };
    std::vector<Row> rows_;
    bool stacked_ = false;
    std::string hintText_;
    // The local folder and the server's folder: their bytes, also of a name that is not UTF-8.
    orv::gui::PathBox localFolderBox_;
    orv::gui::PathBox ftpFolderBox_;
    int hintWidth_ = 0;
    int wholeHeight_ = 0;
};

// The Server page of the tree pane: the site tree above the quick-connect form.
wxWindow* MakeFtpServerPage(wxWindow* parent, plat::Profile& profile, QuickConnectWiring wiring);

}  // namespace orv::ftp::gui
