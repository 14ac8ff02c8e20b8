/*
 * Carries the settings of the preference pages between the program and plain fields that controls
 * can show. Load fills a model from the options, the profile and the host; Store writes the fields
 * back to them. Pages with typed text or paths also have a Check, which returns the first problem
 * with the control it belongs to. Check has to pass before Store, because Store parses number and
 * margin text again but reports no bad input. AppliedSettings stands beside the pages: Take copies
 * the state before changes are applied, and PutBack restores it along with the side effects, such
 * as launchers, tray icon and log.
 */
#include "ui/core/PreferenceModels.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "common/ResourceText.h"
#include "common/ShellItemsSpecial.h"
#include "common/UserFolders.h"
#include "platform/profile/Profile.h"

namespace fs = std::filesystem;

namespace orv::prefs {
namespace {

constexpr unsigned kIdsDefaultSection = 111;
// The name of this profile section is a resource text, so the View, Text and Image pages, and the
// preview switch, must all write through this function to meet in the same section.
std::string DefaultSection() { return LoadResourceText(kIdsDefaultSection); }

// Brings any non-zero number to 1, so that flags can be compared with each other, as the tray test
// in ShowModel::Store does.
int Flag(int v) { return v ? 1 : 0; }

// The field name is filled in on success too; an empty message is what marks the input as good.
FieldError NumberField(const char* field, const std::string& text, long lo, long hi, long* value = nullptr) {
    const NumberResult r = ParseBoundedNumber(text, lo, hi);
    if (value) *value = r.value;
    return {field, NumberMessage(r, lo, hi)};
}

// Drops the verdict and keeps the number, which is clamped when out of range: "500" with bounds 0
// and 100 gives 100. Refusing such input is the job of the Check methods.
long NumberOf(const std::string& text, long lo, long hi) { return ParseBoundedNumber(text, lo, hi).value; }

// The position in this list is also the index into AppliedSettings::launchers, so Take and PutBack
// must both walk it in the same order.
constexpr ShortcutPlace kLauncherPlaces[] = {ShortcutPlace::kDesktop, ShortcutPlace::kStartMenu,
                                             ShortcutPlace::kStartup};

}  // namespace

// Accepts decimal digits only: a sign, a space or a point makes the text no number, while leading
// zeros do no harm. A number outside the bounds is still returned, clamped: "70000" with 0 and
// 65535 gives 65535 and kOutOfRange.
NumberResult ParseBoundedNumber(std::string_view text, long lo, long hi) {
    NumberResult r;
    if (text.empty()) return r;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return r;
        // Without the cap a long run of digits would overflow. At 1 << 40 one more digit still
        // fits easily into 64 bits.
        v = std::min<long long>(v * 10 + (c - '0'), 1LL << 40);  // stays above any bound
    }
    r.value = static_cast<long>(std::clamp<long long>(v, lo, hi));
    r.check = v < lo || v > hi ? NumberCheck::kOutOfRange : NumberCheck::kOk;
    return r;
}

// The bounds must be the ones the text was parsed with, since they are quoted in the message;
// NumberField passes the same pair to both.
std::string NumberMessage(const NumberResult& r, long lo, long hi) {
    switch (r.check) {
    case NumberCheck::kOk: return {};
    case NumberCheck::kNotNumber: return "Please enter a positive integer.";
    case NumberCheck::kOutOfRange: break;
    }
    return "Please enter an integer between " + std::to_string(lo) + " and " + std::to_string(hi) + ".";
}

// ---- General ----

