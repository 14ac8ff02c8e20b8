// The open dispatcher: every request to show a file in a viewer (from a list, the tree, an
// archive, a download, a second start, a viewer's view-as-hex command) passes through
// Dispatcher::OpenFileInViewer. It checks the file, re-uses a window that already shows it,
// keeps the number of viewer windows within the limit and picks the viewer kind from the
// file's 16-bit type code; a viewer that cannot open the file hands it to the hex viewer.
//
// The dispatcher holds no windows: it works through IViewerHost, which the main frame
// implements and the tests fake.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/Viewers.h"

namespace orv {
struct AppSharedState;
}

namespace orv::app {

// Type codes the dispatcher knows by number.
inline constexpr uint16_t kCodeIcon = 1;
inline constexpr uint16_t kCodeArchive = 6;
inline constexpr uint16_t kCodeSinglePreview = 29;
inline constexpr uint16_t kCodeExecutable = 5;
inline constexpr uint16_t kCodeAnimatedGif = 202;
inline constexpr uint16_t kCodeAlwaysAnimated = 217;
inline constexpr uint16_t kCodeMedia = 501;
inline constexpr uint16_t kCodeHex = 502;
inline constexpr uint16_t kCodeResources = 504;
inline constexpr uint16_t kCodeRtfFile = 306;
inline constexpr uint16_t kCodeSourceFirst = 550;
inline constexpr uint16_t kCodeHtml = 551;
inline constexpr uint16_t kCodeHtml2 = 557;
// Older word-processor documents, whose text the RTF viewer imports.
inline constexpr uint16_t kCodeDocumentFirst = 301;
inline constexpr uint16_t kCodeDocumentLast = 305;

// The archive kind of MIME mail files (the high word of code 6).
inline constexpr int32_t kArchiveKindMime = 3;

// The notices of the dispatcher (string table ids).
inline constexpr unsigned kNoticeFileMissing = 61760;
inline constexpr unsigned kNoticeNoReadPermission = 61761;
inline constexpr unsigned kNoticeCannotOpen = 61762;
inline constexpr unsigned kNoticeOverSizeLimit = 61763;
inline constexpr unsigned kNoticeSkippedName = 61764;
inline constexpr unsigned kNoticeNoViewerShowsIt = 61765;
inline constexpr unsigned kNoticeNotArchiveText = 61766;
inline constexpr unsigned kNoticeNotArchiveBytes = 61767;
inline constexpr unsigned kNoticeNotText = 61768;
inline constexpr unsigned kNoticeTooShort = 61769;
// The message box of an archive that starts as one of its kind but cannot be listed.
inline constexpr unsigned kTextArchiveDamaged = 33304;

// What one open asks of a viewer.
struct OpenArgs {
    std::filesystem::path path;         // the local file
    std::filesystem::path displayPath;  // what the window shows as its name
    uint16_t mode = kOpenOrdinary;
    uint32_t code = 0;                 // low word type code; high word the archive kind of code 6
    std::filesystem::path secondPath;  // the archive of an entry copy (mode 2)
};

// A document some viewer window has open, and its window.
struct OpenWindowInfo {
    ViewerDocument* doc = nullptr;
    FrameKind frame = FrameKind::Dock;
    uint16_t frameCode = 0;  // the type code the window recorded
    bool modified = false;
};

enum class SaveAnswer { Yes, No, Cancel };

class IViewerHost {
public:
    virtual ~IViewerHost() = default;

    // The viewer window that has the path open (same file, after resolving links), if any.
    virtual std::optional<OpenWindowInfo> FindOpenDocument(const std::filesystem::path& path) = 0;
    // Opens the file in a new window of the kind; null when the viewer cannot show it, and then
    // no window is left behind. The host records args on document and window.
    virtual ViewerDocument* OpenNew(ViewerKind kind, const OpenArgs& args) = 0;
    // Re-opens a path in an open document (the picture of an image window, a changed
    // syntax of a source window); false when it could not.
    virtual bool Reopen(ViewerDocument& doc, const OpenArgs& args) = 0;
    // Whether the last OpenNew or Reopen failed because the user cancelled a question of the
    // viewer (then nothing else opens the file).
    virtual bool LastOpenCancelled() { return false; }
    // Lets an RTF window read its text again.
    virtual bool Reload(ViewerDocument& doc) = 0;
    virtual void SetSyntax(ViewerDocument& doc, int syntax) = 0;
    virtual void SetFrameCode(ViewerDocument& doc, uint16_t code) = 0;
    virtual void Activate(ViewerDocument& doc) = 0;
    // Closes the document's window without asking.
    virtual void DestroyFrame(ViewerDocument& doc) = 0;
    // The preview window showing a file of the code, if one is open (the preview of code 29
    // keeps a single window).
    virtual ViewerDocument* PreviewShowing(uint16_t code) = 0;
    // The document of the active window's image view, when the active window shows a picture.
    virtual ViewerDocument* ActiveImageDocument() = 0;
    // Viewer windows open now.
    virtual int OpenWindowCount() = 0;
    // Closes the oldest viewer window, asking to save a modified document first; false when
    // the user cancels.
    virtual bool CloseOldestWindow() = 0;

    // Archive view: lists the archive (kind from the code's high word, 0 detects) and shows
    // the listing in a new window. listed=false when it is no archive that can be listed; a
    // listed archive whose view refuses the listing comes back with a null doc and no window.
    struct ArchiveResult {
        bool listed = false;
        ViewerDocument* doc = nullptr;
    };
    virtual ArchiveResult OpenArchive(const OpenArgs& args, int32_t archiveKind) = 0;

