// The HTML authoring commands in the editor's frame: the Helper menu, the drop-down menus of the
// HTML toolbar, and the commands run on the active HTML window (tags, element dialogs, Insert
// File as Text, Refresh Web View), Refresh from the file and Preview in Browser.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

class wxMenu;
class wxToolBar;
class wxWindow;
namespace plat {
class Profile;
}

namespace orv::app {
class TempFileList;
class ViewerChildFrame;
}  // namespace orv::app

namespace orv::textavo {

// The "&Helper" menu, and the menus of the toolbar's drop-down buttons (10834 Form, 10835 More
// Tag, 10836 Header); `uiId` gives a command's toolkit id.
wxMenu* MakeHelperMenu(int (*uiId)(int));
wxMenu* MakeHtmlDropDownMenu(int command, int (*uiId)(int));

class HtmlAuthoring {
public:
    explicit HtmlAuthoring(plat::Profile& profile);
    ~HtmlAuthoring();

    // Runs `command` on the active window; false when the command is none of these.
    bool Run(int command, app::ViewerChildFrame* active, wxWindow* parent);
    // Whether the command is on for the active window; nullopt for other commands.
    std::optional<bool> Enabled(int command, app::ViewerChildFrame* active) const;
    // Deletes the preview copies of this run (at exit).
    void DeletePreviews();

private:
    void PreviewInBrowser(app::ViewerChildFrame* child);
    void InsertFileAsText(app::ViewerChildFrame* child, wxWindow* parent);

    plat::Profile& profile_;
    std::unique_ptr<app::TempFileList> previews_;
};

}  // namespace orv::textavo
