// The arithmetic of the Zip Files and Folders dialog: the default archive name, the engine
// request its settings make, and the items that still exist when the run starts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "archives/ZipCommandRecords.h"

namespace orv::archives {

struct ZipSettings {
    bool path = false;          // store the items' paths
    bool recurse = false;       // descend into folders
    bool relativePath = false;  // paths relative to the packed folder (only with `path`)
    bool dos = false;           // 8.3 names
    bool multi = true;          // a multi-volume set when the archive lies on a removable medium
    int compression = 1;        // list position: 0 Maximum, 1 Normal, 2 No compression
    int action = 0;             // list position: 0 Add, 1 Update, 2 Freshen
};

// The engine's level and function of the list positions (9/5/0; Add 4, Update 3, Freshen 1).
uint32_t ZipLevelOf(int compression);
uint32_t ZipFunctionOf(int action);

// The default archive name for the items: "<item>.zip" for one item; for several,
// "<folder>/Files From '<folder name>'.zip" with the first item's folder. Items directly in
// "/" (and an empty list) give no default: `current` is returned.
std::string MakeDefaultZipName(const std::vector<std::filesystem::path>& items, const std::string& current);

// The items that exist now (files and folders), in order; vanished ones are left out.
std::vector<std::filesystem::path> ExistingZipItems(const std::vector<std::filesystem::path>& items);

// Fills an engine request from the settings. `replace` starts the archive afresh (written
// beside the old one, which is replaced only when the new one is complete).
void FillZipRecord(ZipCommandRecord& record, const ZipSettings& settings, const std::filesystem::path& archive,
                   std::vector<std::filesystem::path> items, const std::string& encryptCode, bool replace);

// The multi-volume word of the engine for the Multi-Volume Options choice (0 keep the files on
// each medium, 1 delete them, 2 format the medium).
uint16_t MultiVolumeWordOf(int diskChoice);

// The Zip dialog's message callback: the engine's disk questions and media errors go to the
// user through the notifier (texts 602-605, 65103, 65104; the caption is the application's);
// the wait for an answer ends with Cancel when the operation's progress is cancelled. A disk that
// could not be formatted, told with OK and Cancel, is a question: OK writes on it as it is. Errors
// (type 11) are left to the dialog, which reports the result itself.
int32_t ZipDialogMessage(uint32_t type, uint32_t style, int32_t a, int32_t b, uint32_t, uint32_t,
                         ZipEngineOperation* operation);

// Mailing files: available when xdg-email is found on PATH; its argument vector attaches each file.
bool MailAvailable();
std::vector<std::string> MailArguments(const std::vector<std::filesystem::path>& files);
// What the user is told when xdg-email ended with `exitCode` (not 0): text 61842 and the reason.
std::string MailFailureText(int exitCode);

}  // namespace orv::archives
