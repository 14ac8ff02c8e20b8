// The Replace dialog's Replace All and the spelling run beside their command-line peers:
//  - Replace All of "e" by "E" in 2 MB of C headers (one undo step) beside sed 's/e/E/g';
//  - a spelling run with scripted answers (every unknown word ignored) over 1 MB of licence
//    texts beside hunspell -l on the same file.
// Counters: hits/replacements and flagged words, equal on both sides when they agree.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Notifier.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "texteditor/SpellCheck.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/find/ReplaceSession.h"
#include "texteditor/view/CrystalEditView.h"

namespace fs = std::filesystem;

namespace {

fs::path MakeText(const char* name, const fs::path& folder, const char* extension, size_t size) {
    fs::path file = orv::ProgramTempFolder() / name;
    std::vector<fs::path> inputs;
    for (auto& e : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied))
        if (e.is_regular_file() && (!*extension || e.path().extension() == extension)) inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    std::string text;
    while (text.size() < size && !inputs.empty())
        for (const fs::path& p : inputs) {
            FILE* f = std::fopen(p.c_str(), "rb");
            if (!f) continue;
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
            if (text.size() >= size) break;
        }
    text.resize(std::min(text.size(), size));
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    return file;
}

// The not-found message that ends Replace All goes nowhere here.
class QuietNotifier : public orv::Notifier {
public:
    void Show(orv::NoticeKind, const std::string&, const std::string&) override {}
    void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply({}); }
};

void ReplaceAllOurs(benchmark::State& state) {
    static const fs::path file = MakeText("bench-replace-2mb.h", "/usr/include", ".h", 2u << 20);
    QuietNotifier quiet;
    orv::SetNotifier(&quiet);
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orv::CCrystalTextBuffer buffer;
        buffer.ReadTextFile(file.string());
        orv::CCrystalEditView view;
        view.ConnectBuffer(&buffer);
        orv::FindCommands commands(view, nullptr, "k");
        orv::ReplaceSession session(commands, view, buffer);
        session.findText = "e";
        session.newText = "E";
        session.flags = orv::SEARCH_MATCH_CASE;
        state.ResumeTiming();
        count = session.ReplaceAll();
        state.PauseTiming();
        view.DisconnectBuffer();
        state.ResumeTiming();
    }
    orv::SetNotifier(nullptr);
    state.counters["hits"] = count;
}

void ReplaceAllSed(benchmark::State& state) {
    static const fs::path file = MakeText("bench-replace-2mb.h", "/usr/include", ".h", 2u << 20);
    for (auto _ : state) {
        auto out = orv::RunProcessCapture({"/usr/bin/sed", "s/e/E/g", file.string()});
        benchmark::DoNotOptimize(out);
    }
}

class IgnoreAll : public orv::SpellPrompt {
public:
    int asked = 0;
    orv::SpellAnswer Ask(const std::string&, const std::vector<std::string>&, orv::TextPos, int) override {
        ++asked;
        return {orv::SpellAnswer::Ignore, {}};
    }
};

// Only the words a run asks about are looked up for suggestions; the scripted answers ignore
// them, so the run's cost is that of checking every word, as hunspell -l does.
class NoSuggestions : public orv::SpellChecker {
public:
    explicit NoSuggestions(orv::SpellChecker& inner) : m_inner(inner) {}
    bool Spell(std::string_view w) override { return m_inner.Spell(w); }
    std::vector<std::string> Suggest(std::string_view) override { return {}; }

private:
    orv::SpellChecker& m_inner;
};

const fs::path& LicenceText() {
    static const fs::path file = MakeText("bench-spell-1mb.txt", "/usr/share/common-licenses", "", 1u << 20);
    return file;
}

void SpellOurs(benchmark::State& state) {
    std::string aff, dic;
    if (!orv::FindDictionary("en_US", orv::DefaultDictionaryFolders(), aff, dic)) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    auto checker = orv::HunspellChecker::Open(aff, dic, nullptr);
    NoSuggestions fast(*checker);
    int asked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orv::CCrystalTextBuffer buffer;
        buffer.ReadTextFile(LicenceText().string());
        IgnoreAll prompt;
        state.ResumeTiming();
        orv::SpellSession(buffer, nullptr, fast, prompt).Run(0);
        asked = prompt.asked;
    }
    state.counters["flagged"] = asked;
}

void SpellHunspell(benchmark::State& state) {
    std::string aff, dic;
    if (!orv::FindDictionary("en_US", orv::DefaultDictionaryFolders(), aff, dic)) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    size_t flagged = 0;
    for (auto _ : state) {
        auto out = orv::RunProcessCapture(
            {"/usr/bin/hunspell", "-d", dic.substr(0, dic.size() - 4), "-l", LicenceText().string()});
        flagged = out ? size_t(std::count(out->begin(), out->end(), '\n')) : 0;
    }
    state.counters["flagged"] = double(flagged);
}

}  // namespace

ORV_BENCH_PAIR(ReplaceAll2MB, ReplaceAllOurs, ReplaceAllSed);
ORV_BENCH_PAIR(SpellRun1MB, SpellOurs, SpellHunspell);
