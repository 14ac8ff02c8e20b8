#pragma once
// Applications of the desktop for files, through GIO: the Open With list of a content type and
// starting an application with a list of files (GFile arguments: no command line is ever built
// from a path).
#include <string>
#include <vector>

namespace plat::shell {

struct AppChoice {
    std::string id;  // desktop id ("org.example.Viewer.desktop")
    std::string name;
    std::string iconName;  // first themed icon name ("" when none)
};

// The applications recommended for a content type, in the desktop's order (the last used first),
// without those that ask not to be shown.
std::vector<AppChoice> RecommendedApps(const std::string& contentType);
// Every application the desktop shows, by name: the choice of "Choose Program...".
std::vector<AppChoice> AllShownApps();

// Starts the application of a desktop id with the files; on success it becomes the last used one
// for the first file's content type (by name). False with the reason in `error`.
bool LaunchAppWithFiles(const std::string& appId, const std::vector<std::string>& paths, std::string* error = nullptr);
// The same for a desktop entry file (a Send To entry). A file that is no valid application entry
// fails with a reason.
bool LaunchDesktopFileWithFiles(const std::string& desktopFile, const std::vector<std::string>& paths,
                                std::string* error = nullptr);
// Name and icon of a desktop entry file that is an application; false for anything else.
bool ReadDesktopApp(const std::string& desktopFile, AppChoice& out);

}  // namespace plat::shell