void ShowModel::Load(const PrefEnv& env) {
    const plat::Profile& p = env.profile;
    // The found fields keep what exists at loading time, while the fields below them start out
    // equal and are the ones to edit. The launchers themselves are asked, not the profile.
    foundStartup = Flag(HasProgramShortcut(ShortcutPlace::kStartup));
    foundDesktop = Flag(HasProgramShortcut(ShortcutPlace::kDesktop));
    foundStartMenu = Flag(HasProgramShortcut(ShortcutPlace::kStartMenu));
    startup = foundStartup;
    desktop = foundDesktop;
    startMenu = foundStartMenu;
    startPartial = Flag(p.GetInt("Options", "Start Partial", 0));
    startC = Flag(p.GetInt("Options", "Start C:", 1));
    // Comes from the running program's values, while its neighbours are read from the profile.
    oneInstance = Flag(env.app.oneInstance);
    singleExpand = Flag(p.GetInt("Options", "Single Expand", 0));
    reload = Flag(p.GetInt("Options", "Reload", 0));
    autoReload = Flag(p.GetInt("Options", "Auto Reload", 0));
    rememberPos = Flag(p.GetInt("Options", "Remember Pos", 0));
    notifyChange = Flag(p.GetInt("Options", "Notify Change", 0));
    dragdropEdit = Flag(p.GetInt("Options", "Dragdrop Edit", 1));
    clearHistory = Flag(p.GetInt("Options", "Clear History", 0));
    lastProject = Flag(p.GetInt("Options", "Last Project", 0));
    // The option says "no preview" and the field says the opposite, so the value is turned here
    // and turned back in Store. The splash screen below is handled the same way.
    singleClick = env.options.noPreview == 0 ? 1 : 0;
    foundTray = tray = Flag(env.host.TrayIconOn());
    // The Documents path is only the default for a profile that has no folder yet.
    startFolder = p.GetString("Options", "Default Dir", GetMyDocumentsTreePath());
    noSplash = p.GetInt("APP", "Show Splash Screen", 1) == 0 ? 1 : 0;
}

// The folder matters only while startC is on; with it off, even a bad name passes, and Store does
// not write it.
FieldError ShowModel::Check() const {
    if (!startC) return {};
    constexpr const char* field = "IDC_START_FOLDER";
    if (startFolder.size() > 4095) return {field, "The start folder name is too long."};
    // A folder-tree path ("Desktop\Documents") is no file-system path; an absolute one must be a folder.
    if (!startFolder.empty() && startFolder.front() == '/') {
        std::error_code ec;
        // The overload with an error code does not throw, so a missing folder ends in a message,
        // not in an exception.
        const fs::file_status st = fs::status(startFolder, ec);
        if (!fs::exists(st)) return {field, "The start folder does not exist:\n" + startFolder};
        if (!fs::is_directory(st)) return {field, "The start folder is not a folder:\n" + startFolder};
    }
    return {};
}

void ShowModel::Store(const PrefEnv& env) const {
    plat::Profile& p = env.profile;
    // The options in memory change first; the profile gets its copies further down, some of them
    // read back from these values.
    env.app.oneInstance = oneInstance;
    env.options.noPreview = singleClick ? 0 : 1;

    const fs::path program = env.host.ProgramPath();
    // Brings one launcher to the wanted state. A failure is added to storeProblems, if the caller
    // gave a list, and the remaining settings are still stored. Removing yields no error text, so
    // such a message ends in a plain full stop: "The desktop shortcut could not be removed."
    auto launcher = [&](ShortcutPlace place, int on, const char* what) {
        std::string error;
        const bool done = on ? CreateProgramShortcut(place, program, &error) : DeleteProgramShortcut(place);
        if (!done && env.storeProblems)
            env.storeProblems->push_back(std::string("The ") + what +
                                         (on ? " could not be made" : " could not be removed") +
                                         (error.empty() ? "." : ": " + error));
    };
    launcher(ShortcutPlace::kDesktop, desktop, "desktop shortcut");
    launcher(ShortcutPlace::kStartMenu, startMenu, "menu entry");
    launcher(ShortcutPlace::kStartup, startup, "start-up entry");

    // With startC off the folder already in the profile stays, ready for when the box is turned on
    // again.
    if (startC) p.WriteString("Options", "Default Dir", startFolder);
    // Against the icon as it is now: an OK that kept the sheet open may have shown it already.
    if (tray != Flag(env.host.TrayIconOn())) env.host.ToggleTrayIcon();

    p.WriteInt("Options", "Start Partial", startPartial);
    p.WriteInt("Options", "Start C:", startC);
    p.WriteInt("Options", "One Instance", oneInstance);
    p.WriteInt("Options", "Clear History", clearHistory);
    p.WriteInt("Options", "Reload", reload);
    p.WriteInt("Options", "Single Expand", singleExpand);
    p.WriteInt("Options", "Auto Reload", autoReload);
    p.WriteInt("Options", "Remember Pos", rememberPos);
    p.WriteInt("Options", "Dragdrop Edit", dragdropEdit);
    p.WriteInt("Options", "Notify Change", notifyChange);
    p.WriteInt("Options", "Last Project", lastProject);
    env.app.showSplash = noSplash ? 0 : 1;
    p.WriteInt("APP", "Show Splash Screen", env.app.showSplash);
    p.WriteInt(DefaultSection(), "no preview", env.options.noPreview);
}