    // The save question of a file operation on an open, modified file.
    virtual SaveAnswer AskSaveBeforeClose(const std::filesystem::path& path) = 0;
    // Lets the document save itself; false when it could not.
    virtual bool SaveDocument(ViewerDocument& doc) = 0;

    // Tells the user why a file did not open, or why it opened in another viewer than its
    // kind's (the status bar); the host may ignore it.
    virtual void ShowOpenNotice(const std::string& text) { (void)text; }
};

// The settings of section "Default" that steer the dispatcher.
struct DispatcherSettings {
    bool viewLimit = false;                        // "view limit"
    uint64_t sizeLimit = 0;                        // from "view size"/"view unit", in bytes
    bool skipType = true;                          // "skip type"
    std::string skipList = "*.swp;pagefile.sys;";  // "skip file"
    bool editorLimit = true;                       // "editor limit"
    uint16_t numberOfView = 1;                     // "number of view"
};

// The probes the dispatcher makes on the file; the defaults look at the disk, tests may swap
// them.
struct DispatcherProbes {
    bool (*isBinary)(const std::filesystem::path&) = nullptr;
    bool (*isAnimatedGif)(const std::filesystem::path&) = nullptr;
    bool (*isExecutable)(const std::filesystem::path&) = nullptr;
    int (*isRtf)(const std::filesystem::path&) = nullptr;
    // The document code (301-305) of an older word-processor file, 0 for none; null when the
    // program has no reader for them.
    uint16_t (*documentCode)(const std::filesystem::path&) = nullptr;
    // Whether the file starts with the signature of an archive kind the program lists (ZIP,
    // RAR, CAB, ARJ, LHA, gzip): one that then lists nothing is damaged.
    bool (*hasArchiveSignature)(const std::filesystem::path&) = nullptr;
    // The picture code a file of no known type opens with when its bytes are a picture the
    // picture window reads though no opening filter names its kind (Apple icon files: the
    // Icon code), 0 for none.
    uint16_t (*pictureCode)(const std::filesystem::path&) = nullptr;
};
DispatcherProbes DefaultDispatcherProbes();
// The program registers its document classifier at start-up; the default probes carry it.
void RegisterDocumentClassifier(uint16_t (*classify)(const std::filesystem::path&));

class Dispatcher {
public:
    Dispatcher(IViewerHost& host, AppSharedState& state, DispatcherSettings settings,
               DispatcherProbes probes = DefaultDispatcherProbes())
        : host_(host), state_(state), settings_(std::move(settings)), probes_(probes) {}

    void SetSettings(DispatcherSettings s) { settings_ = std::move(s); }
    const DispatcherSettings& Settings() const { return settings_; }

    // Opens the file; the document that shows it, or null when nothing was opened (missing,
    // over the size limit, skipped, refused by the window limit, or no viewer could show it).
    ViewerDocument* OpenFileInViewer(const std::filesystem::path& path, const std::filesystem::path& display,
                                     uint16_t mode, uint32_t code, bool forceHex = false);

    // True when another viewer window may open (closing the oldest one when the limit is met).
    bool CheckOpenWindowLimit();
    // True when the name matches an entry of the skip list.
    bool IsSkippedName(std::string_view name) const;

    // Closes the window that holds the path before a file operation touches the file. True when
    // the operation may go on.
    bool CloseFileWindow(const std::filesystem::path& path, bool force, std::string* stepFilePath = nullptr);

private:
    ViewerDocument* OpenWith(ViewerKind kind, const OpenArgs& args, ViewerDocument* reuse = nullptr);
    ViewerDocument* OpenAsHex(OpenArgs args);
    ViewerDocument* ThenHex(ViewerDocument* doc, const OpenArgs& args);
    ViewerDocument* OpenInPreview(OpenArgs args);
    // Step 6: the open window that may be re-used; null when none (a window of the wrong kind
    // has been closed on the way).
    ViewerDocument* ReuseOpenWindow(const OpenArgs& args, uint16_t code, bool* handled);
    ViewerDocument* Choose(OpenArgs args);
    // A file that is no archive: the source viewer when it reads as text, else the hex viewer;
    // the notice says which and why.
    ViewerDocument* NotAnArchive(const OpenArgs& args);
    // An archive of a listed kind that cannot be listed: said to be damaged, shown as bytes.
    ViewerDocument* DamagedArchive(const OpenArgs& args);
    void Notice(unsigned id, const std::filesystem::path& file, const std::string& detail = {});

    IViewerHost& host_;
    AppSharedState& state_;
    DispatcherSettings settings_;
    DispatcherProbes probes_;
};

// Each ";"-separated entry of the list is a wildcard pattern ("*", "?", "[...]") matched against
// the whole name without regard to case; the last entry counts with or without its ";".
bool MatchesSkipList(std::string_view list, std::string_view name);

// 1 when the file's first five bytes are "{\rtf", 0 when they are not (or it is empty), -1 when
// it is no regular file or cannot be read.
int IsRtfFile(const std::filesystem::path& path);

// True for a GIF whose first block after the colour table is an application extension (the
// loop block animated GIFs carry).
bool IsAnimatedGif(const std::filesystem::path& path);

}  // namespace orv::app
