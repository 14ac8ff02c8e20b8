// The ZIP engine's two command records and their initialisers. The records keep the fields,
// codes and defaults that the callers set; ZipEngine.cpp carries them out over libzip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv {
class ProgressSink;
}

namespace orv::archives {

// Status callback: (status text, not read, user value). 0 continues, anything else stops.
using ZipStatusCallback = int (*)(const std::string& text, uint32_t notRead, void* user);
// Questions for the user (replace an existing file?, a password) go through the notifier as
// typed questions; the records carry no question callback.

// The engine's operation record: what its message callback reads and remembers during one
// operation (one dunzipS or dzipS call). Each call starts it with the flags at zero.
struct ZipEngineOperation {
    void* owner = nullptr;                   // the owner window of the message boxes (a wxWindow*); may be null
    std::string currentFile;                 // the file the engine is working on
    uint32_t decryptProblem = 0;             // an entry was skipped for a missing or wrong decryption code
    uint32_t errorFamily = 0;                // which texts an extraction's errors use: kZipFamilyExtract or other
    uint32_t extractReported = 0;            // an error of the extraction family was reported
    uint32_t archiveReported = 0;            // an error of the archive family was reported
    std::string detail;                      // why a message is given, when the engine knows (shown after its text)
    const ProgressSink* progress = nullptr;  // the run's progress: cancelling it ends a question's wait
};
inline constexpr uint32_t kZipFamilyExtract = 2;

// Message types of the engine's message callback.
enum ZipMessageType : uint32_t {
    kZipMsgInsertDisk = 0,    // A: disk number or -1 (first); B: -1 for the last disk
    kZipMsgInsertDiskOf = 1,  // disk A of B
    kZipMsgOpenFailed = 2,    // the operation's current file
    kZipMsgReadFailed = 3,
    kZipMsgWriteFailed = 4,
    kZipMsgRemovableOnly = 5,
    kZipMsgSameMedia = 6,
    kZipMsgFormatFailed = 7,  // A: 0 format, else wipe
    kZipMsgOverwrite = 8,
    kZipMsgQuery = 9,
    kZipMsgNotFirstDisk = 10,
    kZipMsgError = 11,  // A: the engine's result code
    kZipMsgSkipped = 12,
    kZipMsgInfo = 13,
};

// The message callback: (type, message-box style MB_*, A, B, not used, not used, operation).
// It answers the box's button (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7, ...) or a fixed number.
using ZipMessageCallback = int32_t (*)(uint32_t type, uint32_t style, int32_t a, int32_t b, uint32_t, uint32_t,
                                       ZipEngineOperation* operation);

// Operation codes of dunzipS.
enum UnzipFunction : uint32_t {
    kUnzipCount = 1,
    kUnzipNextEntry = 2,
    kUnzipCommentLength = 5,
    kUnzipCopyComment = 6,
    kUnzipEntryInfo = 7,
    kUnzipExtract = 8,
    kUnzipToMemory = 9,
};

// Operation codes of dzipS.
enum ZipFunction : uint32_t { kZipFreshen = 1, kZipUpdate = 3, kZipAdd = 4 };

// Results of dunzipS (indexes of the unzip error table).
enum UnzipResult : int {
    kUnzipOk = 0,
    kUnzipUnexpectedEnd = 2,
    kUnzipStructureInvalid = 3,
    kUnzipOutOfMemory = 4,
    kUnzipFileNotFound = 9,
    kUnzipNothingToDo = 11,
    kUnzipIndexOutOfBounds = 25,
    kUnzipCreateOutputError = 28,
    kUnzipOpenError = 29,
    kUnzipBadCrc = 39,
    kUnzipAppCancelled = 40,
    kUnzipSkippedEncrypted = 41,
    kUnzipUnknownMethod = 42,
    kUnzipBadPassword = 44,
    kUnzipSyntaxError = 47,
    kUnzipCancelled = 48,
    kUnzipSkipped = 49,
    kUnzipDiskFull = 50,
};

// Results of dzipS (indexes of the zip error table).
enum ZipResult : int {
    kZipOk = 0,
    kZipStructureInvalid = 3,
    kZipOutOfMemory = 4,
    kZipEntryTooBig = 6,
    kZipAppCancelled = 9,
    kZipTempFileFailure = 10,
    kZipInputReadFailure = 11,
    kZipNothingToDo = 12,
    kZipWriteFailure = 14,
    kZipCreateFailure = 15,
    kZipBadParameters = 16,
    kZipNotCompleted = 17,
    kZipFileNotFound = 18,
    kZipBadMultiVolume = 20,
};

struct ZipEngineSession;  // an open archive kept between calls with the same record

struct UnzipCommandRecord {
    uint32_t recordSize = 0;     // 202
    uint32_t function = 0;       // UnzipFunction
    std::string zipFile;         // archive path
    ZIPINFO* zipInfo = nullptr;  // filled by functions 2 and 7
    std::string fileSpec;        // entries to extract ("*.*"; blanks separate several)
    int32_t index = 0;           // entry index, -1 for none
    std::string destination;     // destination folder
    uint32_t field28 = 0;
    uint32_t overwriteOlder = 0;    // 1: overwrite only older files
    uint32_t overwrite = 0;         // 1: overwrite existing files
    uint32_t noPrompt = 0;          // 1, or 0 to ask the replace question before each overwrite
    uint32_t noDirectoryNames = 0;  // 1: do not recreate stored folders
    uint32_t field52 = 0, field56 = 0, field60 = 0, field64 = 0;
    ZipStatusCallback statusCallback = nullptr;
    void* statusUser = nullptr;
    uint32_t returnCount = 0;        // entry count / comment length out, characters to copy in
    std::string* comment = nullptr;  // function 6 destination
    uint32_t decrypt = 0;            // 1: decryptCode is given
    std::string decryptCode;
    uint16_t options = 0;  // bit 0 set; bit 5 (0x20) 8.3 names
    uint32_t field118 = 0;
    std::vector<uint8_t>* memoryOut = nullptr;  // function 9 destination

