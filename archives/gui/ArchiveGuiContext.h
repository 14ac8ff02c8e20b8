// What the archive views and dialogs need from the program around them, handed in by the
// program (the main frame) when it makes them: the profile for their settings, the general
// options, and the frame's services (opening a file in a viewer, temporary files, mail, the
// status bar).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class wxMenu;

namespace plat {
class Profile;
}

namespace orv {
struct GeneralOptions;
}

namespace orv::archives::gui {

struct ArchiveGuiContext {
    plat::Profile* profile = nullptr;
    GeneralOptions* options = nullptr;  // "no preview", "no zip preview"
    // Opens an extracted entry in the program's viewers (open mode "taken from an archive",
    // the archive as the owner); false when nothing opened.
    std::function<bool(const std::filesystem::path& file, const std::string& display,
                       const std::filesystem::path& archive, uint32_t typeCode, bool forceHex)>
        openInViewer;
    // Fills a menu with the file-type popups of the opening filters (the "Open As" commands).
    std::function<void(wxMenu* menu)> buildFileTypeMenu;
    // Files the program deletes when it ends.
    std::function<void(const std::filesystem::path&)> addTempFile;
    // Mails the files; empty: xdg-email is started directly.
    std::function<bool(const std::vector<std::filesystem::path>&)> mailFiles;
    // The frame's status panes and icon for the view (texts by pane; the file whose icon shows).
    std::function<void(const std::vector<std::string>& texts, const std::filesystem::path& iconOf)> setStatus;
    // The view got the focus (the frame shows the archive tool bar).
    std::function<void()> activated;
    // The private temporary folder ("" : the program's own).
    std::filesystem::path tempRoot;
    // Entries larger than this are not extracted for a preview on a click (0: no limit).
    uint64_t previewSizeLimit = uint64_t(64) << 20;
};

}  // namespace orv::archives::gui
