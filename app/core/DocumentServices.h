// What a viewer document's file commands need from the program: the desktop's mail program
// (Send via E-mail), the FTP folder a downloaded file came from (Publish) and the ZIP archive an
// entry was opened from (Update ZIP). The program fills them where it registers its viewers; a
// command whose service is missing stays disabled.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orv::app {

struct DocumentServices {
    // Each answers whether it did anything; failures are reported to the user by the service.
    std::function<bool(const std::vector<std::filesystem::path>& files)> mailFiles;
    // Uploads `file` into the FTP folder named by its tree path ("FTP Neighborhood\site\...").
    std::function<bool(const std::filesystem::path& file, const std::string& remoteFolder)> publish;
    // Writes `file` back as `entry` of `archive` in the background: true when it started; the
    // outcome is said to the user when it is done, and `done` (when given) is called with
    // whether the archive now holds the file, on the UI thread.
    std::function<bool(const std::filesystem::path& file, const std::string& entry,
                       const std::filesystem::path& archive, std::function<void(bool updated)> done)>
        updateZip;
    // The tree path of the FTP folder a file opened after a download came from; empty when the
    // file did not come from an FTP folder.
    std::function<std::string(const std::filesystem::path& file)> remoteOrigin;
};

}  // namespace orv::app
