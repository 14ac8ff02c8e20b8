// The main menu and the keys of the main frame and its viewer windows, as data: the menu bar's
// popups and items (each item's text is the string-table text numbered as its command, "label,
// tab, key" then a newline and the status-bar prompt), and the accelerator table. The gui builds
// its wx menus and accelerator table from these; the tests check that every key a menu shows is
// bound to that item's command and that no key is bound twice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>

namespace orv::app {

// A key with its modifiers. `key` is an upper-case letter, a digit, '=' or '-' for the keys of
// those characters, or one of the named keys below.
struct KeyChord {
    enum Mod : uint8_t { kCtrl = 1, kShift = 2, kAlt = 4 };
    uint8_t mods = 0;
    int key = 0;
    bool operator==(const KeyChord&) const = default;
    auto operator<=>(const KeyChord&) const = default;
};
inline constexpr int kKeyF1 = 0x101;  // F1..F12 are kKeyF1 + 0..11
inline constexpr int kKeyDelete = 0x120;
inline constexpr int kKeyLeft = 0x121;
inline constexpr int kKeyRight = 0x122;
inline constexpr int kKeyEnter = 0x123;
inline constexpr int kKeyPadAdd = 0x124;
inline constexpr int kKeyPadSubtract = 0x125;
inline constexpr int kKeyPadMultiply = 0x126;

// "Ctrl+Shift+W", "F10", "Alt+F4", "Num +": the key a menu text shows; nullopt for text that
// names no key.
std::optional<KeyChord> ParseKeyText(std::string_view text);
std::string KeyText(const KeyChord& k);

struct AccelEntry {
    KeyChord key;
    int command;
};
// The accelerator table of the frame and the viewer windows.
std::span<const AccelEntry> FrameAccelerators();

enum class MenuKind : uint8_t { Item, Check, Radio, Separator, Popup, EndPopup };
struct MenuEntry {
    MenuKind kind;
    int command;           // 0 for separators and popups
    unsigned textId;       // string-table text; 0: the text numbered as the command
    const char* iconName;  // an icon of the desktop's icon theme, or null
};
// The frame's menu bar: each Popup opens a menu (its text the title), EndPopup closes it.
std::span<const MenuEntry> FrameMenu();
// The commands of the frame's picture menus (Photo Tools, Auto Darkroom, Zoom): the picture window's
// own, which no other window runs.
std::vector<int> PictureMenuCommands();
// The command numbered to carry the frame's Edit popup (the viewer kinds put their own Edit
// menu in its place).
inline constexpr unsigned kEditPopupText = 65456;

// The parts of a menu item's string-table text.
struct MenuText {
    std::string label;   // with its '&' mnemonic
    std::string key;     // the key shown after the tab, may be empty
    std::string prompt;  // the status-bar prompt, may be empty
};
MenuText SplitMenuText(std::string_view text);
// The text of an entry (its own id, else the command's).
unsigned MenuTextId(const MenuEntry& e);

}  // namespace orv::app
