// The HTML authoring commands of TextavoX beside the editor's own primitives:
//  - a 100 x 100 table built by its dialog's markup and inserted into a 50 MB document, beside
//    pasting the same text;
//  - Insert File as Text of a 200 MB UTF-8 file (LF line ends) beside opening that file;
//  - a 20 MB preview copy written from the buffer beside cp of the same bytes.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/SideBySide.h"
#include "bench/texteditor/BenchTexts.h"
#include "common/TempFolder.h"
#include "editorapp/core/ElementCode.h"
#include "editorapp/core/HtmlCommands.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/view/CrystalEditView.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace orv;

namespace {

// The system's headers repeated to `bytes`, lines ended by LF.
std::string HeadersText(size_t bytes) {
    static const std::string unit = bench::SystemHeadersText(SIZE_MAX);
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes) text += unit;
    text.resize(bytes);
    return text;
}

fs::path WriteTemp(const char* name, const std::string& bytes) {
    fs::path file = ProgramTempFolder() / name;
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    return file;
}

// A view over a document loaded from a 50 MB file, the caret in the middle.
struct Document {
    CCrystalTextBuffer buffer;
    bench::NullViewOwner owner;
    CCrystalEditView view{&owner};
    explicit Document(const fs::path& file) {
        buffer.ReadTextFile(file.string());
        view.ConnectBuffer(&buffer);
        view.OnSize(1200, 900);
        const TextPos mid{0, buffer.QueryLineCount() / 2};
        view.SetSelectionRange(mid, mid);
        view.MoveCaretTo(mid);
    }
    ~Document() { view.DisconnectBuffer(); }
};

const fs::path& File50() {
    static const fs::path p = WriteTemp("bench-html-50mb.htm", HeadersText(50u << 20));
    return p;
}

textavo::TableFields BigTable() {
    textavo::TableFields t;
    t.rows = t.columns = 100;
    return t;
}

void TableInsertOurs(benchmark::State& state) {
    Document doc(File50());
    for (auto _ : state) {
        const std::string code = textavo::BuildCode(BigTable(), {});
        doc.view.PasteText(code);
    }
}

void TableInsertReference(benchmark::State& state) {
    Document doc(File50());
    const std::string code = textavo::BuildCode(BigTable(), {});
    for (auto _ : state) doc.view.PasteText(code);
}

const fs::path& File200() {
    static const fs::path p = WriteTemp("bench-insert-200mb.txt", HeadersText(200u << 20));
    return p;
}

void InsertFileOurs(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<std::string> text = textavo::ReadFileAsText(File200().string(), -1);
        benchmark::DoNotOptimize(text);
    }
}

void InsertFileReference(benchmark::State& state) {
    for (auto _ : state) {
        CCrystalTextBuffer b;
        b.ReadTextFile(File200().string());
        benchmark::DoNotOptimize(b.QueryLineCount());
    }
}

const fs::path& File20() {
    static const fs::path p = WriteTemp("bench-preview-20mb.htm", HeadersText(20u << 20));
    return p;
}

void PreviewOurs(benchmark::State& state) {
    CCrystalTextBuffer b;
    b.ReadTextFile(File20().string());
    const fs::path out = ProgramTempFolder() / "preview.htm";
    for (auto _ : state) textavo::WriteBufferCopy(b, out.string());
}

void PreviewReference(benchmark::State& state) {
    const std::string from = File20().string();
    const std::string to = (ProgramTempFolder() / "preview-cp.htm").string();
    for (auto _ : state) {
        const char* argv[] = {"/bin/cp", from.c_str(), to.c_str(), nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, "/bin/cp", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
}

}  // namespace

ORV_BENCH_PAIR(TextavoTableInsert, TableInsertOurs, TableInsertReference);
ORV_BENCH_PAIR(TextavoInsertFileAsText, InsertFileOurs, InsertFileReference);
ORV_BENCH_PAIR(TextavoPreviewCopy, PreviewOurs, PreviewReference);
