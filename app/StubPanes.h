// Stand-ins for the docking panes until the browser and file-list subsystems register theirs
// in PaneSlots: they keep the state the frame asks about and show what they were told.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <string>

#include "app/core/Panes.h"

class wxStaticText;

namespace orv::app {

class StubFolderTree : public IFolderTree {
public:
    explicit StubFolderTree(wxStaticText* label) : label_(label) {}
    bool IsFilled() const override { return filled_; }
    void SetFilled() override { filled_ = true; }
    void SelectStartFolder(std::string& startPath) override;
    void SelectFolders(const std::string& path, int flag) override;
    void SaveState() override {}
    int PendingOperations() const override { return 0; }
    const std::string& Selected() const { return selected_; }
    bool HasSelection() const override { return !selected_.empty(); }
    // Called with each selected folder, as the real tree tells the list pane what to show.
    std::function<void(const std::string&)> onSelect;

private:
    wxStaticText* label_;
    bool filled_ = false;
    std::string selected_;
};

class StubTreePane : public wxPanel, public ITreePane {
public:
    explicit StubTreePane(wxWindow* parent);
    int Mode() const override { return mode_; }
    void SetTreeMode(int mode, int flag) override;
    IFolderTree* FolderTree() override { return &tree_; }
    StubFolderTree& Stub() { return tree_; }
    IFtpTree* FtpTree() override { return nullptr; }
    IFtpView* FtpTargetView() override { return nullptr; }

private:
    wxStaticText* label_;
    StubFolderTree tree_;
    int mode_ = 0;
};

class StubListPane : public wxPanel, public IListPane {
public:
    StubListPane(wxWindow* parent, int number);
    int HasListItems() const override { return 0; }
    bool IsLocked() const override { return locked_; }
    void LockList() override { locked_ = !locked_; }
    void Refresh() override {}
    void SaveRebarState() override {}
    void SelectDateRange(std::time_t, std::time_t) override {}
    void ShowCurrentFolder() override {}
    void StartSlideshow() override {}
    void StepFile(const std::string&, int) override {}
    int PendingOperations() const override { return 0; }

private:
    bool locked_ = false;
};

}  // namespace orv::app
