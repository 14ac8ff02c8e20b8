// The text of a 50 MB Word 97 document made by the word processor, by our import beside antiword
// and catdoc on the same file; and every stream of it by the compound reader beside gsf cat.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/CompoundFile.h"
#include "common/Process.h"
#include "docviewers/textsearch/DocumentText.h"

namespace fs = std::filesystem;

namespace {

// Made once and kept beside the benchmark program: the word processor needs minutes for it.
const fs::path& BigDocument() {
    // The lambda runs on the first call only, so whichever caller comes first waits for the file
    // to be made. Later calls return a reference to the same path.
    static fs::path doc = [] {
        const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "bench-doctext";
        const fs::path out = folder / "big.doc";
        // A leftover file counts as finished only above 40 MiB (41,943,040 bytes). A smaller one,
        // such as the rest of a broken conversion, is made again.
        if (fs::exists(out) && fs::file_size(out) > (40u << 20)) return out;
        fs::create_directories(folder);
        static const char* kWords[] = {"alpha", "bravo",    "charlie", "delta",   "echo",     "foxtrot",
                                       "golf",  "hotel",    "india",   "juliett", "kilo",     "lima",
                                       "mike",  "november", "oscar",   "papa",    "καλημέρα", "Привет"};
        {
            // The inner scope closes the stream, so the whole text is on disk before the word
            // processor opens it.
            std::ofstream f(folder / "big.fodt");
            f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
                 "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
                 "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>\n";
            // About 25 million characters: 50 MB as 16-bit text.
            for (size_t p = 0; p < 40000; ++p) {
                f << "<text:p>";
                // The step of 7 shares no factor with 18, so any 18 words in a row use the whole
                // list. Paragraph 0 takes entries 0, 7, 14, 3 and so on, while paragraph 1 starts
                // at entry 13.
                for (size_t w = 0; w < 90; ++w) f << (w ? " " : "") << kWords[(p * 13 + w * 7) % 18];
                f << "</text:p>\n";
            }
            f << "</office:text></office:body></office:document>\n";
        }
        orv::SpawnOptions options;
        options.nullStdio = true;
        // The converter names its result after the input, so big.fodt in this folder becomes the
        // big.doc that is returned. The profile folder of its own keeps the run apart from the
        // user's own settings.
        orv::RunProcess(
            {"/usr/bin/soffice", "-env:UserInstallation=file://" + (folder / "profile").string(), "--headless",
             "--convert-to", "doc:MS Word 97", "--outdir", folder.string(), (folder / "big.fodt").string()},
            options);
        return out;
    }();
    return doc;
}

void TextOurs(benchmark::State& state) {
    const fs::path& doc = BigDocument();  // made before the timing starts
    for (auto _ : state) {
        std::string text;
        if (orv::doc::ImportDocumentText(doc, text) != orv::doc::TextResult::Ok) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(text.data());
    }
}

void TextAntiword(benchmark::State& state) {
    const fs::path& doc = BigDocument();
    for (auto _ : state)
        orv::RunProcessCapture({"/usr/bin/antiword", "-m", "UTF-8.txt", doc.string()}, nullptr, size_t(1) << 28);
}

void TextCatdoc(benchmark::State& state) {
    const fs::path& doc = BigDocument();
    for (auto _ : state)
        orv::RunProcessCapture({"/usr/bin/catdoc", "-d", "utf-8", doc.string()}, nullptr, size_t(1) << 28);
}

// Lists the root streams through our own reader, so that gsf is asked for the same streams that
// StreamsOurs reads. The list is empty if the document does not open.
std::vector<std::string> StreamNames() {
    std::vector<uint8_t> bytes;
    orv::doc::ReadRegularFile(BigDocument(), bytes);
    orv::CompoundFile cf;
    std::vector<std::string> names;
    if (cf.Open(bytes) == orv::CompoundResult::Ok)
        for (uint32_t i : cf.RootStreams()) names.push_back(cf.Entries()[i].name);
    return names;
}

void StreamsOurs(benchmark::State& state) {
    // Called only for its effect: the document exists before the timing starts.
    BigDocument();
    for (auto _ : state) {
        // The file is read again on each pass because each gsf process must also open it for
        // itself.
        std::vector<uint8_t> bytes;
        orv::doc::ReadRegularFile(BigDocument(), bytes);
        orv::CompoundFile cf;
        if (cf.Open(bytes) != orv::CompoundResult::Ok) state.SkipWithError("open failed");
        orv::GlobalBlock block;
        for (uint32_t i : cf.RootStreams()) cf.ReadStream(i, block);
    }
}

void StreamsGsf(benchmark::State& state) {
    // The names are gathered outside the timed loop. Inside it one process is started per stream,
    // and those starts are part of the measured time.
    const std::vector<std::string> names = StreamNames();
    for (auto _ : state)
        for (const std::string& name : names)
            orv::RunProcessCapture({"/usr/bin/gsf", "cat", BigDocument().string(), name}, nullptr, size_t(1) << 28);
}

}  // namespace

ORV_BENCH_PAIR(DocTextWord97VsAntiword, TextOurs, TextAntiword);
ORV_BENCH_PAIR(DocTextWord97VsCatdoc, TextOurs, TextCatdoc);
ORV_BENCH_PAIR(DocStreamsVsGsf, StreamsOurs, StreamsGsf);