    ExtractLimits limits;                       // decompression limits of extraction
    ExtractBudget* budget = nullptr;            // the run's budget across several calls; else one per call
    std::string errorDetail;                    // why the last call failed, for messages
    std::filesystem::path extracted;            // where function 8 put its last entry (one index)
    std::shared_ptr<ZipEngineSession> session;  // engine state between calls

    // Reports a failed call once (kZipMsgError with the result) when set; `operation` carries
    // the owner window and the error family, and its flags start at zero in every call.
    ZipMessageCallback messageCallback = nullptr;
    ZipEngineOperation operation{nullptr, {}, 0, kZipFamilyExtract, 0, 0, {}, nullptr};
};

struct ZipCommandRecord {
    uint32_t recordSize = 0;  // 252
    uint32_t function = 0;    // ZipFunction
    std::string zipFile;
    // Quoted specs separated by blanks, "*" and "?" patterns (read only when `items` is empty).
    std::string itemList;
    // The files and folders to pack, each a name as it is: "*", "?" and "[" are characters of it.
    std::vector<std::filesystem::path> items;
    ZipStatusCallback statusCallback = nullptr;
    void* statusUser = nullptr;
    uint32_t recurse = 0;  // 36
    uint32_t level = 0;    // 40: 0-9
    uint32_t field44 = 0, field48 = 0, field68 = 0, field72 = 0;
    uint32_t noDirectoryNames = 0;  // 76: do not store paths
    uint32_t field120 = 0, field124 = 0;
    uint32_t encrypt = 0;      // 140: 1 when encryptCode is given
    std::string encryptCode;   // 144
    uint16_t multiVolume = 0;  // 156: a set over removable media: 0x8000 keep, 0x8700 delete the files, 0x8001 format
    uint16_t options = 0;      // 158: bit 0 paths relative to the packed folder, bit 5 8.3
    uint32_t field188 = 0;
    bool replace = false;  // ignore the existing archive's entries; it is replaced only on success

    std::string errorDetail;
    ZipMessageCallback messageCallback = nullptr;  // as in UnzipCommandRecord
    ZipEngineOperation operation;
};

// The message callbacks that show the engine's messages as boxes (the OVMessage library's
// MessageDisplayAdd and MessageDisplayExtract, which the program sets at start-up; null until
// then and in programs without boxes). Callers whose messages the user should see pass these in
// their records.
struct ZipMessageBoxes {
    ZipMessageCallback add = nullptr;
    ZipMessageCallback extract = nullptr;
};
void SetZipMessageBoxes(ZipMessageBoxes boxes);
ZipMessageBoxes GetZipMessageBoxes();

UnzipCommandRecord& InitUnzipCommand(UnzipCommandRecord& record);
ZipCommandRecord& InitZipCommand(ZipCommandRecord& record);

// The unzip prompt answer of the site-file reader: a prompt holding "preamble" answers 1;
// any other prompt gets `storedAnswer` copied into the reply, at most replyLimit bytes, and
// answers -1. The caller reads the stored answer from its settings (kUnzipPromptSection,
// kUnzipPromptKey; DefaultUnzipPromptAnswer() when none is kept).
int AnswerUnzipPrompt(std::string_view prompt, std::string_view storedAnswer, std::string& reply,
                      size_t replyLimit = 256);
inline constexpr const char* kUnzipPromptSection = "unzip";
inline constexpr const char* kUnzipPromptKey = "prompt answer";
// The application title.
std::string DefaultUnzipPromptAnswer();

}  // namespace orv::archives
