// Replace All with a regular expression through the shown edit view window, as the Replace
// dialog's Replace All button runs it (the view frozen, the progress window after half a second),
// to the painted frame, beside `sed -E` on the same file: Find `line 0*([1-9][0-9]*) of`, Replace
// `row \1 of`, one hit a line, in 1 MB (20,000 hits) and 100 MB (2,000,000 hits). The counter
// "hits" is the count of replacements (the same on both sides); before the first timing the new
// text is compared with sed's, and a difference ends the run.
//
// The whole-text commands of the window on 100 MB, each through the shown window (the keys go
// to its key handler, as a user's do) to the painted frame, each checked against its reference's
// output before the first timing: Replace All of `(\w+)@(\w+)` by `\2@\1` (sed -E; the script is
// its own inverse, so its undo is paired with sed -E over the replaced text), the same text with
// one lone CR on its last line, block indent of every line with Select All and Tab (sed 's/^/\t/',
// its undo with sed 's/^\t//'), the redo of each (the command's reference), and Paste of 50 MB
// with Ctrl+V from another program's clipboard (cat writing the 50 MB; and, as the floor that no
// paste from another program goes below, `xclip -o` writing the 50 MB that xclip holds: the X
// server's transfer alone). Counters: "peak_x", the peak memory the step added over the text's
// size; "tail_ms", the time from the buffer's one change notice to the painted frame (what the
// window does after the engine).
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stopwatch.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/SideBySide.h"
#include "common/Notifier.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "texteditor/find/ReplaceSession.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/SourceDialogs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFind = "line 0*([1-9][0-9]*) of";
constexpr const char* kReplace = "row \\1 of";
constexpr const char* kSedScript = "s/line 0*([1-9][0-9]*) of/row \\1 of/g";

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void StartToolkit() {
    static bool started = false;
    if (started) return;
    started = true;
    static int argc = 1;
    static char name[] = "orv_bench_replace";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new BenchApp);
    wxEntryStart(argc, argv);
    wxTheApp->CallOnInit();
}

// `lines` lines of about 52 bytes, each with one hit (numbers with leading zeros), made once.
std::string HitsFile(int lines) {
    const fs::path out = orv::ProgramTempFolder() / ("bench-replace-regexp-" + std::to_string(lines) + ".txt");
    if (fs::exists(out)) return out.string();
    std::ofstream o(out, std::ios::binary);
    char line[128];
    for (int i = 1; i <= lines; ++i) {
        const int n = std::snprintf(line, sizeof line, "The quick brown fox jumps, line %07d of the text.\n", i);
        o.write(line, n);
    }
    if (!o) ORV_BENCH_FAIL();
    return out.string();
}

// The closing message goes nowhere here.
class QuietNotifier : public orv::Notifier {
public:
    void Show(orv::NoticeKind, const std::string&, const std::string&) override {}
    void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply({}); }
};

struct Window {
    wxFrame* frame = nullptr;
    orv::CEditViewWindow* edit = nullptr;
    int paints = 0;

    Window() {
        StartToolkit();
        frame = new wxFrame(nullptr, wxID_ANY, "replace", wxPoint(0, 0), wxSize(1280, 1024));
        edit = new orv::CEditViewWindow(frame);
        edit->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++paints;
            e.Skip();
        });
        frame->Show();
        for (int i = 0; i < 10; ++i) wxTheApp->Yield(true);
    }
};
Window& TheWindow() {
    static Window window;
    return window;
}

void WaitForPaint(wxWindow* w, const int& paints, int before) {
    w->Update();
    wxStopWatch watch;
    while (paints == before && watch.Time() < 1000) wxTheApp->Yield(true);
}

std::string TextOf(const orv::CCrystalTextBuffer& buffer) {
    std::string text;
    const int last = buffer.QueryLineCount() - 1;
    buffer.CopyText(0, 0, last, buffer.QueryLineLength(last), text, "\n");
    return text;
}

