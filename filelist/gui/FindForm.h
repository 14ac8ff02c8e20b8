#pragma once
// CFindFileDlg: the find form on the tree pane's Search page (an XRC panel in a scrolled
// window). Search builds the criteria, switches the chosen list pane to its search results and
// starts the search there; while it runs the button reads "Stop" and the criteria are disabled.
#include <functional>
#include <memory>
#include <string>

#include <wx/scrolwin.h>

#include "common/gui/PathChooser.h"
#include "common/RecentList.h"
#include "filelist/FindFormValues.h"

class wxButton;
class wxGauge;

namespace plat {
class Profile;
}

namespace orv {

class CListPane;
struct AppSharedState;
namespace app {
struct ProcessDefaults;
}

struct FindFormHost {
    // The folder tree's current folder ("" when none).
    std::function<std::string()> treeFolder;
    // List pane 1 (target 0) or 2 (target 1), shown first when hidden; null when there is none.
    std::function<CListPane*(int target)> listPane;
    // Keys typed in the form belong to it (true) or to the frame again (false).
    std::function<void(bool inForm)> keysInForm;
    // A message for the user (default: a message box).
    std::function<void(const std::string&)> showMessage;
    // The folder picker (default: the toolkit's folder dialog); "" when cancelled.
    std::function<std::string(const std::string& start)> chooseFolder;
    // The program's kept criteria and shared search fields (may be null in tests).
    app::ProcessDefaults* defaults = nullptr;
    AppSharedState* shared = nullptr;
};

class CFindFileDlg : public wxScrolledWindow {
public:
    CFindFileDlg(wxWindow* parent, plat::Profile& profile, FindFormHost host);
    ~CFindFileDlg() override;

    // Puts the folder tree's folder (or, with useSaved, the saved "find folder") in the folder
    // field.
    void SetSearchFolder(bool useSaved);
    bool IsSearching() const { return searching_; }
    void RequestStop();
    void EnableSearchControls(bool searching);
    // The Search button (also Return in the three edits and a recent entry chosen).
    void OnSearch();

    FindFormValues ReadValues() const;
    void ShowValues(const FindFormValues& values);
    wxButton* SearchButton() const { return searchButton_; }
    wxWindow* FormPanel() const { return panel_; }

private:
    void LoadInitialValues();
    void FillCombo(const char* name, const CRecentList& list);
    void OnBrowseFolder();
    void OnSectionChanged();
    void Message(unsigned textId);
    void ShowText(const std::string& text);
    void SaveSettings(const FindFormValues& v);

    plat::Profile& profile_;
    FindFormHost host_;
    wxWindow* panel_ = nullptr;
    orv::gui::PathBox folderBox_;  // IDC_FOLDER: the folder searched
    wxButton* searchButton_ = nullptr;
    wxGauge* progress_ = nullptr;
    FindFormSettings settings_;
    FindCriteria last_;
    CRecentList names_;
    CRecentList texts_;
    bool searching_ = false;
    CListPane* runningPane_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orv
