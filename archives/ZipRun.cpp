/*
 * Turns the choices of the Zip dialog into an engine request and answers the engine while it runs.
 * The list positions pass through the small mapping functions into FillZipRecord, which stores
 * them in a ZipCommandRecord. During the run ZipDialogMessage turns engine messages into notices
 * and gives the user's answer back as a button number. The mail functions at the end stand apart:
 * they look for xdg-email, build its arguments and word its failures.
 */
#include "archives/ZipRun.h"

#include <unistd.h>

#include <cstdlib>

#include "archives/ZipEngine.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"

namespace fs = std::filesystem;

namespace orv::archives {

// A position other than 0 or 2 gives the normal level 5.
uint32_t ZipLevelOf(int compression) { return compression == 0 ? 9 : compression == 2 ? 0 : 5; }

uint32_t ZipFunctionOf(int action) { return action == 1 ? kZipUpdate : action == 2 ? kZipFreshen : kZipAdd; }

// Only the first item decides the name. "/home/u/docs/" alone gives "/home/u/docs.zip"; for
// several relative names such as "a.txt" the parent is empty, so `current` stays.
std::string MakeDefaultZipName(const std::vector<fs::path>& items, const std::string& current) {
    if (items.empty()) return current;
    fs::path first = items.front();
    while (first.has_relative_path() && !first.has_filename()) first = first.parent_path();  // "dir/" -> "dir"
    if (items.size() == 1) {
        if (first == first.root_path()) return current;
        return first.string() + ".zip";
    }
    fs::path folder = first.parent_path();
    if (folder.empty() || folder == folder.root_path()) return current;
    return ResourceTextWith(62856, {folder.string(), folder.filename().string()});
}

// fs::status follows links, so a link to a file or folder is kept, while a dangling link, a socket
// or a device is dropped.
std::vector<fs::path> ExistingZipItems(const std::vector<fs::path>& items) {
    std::vector<fs::path> out;
    for (const fs::path& p : items) {
        std::error_code ec;
        fs::file_status st = fs::status(p, ec);
        if (!ec && (fs::is_regular_file(st) || fs::is_directory(st))) out.push_back(p);
    }
    return out;
}

void FillZipRecord(ZipCommandRecord& r, const ZipSettings& s, const fs::path& archive, std::vector<fs::path> items,
                   const std::string& encryptCode, bool replace) {
    // Comes first, so that the fields set below are laid over the initial state.
    InitZipCommand(r);
    r.function = ZipFunctionOf(s.action);
    r.zipFile = archive.string();
    r.items = std::move(items);
    r.itemList.clear();
    r.recurse = s.recurse ? 1 : 0;
    r.level = ZipLevelOf(s.compression);
    r.noDirectoryNames = s.path ? 0 : 1;
    r.field124 = 1;
    r.field188 = 1;
    // `relativePath` counts only together with `path`: with both and `dos` the word is 0x21, with
    // `dos` and `relativePath` alone it is 0x20.
    r.options = uint16_t((s.path && s.relativePath ? 1 : 0) | (s.dos ? 0x20 : 0));
    r.encrypt = encryptCode.empty() ? 0 : 1;
    r.encryptCode = encryptCode;
    // A caller that wants a multi-volume set must store the word from MultiVolumeWordOf after this
    // call; WriteMultiVolumeZip refuses 0.
    r.multiVolume = 0;
    r.replace = replace;
}

// WriteMultiVolumeZip accepts just these three words; an unknown choice becomes 0x8000, which
// leaves the files on the medium alone.
uint16_t MultiVolumeWordOf(int diskChoice) { return diskChoice == 1 ? 0x8700 : diskChoice == 2 ? 0x8001 : 0x8000; }

int32_t ZipDialogMessage(uint32_t type, uint32_t style, int32_t a, int32_t, uint32_t, uint32_t,
                         ZipEngineOperation* op) {
    constexpr int32_t kIdOk = 1, kIdCancel = 2, kIdYes = 6;
    constexpr uint32_t kMbOkCancelStyle = 0x1;
    unsigned text = 0;
    switch (type) {
    case kZipMsgInsertDiskOf: {
        // Asked again: why the disk in the drive was not taken comes first.
        std::string ask = ResourceTextWith(602, {std::to_string(a == -1 ? 1 : a)});
        if (op && !op->detail.empty()) ask = op->detail + "\n" + ask;
        const NoticeAnswer answer =
            GetNotifier().Ask(NoticeKind::Question, ask, NoticeButtons::OkCancel, NoticeAnswer::Cancel,
                              LoadResourceText(57344), op ? op->progress : nullptr);
        return answer == NoticeAnswer::Ok ? kIdOk : kIdCancel;
    }
    case kZipMsgRemovableOnly: text = 603; break;
    case kZipMsgSameMedia: text = 604; break;
    case kZipMsgFormatFailed:
        // The low four bits of `style` hold the button set: a failed format arrives as 0x31, and
        // 0x31 & 0xF is 1, OK and Cancel. A failed deletion arrives with `a` = 1 and OK alone, so
        // it is only reported below.
        if (a == 0 && (style & 0xF) == kMbOkCancelStyle) {
            // The disk was not formatted: written as it is, or the run stops.
            std::string ask = LoadResourceText(65103);
            if (op && !op->detail.empty()) ask += "\n" + op->detail;
            ask += "\n" + LoadResourceText(33300);
            const NoticeAnswer answer =
                GetNotifier().Ask(NoticeKind::Warning, ask, NoticeButtons::OkCancel, NoticeAnswer::Cancel,
                                  LoadResourceText(57344), op ? op->progress : nullptr);
            return answer == NoticeAnswer::Ok ? kIdOk : kIdCancel;
        }
        text = a == 0 ? 65103 : 65104;
        break;
    case kZipMsgNotFirstDisk: text = 605; break;
    // Answered with Yes without asking the user.
    case kZipMsgOverwrite: return kIdYes;
    case kZipMsgInfo:  // the operation's detail alone
        if (!op || op->detail.empty()) return kIdOk;
        break;
    default: return kIdOk;
    }
    std::string shown = text ? LoadResourceText(text) : "";
    if (op && !op->detail.empty()) shown += (shown.empty() ? "" : "\n") + op->detail;
    GetNotifier().Ask(NoticeKind::Warning, shown, NoticeButtons::Ok, NoticeAnswer::Ok, LoadResourceText(57344),
                      op ? op->progress : nullptr);
    return kIdOk;
}

bool MailAvailable() {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    size_t at = 0;
    // "<=" lets the last entry end the loop: for "/a:/b" (size 5) `at` goes 0, 3, 6. Empty entries
    // are skipped, not taken as the current folder.
    while (at <= list.size()) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        fs::path folder = list.substr(at, end - at);
        if (!folder.empty() && ::access((folder / "xdg-email").c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

std::vector<std::string> MailArguments(const std::vector<fs::path>& files) {
    std::vector<std::string> argv = {"xdg-email"};
    for (const fs::path& f : files) {
        argv.push_back("--attach");
        // A relative path is resolved against the current directory at the time of this call.
        argv.push_back(fs::absolute(f).string());  // never read as an option
    }
    return argv;
}

std::string MailFailureText(int exitCode) {
    // xdg-email's documented exit codes 1-5 have a reason of their own.
    constexpr unsigned kSendMailFailed = 61842;   // "Send Mail failed to send message."
    constexpr unsigned kFirstMailReason = 40658;  // codes 1 to 5
    constexpr unsigned kOtherMailReason = 40663;  // "xdg-email ended with code %d."
    std::string reason;
    if (exitCode >= 1 && exitCode <= 5) {
        // The five texts must keep consecutive numbers in the order of the codes: code 3 gives
        // 40660.
        reason = LoadResourceText(kFirstMailReason + unsigned(exitCode - 1));
    } else {
        reason = LoadResourceText(kOtherMailReason);
        // A text without "%d" is shown unchanged, so the code is then not named.
        if (size_t at = reason.find("%d"); at != std::string::npos) reason.replace(at, 2, std::to_string(exitCode));
    }
    return LoadResourceText(kSendMailFailed) + "\n" + reason;
}

}  // namespace orv::archives