void ReplaceOurs(benchmark::State& state, int lines) {
    const std::string path = HitsFile(lines);
    Window& w = TheWindow();
    QuietNotifier quiet;
    orv::SetNotifier(&quiet);
    orv::CCrystalEditView& view = w.edit->View();
    int hits = 0;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto buffer = std::make_unique<orv::CCrystalTextBuffer>();
        if (!buffer->ReadTextFile(path)) ORV_BENCH_FAIL();
        view.ConnectBuffer(buffer.get());
        w.edit->Refresh(false);
        WaitForPaint(w.edit, w.paints, w.paints);
        orv::FindCommands commands(view, nullptr, "k");
        orv::ReplaceSession session(commands, view, *buffer);
        session.findText = kFind;
        session.newText = kReplace;
        session.flags = orv::SEARCH_REGEXP | orv::SEARCH_MATCH_CASE;
        const int before = w.paints;
        state.ResumeTiming();
        hits = orv::RunReplaceAll(w.frame, session, [&w](bool on) { on ? w.edit->Freeze() : w.edit->Thaw(); });
        WaitForPaint(w.edit, w.paints, before);
        state.PauseTiming();
        if (!checked) {
            checked = true;
            auto sed = orv::RunProcessCapture({"/usr/bin/sed", "-E", kSedScript, path}, nullptr, size_t(1) << 30);
            if (!sed || TextOf(*buffer) != *sed) {
                std::fprintf(stderr, "orv_bench: Replace All made another text than sed -E\n");
                ORV_BENCH_FAIL();
            }
        }
        view.DisconnectBuffer();
        buffer.reset();
        state.ResumeTiming();
    }
    orv::SetNotifier(nullptr);
    state.counters["hits"] = hits;
}

void ReplaceSed(benchmark::State& state, int lines) {
    const std::string path = HitsFile(lines);
    int hits = 0;
    for (auto _ : state) {
        auto out = orv::RunProcessCapture({"/usr/bin/sed", "-E", kSedScript, path}, nullptr, size_t(1) << 30);
        if (!out) ORV_BENCH_FAIL();
        state.PauseTiming();
        hits = 0;
        for (size_t at = out->find("row "); at != std::string::npos; at = out->find("row ", at + 4)) ++hits;
        state.ResumeTiming();
    }
    state.counters["hits"] = hits;
}

// --- whole-text commands on 100 MB ----------------------------------------------------------

// "@" alone is the editor's lazy "*": the editor's pattern spells the at sign "\@".
constexpr const char* kWordsFind = "(\\w+)\\@(\\w+)";
constexpr const char* kWordsReplace = "\\2@\\1";
constexpr const char* kWordsSed = "s/(\\w+)@(\\w+)/\\2@\\1/g";

// About 100 MB of lines with one hit each (or 50 MB for the paste); with `loneCr`, the last line
// holds a CR of its own.
std::string WordsFile(const char* name, size_t bytes, bool loneCr) {
    const fs::path out = orv::ProgramTempFolder() / name;
    if (fs::exists(out)) return out.string();
    std::ofstream o(out, std::ios::binary);
    char line[128];
    size_t written = 0;
    for (int i = 1; written < bytes; ++i) {
        const int n =
            std::snprintf(line, sizeof line, "The quick fox user%07d@mail%d jumps, row %07d.\n", i, i % 97, i);
        o.write(line, n);
        written += size_t(n);
    }
    if (loneCr) o << "last line\rafter its CR user@host\n";
    if (!o) ORV_BENCH_FAIL();
    return out.string();
}

// What a reference program writes for `argv`.
std::string Reference(const std::vector<std::string>& argv) {
    auto out = orv::RunProcessCapture(argv, nullptr, size_t(1) << 31);
    if (!out) ORV_BENCH_FAIL();
    return std::move(*out);
}

// The same, written to a file of its own (made once).
std::string ReferenceFile(const char* name, const std::vector<std::string>& argv) {
    const fs::path out = orv::ProgramTempFolder() / name;
    if (fs::exists(out)) return out.string();
    std::ofstream(out, std::ios::binary) << Reference(argv);
    return out.string();
}

long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// The peak resident memory from here on: the kernel's mark is put back to what is resident now.
struct PeakFromHere {
    long before;
    PeakFromHere() {
        std::ofstream("/proc/self/clear_refs") << "5";
        before = StatusKb("VmRSS:");
    }
    double AddedTimes(size_t textBytes) const {
        return double(StatusKb("VmHWM:") - before) * 1024.0 / double(textBytes);
    }
};

// Tells the time of the buffer's last change notice.
class NoticeClock final : public orv::TextBufferView {
public:
    void OnBufferChanged(orv::TextBufferView*, const orv::BufferChangeContext*, unsigned, int) override {
        at = std::chrono::steady_clock::now();
        ++notices;
    }
    std::chrono::steady_clock::time_point at;
    int notices = 0;
};

// A key through the window's key handler, as the toolkit hands a user's key to it.
void PressKey(wxWindow* window, int code, bool ctrl) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = code;
    key.m_controlDown = ctrl;
    key.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(key);
}

