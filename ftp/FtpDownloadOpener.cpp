#include "ftp/FtpDownloadOpener.h"

#include <sys/wait.h>

#include <thread>

#include "common/Process.h"
#include "common/UserFolders.h"
#include "platform/shell/DefaultApp.h"

namespace orv::ftp {

bool DesktopDownloadOpener::OpenWithDefaultProgram(const std::string& path, const std::string&) {
    return plat::shell::LaunchDefaultApp(path);
}

bool DesktopDownloadOpener::OpenInEditor(const std::string& path, const std::string&) {
    return StartEditorProgram(path);
}

bool StartEditorProgram(const std::string& path) {
    SpawnOptions options;
    options.searchPath = false;
    options.newSession = true;
    std::vector<std::string> argv{(GetModuleFolder() / "TextavoX").string()};
    if (!path.empty()) argv.insert(argv.end(), {"--", path});
    const auto pid = SpawnProcess(argv, options);
    if (!pid) return false;
    // The editor lives on its own; its exit status is collected so that it leaves no zombie.
    std::thread([child = *pid] { WaitProcess(child); }).detach();
    return true;
}

}  // namespace orv::ftp
