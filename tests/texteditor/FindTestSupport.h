// A headless view with its own buffer for the find and replace tests, and a notifier that
// records what it is asked to show.
#pragma once

#include "common/Notifier.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/find/FindCommands.h"

#include <cctype>
#include <string>
#include <vector>

namespace orv::test {

class RecordingNotifier : public Notifier {
public:
    // Keeps the texts in call order; the notice kind and the third argument are dropped, so a test
    // can check only the wording and number of notices.
    void Show(NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    // The callback is never run, so code that asks a question gets no answer here.
    void AskAsync(Question, AnswerCallback) override {}
    std::vector<std::string> shown;
};

// A headless view: caret, anchor and selection over a real buffer.
class FakeView : public FindView, public TextBufferView {
public:
    // Line feeds go in as CR LF, so "a\nb" is inserted as "a\r\nb". The view attaches only after
    // the insert, so it is not told of its own opening text.
    explicit FakeView(const std::string& text) : lines(buffer) {
        buffer.StartEmpty(LINE_END_LF);
        std::string crlf;
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        int el = 0, ec = 0;
        buffer.RawInsertText(nullptr, 0, 0, crlf, el, ec);
        buffer.AttachView(this);
    }
    ~FakeView() override { buffer.DetachView(this); }

    const SearchLineSource& SearchLines() const override { return lines; }
    TextPos QueryCaretPos() const override { return caret; }
    bool HasSelection() const override { return !(selStart == selEnd); }
    void QuerySelection(TextPos& s, TextPos& e) const override { s = selStart, e = selEnd; }
    void SetAnchor(TextPos p) override { anchor = p; }
    void SetSelectionRange(TextPos s, TextPos e) override { selStart = s, selEnd = e; }
    void MoveCaretTo(TextPos p) override { caret = p; }
    void EnsurePositionVisible(TextPos) override {}
    Notifier& ViewNotifier() override { return notifier; }
    bool CanEdit() const override { return editable; }
    CCrystalTextBuffer* EditBuffer() override { return &buffer; }
    TextBufferView* ChangeSource() override { return this; }
    // Widens from the caret both ways over letters, digits and underscores: in "foo bar" with x at
    // 5 it gives 4 to 7. It returns true even when no word touches the caret, with start equal to
    // end. The caret must lie within the line.
    bool QueryWordAroundCaret(TextPos& s, TextPos& e) const override {
        std::string_view line = lines.QueryLine(caret.y);
        int a = caret.x, b = caret.x;
        auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        while (a > 0 && word(line[size_t(a - 1)])) --a;
        while (b < int(line.size()) && word(line[size_t(b)])) ++b;
        s = {a, caret.y}, e = {b, caret.y};
        return true;
    }
    // Changes are ignored until a test sets commands.
    void OnBufferChanged(TextBufferView*, const BufferChangeContext* ctx, unsigned, int) override {
        if (commands) commands->OnBufferChanged(ctx);
    }

    // Joins the lines with a bare "\n", so the result compares directly with text in the form the
    // constructor takes.
    std::string Text() const {
        std::string s;
        int last = buffer.QueryLineCount() - 1;
        buffer.CopyText(0, 0, last, buffer.QueryLineLength(last), s, "\n");
        return s;
    }
    void Select(TextPos s, TextPos e) { selStart = s, selEnd = e, caret = e; }

    // Must stay declared before lines, which is built from it.
    CCrystalTextBuffer buffer;
    BufferLineSource lines;
    RecordingNotifier notifier;
    TextPos caret, anchor, selStart, selEnd;
    bool editable = true;
    FindCommands* commands = nullptr;
};

}  // namespace orv::test
