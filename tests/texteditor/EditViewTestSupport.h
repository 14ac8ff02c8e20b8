// An edit view over its own buffer, and keystrokes for it: typed text and keys looked up in the
// view's key table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/texteditor/TextViewTestSupport.h"
#include "texteditor/view/CrystalEditView.h"
#include "texteditor/view/TextColumns.h"
#include "texteditor/view/TextViewKeys.h"

namespace orv::test {

struct EditRig {
    CCrystalTextBuffer buffer;
    RecordingOwner owner;
    MemoryClipboard clipboard;
    CCrystalEditView view{&owner, &clipboard};

    explicit EditRig(std::string_view text = {}, int columns = 80, int rows = 25) {
        FillBuffer(buffer, text);
        view.ConnectBuffer(&buffer);
        view.OnSize(20 + 10 * columns, 10 * rows);
        view.OnSetFocus();
    }
    ~EditRig() { view.DisconnectBuffer(); }

    // The whole text with "\n" between lines.
    std::string Text() const {
        std::string out;
        for (int l = 0; l < buffer.QueryLineCount(); ++l) {
            if (l) out += '\n';
            out += buffer.QueryLine(l);
        }
        return out;
    }
    // Types UTF-8 text character by character; "\n" is the Enter key.
    void Type(std::string_view text) {
        int length = int(text.size());
        for (int i = 0; i < length;) {
            if (text[size_t(i)] == '\n') {
                view.OnChar('\r');
                ++i;
                continue;
            }
            view.OnChar(CodePointAt(text.data(), length, i, false));
            i += CharLengthAt(text.data(), length, i, false);
        }
    }
    // A key of the key table with modifiers (KEYMOD_*).
    void Key(int key, unsigned modifiers = KEYMOD_NONE) {
        int id = LookupKeyCommand(key, modifiers);
        ASSERT_NE(id, 0) << "unbound key " << key;
        ASSERT_TRUE(view.RunCommand(id));
    }
    void Caret(int x, int y) { Select(x, y, x, y); }
    void Select(int ax, int ay, int cx, int cy) {
        view.SetAnchor({ax, ay});
        view.SetSelectionRange({ax, ay}, {cx, cy});
        view.MoveCaretTo({cx, cy});
    }
    std::pair<TextPos, TextPos> Selection() const {
        TextPos s, e;
        view.QuerySelection(s, e);
        return {s, e};
    }
};

}  // namespace orv::test