// Has to run before any Store, because it copies what is in force at the moment of the call. The
// profile is kept whole as text, so settings without a field here are covered too.
AppliedSettings AppliedSettings::Take(const PrefEnv& env) {
    AppliedSettings a;
    a.profile = env.profile.Serialize();
    a.logName = env.profile.GetString("Log", "Name");
    a.options = env.options;
    a.app = env.app;
    a.textFont = env.state.view.textLogFont;
    a.editorFont = env.host.EditorFont();
    a.tray = env.host.TrayIconOn();
    for (size_t i = 0; i < std::size(kLauncherPlaces); ++i) a.launchers[i] = HasProgramShortcut(kLauncherPlaces[i]);
    return a;
}

// Undoes what the pages stored, using the same environment that Take read.
void AppliedSettings::PutBack(const PrefEnv& env) const {
    // The FTP log was opened again under the new name: it goes back to the old one.
    const bool logChanged = env.app.ftpLog != app.ftpLog || env.profile.GetString("Log", "Name") != logName;
    // logChanged had to be worked out before this line: once the profile and env.app hold the old
    // values again, the difference can no longer be seen.
    env.profile.Parse(profile);
    env.options = options;
    env.app = app;
    env.state.view.textLogFont = textFont;
    env.host.SetEditorFont(editorFont);
    env.host.TextFontChanged();
    // The host can only toggle the icon, so it is asked first; an unconditional call would flip an
    // icon that is already right.
    if (env.host.TrayIconOn() != tray) env.host.ToggleTrayIcon();
    // Launchers made or removed go back to what they were.
    for (size_t i = 0; i < std::size(kLauncherPlaces); ++i) {
        // A launcher whose presence has not changed is left alone. Errors from the calls below are
        // not reported.
        if (HasProgramShortcut(kLauncherPlaces[i]) == launchers[i]) continue;
        if (launchers[i])
            CreateProgramShortcut(kLauncherPlaces[i], env.host.ProgramPath());
        else
            DeleteProgramShortcut(kLauncherPlaces[i]);
    }
    // Comes after the options are back, so the views are drawn with the restored settings.
    env.host.RepaintImageViews();
    // Here app is the saved copy, not env.app: the log is opened again only if logging was on in
    // the old state.
    if (logChanged && app.ftpLog) env.host.ReopenFtpLog();
}

// ---- View Windows ----

int64_t SizeLimitBytes(int64_t size, int unit) {
    // Unit 0 counts thousands of bytes, 2 millions, and 1 single bytes: a size of 5 gives 5000,
    // 5000000 or 5. The 64-bit type is needed, as 65535 millions do not fit into 32 bits. A size
    // of 0 or less gives 0, which means no limit.
    if (size <= 0) return 0;
    return unit == 0 ? size * 1000 : unit == 2 ? size * 1000000 : size;
}

void ViewModel::Load(const PrefEnv& env) {
    const GeneralOptions& o = env.options;
    numberOfView = std::to_string(o.numberOfView);
    viewLimit = Flag(o.viewLimit);
    // A negative stored size is shown as 0, since the number box accepts digits only.
    viewSize = std::to_string(std::max(0, o.viewSize));
    // An unknown unit falls back to 1, plain bytes.
    viewUnit = o.viewUnit >= 0 && o.viewUnit <= 2 ? o.viewUnit : 1;
    editorLimit = Flag(o.editorLimit);
    skipType = Flag(o.skipType);
    skipFile = o.skipFile;
}

// Both numbers are checked whether or not their limit box is on, because Store writes them in
// either case. The count starts at 1, the size at 0.
FieldError ViewModel::Check() const {
    if (FieldError e = NumberField("IDC_VIEW_SIZE", viewSize, 0, 65535)) return e;
    return NumberField("IDC_NUMBER_OF_VIEW", numberOfView, 1, 65535);
}

