#include "common/GeneralOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <strings.h>

#include "common/ResourceText.h"
#include "common/SharedBlocks.h"
#include "common/UserFolders.h"
#include "platform/profile/Profile.h"

namespace orv {
namespace {

constexpr unsigned kIdsDefaultSection = 111;
constexpr unsigned kIdsTextFontName = 112;
constexpr unsigned kIdsDefaultPaper = 65142;

int16_t ColourClassFor(int depth, int16_t current) {
    if (depth <= 1) return 1;
    if (depth <= 4) return 4;
    if (depth <= 8) return 8;
    if (depth <= 24) return 24;
    return current;  // deeper screens keep what was there
}

}  // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t num = static_cast<int64_t>(a) * b;
    int64_t den = c;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    int64_t q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(q);
}

float ParseMarginText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Only a decimal number counts: "inf", "nan" and hexadecimal forms are not margins.
    if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        return 0.0f;
    double v = 0.0;
    auto [end, ec] =
        std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
    (void)end;
    if (ec != std::errc()) return 0.0f;
    float f = static_cast<float>(negative ? -v : v);
    return std::isfinite(f) ? f : 0.0f;
}

void LoadGeneralOptions(const plat::Profile& profile, const DisplayInfo& display, AppSharedState& state,
                        GeneralOptions& o) {
    // 1. Screen metrics.
    state.logPixelsX = display.LogPixelsX();
    state.logPixelsY = display.LogPixelsY();
    state.paletteDevice = display.IsPaletteDevice() ? 1 : 0;
    state.paletteSize = 256;

    // 2. A fresh palette block (the old one and the palette are dropped).
    state.paletteBlock.Free();
    state.hPalette.reset();
    state.paletteBlock = AllocPaletteBlock();

    // 3. Colour class of the screen.
    state.colourDepthClass = ColourClassFor(display.ColourDepth(), state.colourDepthClass);
    state.colourDepthClass2 = state.colourDepthClass;

    // 4. Fixed starting values.
    state.printOrientation = 1;
    state.paperSize = strcasecmp(LoadResourceText(kIdsDefaultPaper).c_str(), "Letter") == 0 ? 0 : 1;
    state.printPhotoOption = 1;
    state.marginTop = 1.0f;
    state.marginBottom = 1.0f;
    state.marginLeft = 0.5f;
    state.marginRight = 0.5f;

    // 5. Section "Default", in the order of its keys.
    const std::string def = LoadResourceText(kIdsDefaultSection);
    auto getInt = [&](std::string_view key, int d) { return profile.GetInt(def, key, d); };
    auto getMargin = [&](std::string_view key, float& margin) {
        std::string text = profile.GetString(def, key, "");
        if (!text.empty()) margin = ParseMarginText(text);
    };
    SharedViewBlock& view = state.view;
    state.useActiveXPrint = getInt("use ActiveX print", state.useActiveXPrint);
    state.paperSize = getInt("paper size", state.paperSize);
    state.printOutput = getInt("print output", 0);
    state.printOutline = getInt("print outline", 1);
    state.printHeader = getInt("print header", 1);
    state.printLayout = getInt("print layout", 0);
    state.printFontIndex = getInt("print font index", 0);
    state.printTab = getInt("print tab", 4);
    view.printOption = static_cast<int16_t>(getInt("print option", 3701));
    view.printXScale = static_cast<int16_t>(getInt("print xscale", 1));
    view.printYScale = static_cast<int16_t>(getInt("print yscale", 1));
    getMargin("print top", state.marginTop);
    getMargin("print bottom", state.marginBottom);
    getMargin("print left", state.marginLeft);
    getMargin("print right", state.marginRight);
    o.noPreview = getInt("no preview", 1);
    o.noZipPreview = getInt("no zip preview", 0);
    state.searchApprox = getInt("approx match", 0);
    state.searchSpreadsheet = getInt("search spreadsheet", 0);
    state.searchWholeWord = getInt("whole word", 0);
    state.searchCase = getInt("find case", 0);
    o.viewSize = getInt("view size", 0);
    o.viewUnit = getInt("view unit", 0);
    o.viewLimit = getInt("view limit", 0);

    // 6. The preview size limit in bytes (64-bit: millions of a 32-bit number do not fit 32 bits).
    if (o.viewSize != 0 && o.viewLimit != 0) {
        int64_t n = o.viewSize;
        o.previewSizeLimit = o.viewUnit == 0 ? n * 1000 : o.viewUnit == 2 ? n * 1000000 : n;
    }

    // 7.
    state.searchText.clear();
    view.viewWidth = 300;
    view.viewHeight = 200;

    // 8.
    o.numberOfView = static_cast<uint16_t>(getInt("number of view", 1));
    o.paletteType = 2;
    o.resizeAviWindow = getInt("resize AVI window", 0);
    o.readOnly = getInt("read only", 0);
    o.fontColor = getInt("font color", 0);
    o.speed = getInt("speed", 8);
    o.repeat = getInt("repeat", 0);
    o.viewColor = getInt("view color", 0);
    o.cropImageX = getInt("crop image X:", 0);
    o.cropImageY = getInt("crop image Y:", 0);
    o.wrap = getInt("wrap", 1);
    o.textWrap = getInt("text wrap", 0);
    o.soundOff = getInt("sound off", 0);
    o.imageBackground = getInt("image background", 2);
    o.undoLevel = getInt("undo level", 32);

    // 9. The text font: an 8-point character height by default.
    TextLogFont font;
    font.height = getInt("text font size", -MulDiv(8, state.logPixelsY, 72));
    font.faceName = profile.GetString(def, "Text font name", LoadResourceText(kIdsTextFontName));
    view.textLogFont = std::move(font);
    view.hTextFont = display.MakeTextFont(view.textLogFont);

    // 10.
    o.skipType = getInt("skip type", 1);
    o.skipFile = profile.GetString(def, "skip file", "*.swp;pagefile.sys;");
    o.editorLimit = getInt("editor limit", 1);

    // 11. FTP, Connection, FTP texts, Download, Upload, Raw.
    FtpOptions& f = o.ftp;
    f.transMode = profile.GetInt("FTP", "Trans Mode", 0);
    f.passive = profile.GetInt("FTP", "Passive", 1);
    f.silent = profile.GetInt("FTP", "Silent", 0);
    f.silentPreview = profile.GetInt("FTP", "Silent Preview", 0);
    f.connectSound = profile.GetInt("FTP", "Connect Sound", 1);
    f.endSound = profile.GetInt("FTP", "End Sound", 1);
    ConnectionOptions& c = o.connection;
    c.retry = profile.GetInt("Connection", "Retry", 7);
    c.wait = profile.GetInt("Connection", "Wait", 3);
    c.keepAlive = profile.GetInt("Connection", "Keep Alive", 1);
    c.timeout = profile.GetInt("Connection", "Timeout", 10);
    f.connectSoundWave = profile.GetString("FTP", "Connect Sound Wave", "");
    f.endSoundWave = profile.GetString("FTP", "End Sound Wave", "");
    f.extension = profile.GetString("FTP", "Extension", "");
    DownloadOptions& d = o.download;
    d.retry = profile.GetInt("Download", "Retry", 3);
    d.serverTime = profile.GetInt("Download", "Server Time", 1);
    d.temp = profile.GetInt("Download", "Temp", 0);
    // Making the default makes the folder too.
    std::filesystem::path defaultDownload = GetDownloadFolder();
    d.folder = std::filesystem::path(profile.GetString("Download", "Folder", defaultDownload.native()));
    d.rename = profile.GetString("Download", "Rename", "%f (%n)");
    o.upload.retry = profile.GetInt("Upload", "Retry", 3);
    o.upload.temp = profile.GetInt("Upload", "Temp", 0);
    RawOptions& r = o.raw;
    r.whiteBalance = profile.GetInt("Raw", "White Balance", 0);
    r.cameraMatrix = profile.GetInt("Raw", "Camera Matrix", 1);
    r.highlight = profile.GetInt("Raw", "Highlight", 0);
    r.quality = profile.GetInt("Raw", "Quality", 0);

    // 12. Shell menu captions: the desktop has no shell menu to match, so the program's own
    // English captions stand.
    o.sendToText = "Send &To";
    o.openWithText = "Op&en with";
}

}  // namespace orv
