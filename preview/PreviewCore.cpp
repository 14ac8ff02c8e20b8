/*
 * Chooses a viewer for a file by its numeric type code and keeps the state of that one file in
 * record_. ShowFile fills the record, then tries video and browser, still, media and drawing
 * viewers in turn, and sets the tool bar that fits the one that took the file. The record is
 * passed to each viewer call and is reused by the font, cursor timer, close and reload methods.
 * The free functions at the end derive menus, print pages, copy kinds and size checks from plain
 * values, without a record.
 */
#include "preview/PreviewCore.h"

#include <algorithm>
#include <system_error>

#include "imaging/formats/ImageFileLimits.h"

namespace orv::preview {

PreviewCore::~PreviewCore() = default;

// Gives 1 when the file is handled and 0 when the caller should not count on this window. A second
// call while a record exists also gives 1 and ignores its arguments, so Reload drops the record
// first.
int PreviewCore::ShowFile(const std::filesystem::path& path, const std::string& displayPath, uint16_t openMode,
                          uint16_t code) {
    if (record_) return 1;
    try {
        record_ = std::make_unique<PreviewWindowRecord>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Kept apart from rec.fileType, which may be rewritten below, so that Reload can start again
    // from the caller's own code.
    requested_ = code;
    if (path.empty()) {
        window_.SetContextToolBar(kToolBarPreview);
        return 0;
    }
    window_.SetScrollSizes(0, 0);
    PreviewWindowRecord& rec = *record_;
    rec.fileType = code;
    if (!window_.HasWindow()) return 1;
    rec.openMode = openMode;
    rec.path = path;
    rec.displayPath = displayPath;
    window_.SetWindowText(displayPath);
    // CloseViewer deletes whatever this path names, so it is set only for a copy taken from an
    // archive. In other modes it stays empty and the user's own file is left alone.
    if (openMode == kOpenModeArchiveCopy) rec.tempCopyPath = path;

    // Both codes are played as video 500. The later groups do not know 500 or 501, so a refused
    // call ends in the return of 0.
    if (rec.fileType == 100 || rec.fileType == 102) rec.fileType = 500;
    if (rec.fileType == 500 || rec.fileType == 501) {
        const PreviewEntry e =
            rec.fileType == 500 ? PreviewEntry::StartMediaControl : PreviewEntry::StartBrowserControl;
        if (viewers_.Call(e, rec)) {
            // A video plays with the media bar: Play, Stop, Pause, Sound and the position slider;
            // an animated picture played in the window takes its Play, Stop and Pause.
            window_.SetContextToolBar(
                rec.fileType == 500 || rec.viewerKind == PreviewViewerKind::DrawDib ? kToolBarMedia : kToolBarPreview);
            return 1;
        }
    }
    if (ShowStillViewer()) {
        window_.SetContextToolBar(kToolBarPreview);
        return 1;
    }
    if (ShowMediaViewer()) {
        window_.SetContextToolBar(kToolBarMedia);
        return 1;
    }
    if (ShowDrawingViewer()) {
        window_.SetContextToolBar(kToolBarPreview);
        return 1;
    }
    // Nothing shows the file: the window goes, and with it any temporary copy stays with the
    // viewer the dispatcher tries next.
    rec.tempCopyPath.clear();
    return 0;
}

// Needs a record. Both scroll calls use its scrollX and scrollY, and the drawing call between them
// receives the record too, so the order matters. A failed drawing leaves the scroll sizes
// untouched.
bool PreviewCore::DrawFontSample() {
    PreviewWindowRecord& rec = *record_;
    window_.ScrollPosition(rec.scrollX, rec.scrollY);
    if (!viewers_.Call(PreviewEntry::DrawTrueTypeSample, rec)) return false;
    window_.SetScrollSizes(rec.scrollX, rec.scrollY);
    return true;
}

bool PreviewCore::ShowStillViewer() {
    PreviewWindowRecord& rec = *record_;
    const uint16_t code = rec.fileType;
    bool shown = false;
    // The whole range 50 to 79 belongs to plugin windows, and their answer is final.
    if (code >= 50 && code <= 79) return viewers_.Call(PreviewEntry::ShowPluginWindow, rec);
    switch (code) {
    case 1:
        window_.WhitenClientArea();
        shown = viewers_.Call(PreviewEntry::DrawIcoFileImages, rec);
        break;
    case 2:
        window_.WhitenClientArea();
        shown = viewers_.Call(PreviewEntry::DrawCursorFile, rec);
        break;
    case 3:
        window_.WhitenClientArea();
        // The animation starts from position 0, and a timer left running is stopped before the
        // first drawing. The timer starts only if that drawing worked.
        rec.position = 0;
        window_.KillCursorTimer();
        if (viewers_.Call(PreviewEntry::DrawCursorFile, rec)) {
            window_.StartCursorTimer();
            return true;
        }
        return false;
    case 5: shown = viewers_.Call(PreviewEntry::ShowProgramVersionList, rec); break;
    case 7:
        window_.WhitenClientArea();
        shown = DrawFontSample();
        break;
    case 10: shown = viewers_.Call(PreviewEntry::ShowDbaseTable, rec); break;
    default: return false;
    }
    return shown;
}

// True means that the code is a media type, not that it plays. A failure is drawn as a message in
// the window, and ShowFile then keeps the window open to show it.
bool PreviewCore::ShowMediaViewer() {
    PreviewWindowRecord& rec = *record_;
    switch (rec.fileType) {
    case 101:
        if (!viewers_.Call(PreviewEntry::StartFliPlayer, rec)) window_.DrawPreviewMessage(kTextErrorPreviewing);
        return true;
    case 104:
    case 105:
        // With the sound off the player is not opened at all; the message takes its place.
        if (window_.SoundOff())
            window_.DrawPreviewMessage(kTextSoundOff);
        else if (!viewers_.Call(PreviewEntry::OpenMciByType, rec))
            window_.DrawPreviewMessage(kTextErrorPreviewing);
        return true;
    default: return false;
    }
}

// Unlike ShowMediaViewer, this passes a viewer's failure on, and as the last group tried it makes
// ShowFile give 0.
bool PreviewCore::ShowDrawingViewer() {
    PreviewWindowRecord& rec = *record_;
    const uint16_t code = rec.fileType;
    if (code >= 80 && code <= 99) return viewers_.Call(PreviewEntry::ShowPluginMetafile, rec);
    switch (code) {
    case 20:
    case 21:
    case 22: window_.WhitenClientArea(); return viewers_.Call(PreviewEntry::DrawMetafileFile, rec);
    case 23: window_.WhitenClientArea(); return viewers_.Call(PreviewEntry::DrawCgmInWindow, rec);
    case 24: window_.WhitenClientArea(); return viewers_.Call(PreviewEntry::DrawWpgInWindow, rec);
    case 29: return viewers_.Call(PreviewEntry::ShowGhostscriptFile, rec);
    default: return false;
    }
}

// The record itself stays, because Reload still reads the path and mode from it.
void PreviewCore::CloseViewer(bool keepTempCopy) {
    if (!record_) return;
    PreviewWindowRecord& rec = *record_;
    if (!keepTempCopy && !rec.tempCopyPath.empty()) {
        std::error_code ec;
        // The error code overload does not throw when the copy cannot be deleted. Clearing the
        // path afterwards keeps a second close from deleting again.
        std::filesystem::remove(rec.tempCopyPath, ec);
        rec.tempCopyPath.clear();
    }
    if (rec.fileType == 3) window_.KillCursorTimer();
    window_.DestroyViewerWindows();
    rec.viewerKind = PreviewViewerKind::Drawn;
}

int PreviewCore::Reload() {
    if (!record_) return 0;
    // The temporary copy must survive here, since it is the very file that is about to be shown
    // again.
    CloseViewer(true);
    // These are copies, not references, because the record holding them is destroyed before
    // ShowFile runs. The new record also starts with a fresh font step and scroll position.
    const std::filesystem::path path = record_->path;
    const std::string display = record_->displayPath;
    const uint16_t mode = record_->openMode;
    record_.reset();
    return ShowFile(path, display, mode, requested_);
}

// Each tick is used once: the timer is stopped first and started again only after a successful
// drawing, so a damaged cursor ends the animation. A late tick for another file type draws
// nothing.
void PreviewCore::OnCursorTimer() {
    window_.KillCursorTimer();
    if (!record_ || record_->fileType != 3) return;
    if (viewers_.Call(PreviewEntry::DrawCursorFile, *record_)) window_.StartCursorTimer();
}

bool PreviewCore::CanChangeFontSize() const { return record_ && record_->fileType == 7; }

void PreviewCore::ChangeFontSize(int delta) {
    if (!CanChangeFontSize()) return;
    // Steps add up over repeated calls, and negative ones go back. The area is whitened before the
    // redraw so that no part of the old sample shows around a smaller one.
    record_->fontStep += delta;
    window_.WhitenClientArea();
    DrawFontSample();
}

// Codes outside the listed ranges, such as 3 or 7, get 10166, for which PreviewContextMenu adds
// nothing to its two common entries.
int PreviewContextMenuId(uint16_t code) {
    if (code == 5) return 10167;
    if (code >= 100 && code <= 199) return 10159;
    if ((code >= 20 && code <= 29) || code == 1 || code == 2) return 10161;
    return 10166;
}

// Menu texts live in the string table (resources/shared/preview.tsv).
std::vector<PreviewMenuItem> PreviewContextMenu(int menuId) {
    std::vector<PreviewMenuItem> items = {{kCmdNewHexWindow, 46110}, {kCmdOpen, 46111}};
    switch (menuId) {
    case 10167: items.insert(items.end(), {{kCmdCopy, 46112}, {kCmdExtractIcon, 46113}, {kCmdPrint, 46114}}); break;
    case 10159:
        items.insert(items.end(),
                     {{kCmdCopy, 46112}, {kCmdPlay, 46115}, {kCmdStop, 46116}, {kCmdPause, 46117}, {kCmdSound, 46118}});
        break;
    case 10161: items.push_back({kCmdCopy, 46112}); break;
    default: break;
    }
    return items;
}

int PrintPageSet(uint16_t code) {
    // An animation or a video prints the frame the user enters.
    if ((code >= 20 && code <= 29) || (code >= 80 && code <= 99) || code == 1 || code == 2 || code == 5 ||
        code == 100 || code == 101)
        return 2;
    return 0;
}

// The ending is added, not exchanged: "icon.png" becomes "icon.png.ico", while "A.ICO" stays as it
// is. Only the file name is examined, so a folder ending in ".ico" does not count.
std::filesystem::path EnsureIcoExtension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    auto endsWithIco = [&] {
        if (name.size() < 4) return false;
        std::string tail = name.substr(name.size() - 4);
        // The character is taken as unsigned because tolower is undefined for negative values,
        // which bytes of UTF-8 names can be where char is signed.
        std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return tail == ".ico";
    };
    if (name.size() <= 3 || !endsWithIco()) {
        std::filesystem::path out = path;
        out += ".ico";
        return out;
    }
    return path;
}

// An empty or negative area is answered before the limits are looked at. The side checks come
// first, so Allows is asked only about sides up to kMaxAreaSide.
AreaSizeCheck CheckAreaSize(long width, long height) {
    if (width <= 0 || height <= 0) return AreaSizeCheck::Nothing;
    if (width > kMaxAreaSide || height > kMaxAreaSide || !img::DecodeLimits{}.Allows(width, height))
        return AreaSizeCheck::TooLarge;
    return AreaSizeCheck::Ok;
}

// The codes match those ShowDrawingViewer sends to its metafile, CGM and WPG viewers. All others,
// 29 included, are copied as a picture.
CopyKind CopyKindOf(uint16_t code) {
    if (code >= 20 && code <= 22) return CopyKind::Metafile;
    if (code == 23) return CopyKind::Cgm;
    if (code == 24) return CopyKind::Wpg;
    return CopyKind::Picture;
}

std::string ClipboardTextOf(std::string bytes) {
    // Only one closing NUL is dropped; the others become spaces, as a NUL inside would end the
    // text for readers of C strings. The bytes a, NUL, b, NUL give "a b".
    if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    return bytes;
}

}  // namespace orv::preview