void ViewModel::Store(const PrefEnv& env) const {
    GeneralOptions& o = env.options;
    o.skipType = skipType;
    // With the box off, the earlier list stays in the options and in the profile.
    if (skipType) o.skipFile = skipFile;
    // The lower bound of 1 is enforced once more here, and the upper one is the largest value that
    // fits into 16 bits.
    o.numberOfView = static_cast<uint16_t>(std::max(1L, NumberOf(numberOfView, 1, 65535)));
    o.viewLimit = viewLimit;
    o.viewUnit = viewUnit;
    // Unit and size must both be in the options before the byte limit is worked out from them
    // below: 300 with unit 0 gives a limit of 300000.
    o.viewSize = static_cast<int>(NumberOf(viewSize, 0, 65535));
    o.editorLimit = editorLimit;
    // With the box on the limit always follows the size (0: no limit); with it off the dispatcher
    // ignores the limit and the last one stays.
    if (viewLimit) o.previewSizeLimit = SizeLimitBytes(o.viewSize, o.viewUnit);

    plat::Profile& p = env.profile;
    const std::string def = DefaultSection();
    p.WriteInt(def, "view limit", o.viewLimit);
    p.WriteInt(def, "number of view", o.numberOfView);
    p.WriteInt(def, "view unit", o.viewUnit);
    p.WriteInt(def, "view size", o.viewSize);
    p.WriteInt(def, "skip type", o.skipType);
    p.WriteInt(def, "editor limit", o.editorLimit);
    if (o.skipType) p.WriteString(def, "skip file", o.skipFile);
}

// ---- RTF Editor ----

std::array<int, 4> SaneMargins(std::array<int, 4> m) {
    // Pulls each margin into the range that ParseMargin accepts, so that a damaged stored value
    // does not reach the boxes.
    for (int& v : m) v = std::clamp(v, 0, kMaxMarginTwips);
    return m;
}

void RtfModel::Load(const PrefEnv& env) {
    wrap = std::clamp(env.app.rtfWordWrap, 0, 2);
    unit = std::clamp(env.app.unitIndex, 0, 3);
    wordSelection = Flag(env.app.wordSelection);
    const std::array<int, 4> m = SaneMargins(env.app.margins);
    // The texts are written in the unit of env.app, not in the clamped copy above, because
    // ParseMargin reads them back in that same unit.
    for (size_t i = 0; i < 4; ++i) margins[i] = env.host.TwipsToText(m[i], env.app.unitIndex);
}

// Turns the text of one margin box into twips. The error carries no field name, as the function
// does not know which box it reads; RtfModel::Check adds it. twips may already be changed when the
// range check fails, so use it only after success.
FieldError ParseMargin(const PrefEnv& env, std::string_view text, int& twips) {
    std::string t(text.substr(0, 63));
    // The user's decimal comma reads as the point ("1,5 cm"), unless the text already has a point.
    if (t.find('.') == std::string::npos) std::replace(t.begin(), t.end(), ',', '.');
    const int unit = env.app.unitIndex;
    // Blank text is refused here, before the host's parser sees it.
    if (t.find_first_not_of(" \t") == std::string::npos || !env.host.TextToTwips(t, unit, twips))
        return {"", "This is not a valid measurement."};
    // What the box shows is what is kept: the value rounded to two decimals of the unit.
    int shown = twips;
    if (env.host.TextToTwips(env.host.TwipsToText(twips, unit), unit, shown)) twips = shown;
    // Tested after the rounding, so the value judged is exactly the one that would be stored.
    if (twips < 0 || twips > kMaxMarginTwips)
        return {"", "The measurement must be between " + env.host.TwipsToText(0, unit) + " and " +
                        env.host.TwipsToText(kMaxMarginTwips, unit) + "."};
    return {};
}

FieldError RtfModel::Check(const PrefEnv& env) const {
    // The order left, top, right, bottom is that of the margins array, and the index ties a bad
    // text to its control.
    static const char* const fields[4] = {"IDC_MARGIN_LEFT", "IDC_MARGIN_TOP", "IDC_MARGIN_RIGHT", "IDC_MARGIN_BOTTOM"};
    for (size_t i = 0; i < 4; ++i) {
        int twips = 0;
        if (FieldError e = ParseMargin(env, margins[i], twips)) {
            e.field = fields[i];
            return e;
        }
    }
    return {};
}

