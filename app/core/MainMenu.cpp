/*
 * Supplies the main frame's keys and menus as constant tables and translates between key texts and
 * KeyChord values. FrameAccelerators and FrameMenu hand out views of the two tables, and
 * PictureMenuCommands walks the menu table to pick out one group of commands. No string is loaded
 * here: MenuTextId only gives the number of an entry's text. The text itself can go through
 * SplitMenuText, and its key part through ParseKeyText, which yields the same KeyChord form as the
 * accelerator table, so the two can be compared. Nothing here changes at run time, so the calls
 * need no order.
 */
#include "app/core/MainMenu.h"

#include <cctype>
#include <charconv>

#include "app/core/FrameCommands.h"
#include "app/core/SplitLayout.h"

namespace orv::app {
namespace {

using K = KeyChord;
// Short names keep the table rows readable. Combining two of them gives an int, which the braces
// accept for the uint8_t `mods` only because it is a constant that fits: C | S is 3.
constexpr uint8_t C = K::kCtrl;
constexpr uint8_t S = K::kShift;
constexpr uint8_t A = K::kAlt;
// Takes the number printed on the key, so F(10) is 0x101 + 9 = 0x10A. The function keys lie above
// 0xFF and therefore never equal a character key such as '1'.
constexpr int F(int n) { return kKeyF1 + n - 1; }

// The accelerator table. Each key appears once and follows the menu texts: F1 opens the help
// topics and Ctrl+Shift+W the owner, as their menu items show.
constexpr AccelEntry kAccel[] = {
    {{C, '0'}, 4014},
    {{C, '1'}, 4012},
    {{C | S, '1'}, 10862},
    {{C, '='}, 42804},
    {{C, '-'}, 42885},
    {{C, '2'}, 4013},
    {{C | S, '2'}, 43784},
    {{C, '3'}, 4011},
    {{C | S, '3'}, 43717},
    {{C | S, '4'}, 10861},
    {{C, 'A'}, 43912},
    {{C | S, 'A'}, 43933},
    {{C, 'C'}, 43909},
    {{C | S, 'C'}, 43930},
    {{C, 'D'}, 41080},
    {{A, 'E'}, 43661},
    {{C | S, 'E'}, cmd::kEnd},
    {{C | S, 'F'}, cmd::kFirst},
    {{C | S, 'H'}, 37401},
    {{C | S, 'L'}, cmd::kCloseAll},
    {{A, 'O'}, 43690},
    {{C | S, 'O'}, cmd::kCloseActive},
    {{C, 'P'}, cmd::kSingleClickOpen},
    {{C | S, 'P'}, cmd::kPrevious},
    {{C | S, 'S'}, cmd::kNext},
    {{C, 'V'}, 43910},
    {{A, 'V'}, 43523},
    {{C | S, 'V'}, 43931},
    {{C | S, 'W'}, cmd::kOwner},
    {{0, kKeyPadAdd}, 43526},
    {{0, kKeyDelete}, 9001},
    {{0, F(1)}, cmd::kHelpTopics},
    {{0, F(10)}, cmd::kMaximizeEditor},
    {{S, F(10)}, 43027},
    {{0, F(11)}, cmd::kDoubleFileLists},
    {{0, F(12)}, 9938},
    {{0, F(2)}, 43024},
    {{0, F(4)}, cmd::kSearch},
    {{A, F(4)}, cmd::kExit},
    {{0, F(5)}, cmd::kRefreshFileList},
    {{0, F(6)}, cmd::kFolders},
    {{0, F(8)}, cmd::kServer},
    {{A, kKeyLeft}, 43415},
    {{0, kKeyPadMultiply}, 43529},
    {{A, kKeyEnter}, 43617},
    {{A, kKeyRight}, 43416},
    {{0, kKeyPadSubtract}, 43527},
    {{C, 'X'}, 43911},
    {{C | S, 'X'}, 43929},
    {{C, 'Y'}, 9000},
    {{C, 'Z'}, 10857},
};

using MK = MenuKind;
// These builders fill MenuEntry by position, so they must follow its field order. A popup keeps
// command 0 and carries its title in textId.
constexpr MenuEntry P(unsigned title) { return {MK::Popup, 0, title, nullptr}; }
// Leaves textId at 0, which makes MenuTextId fall back to the text numbered as the command.
constexpr MenuEntry I(int c, const char* icon = nullptr) { return {MK::Item, c, 0, icon}; }
// For an item whose label must come from another text than the one numbered as its command.
constexpr MenuEntry T(int c, unsigned text, const char* icon = nullptr) { return {MK::Item, c, text, icon}; }
constexpr MenuEntry Ck(int c, const char* icon = nullptr) { return {MK::Check, c, 0, icon}; }
constexpr MenuEntry R(int c) { return {MK::Radio, c, 0, nullptr}; }
constexpr MenuEntry Sep{MK::Separator, 0, 0, nullptr};
constexpr MenuEntry End{MK::EndPopup, 0, 0, nullptr};

// Popup titles (string-table texts of the program's own).
constexpr unsigned kFileTitle = 39900;
constexpr unsigned kViewTitle = 39901;
constexpr unsigned kWindowTitle = 39902;
constexpr unsigned kHelpTitle = 39903;
constexpr unsigned kSplitTitle = 39930;
constexpr unsigned kGoTitle = 39980;
constexpr unsigned kFtpTitle = 39981;
constexpr unsigned kToolsTitle = 39982;
constexpr unsigned kBarsTitle = 39983;
constexpr unsigned kTransferTitle = 39984;
constexpr unsigned kPhotoToolsTitle = 39860;
constexpr unsigned kAutoDarkroomTitle = 39861;
constexpr unsigned kZoomTitle = 39864;
constexpr unsigned kMarkText = 39863;  // 43938's own text is the list toolbar's tip

// The picture window's commands (its view answers them while it is the active viewer).
constexpr int kPictureZoomTool = 43643;
constexpr int kPicturePicker = 43642;
constexpr int kPicturePointer = 43639;
constexpr int kPictureColorCast = 8830;
constexpr int kPictureRedEye = 43937;
constexpr int kPictureCropTool = 43700;
constexpr int kPictureHistogram = 10866;
constexpr int kPicturePhotoInfo = 43941;
// This and the next three commands also stand in kAccel as bare numbers, under Ctrl+Shift+1 to
// Ctrl+Shift+4. A number changed here must be changed there too, or the key and the menu item run
// different commands.
constexpr int kPictureAutoLevels = 10862;
constexpr int kPictureAutoContrast = 43784;
constexpr int kPictureReduceNoise = 43717;
constexpr int kPictureSmartSharpen = 10861;
constexpr int kPictureBlackAndWhite = 32814;
constexpr int kPictureNegative = 32807;
constexpr int kPictureBlur = 33017;
constexpr int kPictureOldPhoto = 8829;
constexpr int kPictureFit = 43679;
constexpr int kPictureNormal = 42802;
constexpr int kPictureLargeSize = 43827;
// The zoom presets: 42803 + factor (200 % .. 1600 %), 42884 + divisor (50 % .. 12.5 %).
constexpr int kPictureZoom200 = 42805, kPictureZoom300 = 42806, kPictureZoom400 = 42807, kPictureZoom800 = 42811,
              kPictureZoom1600 = 42819;
constexpr int kPictureZoom50 = 42886, kPictureZoom25 = 42888, kPictureZoom12 = 42892;

using namespace cmd;

// The menu tree is written flat: whatever stands between a Popup and its matching End belongs to
// that popup, and popups may nest. Every P needs its own End, which is why two Ends follow each
// other after the split items: the first closes the split popup, the second the View menu. A
// missing End would pull the following menus into the open one.
constexpr MenuEntry kMenu[] = {
    P(kFileTitle),
    I(kOpen, "document-open"),
    I(kClose, "window-close"),
    I(kCloseActive),
    I(kCloseAll),
    I(kSaveAll, "document-save"),
    Sep,
    I(kPrintFile, "document-print"),
    I(kPrintFiles),
    Sep,
    I(kOwner, "go-up"),
    I(kCreateShortcut, "insert-link"),
    Sep,
    I(kCopyToFolder, "edit-copy"),
    I(kMoveToFolder),
    I(kCreateShortcuts),
    T(kMark, kMarkText),
    I(kUnmark),
    Sep,
    I(kCloseApp),
    I(kExit, "application-exit"),
    End,

    P(kEditPopupText),
    T(10857, 39929, "edit-undo"),
    T(9000, 39935, "edit-redo"),
    End,

    P(kViewTitle),
    Ck(kFolders, "folder"),
    Ck(kSearch, "system-search"),
    Ck(kServer, "network-server"),
    Sep,
    I(kImageBrowser, "image-x-generic"),
    Ck(kFileList),
    Ck(kDoubleFileLists),
    Sep,
    I(kRefreshFileList, "view-refresh"),
    I(kFindCurrentFolder, "folder-open"),
    Ck(kMaximizeEditor, "view-fullscreen"),
    Sep,
    Ck(kSingleClickOpen),
    Ck(kZipClickOpen),
    I(kCleanAddressList),
    I(kListViews),
    Sep,
    I(kSlideshow, "media-playback-start"),
    Sep,
    P(kPhotoToolsTitle),
    Ck(kPictureZoomTool, "zoom-in"),
    Ck(kPicturePicker, "color-select"),
    Ck(kPicturePointer),
    Sep,
    I(kPictureColorCast),
    I(kPictureRedEye),
    Sep,
    Ck(kPictureCropTool),
    Ck(kPictureHistogram),
    I(kPicturePhotoInfo),
    End,

    P(kAutoDarkroomTitle),
    I(kPictureAutoLevels),
    I(kPictureAutoContrast),
    I(kPictureReduceNoise),
    I(kPictureSmartSharpen),
    Sep,
    I(kPictureBlackAndWhite),
    I(kPictureNegative),
    I(kPictureBlur),
    I(kPictureOldPhoto),
    End,
    P(kZoomTitle),
    Ck(kPictureFit, "zoom-fit-best"),
    Ck(kPictureNormal, "zoom-original"),
    Sep,
    Ck(kPictureZoom200),
    Ck(kPictureZoom300),
    Ck(kPictureZoom400),
    Ck(kPictureZoom800),
    Ck(kPictureZoom1600),
    Sep,
    Ck(kPictureZoom50),
    Ck(kPictureZoom25),
    Ck(kPictureZoom12),
    Sep,
    Ck(kPictureLargeSize),
    End,
    Sep,
    P(kBarsTitle),
    Ck(kNavigationToolbar),
    Ck(kToolsToolbar),
    Ck(kFileListToolbar),
    Ck(kEditorToolbar),
    Ck(kEditorStatusBar),
    Sep,
    R(kTextOnRight),
    R(kTextOnBottom),
    R(kNoText),
    Sep,
    I(kCustomizeButtons),
    T(kShowDefaultButtons, 39985),
    End,
    P(kSplitTitle),
    T(kCmdToggleOrientation, 39931),
    T(kCmdFirstViewOnly, 39932),
    T(kCmdSecondViewOnly, 39933),
    T(kCmdShowBothViews, 39934),
    End,
    End,

    P(kGoTitle),
    I(kFirst, "go-first"),
    I(kPrevious, "go-previous"),
    I(kNext, "go-next"),
    I(kEnd, "go-last"),
    Sep,
    I(kPreviousWindow),
    I(kNextWindow),
    End,

    P(kFtpTitle),
    I(kFtpStop, "process-stop"),
    I(kFtpDisconnect, "network-offline"),
    Sep,
    P(kTransferTitle),
    R(kFtpBinary),
    R(kFtpAscii),
    R(kFtpAuto),
    End,
    I(kFtpRememberFolder),
    Ck(kFtpConnectionStatus),
    Sep,
    I(kFtpShowLog),
    End,

    P(kToolsTitle),
    I(kPreference, "preferences-system"),
    I(kConfigureFilters),
    Sep,
    I(kZipFiles, "package-x-generic"),
    I(kUnzipFiles),
    I(kBurnWizard, "media-optical"),
    I(kPhotoPrint, "printer"),
    Sep,
    I(kRenameFiles, "edit-find-replace"),
    I(kOrganizeWizard, "folder-new"),
    I(kChangeFileProperties, "document-properties"),
    Sep,
    I(kSelectSource, "scanner"),
    I(kAcquire),
    Sep,
    Ck(kToggleTrayIcon),
    End,

    P(kWindowTitle),
    I(kVerticalFileList),
    I(kTopHorizontalFileList),
    I(kBottomHorizontalFileList),
    Sep,
    T(kSaveLayout, 39905),
    T(kLoadLayout, 39906),
    T(kDefaultLayout, 39923),
    End,

    P(kHelpTitle),
    I(kHelpTopics, "help-browser"),
    I(kHomePage, "go-home"),
    T(kCheckUpdate, 40654),
    I(kSupportPage),
    Sep,
    T(kAbout, 57664, "help-about"),
    End,
};

std::string Upper(std::string_view s) {
    std::string u(s);
    // toupper is undefined for negative values other than EOF, so a char above 0x7F has to pass
    // through unsigned char first.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

}  // namespace

// Both spans point at arrays with static storage, so a caller may keep them for the life of the
// program.
std::span<const AccelEntry> FrameAccelerators() { return kAccel; }
std::span<const MenuEntry> FrameMenu() { return kMenu; }

// Collects, in menu order, the commands found inside the three picture popups. Those popups sit
// within the View menu, whose own Popup leaves `depth` at 0; its other items are therefore skipped
// and its End has nothing to count down. Separators carry command 0 and drop out by the last test.
std::vector<int> PictureMenuCommands() {
    std::vector<int> commands;
    int depth = 0;  // nesting inside a picture menu; 0 outside
    for (const MenuEntry& e : kMenu) {
        // Once inside a picture menu, any further popup counts as well. Otherwise the End of a
        // submenu would bring `depth` back to 0 and the items after it would be lost.
        if (e.kind == MK::Popup &&
            (depth > 0 || e.textId == kPhotoToolsTitle || e.textId == kAutoDarkroomTitle || e.textId == kZoomTitle))
            ++depth;
        else if (e.kind == MK::EndPopup && depth > 0)
            --depth;
        else if (depth > 0 && e.command)
            commands.push_back(e.command);
    }
    return commands;
}

unsigned MenuTextId(const MenuEntry& e) { return e.textId ? e.textId : static_cast<unsigned>(e.command); }

// Cuts at the first newline and then looks for a tab only in the part before it, so a tab inside
// the prompt stays there. "&Copy", tab, "Ctrl+C", newline, "Copies" gives the label "&Copy", the
// key "Ctrl+C" and the prompt "Copies". Parts that are absent stay empty.
MenuText SplitMenuText(std::string_view text) {
    MenuText t;
    std::string_view first = text;
    if (auto nl = text.find('\n'); nl != std::string_view::npos) {
        first = text.substr(0, nl);
        t.prompt = std::string(text.substr(nl + 1));
    }
    if (auto tab = first.find('\t'); tab != std::string_view::npos) {
        t.label = std::string(first.substr(0, tab));
        t.key = std::string(first.substr(tab + 1));
    } else {
        t.label = std::string(first);
    }
    return t;
}

// Strips modifier prefixes from the front, then reads what is left as one character, a function
// key or a named key. "Ctrl+Shift+W" loses both prefixes, giving mods 3 and key 'W'. Case does not
// matter, and the prefixes may come in any order or be repeated, since their bits are or-ed
// together.
std::optional<KeyChord> ParseKeyText(std::string_view text) {
    KeyChord k;
    std::string rest = Upper(text);
    for (;;) {
        auto take = [&](std::string_view prefix, uint8_t mod) {
            // The text must be longer than the prefix, so a prefix is never taken as the whole
            // text. "Ctrl+" alone stays as it is, matches no key below and gives nullopt.
            if (rest.size() > prefix.size() && rest.compare(0, prefix.size(), prefix) == 0) {
                k.mods |= mod;
                rest.erase(0, prefix.size());
                return true;
            }
            return false;
        };
        // At most one prefix is taken per pass, because the first success ends the test; the loop
        // stops when none of the three fits.
        if (!take("CTRL+", KeyChord::kCtrl) && !take("SHIFT+", KeyChord::kShift) && !take("ALT+", KeyChord::kAlt))
            break;
    }
    if (rest.empty()) return std::nullopt;
    // Comes before the function-key test so that a lone "F" is the letter and not a function key
    // without a number.
    if (rest.size() == 1) {
        const char c = rest[0];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '=' || c == '-') {
            k.key = c;
            return k;
        }
        return std::nullopt;
    }
    if (rest[0] == 'F') {
        int n = 0;
        auto [p, ec] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), n);
        // The number must use up the whole rest and lie in 1 to 12: "F10" passes, while "F13" and
        // "F1x" are refused.
        if (ec == std::errc() && p == rest.data() + rest.size() && n >= 1 && n <= 12) {
            k.key = kKeyF1 + n - 1;
            return k;
        }
        return std::nullopt;
    }
    // The names are in upper case because `rest` has been through Upper. "NUM +" contains a plus
    // sign but starts with no modifier prefix, so it arrives here whole.
    static const struct {
        const char* name;
        int key;
    } kNamed[] = {{"DEL", kKeyDelete},  {"DELETE", kKeyDelete}, {"LEFT", kKeyLeft},         {"RIGHT", kKeyRight},
                  {"ENTER", kKeyEnter}, {"NUM +", kKeyPadAdd},  {"NUM -", kKeyPadSubtract}, {"NUM *", kKeyPadMultiply}};
    for (const auto& n : kNamed)
        if (rest == n.name) {
            k.key = n.key;
            return k;
        }
    return std::nullopt;
}

// The inverse of ParseKeyText for the keys KeyChord describes: parsing the result gives back the
// same chord. Modifiers are written in the fixed order Ctrl, Shift, Alt, whatever order a parsed
// text had.
std::string KeyText(const KeyChord& k) {
    std::string s;
    if (k.mods & KeyChord::kCtrl) s += "Ctrl+";
    if (k.mods & KeyChord::kShift) s += "Shift+";
    if (k.mods & KeyChord::kAlt) s += "Alt+";
    if (k.key >= kKeyF1 && k.key < kKeyF1 + 12) return s + "F" + std::to_string(k.key - kKeyF1 + 1);
    switch (k.key) {
    case kKeyDelete: return s + "Del";
    case kKeyLeft: return s + "Left";
    case kKeyRight: return s + "Right";
    case kKeyEnter: return s + "Enter";
    case kKeyPadAdd: return s + "Num +";
    case kKeyPadSubtract: return s + "Num -";
    case kKeyPadMultiply: return s + "Num *";
    // Expects a character key here; the cast keeps only the low byte of any other value.
    default: return s + static_cast<char>(k.key);
    }
}

}  // namespace orv::app
