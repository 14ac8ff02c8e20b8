// The values behind the preference sheet's pages, without windows: each page model loads from the
// option values and the settings store, checks what the user typed, and stores back into the
// option values and the store. The sheet stores every opened page inside one Profile::Batch, so
// OK writes all changed keys in one atomic save.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/AppSharedState.h"
#include "common/DesktopEntries.h"
#include "common/GeneralOptions.h"

namespace plat {
class Profile;
}

namespace orv::prefs {

// Settings the application object keeps for itself (its own record is copied in before the sheet
// runs and back after OK).
struct AppValues {
    int oneInstance = 1;                                 // "Options"/"One Instance"
    int showSplash = 1;                                  // "APP"/"Show Splash Screen"
    int ftpLog = 1;                                      // "FTP"/"Log"
    int ftpLogClear = 0;                                 // "FTP"/"Log Clear"
    int unitIndex = 1;                                   // "APP"/"Unit": 0 in, 1 cm, 2 pt, 3 pica
    std::array<int, 4> margins{1800, 1440, 1800, 1440};  // twips: left, top, right, bottom
    int wordSelection = 1;                               // "APP"/"Word Sel"
    int rtfWordWrap = 0;                                 // "APP"/"RTF Word Wrap"
};

// What the pages need of the running program. The frame implements it; tests use a fake.
class PrefHost {
public:
    virtual ~PrefHost() = default;
    virtual bool TrayIconOn() const = 0;
    virtual void ToggleTrayIcon() = 0;  // command 10782
    // The program the launchers start.
    virtual std::filesystem::path ProgramPath() const = 0;
    // The marks file is gone by now; both panes drop their marks.
    virtual void UnmarkPanes() = 0;
    // Both panes' address (local) or FTP address (server) boxes lose their items and text.
    virtual void ClearPaneHistories(bool server) = 0;
    // The FTP log is opened again on "Log"/"Name".
    virtual void ReopenFtpLog() = 0;
    // Open picture windows paint with the new background.
    virtual void RepaintImageViews() = 0;
    // The text views' font record changed: the font object is made again.
    virtual void TextFontChanged() = 0;
    // The text editor's font (source, HTML and hex views) and its store.
    virtual TextLogFont EditorFont() const = 0;
    virtual void SetEditorFont(const TextLogFont& font) = 0;
    // Measurements in the unit of `unit`: "1.50 cm" and back (false: no measurement).
    virtual std::string TwipsToText(int twips, int unit) const = 0;
    virtual bool TextToTwips(std::string_view text, int unit, int& twips) const = 0;
};

// Everything a page model works on.
struct PrefEnv {
    plat::Profile& profile;
    GeneralOptions& options;
    AppSharedState& state;
    AppValues& app;
    PrefHost& host;
    // What a store could not do (a settings file or a launcher that could not be written); the
    // sheet shows it and stays open.
    std::vector<std::string>* storeProblems = nullptr;
};

// What the pages' stores change in the running program, taken before OK stores: when the settings
// file cannot be written, PutBack gives the program (and the store in memory) the values it had,
// so that only what was written is in effect and a later OK or Cancel starts from there.
struct AppliedSettings {
    std::string profile;  // the store's content
    std::string logName;
    GeneralOptions options;
    AppValues app;
    TextLogFont textFont, editorFont;
    bool tray = false;
    // Whether the desktop shortcut, the menu entry and the start-up entry were there.
    bool launchers[3] = {false, false, false};

    static AppliedSettings Take(const PrefEnv& env);
    void PutBack(const PrefEnv& env) const;
};

// ---- numbers typed into boxes ----
enum class NumberCheck { kOk, kNotNumber, kOutOfRange };
struct NumberResult {
    NumberCheck check = NumberCheck::kNotNumber;
    long value = 0;
};
// An unsigned decimal whole number from `lo` to `hi`. Only ASCII digits count; blanks, signs,
// exponents and other scripts' digits make it no number.
NumberResult ParseBoundedNumber(std::string_view text, long lo, long hi);
// "" for kOk, else "Please enter a positive integer." or
// "Please enter an integer between lo and hi.".
std::string NumberMessage(const NumberResult& r, long lo, long hi);

// A check that failed: the message and the name of the field to focus.
struct FieldError {
    std::string field;
    std::string message;
    explicit operator bool() const { return !message.empty(); }
};

// ---- "General" ----
struct ShowModel {
    int startC = 1, startPartial = 0, oneInstance = 1, singleExpand = 0, clearHistory = 0, reload = 0;
    int autoReload = 0, rememberPos = 0, notifyChange = 0, dragdropEdit = 1, lastProject = 0;
    int startup = 0, desktop = 0, startMenu = 0;  // the launchers
    int noSplash = 0, tray = 0, singleClick = 0;
    std::string startFolder;
    // What was found when the page opened.
    int foundStartup = 0, foundDesktop = 0, foundStartMenu = 0, foundTray = 0;