void RtfModel::Store(const PrefEnv& env) const {
    AppValues& a = env.app;
    a.rtfWordWrap = wrap;
    for (size_t i = 0; i < 4; ++i) {
        int twips = 0;
        // A text that cannot be read leaves the earlier margin in place.
        if (!ParseMargin(env, margins[i], twips)) a.margins[i] = twips;
    }
    a.unitIndex = unit;  // the boxes were read in the unit shown; the new one applies next time
    a.wordSelection = wordSelection;
    plat::Profile& p = env.profile;
    p.WriteInt("APP", "Unit", a.unitIndex);
    // Four margins of four bytes each, lowest byte first, built by shifting so that the machine's
    // byte order plays no part: 1440 is 0x05A0 and becomes A0 05 00 00.
    uint8_t bytes[16];
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t v = static_cast<uint32_t>(a.margins[i]);
        for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    p.WriteBinary("APP", "Print Margin", bytes, sizeof bytes);
    p.WriteInt("APP", "Word Sel", a.wordSelection);
    p.WriteInt("APP", "RTF Word Wrap", a.rtfWordWrap);
}

// ---- Text ----

void TextModel::Load(const PrefEnv& env) {
    editorFont = env.host.EditorFont();
    textFont = env.state.view.textLogFont;
}

void TextModel::SetDefault(TextLogFont& font, bool editor, int logPixelsY) {
    // Eight points in pixels: at 96 pixels per inch 8 * 96 / 72 is 10.67, rounded to 11 and stored
    // as -11. A negative font height means the height of the characters, not of the cell. A
    // resolution of 0 or less counts as 96.
    font.height = -MulDiv(8, logPixelsY > 0 ? logPixelsY : 96, 72);
    font.faceName = editor ? "Courier New" : "MS Sans Serif";
}

void TextModel::Store(const PrefEnv& env) const {
    env.host.SetEditorFont(editorFont);
    env.state.view.textLogFont = textFont;
    // Sent once both fonts are set, so whoever reacts finds the new ones.
    env.host.TextFontChanged();
    const std::string def = DefaultSection();
    env.profile.WriteInt(def, "text font size", textFont.height);
    env.profile.WriteString(def, "Text font name", textFont.faceName);
    // Wrapping has no field on this page; the current option is written out as it stands.
    env.profile.WriteInt(def, "text wrap", env.options.textWrap);
}

// ---- Image ----

void ImageModel::Load(const PrefEnv& env) {
    wrap = Flag(env.options.wrap);
    // The background is one of three choices, so a stored number outside 0 to 2 moves to the
    // nearest of them.
    background = std::clamp(env.options.imageBackground, 0, 2);
}

void ImageModel::Store(const PrefEnv& env) const {
    env.options.wrap = wrap;
    env.options.imageBackground = background;
    const std::string def = DefaultSection();
    env.profile.WriteInt(def, "wrap", wrap);
    env.profile.WriteInt(def, "image background", background);
    // Last, so that the views repaint with the new wrap and background.
    env.host.RepaintImageViews();
}

// The numbers are clamped to the choices each setting has, 0 to 2 or 0 to 3; Store then writes
// them without further tests.
void RawModel::Load(const PrefEnv& env) {
    const RawOptions& r = env.options.raw;
    whiteBalance = std::clamp(r.whiteBalance, 0, 2);
    cameraMatrix = Flag(r.cameraMatrix);
    quality = std::clamp(r.quality, 0, 3);
    highlight = std::clamp(r.highlight, 0, 3);
}

// Updates the options and the profile only; unlike ImageModel::Store it asks for no repaint.
void RawModel::Store(const PrefEnv& env) const {
    RawOptions& r = env.options.raw;
    r.whiteBalance = whiteBalance;
    r.cameraMatrix = cameraMatrix;
    r.quality = quality;
    r.highlight = highlight;
    env.profile.WriteInt("Raw", "White Balance", whiteBalance);
    env.profile.WriteInt("Raw", "Camera Matrix", cameraMatrix);
    env.profile.WriteInt("Raw", "Highlight", highlight);
    env.profile.WriteInt("Raw", "Quality", quality);
}

// ---- FTP ----

void FtpModel::Load(const PrefEnv& env) {
    const FtpOptions& f = env.options.ftp;
    connectSound = Flag(f.connectSound);
    endSound = Flag(f.endSound);
    connectWave = f.connectSoundWave;
    endWave = f.endSoundWave;
    log = Flag(env.app.ftpLog);
    logClear = Flag(env.app.ftpLogClear);
    // The name lives only in the profile. Without an entry it is ftp.log in the log folder.
    logName = env.profile.GetString("Log", "Name", (GetLogFolder() / "ftp.log").string());
    status = Flag(env.profile.GetInt("FTP", "Status", 1));
    // The options store silence and the page shows progress, so both flags are turned here and
    // turned back in Store.
    progress = f.silent ? 0 : 1;
    previewProgress = f.silentPreview ? 0 : 1;
}

