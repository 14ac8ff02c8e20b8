// A 20 MB RTF made by the word processor from generated text with a run change every few words:
// read into the document by our reader beside unrtf --text on the same file, and saved by the
// word processor's document beside cp of the same bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/Notifier.h"
#include "docviewers/rtf/RtfReader.h"
#include "docviewers/rtf/WordPadDoc.h"

namespace fs = std::filesystem;

namespace {

// Returns the bytes unchanged, or an empty string if the file cannot be opened.
std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Made once and kept beside the benchmark program: the conversion takes minutes.
const fs::path& BigRtf() {
    static fs::path rtf = [] {
        const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "bench-rtf";
        const fs::path out = folder / "big.rtf";
        // Only a file above 10 MiB (10,485,760 bytes) is taken as finished; a smaller leftover is
        // converted again.
        if (fs::exists(out) && fs::file_size(out) > (10u << 20)) return out;
        fs::create_directories(folder);
        static const char* kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
        {
            // The scope ends before the conversion starts, so the page is flushed and closed by
            // then.
            std::ofstream f(folder / "big.html");
            f << "<html><body>\n";
            for (size_t p = 0; p < 18000; ++p) {
                f << "<p>";
                for (size_t w = 0; w < 60; ++w) {
                    const char* word = kWords[(p * 13 + w * 7) % 8];
                    // Remainder 1 is bold, 2 is italic, and 0 and 3 are plain. Paragraph 0 thus
                    // runs plain, bold, italic, plain, plain, bold, and half of the words carry
                    // formatting.
                    switch ((p + w) % 4) {
                    case 1: f << "<b>" << word << "</b> "; break;
                    case 2: f << "<i>" << word << "</i> "; break;
                    default: f << word << ' ';
                    }
                }
                f << "</p>\n";
            }
            f << "</body></html>\n";
        }
        orv::SpawnOptions options;
        options.nullStdio = true;
        // The input filter is named so that the page loads as an ordinary text document, which can
        // be exported as RTF. The result takes its name from big.html and so lands at `out`.
        orv::RunProcess({"/usr/bin/soffice", "-env:UserInstallation=file://" + (folder / "profile").string(),
                         "--headless", "--infilter=HTML (StarWriter)", "--convert-to", "rtf:Rich Text Format",
                         "--outdir", folder.string(), (folder / "big.html").string()},
                        options);
        return out;
    }();
    return rtf;
}

void ReadOurs(benchmark::State& state) {
    // Loaded once before the loop, so only parsing from memory is timed. The time of unrtf also
    // includes its process start and reading the file.
    const std::string bytes = ReadAll(BigRtf());
    for (auto _ : state) {
        orv::docviewers::rtf::Document doc;
        orv::docviewers::rtf::ReadRtf(bytes, doc);
        benchmark::DoNotOptimize(doc.paragraphs.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void ReadUnrtf(benchmark::State& state) {
    const fs::path& rtf = BigRtf();
    for (auto _ : state) orv::RunProcessCapture({"/usr/bin/unrtf", "--text", rtf.string()}, nullptr, size_t(1) << 30);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(rtf)));
}

// The word processor's save as the user starts it: the document written as RTF through its
// temporary file and renamed over the old one.
class SaveOwner : public orv::docviewers::WordPadDocOwner {
public:
    // Answers without a person present: notices go to stderr, where a failed save can still be
    // seen, and questions get No.
    class Quiet : public orv::Notifier {
    public:
        void Show(orv::NoticeKind, const std::string& text, const std::string&) override {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        // The reply is called before this returns, so no answer is left pending.
        void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply({orv::NoticeAnswer::No, {}}); }
    };
    orv::Notifier& GetNotifier() override { return quiet; }
    bool NotifyChange() const override { return false; }
    bool AutoReload() const override { return false; }
    bool ReadOnly() const override { return false; }
    // Work posted here is dropped, as the benchmark has no UI loop to run it. A document step that
    // relies on posting would never finish.
    void PostToUi(std::function<void()>) override {}
    bool AskSaveName(std::filesystem::path&, int& filter) override {
        filter = 1;  // RTF, under the name proposed
        return true;
    }
    bool AskYesNo(const std::string&) override { return true; }
    Quiet quiet;
};

void WriteOurs(benchmark::State& state) {
    const fs::path out = BigRtf().parent_path() / "ours.rtf";
    // The saves go to a copy, so big.rtf stays as it was for the other benchmarks and later runs.
    fs::copy_file(BigRtf(), out, fs::copy_options::overwrite_existing);
    // Declared before the document, which is built on a reference to it, so the owner is destroyed
    // last.
    SaveOwner owner;
    orv::docviewers::CWordPadDoc doc(owner);
    doc.typeCode = 306;
    // After SkipWithError the loop below makes no pass, so DoSave is not called on a document that
    // did not open.
    if (!doc.Open(out)) state.SkipWithError("the RTF file did not open");
    for (auto _ : state)
        if (!doc.DoSave(out)) state.SkipWithError("the save failed");
    // The size is taken after the loop, so the rate counts the bytes our save wrote, which may
    // differ from the size of big.rtf.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(out)));
}

void WriteCp(benchmark::State& state) {
    const fs::path& rtf = BigRtf();
    const fs::path out = rtf.parent_path() / "copy.rtf";
    for (auto _ : state) orv::RunProcessCapture({"/bin/cp", rtf.string(), out.string()}, nullptr, 1 << 20);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(rtf)));
}

}  // namespace

ORV_BENCH_PAIR(RtfReadVsUnrtf, ReadOurs, ReadUnrtf);
ORV_BENCH_PAIR(RtfWriteVsCp, WriteOurs, WriteCp);