// One shown buffer of the window with a file's text, and the steps before the timed one.
struct Shown {
    std::unique_ptr<orv::CCrystalTextBuffer> buffer;
    NoticeClock clock;
    Window& w = TheWindow();

    explicit Shown(const std::string& path) {
        buffer = std::make_unique<orv::CCrystalTextBuffer>();
        if (!buffer->ReadTextFile(path)) ORV_BENCH_FAIL();
        w.edit->View().ConnectBuffer(buffer.get());
        w.edit->View().insertTabs = true;
        buffer->AttachView(&clock);
        w.edit->Refresh(false);
        WaitForPaint(w.edit, w.paints, w.paints);
    }
    ~Shown() {
        buffer->DetachView(&clock);
        w.edit->View().DisconnectBuffer();
    }
    int ReplaceAll() {
        orv::CCrystalEditView& view = w.edit->View();
        orv::FindCommands commands(view, nullptr, "k");
        orv::ReplaceSession session(commands, view, *buffer);
        session.findText = kWordsFind;
        session.newText = kWordsReplace;
        session.flags = orv::SEARCH_REGEXP | orv::SEARCH_MATCH_CASE;
        return orv::RunReplaceAll(w.frame, session, [this](bool on) { on ? w.edit->Freeze() : w.edit->Thaw(); });
    }
    void Key(int code, bool ctrl) {
        w.edit->SetFocus();
        PressKey(w.edit, code, ctrl);
    }
    void Paint(int before) { WaitForPaint(w.edit, w.paints, before); }
    std::string Text() const { return TextOf(*buffer); }
};

enum class Step { Command, Undo, Redo };
enum class Command { ReplaceAll, Indent };

// Runs `command` (and its undo, for Redo also the redo) on the text of `path`, timing `step` to its
// painted frame; before the first timing the text is checked against `expected`.
void WholeTextOurs(benchmark::State& state, const std::string& path, Command command, Step step,
                   const std::string& expected) {
    QuietNotifier quiet;
    orv::SetNotifier(&quiet);
    bool checked = false;
    double peak = 0, tail = 0;
    const size_t bytes = size_t(fs::file_size(path));
    for (auto _ : state) {
        state.PauseTiming();
        {
            Shown s(path);
            const auto act = [&] {
                if (command == Command::ReplaceAll) {
                    s.ReplaceAll();
                } else {
                    s.Key('A', true);
                    s.Key(WXK_TAB, false);
                }
            };
            if (step != Step::Command) act();
            if (step == Step::Redo) s.Key('Z', true);
            s.Paint(s.w.paints);
            const int before = s.w.paints;
            PeakFromHere mark;
            const int notices = s.clock.notices;
            const auto started = std::chrono::steady_clock::now();
            state.ResumeTiming();
            if (step == Step::Command)
                act();
            else
                s.Key(step == Step::Undo ? 'Z' : 'Y', true);
            s.Paint(before);
            state.PauseTiming();
            const auto done = std::chrono::steady_clock::now();
            peak = mark.AddedTimes(bytes);
            tail = std::chrono::duration<double, std::milli>(done - (s.clock.notices > notices ? s.clock.at : started))
                       .count();
            if (!checked) {
                checked = true;
                if (s.Text() != expected) {
                    std::ofstream((orv::ProgramTempFolder() / "bench-ours.txt").string(), std::ios::binary) << s.Text();
                    std::ofstream((orv::ProgramTempFolder() / "bench-expected.txt").string(), std::ios::binary)
                        << expected;
                    std::fprintf(stderr, "orv_bench: the window made another text than the reference (%s)\n",
                                 orv::ProgramTempFolder().c_str());
                    ORV_BENCH_FAIL();
                }
            }
        }
        state.ResumeTiming();
    }
    orv::SetNotifier(nullptr);
    state.counters["peak_x"] = peak;
    state.counters["tail_ms"] = tail;
}

void WholeTextReference(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        auto out = orv::RunProcessCapture(argv, nullptr, size_t(1) << 31);
        if (!out) ORV_BENCH_FAIL();
    }
}

const std::string& WordsText() {
    static const std::string path = WordsFile("bench-words-100MB.txt", size_t(100) << 20, false);
    return path;
}
const std::string& WordsCrText() {
    static const std::string path = WordsFile("bench-words-cr-100MB.txt", size_t(100) << 20, true);
    return path;
}
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ReplaceWordsOurs(benchmark::State& state, const std::string& path, Step step) {
    const std::string replaced = Reference({"/usr/bin/sed", "-E", kWordsSed, path});
    WholeTextOurs(state, path, Command::ReplaceAll, step, step == Step::Undo ? FileText(path) : replaced);
}
void ReplaceWordsSed(benchmark::State& state, const std::string& path, Step step, const char* replacedName) {
    // The undo's reference takes the replaced text back with the same script.
    const std::string input =
        step == Step::Undo ? ReferenceFile(replacedName, {"/usr/bin/sed", "-E", kWordsSed, path}) : path;
    WholeTextReference(state, {"/usr/bin/sed", "-E", kWordsSed, input});
}