// Looks only at the first 12 bytes: "RIFF", four bytes of size that are not examined, then "WAVE".
// A shorter file fails the read, and anything but a regular file is turned away before it is
// opened.
bool IsWaveFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    char h[12] = {};
    if (!in.read(h, sizeof h)) return false;
    return std::string_view(h, 4) == "RIFF" && std::string_view(h + 8, 4) == "WAVE";
}

// The log settings are checked only while logging is on. The wave files are checked even with
// their sounds off, because Store keeps the names regardless.
FieldError FtpModel::Check() const {
    if (log) {
        if (logName.empty()) return {"IDC_LOG_NAME", "Please enter log file name."};
        const fs::path path(logName);
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        // A file that does not exist yet is fine; only something else of that name, such as a
        // folder, is refused.
        if (fs::exists(st) && !fs::is_regular_file(st))
            return {"IDC_LOG_NAME", "The log file name names no ordinary file:\n" + logName};
        // A bare file name belongs to the log folder, as in SplitLogPath.
        const fs::path folder = path.has_parent_path() ? path.parent_path() : GetLogFolder();
        if (!fs::is_directory(folder, ec))
            return {"IDC_LOG_NAME", "The folder of the log file does not exist:\n" + folder.string()};
        // The log is written from the next connection on: a file or folder that cannot be
        // written would lose it without a word.
        const fs::path target = fs::exists(st) ? path : folder;
        if (::access(target.c_str(), W_OK) != 0)
            return {"IDC_LOG_NAME", "The log file cannot be written there:\n" + logName};
    }
    // Pairs each control with its text, so the message names the right box. An empty name passes,
    // since no file is chosen.
    const std::pair<const char*, const std::string*> waves[] = {{"IDC_CONNECT_WAVE", &connectWave},
                                                                {"IDC_END_WAVE", &endWave}};
    for (const auto& [field, wave] : waves)
        if (!wave->empty() && !IsWaveFile(*wave)) return {field, "This is not a wave file:\n" + *wave};
    return {};
}

void FtpModel::Store(const PrefEnv& env) const {
    plat::Profile& p = env.profile;
    env.app.ftpLog = log;
    env.app.ftpLogClear = logClear;
    p.WriteInt("FTP", "Log", log);
    p.WriteInt("FTP", "Log Clear", logClear);
    p.WriteString("Log", "Name", logName);
    FtpOptions& f = env.options.ftp;
    f.connectSound = connectSound;
    f.endSound = endSound;
    f.connectSoundWave = connectWave;
    f.endSoundWave = endWave;
    f.silent = progress ? 0 : 1;
    f.silentPreview = previewProgress ? 0 : 1;
    p.WriteInt("FTP", "Connect Sound", connectSound);
    p.WriteInt("FTP", "End Sound", endSound);
    p.WriteString("FTP", "Connect Sound Wave", connectWave);
    p.WriteString("FTP", "End Sound Wave", endWave);
    p.WriteInt("FTP", "Status", status);
    p.WriteInt("FTP", "Silent", f.silent);
    p.WriteInt("FTP", "Silent Preview", f.silentPreview);
    // Comes last, when the switch and the name are stored, so that the log opens under the new
    // name.
    if (log) env.host.ReopenFtpLog();
}

