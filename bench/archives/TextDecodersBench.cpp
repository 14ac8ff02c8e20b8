// Text-encoded files beside their reference decoders on the same 100 MB of mixed data: a
// uuencoded section beside uudecode, a BinHex 4.0 file beside hexbin, and the uuencoded data
// split into news postings beside uudeview joining them.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archives/ExtractLimits.h"
#include "archives/formats/BinHexReader.h"
#include "archives/formats/UuencodeReader.h"
#include "archives/mail/NewsPostings.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"

namespace fs = std::filesystem;
using namespace orv::archives;

namespace {

// 100 MB of words, random bytes and runs of one byte.
const fs::path& MixedData() {
    // Built on first use and shared by the uuencode, BinHex and postings inputs, so the three
    // formats carry the same bytes.
    static fs::path path = [] {
        fs::path p = orv::ProgramTempFolder() / "bench-mixed.bin";
        std::mt19937 rng(7);
        std::string data;
        data.reserve(100 << 20);
        const char* words[] = {"mail ", "part ", "the ", "news ", "of ", "posting\n", "data ", "1234 "};
        while (data.size() < (100u << 20)) {
            switch (rng() % 3) {
            case 0:
                for (int i = 0; i < 20000; ++i) data += words[rng() % 8];
                break;
            case 1:
                for (int i = 0; i < 65536; ++i) data.push_back(char(rng()));
                break;
            // Appends 4,096 to 8,191 copies of one byte. BinHex 4.0 has a run-length code, which
            // such runs can bring into play.
            default: data.append(4096 + rng() % 4096, char(rng())); break;
            }
        }
        // Cuts off what the last chunk added beyond 104,857,600 bytes.
        data.resize(100u << 20);
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Encodes the mixed data once per format and returns the path of the result. The first letter
// alone picks the tool and the cached path, while the whole string becomes the file extension, so
// "uue" gives bench-mixed.uue.
const fs::path& Encoded(const char* kind) {
    static fs::path uue, hqx;
    fs::path& p = kind[0] == 'u' ? uue : hqx;
    // An empty path means this format has not been made yet. Since p refers to one of the two
    // static paths, assigning it also records the result for later calls.
    if (p.empty()) {
        p = orv::ProgramTempFolder() / (std::string("bench-mixed.") + kind);
        std::vector<std::string> argv =
            kind[0] == 'u' ? std::vector<std::string>{"/usr/bin/uuencode", MixedData().string(), "mixed.bin"}
                           : std::vector<std::string>{"/usr/bin/binhex", "-d", MixedData().string()};
        // Both tools print the encoded text, which is captured and then saved. uuencode turns 45
        // bytes into a 62-character line, so 100 MB grows to about 144 million characters, well
        // below the 1,073,741,824 passed here.
        auto text = orv::RunProcessCapture(argv, nullptr, size_t(1) << 30);
        FILE* f = std::fopen(p.c_str(), "wb");
        if (text) std::fwrite(text->data(), 1, text->size(), f);
        std::fclose(f);
    }
    return p;
}

void UudecodeOurs(benchmark::State& state) {
    const fs::path& in = Encoded("uue");
    fs::path out = orv::ProgramTempFolder() / "bench-uu-ours";
    for (auto _ : state) {
        fs::remove_all(out);
        ExtractBudget budget;
        // Section 0 is the one uuencoded file in the input.
        if (!ExtractUuencodeSection(in, out, 0, budget)) state.SkipWithError("decoding failed");
    }
}

void UudecodeReference(benchmark::State& state) {
    const fs::path& in = Encoded("uue");
    // Writing to /dev/null leaves the disk out of the reference time.
    for (auto _ : state) orv::RunProcess({"/usr/bin/uudecode", "-o", "/dev/null", in.string()});
}

void BinHexOurs(benchmark::State& state) {
    const fs::path& in = Encoded("hqx");
    fs::path out = orv::ProgramTempFolder() / "bench-hqx-ours";
    for (auto _ : state) {
        fs::remove_all(out);
        ExtractBudget budget;
        if (!ExtractBinHexFile(in, out, budget)) state.SkipWithError("decoding failed");
    }
}

void BinHexReference(benchmark::State& state) {
    const fs::path& in = Encoded("hqx");
    fs::path out = orv::ProgramTempFolder() / "bench-hqx-ref";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        orv::SpawnOptions o;
        // hexbin puts its result in the current folder, so it runs in the freshly made output
        // folder.
        o.workingFolder = out;
        orv::RunProcess({"/usr/bin/hexbin", "-d", in.string()}, o);
    }
}

// The uuencoded data cut by uuenview into messages of 5,000 lines (about 445 of them).
const std::vector<fs::path>& Postings() {
    static std::vector<fs::path> parts = [] {
        fs::path dir = orv::ProgramTempFolder() / "bench-postings";
        fs::create_directories(dir);
        orv::SpawnOptions o;
        o.workingFolder = dir;
        // The copy lets uuenview be given the bare name mixed.bin. Overwriting allows for a copy
        // left by an earlier run.
        fs::copy_file(MixedData(), dir / "mixed.bin", fs::copy_options::overwrite_existing);
        orv::RunProcess({"/usr/bin/uuenview", "-u", "-5000", "-od", dir.string(), "mixed.bin"}, o);
        std::vector<fs::path> found;
        // The folder also holds the copied source, which is not a posting and must stay out of the
        // list.
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "mixed.bin") found.push_back(e.path());
        // Directory iteration has no defined order, and PostingsOurs takes the part number from
        // the position in this list, so the sort decides which number a posting gets.
        std::sort(found.begin(), found.end());
        return found;
    }();
    return parts;
}

// Feeds the postings one at a time, as a news reader would meet them, and expects the decoder to
// join them. The decoder state, hooks and reader are new for each posting, so what links the parts
// is the folders under root and the shared budget.
void PostingsOurs(benchmark::State& state) {
    const auto& parts = Postings();
    fs::path root = orv::ProgramTempFolder() / "bench-postings-ours";
    const std::string total = std::to_string(parts.size());
    for (auto _ : state) {
        // Removes the collected parts as well as the output, so that each pass has to join the
        // file from nothing.
        fs::remove_all(root);
        ExtractBudget budget;
        for (size_t i = 0; i < parts.size(); ++i) {
            mail::DecoderState st;
            st.mode = mail::DecoderMode::Extract;
            st.wantedIndex = 0;
            st.keepFolderNames = false;
            st.outputFolder = root / "out";
            st.partsRoot = root / "parts";
            st.budget = &budget;
            mail::PostingHooks hooks;
            mail::MimeReader reader(parts[i]);
            // The subject carries the part number and the total, counted from 1: with 445 postings
            // the first is "mixed.bin (1/445)".
            std::string subject = "mixed.bin (" + std::to_string(i + 1) + "/" + total + ")";
            mail::ScanPostingBody(st, hooks, reader, &subject);
        }
        // Tested after the last posting, since the joined file needs all of them. The test looks
        // at the file's existence, not its contents.
        if (!fs::exists(root / "out" / "mixed.bin")) state.SkipWithError("not joined");
    }
}

void PostingsReference(benchmark::State& state) {
    const auto& parts = Postings();
    fs::path out = orv::ProgramTempFolder() / "bench-postings-ref";
    // The command line, including the hundreds of posting paths, is put together once, outside the
    // timed loop.
    std::vector<std::string> argv = {"/usr/bin/uudeview", "-i", "-q", "-p", out.string()};
    for (auto& p : parts) argv.push_back(p.string());
    for (auto _ : state) {
        fs::remove_all(out);
        // The folder named by -p is recreated before uudeview is started, as the previous pass's
        // output was just deleted.
        fs::create_directories(out);
        orv::RunProcess(argv);
    }
}

ORV_BENCH_PAIR(Uudecode100MB, UudecodeOurs, UudecodeReference);
ORV_BENCH_PAIR(BinHex100MB, BinHexOurs, BinHexReference);
ORV_BENCH_PAIR(Postings445, PostingsOurs, PostingsReference);

}  // namespace