void IndentOurs(benchmark::State& state, Step step) {
    const std::string& path = WordsText();
    const std::string indented = Reference({"/usr/bin/sed", "s/^/\\t/", path});
    WholeTextOurs(state, path, Command::Indent, step, step == Step::Undo ? FileText(path) : indented);
}
void IndentSed(benchmark::State& state, Step step) {
    const std::string& path = WordsText();
    if (step == Step::Undo)
        WholeTextReference(state, {"/usr/bin/sed", "s/^\\t//",
                                   ReferenceFile("bench-words-tab.txt", {"/usr/bin/sed", "s/^/\\t/", path})});
    else
        WholeTextReference(state, {"/usr/bin/sed", "s/^/\\t/", path});
}

void ReplaceWordsOurs100MB(benchmark::State& s) { ReplaceWordsOurs(s, WordsText(), Step::Command); }
void ReplaceWordsSed100MB(benchmark::State& s) { ReplaceWordsSed(s, WordsText(), Step::Command, nullptr); }
void ReplaceWordsUndoOurs(benchmark::State& s) { ReplaceWordsOurs(s, WordsText(), Step::Undo); }
void ReplaceWordsUndoSed(benchmark::State& s) { ReplaceWordsSed(s, WordsText(), Step::Undo, "bench-words-sed.txt"); }
void ReplaceWordsRedoOurs(benchmark::State& s) { ReplaceWordsOurs(s, WordsText(), Step::Redo); }
void ReplaceWordsRedoSed(benchmark::State& s) { ReplaceWordsSed(s, WordsText(), Step::Redo, nullptr); }
void ReplaceLoneCrOurs(benchmark::State& s) { ReplaceWordsOurs(s, WordsCrText(), Step::Command); }
void ReplaceLoneCrSed(benchmark::State& s) { ReplaceWordsSed(s, WordsCrText(), Step::Command, nullptr); }
void ReplaceLoneCrUndoOurs(benchmark::State& s) { ReplaceWordsOurs(s, WordsCrText(), Step::Undo); }
void ReplaceLoneCrUndoSed(benchmark::State& s) {
    ReplaceWordsSed(s, WordsCrText(), Step::Undo, "bench-words-cr-sed.txt");
}
void ReplaceLoneCrRedoOurs(benchmark::State& s) { ReplaceWordsOurs(s, WordsCrText(), Step::Redo); }
void ReplaceLoneCrRedoSed(benchmark::State& s) { ReplaceWordsSed(s, WordsCrText(), Step::Redo, nullptr); }
void IndentOurs100MB(benchmark::State& s) { IndentOurs(s, Step::Command); }
void IndentSed100MB(benchmark::State& s) { IndentSed(s, Step::Command); }
void IndentUndoOurs(benchmark::State& s) { IndentOurs(s, Step::Undo); }
void IndentUndoSed(benchmark::State& s) { IndentSed(s, Step::Undo); }
void IndentRedoOurs(benchmark::State& s) { IndentOurs(s, Step::Redo); }
void IndentRedoSed(benchmark::State& s) { IndentSed(s, Step::Redo); }

// Ctrl+V of 50 MB that another program (xclip) holds on the clipboard, into an empty text, to the
// painted frame.
void PasteOurs(benchmark::State& state) {
    const std::string path = WordsFile("bench-paste-50MB.txt", size_t(50) << 20, false);
    const std::string text = FileText(path);
    TheWindow();  // the toolkit starts before the clipboard is used
    const std::string empty = (orv::ProgramTempFolder() / "bench-empty.txt").string();
    std::ofstream(empty, std::ios::binary).flush();
    QuietNotifier quiet;
    orv::SetNotifier(&quiet);
    bool checked = false;
    double peak = 0, tail = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // Another program holds the text, as after a copy there.
            if (orv::RunProcess({"/usr/bin/xclip", "-selection", "clipboard", "-i", path}, {}) != 0) ORV_BENCH_FAIL();
            Shown s(empty);
            const int before = s.w.paints;
            PeakFromHere mark;
            const auto started = std::chrono::steady_clock::now();
            state.ResumeTiming();
            s.Key('V', true);
            s.Paint(before);
            state.PauseTiming();
            peak = mark.AddedTimes(text.size());
            tail = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             (s.clock.notices ? s.clock.at : started))
                       .count();
            if (!checked) {
                checked = true;
                if (s.Text() != text) {
                    std::fprintf(stderr, "orv_bench: the paste made another text than its clipboard's\n");
                    ORV_BENCH_FAIL();
                }
            }
        }
        state.ResumeTiming();
    }
    orv::SetNotifier(nullptr);
    state.counters["peak_x"] = peak;
    state.counters["tail_ms"] = tail;
}