// "/a/b.log" gives "/a" and "b.log". A file directly under the root keeps "/" as its folder, where
// cutting at the slash would leave an empty one. A name without a slash gets the log folder.
LogPathParts SplitLogPath(const std::string& name, const std::string& logFolder) {
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return {logFolder, name};
    return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

void RememberSoundFolder(plat::Profile& profile, const std::string& waveFile) {
    const size_t slash = waveFile.find_last_of('/');
    // A bare file name says nothing about a folder, so the remembered one stays.
    if (slash == std::string::npos) return;
    profile.WriteString("Sound", "Dir", slash == 0 ? "/" : waveFile.substr(0, slash));
}

// Numbers are clamped to the 0 to 100 that Check accepts, so a page opened on odd stored values
// and left untouched can still be confirmed.
void ConnectionModel::Load(const PrefEnv& env) {
    const ConnectionOptions& c = env.options.connection;
    keepAlive = Flag(c.keepAlive);
    passive = Flag(env.options.ftp.passive);
    retry = std::to_string(std::clamp(c.retry, 0, 100));
    wait = std::to_string(std::clamp(c.wait, 0, 100));
    timeout = std::to_string(std::clamp(c.timeout, 0, 100));
}

FieldError ConnectionModel::Check() const {
    if (FieldError e = NumberField("IDC_RETRY", retry, 0, 100)) return e;
    if (FieldError e = NumberField("IDC_WAIT", wait, 0, 100)) return e;
    return NumberField("IDC_TIMEOUT", timeout, 0, 100);
}

void ConnectionModel::Store(const PrefEnv& env) const {
    ConnectionOptions& c = env.options.connection;
    c.keepAlive = keepAlive;
    c.retry = static_cast<int>(NumberOf(retry, 0, 100));
    c.wait = static_cast<int>(NumberOf(wait, 0, 100));
    c.timeout = static_cast<int>(NumberOf(timeout, 0, 100));
    // Passive mode is shown on this page but belongs to the FTP options and to the FTP section of
    // the profile.
    env.options.ftp.passive = passive;
    plat::Profile& p = env.profile;
    p.WriteInt("Connection", "Keep Alive", c.keepAlive);
    p.WriteInt("Connection", "Retry", c.retry);
    p.WriteInt("Connection", "Wait", c.wait);
    p.WriteInt("Connection", "Timeout", c.timeout);
    p.WriteInt("FTP", "Passive", passive);
}

void TransferModel::Load(const PrefEnv& env) {
    const GeneralOptions& o = env.options;
    downloadRetry = std::to_string(std::clamp(o.download.retry, 0, 100));
    uploadRetry = std::to_string(std::clamp(o.upload.retry, 0, 100));
    // Taken as it stands, like the extension list below; Check covers only the two retry counts.
    rename = o.download.rename;
    downloadTemp = Flag(o.download.temp);
    serverTime = Flag(o.download.serverTime);
    uploadTemp = Flag(o.upload.temp);
    extension = o.ftp.extension;
}

FieldError TransferModel::Check() const {
    if (FieldError e = NumberField("IDC_DOWNLOAD_RETRY", downloadRetry, 0, 100)) return e;
    return NumberField("IDC_UPLOAD_RETRY", uploadRetry, 0, 100);
}

// Sets the options first and then writes the profile from them, so the two hold the same values.
// The extension list goes to the FTP options, not to the transfer ones.
void TransferModel::Store(const PrefEnv& env) const {
    GeneralOptions& o = env.options;
    o.download.retry = static_cast<int>(NumberOf(downloadRetry, 0, 100));
    o.upload.retry = static_cast<int>(NumberOf(uploadRetry, 0, 100));
    o.download.rename = rename;
    o.download.serverTime = serverTime;
    o.upload.temp = uploadTemp;
    o.download.temp = downloadTemp;
    o.ftp.extension = extension;
    plat::Profile& p = env.profile;
    p.WriteInt("Download", "Retry", o.download.retry);
    p.WriteInt("Upload", "Retry", o.upload.retry);
    p.WriteString("Download", "Rename", o.download.rename);
    p.WriteInt("Download", "Server Time", o.download.serverTime);
    p.WriteInt("Upload", "Temp", o.upload.temp);
    p.WriteInt("Download", "Temp", o.download.temp);
    p.WriteString("FTP", "Extension", o.ftp.extension);
}

const std::vector<std::string>& AsciiExtensionSuggestions() {
    // Built and sorted once, on the first call; the reference handed out stays valid for the rest
    // of the run.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v = {".cgi", ".htm",  ".html", ".xml", ".phtml", ".php",
                                      ".txt", ".text", ".pl",   ".pm",  ".shtml"};
        std::sort(v.begin(), v.end());
        return v;
    }();
    return list;
}

// Puts a semicolon after each addition: ".txt;" with ".htm" and ".php" becomes ".txt;.htm;.php;".
// Nothing is put before the first one, so the text should be empty or end in a semicolon. Entries
// already present are added again.
std::string AppendExtensions(std::string text, const std::vector<std::string>& selected) {
    for (const std::string& s : selected) text += s + ";";
    return text;
}

}  // namespace orv::prefs
