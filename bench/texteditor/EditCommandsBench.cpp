// The edit view's commands beside their floors:
//  - Tab and Shift+Tab over a 100,000-line selection and their undos beside sed adding and
//    removing a leading tab on the same lines (one pass over the text each);
//  - Upper case of a 10 MB selection beside tr (ASCII) and sed's \U (UTF-8);
//  - 100,000 typed characters with automatic indentation in a 1,000,000-line text beside the
//    text core's bare one-character inserts in the same run (µs per keystroke).
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "texteditor/view/CrystalEditView.h"

namespace fs = std::filesystem;

namespace {

orv::SpawnOptions Quiet() {
    orv::SpawnOptions options;
    options.nullStdio = true;
    return options;
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string IndentedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\tstatement_" + std::to_string(i) + " = value + 1;\n";
    return text;
}

// The text with CR LF line ends, as the buffer takes it.
void Load(orv::CCrystalTextBuffer& buffer, const std::string& lf) {
    buffer.StartEmpty();
    std::string crlf;
    crlf.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    int el = 0, ec = 0;
    buffer.RawInsertText(nullptr, 0, 0, crlf, el, ec);
}

struct Editor {
    orv::CCrystalTextBuffer buffer;
    orv::CCrystalEditView view;
    explicit Editor(const std::string& text) {
        Load(buffer, text);
        view.ConnectBuffer(&buffer);
        view.OnSize(820, 600);
    }
    ~Editor() { view.DisconnectBuffer(); }
    void SelectAll() { view.RunCommand(orv::ID_EDIT_SELECT_ALL); }
};

const fs::path& TabFile() {
    static fs::path p = [] {
        fs::path file = orv::ProgramTempFolder() / "bench-tab-lines.txt";
        WriteBytes(file, IndentedLines(100000));
        return file;
    }();
    return p;
}

void BlockTabOurs(benchmark::State& state) {
    Editor e(IndentedLines(100000));
    for (auto _ : state) {
        // Each block edit is one undo group of 100,000 records; the next one evicts it from the
        // bounded history, so each is undone before the next.
        e.SelectAll();
        e.view.RunCommand(orv::ID_EDIT_TAB);
        e.view.RunCommand(orv::ID_EDIT_UNDO);
        e.SelectAll();
        e.view.RunCommand(orv::ID_EDIT_UNTAB);
        e.view.RunCommand(orv::ID_EDIT_UNDO);
    }
    if (e.buffer.QueryLine(7) != "\tstatement_7 = value + 1;") state.SkipWithError("text changed");
}

void BlockTabSed(benchmark::State& state) {
    const std::string file = TabFile().string();
    for (auto _ : state) {
        orv::RunProcess({"/usr/bin/sed", "s/^/\\t/", "--", file}, Quiet());
        orv::RunProcess({"/usr/bin/sed", "s/^\\t//", "--", file}, Quiet());
    }
}

std::string AsciiText() {
    std::string text;
    const char* words[] = {"alpha ", "Beta ", "gamma ", "DELTA ", "epsilon, "};
    for (int i = 0; text.size() < (10u << 20); ++i) {
        text += words[i % 5];
        if (i % 12 == 11) text += '\n';
    }
    return text;
}

std::string Utf8Text() {
    std::string text;
    const char* words[] = {
        "stra\xc3\x9f"
        "e ",
        "\xc3\xa9t\xc3\xa9 ", "\xce\xbf\xce\xb4\xcf\x8c\xcf\x82 ", "\xd0\xbc\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0 ",
        "word "};
    for (int i = 0; text.size() < (10u << 20); ++i) {
        text += words[i % 5];
        if (i % 12 == 11) text += '\n';
    }
    return text;
}

void UpperOurs(benchmark::State& state, const std::string& text) {
    Editor e(text);
    for (auto _ : state) {
        e.SelectAll();
        e.view.RunCommand(orv::ID_EDIT_UPPERCASE);
        e.view.RunCommand(orv::ID_EDIT_UNDO);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

const fs::path& CaseFile(bool utf8) {
    static fs::path ascii, wide;
    fs::path& p = utf8 ? wide : ascii;
    if (p.empty()) {
        p = orv::ProgramTempFolder() / (utf8 ? "bench-case-utf8.txt" : "bench-case-ascii.txt");
        WriteBytes(p, utf8 ? Utf8Text() : AsciiText());
    }
    return p;
}

void UpperAsciiOurs(benchmark::State& state) { UpperOurs(state, AsciiText()); }
void UpperUtf8Ours(benchmark::State& state) { UpperOurs(state, Utf8Text()); }

void UpperAsciiTr(benchmark::State& state) {
    const std::string file = CaseFile(false).string();
    for (auto _ : state)
        orv::RunProcess(
            {"/bin/sh", "-c", "LC_ALL=C /usr/bin/tr '[:lower:]' '[:upper:]' < \"$1\" > /dev/null", "sh", file});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(file)));
}

void UpperUtf8Sed(benchmark::State& state) {
    const std::string file = CaseFile(true).string();
    for (auto _ : state)
        orv::RunProcess({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/sed", "s/.*/\\U&/", "--", file}, Quiet());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(file)));
}

const std::string& MillionLines() {
    static const std::string text = IndentedLines(1000000);
    return text;
}

constexpr int kKeystrokes = 100000;
constexpr char kTyped[] = "if (x) {\rcall(y);\r}\r";

void TypingOurs(benchmark::State& state) {
    Editor e(MillionLines());
    e.view.insertTabs = false;
    e.view.SetViewFlags(orv::SRC_BRACE_STYLE_A);
    for (auto _ : state) {
        e.view.MoveCaretTo({0, 500000});
        e.view.SetSelectionRange({0, 500000}, {0, 500000});
        for (int i = 0; i < kKeystrokes; ++i) e.view.OnChar(uint8_t(kTyped[i % (sizeof kTyped - 1)]));
    }
    state.counters["us/key"] = benchmark::Counter(
        double(kKeystrokes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same keystrokes as bare inserts: a character, or a line break for Enter, at the end of
// the last insert, without views, indentation or merging.
void TypingBareInserts(benchmark::State& state) {
    orv::CCrystalTextBuffer buffer;
    Load(buffer, MillionLines());
    for (auto _ : state) {
        int x = 0, y = 500000, el = 0, ec = 0;
        for (int i = 0; i < kKeystrokes; ++i) {
            char c = kTyped[i % (sizeof kTyped - 1)];
            buffer.InsertTextAt(nullptr, y, x, c == '\r' ? std::string_view("\r\n") : std::string_view(&c, 1), el, ec,
                                orv::UNDO_TYPING);
            x = ec;
            y = el;
        }
    }
    state.counters["us/key"] = benchmark::Counter(
        double(kKeystrokes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

ORV_BENCH_PAIR(EditBlockTab100kLines, BlockTabOurs, BlockTabSed);
ORV_BENCH_PAIR(EditUpperCase10MBAscii, UpperAsciiOurs, UpperAsciiTr);
ORV_BENCH_PAIR(EditUpperCase10MBUtf8, UpperUtf8Ours, UpperUtf8Sed);
ORV_BENCH_PAIR(EditTyping100kKeysIn1MLines, TypingOurs, TypingBareInserts);
