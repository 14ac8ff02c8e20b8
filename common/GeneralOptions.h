// The general options of Orvix: read from the settings store into the shared record and into
// one GeneralOptions value by LoadGeneralOptions (on the first idle pass, and again whenever the
// caller wants everything re-read). The option pages change the same values and save them with
// the same section and key names.
//
// Workers that use a value (the preview size limit, "speed") copy it into their job when the
// job is made; nothing here is locked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/AppSharedState.h"

namespace plat {
class Profile;
}

namespace orv {

// What the loader needs to know of the screen, and the one thing it needs made there: the gui
// implements it over the display; tests and display-free programs use FixedDisplayInfo.
class DisplayInfo {
public:
    virtual ~DisplayInfo() = default;
    virtual int LogPixelsX() const = 0;  // pixels per logical inch
    virtual int LogPixelsY() const = 0;
    virtual int ColourDepth() const = 0;  // bits per pixel of the screen
    virtual bool IsPaletteDevice() const { return false; }
    // The font of the text views for a description; an empty handle when none can be made.
    virtual GuiObjectHandle MakeTextFont(const TextLogFont& font) const {
        (void)font;
        return {};
    }
};

class FixedDisplayInfo : public DisplayInfo {
public:
    FixedDisplayInfo(int ppiX = 96, int ppiY = 96, int depth = 24) : ppiX_(ppiX), ppiY_(ppiY), depth_(depth) {}
    int LogPixelsX() const override { return ppiX_; }
    int LogPixelsY() const override { return ppiY_; }
    int ColourDepth() const override { return depth_; }

private:
    int ppiX_, ppiY_, depth_;
};

// Section "FTP".
struct FtpOptions {
    int transMode = 0;             // "Trans Mode"
    int passive = 1;               // "Passive"
    int silent = 0;                // "Silent"
    int silentPreview = 0;         // "Silent Preview"
    int connectSound = 1;          // "Connect Sound"
    int endSound = 1;              // "End Sound"
    std::string connectSoundWave;  // "Connect Sound Wave"
    std::string endSoundWave;      // "End Sound Wave"
    std::string extension;         // "Extension"
};

// Section "Connection".
struct ConnectionOptions {
    int retry = 7;      // "Retry"
    int wait = 3;       // "Wait"
    int keepAlive = 1;  // "Keep Alive"
    int timeout = 10;   // "Timeout"
};

// Section "Download".
struct DownloadOptions {
    int retry = 3;                   // "Retry"
    int serverTime = 1;              // "Server Time"
    int temp = 0;                    // "Temp"
    std::filesystem::path folder;    // "Folder": by default the Download folder of the user data folder
    std::string rename = "%f (%n)";  // "Rename": name template of the FTP client
};

// Section "Upload".
struct UploadOptions {
    int retry = 3;  // "Retry"
    int temp = 0;   // "Temp"
};

// Section "Raw": options of the raw camera decoder.
struct RawOptions {
    int whiteBalance = 0;  // "White Balance"
    int cameraMatrix = 1;  // "Camera Matrix"
    int highlight = 0;     // "Highlight"
    int quality = 0;       // "Quality"
};

// The process-wide settings of section "Default" (string-table text 111) and the sections above.
struct GeneralOptions {
    int noPreview = 1;                             // "no preview"
    int noZipPreview = 0;                          // "no zip preview"
    int viewSize = 0;                              // "view size": preview size number
    int viewUnit = 0;                              // "view unit": 0 thousands, 2 millions, else bytes
    int viewLimit = 0;                             // "view limit": the preview size limit switch
    int64_t previewSizeLimit = 0;                  // the preview size limit in bytes
    uint16_t numberOfView = 1;                     // "number of view": open-window limit
    int resizeAviWindow = 0;                       // "resize AVI window"
    int readOnly = 0;                              // "read only"
    int fontColor = 0;                             // "font color"
    int speed = 8;                                 // "speed"
    int repeat = 0;                                // "repeat"
    int viewColor = 0;                             // "view color"
    int cropImageX = 0;                            // "crop image X:"
    int cropImageY = 0;                            // "crop image Y:"
    int wrap = 1;                                  // "wrap"
    int textWrap = 0;                              // "text wrap"
    int soundOff = 0;                              // "sound off"
    int imageBackground = 2;                       // "image background"
    int undoLevel = 32;                            // "undo level": image undo depth
    int skipType = 1;                              // "skip type": the excluded-names switch
    std::string skipFile = "*.swp;pagefile.sys;";  // "skip file": ";"-separated names and patterns
    int editorLimit = 1;                           // "editor limit"
    int paletteType = 0;                           // display palette type for drawing pictures (2 after loading)

    // Captions of the shell menu's Send To and Open With items, which are also the program's own
    // submenu titles.
    std::string sendToText = "Send &To";
    std::string openWithText = "Op&en with";

