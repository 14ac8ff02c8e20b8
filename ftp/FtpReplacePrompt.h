// The question a transfer asks when its target exists already, and the program's opener of a
// downloaded file. Both are interfaces the engine calls on its own thread; the gui implements
// them with its dialog and its open request, tests with recording fakes.
#pragma once

#include <cstdint>
#include <string>

namespace orv::ftp {

// Answers of the replace question (the dialog's control ids).
enum ReplaceAnswer : int32_t {
    REPLACE_CANCEL = 2,
    REPLACE_YES = 6,
    REPLACE_NO = 7,
    REPLACE_YES_TO_ALL = 10,
    REPLACE_NO_TO_ALL = 11,
    REPLACE_AUTO_RENAME = 1008,
    REPLACE_RENAME_ALL = 1009,
};

// One open question. The engine waits in its state (nothing else runs on the connection)
// until FtpTransferQueue::AnswerReplace brings the answer with the same id.
struct ReplaceQuestion {
    uint64_t id = 0;
    // The file that exists (above in the dialog) and the one that would replace it (below).
    std::string existingPath;
    uint64_t existingSize = 0;
    int64_t existingModified = 0;  // seconds since 1970, 0 when unknown
    std::string incomingPath;
    uint64_t incomingSize = 0;
    int64_t incomingModified = 0;
    bool isUpload = false;    // the existing file is on the server: no renaming choices
    bool renameOnly = false;  // a folder of that name exists: only the renaming choices and Cancel
    bool existingIsFolder = false;
};

class ReplacePrompt {
public:
    virtual ~ReplacePrompt() = default;
    // Shows the question and returns; the answer goes to FtpTransferQueue::AnswerReplace on the
    // engine's thread (it may also come before Ask returns).
    virtual void Ask(const ReplaceQuestion& question) = 0;
};

// Opens a downloaded file outside the engine: with the desktop's program for its type, or in
// the program's text editor. `remoteFolder`: the server's folder the file came from.
class DownloadOpener {
public:
    virtual ~DownloadOpener() = default;
    virtual bool OpenWithDefaultProgram(const std::string& path, const std::string& remoteFolder) = 0;
    virtual bool OpenInEditor(const std::string& path, const std::string& remoteFolder) = 0;
};

}  // namespace orv::ftp