    void Load(const PrefEnv& env);
    FieldError Check() const;
    void Store(const PrefEnv& env) const;
};

// ---- "View Windows" ----
struct ViewModel {
    int viewLimit = 0, viewUnit = 0, skipType = 1, editorLimit = 1;
    std::string viewSize = "0", numberOfView = "1", skipFile;

    void Load(const PrefEnv& env);
    FieldError Check() const;
    void Store(const PrefEnv& env) const;
};
// The size limit in bytes for a size and a unit (0 KB = 1000, 1 bytes, 2 MB = 1,000,000); 0 is no
// limit.
int64_t SizeLimitBytes(int64_t size, int unit);

// ---- "Text::RTF Editor" ----
inline constexpr int kMaxMarginTwips = 31680;  // 22 inches
struct RtfModel {
    int wrap = 0, unit = 1, wordSelection = 1;
    std::array<std::string, 4> margins;  // as shown: left, top, right, bottom

    void Load(const PrefEnv& env);
    FieldError Check(const PrefEnv& env) const;
    void Store(const PrefEnv& env) const;
};
// A margin typed in the unit `unit` (a unit name may follow the number; "1,5" reads as "1.5"):
// twips in 0..31680, else the message. `shownUnit` formats the limits.
FieldError ParseMargin(const PrefEnv& env, std::string_view text, int& twips);
// The four margins from a stored "Print Margin" value: negatives read as 0, beyond 22 in as 22 in.
std::array<int, 4> SaneMargins(std::array<int, 4> m);

// ---- "Text" ----
struct TextModel {
    TextLogFont editorFont, textFont;
    void Load(const PrefEnv& env);
    // The 8-point default of a font: "Courier New" for the editor (0), "MS Sans Serif" else.
    static void SetDefault(TextLogFont& font, bool editor, int logPixelsY);
    void Store(const PrefEnv& env) const;
};

// ---- "Image" and "Image::Raw Format" ----
struct ImageModel {
    int wrap = 1, background = 2;  // 0 the theme's colour, 1 black, 2 white
    void Load(const PrefEnv& env);
    void Store(const PrefEnv& env) const;
};
struct RawModel {
    int whiteBalance = 0, cameraMatrix = 1, quality = 0, highlight = 0;
    void Load(const PrefEnv& env);
    void Store(const PrefEnv& env) const;
};

// ---- "FTP", "FTP::Connection", "FTP::Transfer" ----
struct FtpModel {
    int connectSound = 1, endSound = 1, log = 1, logClear = 0, progress = 1, previewProgress = 1, status = 1;
    std::string connectWave, endWave, logName;

    void Load(const PrefEnv& env);
    FieldError Check() const;
    void Store(const PrefEnv& env) const;
};
// Where the log file dialog starts: the folder directly holding the file and the bare name; a name
// without a folder is in `logFolder`.
struct LogPathParts {
    std::string folder, file;
};
LogPathParts SplitLogPath(const std::string& name, const std::string& logFolder);
// The folder of a chosen wave file, kept as "Sound"/"Dir" at once.
void RememberSoundFolder(plat::Profile& profile, const std::string& waveFile);
// True when `path` holds a RIFF WAVE header.
bool IsWaveFile(const std::filesystem::path& path);

struct ConnectionModel {
    int keepAlive = 1, passive = 1;
    std::string retry = "7", wait = "3", timeout = "10";
    void Load(const PrefEnv& env);
    FieldError Check() const;
    void Store(const PrefEnv& env) const;
};

struct TransferModel {
    int downloadTemp = 0, serverTime = 1, uploadTemp = 0;
    std::string downloadRetry = "3", uploadRetry = "3", rename, extension;
    void Load(const PrefEnv& env);
    FieldError Check() const;
    void Store(const PrefEnv& env) const;
};
// The suggestions of the ASCII extension list, in display (sorted) order.
const std::vector<std::string>& AsciiExtensionSuggestions();
// "Add": each selected suggestion and ";" appended in display order (duplicates stay).
std::string AppendExtensions(std::string text, const std::vector<std::string>& selected);

}  // namespace orv::prefs