    FtpOptions ftp;
    ConnectionOptions connection;
    DownloadOptions download;
    UploadOptions upload;
    RawOptions raw;
};

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0 or the result
// does not fit in an int.
int MulDiv(int a, int b, int c);

// The character height (negative, as font descriptions take it) of a font of `points` points on a
// screen of `logicalDpi` logical pixels per inch: -11 for 8 points at 96, -13 at 120.
int PointsToLogicalHeight(int points, int logicalDpi);

// The default font face of the text views (string-table text 112) and the default download folder
// (made on the way when it does not exist): the fallbacks of two stored options.
std::string DefaultTextFontName();
std::filesystem::path DefaultDownloadFolder();

// The options that LoadGeneralOptions reads and the close-time save writes back, each with its
// section and key written once: both walk this list, so a misspelt key cannot lose a setting. For
// each option, in the order the save writes them, it calls
//     visit(section, key, field, fallback)
// `section` is null for the program's default section (string-table text 111); `field` refers to
// the value in `state` or `options` (const when they are); `fallback` is the value a missing key
// gives, or a function returning it when making it has a cost or a side effect.
template <class State, class Options, class Visit>
void ForEachStoredOption(State& s, Options& o, Visit&& visit) {
    constexpr const char* def = nullptr;
    auto& view = s.view;
    visit(def, "find case", s.searchCase, 0);
    visit(def, "whole word", s.searchWholeWord, 0);
    visit(def, "approx match", s.searchApprox, 0);
    visit(def, "search spreadsheet", s.searchSpreadsheet, 0);
    visit(def, "use ActiveX print", s.useActiveXPrint, s.useActiveXPrint);
    visit(def, "paper size", s.paperSize, s.paperSize);
    visit(def, "print output", s.printOutput, 0);
    visit(def, "print outline", s.printOutline, 1);
    visit(def, "print header", s.printHeader, 1);
    visit(def, "print layout", s.printLayout, 0);
    visit(def, "print font index", s.printFontIndex, 0);
    visit(def, "print tab", s.printTab, 4);
    visit(def, "print option", view.printOption, 3701);
    visit(def, "print xscale", view.printXScale, 1);
    visit(def, "print yscale", view.printYScale, 1);
    visit(def, "crop image X:", o.cropImageX, 0);
    visit(def, "crop image Y:", o.cropImageY, 0);
    visit(def, "repeat", o.repeat, 0);
    visit(def, "sound off", o.soundOff, 0);
    visit(def, "view color", o.viewColor, 0);
    visit(def, "wrap", o.wrap, 1);
    visit(def, "text wrap", o.textWrap, 0);
    visit(def, "read only", o.readOnly, 0);
    visit(def, "font color", o.fontColor, 0);
    visit(def, "resize AVI window", o.resizeAviWindow, 0);
    visit(def, "undo level", o.undoLevel, 32);
    visit(def, "speed", o.speed, 8);
    // An 8-point character height on this screen by default.
    visit(def, "text font size", view.textLogFont.height, -MulDiv(8, s.logPixelsY, 72));
    visit(def, "Text font name", view.textLogFont.faceName, &DefaultTextFontName);

    visit("FTP", "Trans Mode", o.ftp.transMode, 0);
    visit("FTP", "Silent", o.ftp.silent, 0);
    visit("FTP", "Silent Preview", o.ftp.silentPreview, 0);
    visit("FTP", "Connect Sound", o.ftp.connectSound, 1);
    visit("FTP", "End Sound", o.ftp.endSound, 1);
    visit("FTP", "Passive", o.ftp.passive, 1);
    visit("Download", "Retry", o.download.retry, 3);
    visit("Upload", "Retry", o.upload.retry, 3);
    visit("Upload", "Temp", o.upload.temp, 0);
    visit("Download", "Temp", o.download.temp, 0);
    visit("Download", "Folder", o.download.folder, &DefaultDownloadFolder);
    visit("FTP", "Extension", o.ftp.extension, "");
    visit("Download", "Rename", o.download.rename, "%f (%n)");
    visit("FTP", "Connect Sound Wave", o.ftp.connectSoundWave, "");
    visit("FTP", "End Sound Wave", o.ftp.endSoundWave, "");
    visit("Connection", "Retry", o.connection.retry, 7);
    visit("Connection", "Wait", o.connection.wait, 3);
    visit("Connection", "Keep Alive", o.connection.keepAlive, 1);
    visit("Download", "Server Time", o.download.serverTime, 1);
    visit("Connection", "Timeout", o.connection.timeout, 10);
    visit("Raw", "White Balance", o.raw.whiteBalance, 0);
    visit("Raw", "Camera Matrix", o.raw.cameraMatrix, 1);
    visit("Raw", "Highlight", o.raw.highlight, 0);
    visit("Raw", "Quality", o.raw.quality, 0);
}

// Fills the record and `options` from the settings: screen metrics, a new palette block, the
// colour class, the print settings and margins, the search flags, the view sizes, the text font
// and every option of GeneralOptions. A missing or unreadable value gives its default. Each call
// re-reads everything.
void LoadGeneralOptions(const plat::Profile& profile, const DisplayInfo& display, AppSharedState& state,
                        GeneralOptions& options);

// Only the options of GeneralOptions, read from the settings as LoadGeneralOptions reads them:
// for an engine that starts with the stored options (an FTP session), without the shared record.
GeneralOptions ReadGeneralOptions(const plat::Profile& profile);

// A margin setting as text: the decimal number that starts it (C locale; leading blanks and a
// sign allowed, what follows ignored), 0.0 when no number starts it.
float ParseMarginText(std::string_view text);

}  // namespace orv
