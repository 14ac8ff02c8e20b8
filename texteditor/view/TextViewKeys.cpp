/*
 * Turns a key and its modifiers into a command number by searching a fixed table. The table is
 * built on the first call and shared by later ones, and LookupKeyCommand scans it from the top.
 * Several keys may share a command, as Ctrl+C and Ctrl+Insert do.
 */
#include "texteditor/view/TextViewKeys.h"

namespace orv {

// The reference stays valid after the call because the vector is static. Two rows with the same
// key and modifiers would leave the second without effect in LookupKeyCommand, which returns the
// first match.
const std::vector<KeyBinding>& TextViewKeyTable() {
    constexpr unsigned S = KEYMOD_SHIFT, C = KEYMOD_CTRL, A = KEYMOD_ALT, N = KEYMOD_NONE;
    static const std::vector<KeyBinding> table = {
        {'[', C, 37302},
        {']', C, 37302},
        {'A', C, 43912},
        {'A', C | S, 43933},
        {'C', C, 43909},
        {'C', C | S, 43930},
        {'F', C, 57636},
        {'G', C, 37308},
        {'G', C | S, 37227},
        {'H', C, 57641},
        {'J', C, 37305},
        {'K', C, 37307},
        {'L', C, 37303},
        {'S', C, 57603},
        {'U', C, 37304},
        {'V', C, 43910},
        {'V', C | S, 43931},
        {'X', C, 43911},
        {'X', C | S, 43929},
        {'Y', C, 9000},
        {'Z', C, 10857},
        {KEY_BACKSPACE, N, 37001},
        {KEY_BACKSPACE, C, 37002},
        {KEY_BACKSPACE, A, 10857},
        {KEY_BACKSPACE, A | S, 9000},
        {KEY_DELETE, N, 9001},
        {KEY_DELETE, C, 42803},
        {KEY_INSERT, N, 37005},
        {KEY_INSERT, C, 43909},
        {KEY_INSERT, S, 43910},
        {KEY_TAB, N, 37003},
        {KEY_TAB, S, 37004},
        {KEY_SPACE, C, 37300},
        {KEY_F3, N, 57640},
        {KEY_F3, S, 37126},
        {KEY_F2, A, 37223},
        {KEY_F2, C, 37224},
        {KEY_F2, S, 37225},
        {KEY_F2, C | S, 37226},
        {KEY_LEFT, N, 37100},
        {KEY_LEFT, S, 37101},
        {KEY_RIGHT, N, 37102},
        {KEY_RIGHT, S, 37103},
        {KEY_LEFT, C, 37104},
        {KEY_LEFT, C | S, 37105},
        {KEY_RIGHT, C, 37106},
        {KEY_RIGHT, C | S, 37107},
        {KEY_UP, N, 37108},
        {KEY_UP, S, 37109},
        {KEY_DOWN, N, 37110},
        {KEY_DOWN, S, 37111},
        {KEY_UP, C, 37112},
        {KEY_DOWN, C, 37113},
        {KEY_PAGE_UP, N, 37114},
        {KEY_PAGE_UP, S, 37115},
        {KEY_PAGE_DOWN, N, 37116},
        {KEY_PAGE_DOWN, S, 37117},
        {KEY_END, N, 37118},
        {KEY_END, S, 37119},
        {KEY_HOME, N, 37120},
        {KEY_HOME, S, 37121},
        {KEY_HOME, C, 37122},
        {KEY_HOME, C | S, 37123},
        {KEY_END, C, 37124},
        {KEY_END, C | S, 37125},
    };
    return table;
}

int LookupKeyCommand(int key, unsigned modifiers) {
    // Letters are stored in upper case, so 'c' (99) is looked up as 'C' (67); the named keys lie
    // outside this range. Modifiers must match exactly: Ctrl+Alt+C finds nothing, although Ctrl+C
    // is bound.
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    for (const KeyBinding& b : TextViewKeyTable())
        if (b.key == key && b.modifiers == modifiers) return b.command;
    return 0;
}

}  // namespace orv
