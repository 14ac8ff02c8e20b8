/*
 * Turns a help topic into a page on disk and opens it, through the replaceable opener when one is
 * set.
 */
#include "common/gui/HelpPages.h"

#include <system_error>
#include <utility>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "common/ResourceText.h"
#include "common/gui/ShownText.h"
#include "common/UserFolders.h"

namespace orv {

namespace {

constexpr unsigned kHelpMissing = 40003;  // "The help pages are not installed."

std::function<void(const std::filesystem::path&)> g_opener;  // UI thread only

bool IsFile(const std::filesystem::path& p) {
    // With an error code passed in, a path that can't be examined counts as no file instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::filesystem::path HelpPageFor(const std::filesystem::path& helpFolder, int topic) {
    if (helpFolder.empty()) return {};
    const std::filesystem::path page = helpFolder / (std::to_string(topic) + ".html");
    // Topic 12 looks for 12.html; a negative topic goes straight to the index, even if a page of
    // that name exists.
    if (topic >= 0 && IsFile(page)) return page;
    const std::filesystem::path index = helpFolder / "index.html";
    return IsFile(index) ? index : std::filesystem::path();
}

void ShowHelpTopic(wxWindow* parent, int topic) {
    const std::filesystem::path folder = GetModuleFolder();
    // An empty program folder stays empty: joined with "help" it would become a relative path,
    // looked up from the current directory.
    const std::filesystem::path page = HelpPageFor(folder.empty() ? folder : folder / "help", topic);
    if (page.empty()) {
        wxMessageBox(wxString::FromUTF8(LoadResourceText(kHelpMissing)), wxMessageBoxCaptionStr,
                     wxOK | wxICON_INFORMATION, parent);
        return;
    }
    if (g_opener)
        g_opener(page);
    else
        wxLaunchDefaultBrowser(orv::gui::ToolkitFileUri(page));
}

void SetHelpOpenerForTest(std::function<void(const std::filesystem::path&)> opener) { g_opener = std::move(opener); }

}  // namespace orv
