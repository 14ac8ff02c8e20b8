// The desktop's opener of downloaded files: the default program of the file's type through GIO,
// and the program's own text editor started beside the running program.
#pragma once

#include "ftp/FtpReplacePrompt.h"

namespace orv::ftp {

// Starts TextavoX from the program's folder, with the path as its one argument (after "--") or,
// when the path is empty, with no file. No shell is involved; the child is reaped when it ends.
bool StartEditorProgram(const std::string& path);

class DesktopDownloadOpener final : public DownloadOpener {
public:
    bool OpenWithDefaultProgram(const std::string& path, const std::string& remoteFolder) override;
    // Starts TextavoX from the program's folder with the path as its one argument (after "--",
    // so a name that begins with "-" is never an option); no shell is involved.
    bool OpenInEditor(const std::string& path, const std::string& remoteFolder) override;
};

}  // namespace orv::ftp