void PasteCat(benchmark::State& state) {
    const std::string path = WordsFile("bench-paste-50MB.txt", size_t(50) << 20, false);
    const std::string out = (orv::ProgramTempFolder() / "bench-paste-cat.txt").string();
    for (auto _ : state)
        if (orv::RunProcess({"/bin/sh", "-c", "exec /bin/cat -- \"$1\" > \"$2\"", "sh", path, out}, {}) != 0)
            ORV_BENCH_FAIL();
}

// The floor of the paste: the X server's transfer of the same 50 MB from the program that holds
// it to another one, `xclip -o` writing it to a file (our side is the paste above).
void PasteXclipOut(benchmark::State& state) {
    const std::string path = WordsFile("bench-paste-50MB.txt", size_t(50) << 20, false);
    const std::string out = (orv::ProgramTempFolder() / "bench-paste-xclip.txt").string();
    const auto transfer = [&] {
        return orv::RunProcess({"/bin/sh", "-c", "exec /usr/bin/xclip -selection clipboard -o > \"$1\"", "sh", out},
                               {}) == 0;
    };
    if (orv::RunProcess({"/usr/bin/xclip", "-selection", "clipboard", "-i", path}, {}) != 0) ORV_BENCH_FAIL();
    // xclip takes the clipboard in a child of its own after the program returns: wait for it.
    bool same = false;
    for (int tries = 0; tries < 100 && !same; ++tries) same = transfer() && FileText(out) == FileText(path);
    if (!same) {
        std::fprintf(stderr, "orv_bench: xclip -o gave another text than the one it was given\n");
        ORV_BENCH_FAIL();
    }
    for (auto _ : state)
        if (!transfer()) ORV_BENCH_FAIL();
}

void Ours1MB(benchmark::State& state) { ReplaceOurs(state, 20000); }
void Sed1MB(benchmark::State& state) { ReplaceSed(state, 20000); }
void Ours100MB(benchmark::State& state) { ReplaceOurs(state, 2000000); }
void Sed100MB(benchmark::State& state) { ReplaceSed(state, 2000000); }

}  // namespace

ORV_BENCH_PAIR(ReplaceAllRegexp1MB, Ours1MB, Sed1MB);
ORV_BENCH_PAIR(ReplaceAllRegexp100MB, Ours100MB, Sed100MB);
ORV_BENCH_PAIR(WholeTextReplaceAll100MB, ReplaceWordsOurs100MB, ReplaceWordsSed100MB);
ORV_BENCH_PAIR(WholeTextReplaceAllUndo100MB, ReplaceWordsUndoOurs, ReplaceWordsUndoSed);
ORV_BENCH_PAIR(WholeTextReplaceAllRedo100MB, ReplaceWordsRedoOurs, ReplaceWordsRedoSed);
ORV_BENCH_PAIR(WholeTextReplaceAllLoneCr100MB, ReplaceLoneCrOurs, ReplaceLoneCrSed);
ORV_BENCH_PAIR(WholeTextReplaceAllLoneCrUndo100MB, ReplaceLoneCrUndoOurs, ReplaceLoneCrUndoSed);
ORV_BENCH_PAIR(WholeTextReplaceAllLoneCrRedo100MB, ReplaceLoneCrRedoOurs, ReplaceLoneCrRedoSed);
ORV_BENCH_PAIR(WholeTextIndent100MB, IndentOurs100MB, IndentSed100MB);
ORV_BENCH_PAIR(WholeTextIndentUndo100MB, IndentUndoOurs, IndentUndoSed);
ORV_BENCH_PAIR(WholeTextIndentRedo100MB, IndentRedoOurs, IndentRedoSed);
ORV_BENCH_PAIR(WholeTextPaste50MB, PasteOurs, PasteCat);
ORV_BENCH_PAIR(WholeTextPasteTransfer50MB, PasteOurs, PasteXclipOut);
