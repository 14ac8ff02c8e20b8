// The key table of a source view as data: key and modifiers to a command id. The window maps
// its key events to these codes and looks the command up.
#pragma once

#include <cstdint>
#include <vector>

namespace orv {

enum KeyModifier : unsigned { KEYMOD_NONE = 0, KEYMOD_SHIFT = 1, KEYMOD_CTRL = 2, KEYMOD_ALT = 4 };

// Keys: printable ASCII keys by their upper-case character ('A', '[', ' '); the others here.
enum EditorKey : int {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_DELETE = 127,
    KEY_LEFT = 0x1000,
    KEY_RIGHT,
    KEY_UP,
    KEY_DOWN,
    KEY_PAGE_UP,
    KEY_PAGE_DOWN,
    KEY_HOME,
    KEY_END,
    KEY_INSERT,
    KEY_F2,
    KEY_F3,
};

struct KeyBinding {
    int key;
    unsigned modifiers;
    int command;
};

// The view's table (Ctrl+[ and Ctrl+] are keys of their own; Escape is bound to nothing).
const std::vector<KeyBinding>& TextViewKeyTable();
// The command of a key, 0 when the table has none.
int LookupKeyCommand(int key, unsigned modifiers);

}  // namespace orv
