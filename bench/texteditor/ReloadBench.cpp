// A 100 MB C file (the system's headers, repeated) in the editor document and its view:
//  - Reload after the file changed on disk, with a view showing the middle of the text and
//    working when idle as the program's window does, beside the text core's bare load of the
//    same file into an empty buffer (both sides start with free memory given back to the
//    system: the load must not find the last round's 100 MB of freed lines to reuse);
//  - Ctrl+End and the paint of the last screen (60 rows, coloured as C) beside the paint of
//    the first screen of the freshly loaded text.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/texteditor/BenchTexts.h"
#include "common/TempFolder.h"
#include "texteditor/EditDocument.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/parsers/SyntaxParser.h"
#include "texteditor/view/CrystalEditView.h"
#include "texteditor/view/TextViewKeys.h"

namespace fs = std::filesystem;
using namespace orv;

namespace {

const fs::path& BigCFile() {
    static const fs::path p = [] {
        fs::path file = ProgramTempFolder() / "bench-reload-100mb.c";
        std::string text = bench::SystemHeadersText(SIZE_MAX);
        const std::string unit = text;
        text.reserve(101u << 20);
        while (text.size() < (100u << 20)) text += unit;
        text.resize(100u << 20);
        if (FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        return file;
    }();
    return p;
}

// Another program changes the first bytes of the file (its size stays).
void ChangeFile(const fs::path& file, int round) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    char stamp[32];
    int n = std::snprintf(stamp, sizeof stamp, "/* %08d */", round);
    if (::pwrite(fd, stamp, size_t(n), 0) != n) std::perror("pwrite");
    ::close(fd);
}

// The window works when idle, as the program's edit window does.
using IdleOwner = bench::NullViewOwner;

// The document's frame with one view, as the source viewer's document serves it.
class OneViewOwner : public EditDocumentOwner {
public:
    explicit OneViewOwner(CCrystalTextView& view) : m_view(view) {}
    void ShowMessage(NoticeKind, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void Ask(Question, AnswerCallback reply) override { reply({}); }
    void StartWatching(const std::string&) override {}
    void StopWatching(const std::string&) override {}
    bool QueryCaret(TextPos& caret) override {
        caret = m_view.QueryCaretPos();
        return true;
    }
    void SaveCaret() override { m_view.SaveCaretPos(); }
    void RestoreCaret() override { m_view.RestoreCaretPos(); }
    void RedrawViews() override {}
    void ApplySourceType(const std::string&) override {}
    bool DragInProgress() override { return false; }
    void DrawAttention() override {}
    void RefreshHtmlPane() override {}
    void AddToFileHistory(const std::string&) override {}
    void WriteRememberedPosition(const std::string&, const RememberedPosition&) override {}
    std::string AskSaveAsPath(const std::string&) override { return {}; }
    void UploadToFtp(const std::string&, const std::string&) override {}
    void UpdateZipItem(const std::string&, const std::string&, const std::string&) override {}
    void OpenInEditor(const std::string&) override {}
    void MailFiles(const std::vector<std::string>&) override {}

private:
    CCrystalTextView& m_view;
};

void ReloadOurs(benchmark::State& state) {
    const fs::path& file = BigCFile();
    CCrystalTextBuffer buffer;
    IdleOwner window(true);
    CCrystalEditView view(&window);
    view.ConnectBuffer(&buffer);
    view.OnSize(1000, 60 * 16);
    view.SetParseFunction(ColorizeLineC);
    OneViewOwner owner(view);
    EditDocument doc(buffer, owner);
    if (!doc.Open(file.string())) {
        state.SkipWithError("open failed");
        return;
    }
    DisplayList list;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The view shows the middle of the text when the file changes.
        const TextPos middle{0, buffer.QueryLineCount() / 2};
        view.MoveCaretTo(middle);
        view.EnsurePositionVisible(middle);
        view.OnDraw(list);
        ChangeFile(file, ++round);
        ::malloc_trim(0);
        state.ResumeTiming();
        bool reloaded = false;
        doc.Reload([&](bool ok) { reloaded = ok; });
        if (!reloaded) state.SkipWithError("reload failed");
    }
    view.DisconnectBuffer();
    state.counters["lines"] = buffer.QueryLineCount();
}

void ReloadBareLoad(benchmark::State& state) {
    const fs::path& file = BigCFile();
    int round = 0;
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChangeFile(file, ++round);
        // The memory of the last round's text goes back to the system, as it would not be
        // lying free in a program opening a file.
        ::malloc_trim(0);
        auto buffer = std::make_unique<CCrystalTextBuffer>();
        state.ResumeTiming();
        if (!buffer->ReadTextFile(file.string())) state.SkipWithError("load failed");
        state.PauseTiming();
        lines = buffer->QueryLineCount();
        buffer.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
}

// Ctrl+End and the paint of the last screen; the reference paints the first screen.
void PaintScreen(benchmark::State& state, bool jumpToEnd) {
    const fs::path& file = BigCFile();
    CCrystalTextBuffer buffer;
    if (!buffer.ReadTextFile(file.string())) {
        state.SkipWithError("load failed");
        return;
    }
    IdleOwner window(true);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<CCrystalEditView>(&window);
        view->ConnectBuffer(&buffer);
        view->OnSize(1000, 60 * 16);
        view->SetParseFunction(ColorizeLineC);
        DisplayList list;
        state.ResumeTiming();
        if (jumpToEnd) view->RunCommand(LookupKeyCommand(KEY_END, KEYMOD_CTRL));
        view->OnDraw(list);
        benchmark::DoNotOptimize(list.size());
        state.PauseTiming();
        view->DisconnectBuffer();
        view.reset();
        state.ResumeTiming();
    }
}

void CtrlEndOurs(benchmark::State& state) { PaintScreen(state, true); }
void FirstScreen(benchmark::State& state) { PaintScreen(state, false); }

}  // namespace

ORV_BENCH_PAIR(Reload100MB, ReloadOurs, ReloadBareLoad);
ORV_BENCH_PAIR(CtrlEndPaint100MB, CtrlEndOurs, FirstScreen);
