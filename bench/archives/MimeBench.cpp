// Mail files beside their reference decoders: a 100 MB message holding a 75 MB base64
// attachment, extracted and listed beside `base64 -d` on the same base64 text (the floor),
// Python's email package and munpack; and every part of a 10,000-part message extracted in one
// walk beside munpack.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archives/ExtractLimits.h"
#include "archives/mail/MimeMessage.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"

namespace fs = std::filesystem;
using namespace orv::archives;

namespace {

void Save(const fs::path& p, const std::string& data) {
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// Encodes three bytes into four characters and breaks the line after 76 of them, that is, after 57
// input bytes. Empty input gives an empty string.
std::string Base64Lines(const std::string& bytes) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Room for the whole groups and one newline per 57 bytes. The extra 8 covers a padded last
    // group and the final newline.
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 + 8);
    size_t col = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const auto b0 = uint8_t(bytes[i]);
        // Bytes past the end count as 0 in the bit arithmetic, and the '=' choices below test the
        // index, not the value. The single byte 77 gives 19 and 16, so "TQ==", and 77 followed by
        // 97 gives "TWE=".
        const auto b1 = i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) : 0;
        const auto b2 = i + 2 < bytes.size() ? uint8_t(bytes[i + 2]) : 0;
        out.push_back(a[b0 >> 2]);
        out.push_back(a[((b0 & 3) << 4) | (b1 >> 4)]);
        out.push_back(i + 1 < bytes.size() ? a[((b1 & 15) << 2) | (b2 >> 6)] : '=');
        out.push_back(i + 2 < bytes.size() ? a[b2 & 63] : '=');
        if ((col += 4) == 76) {
            out.push_back('\n');
            col = 0;
        }
    }
    // Closes an unfinished line only, so input that fills its last line exactly gets no blank line
    // after it.
    if (col) out.push_back('\n');
    return out;
}

struct BigMessage {
    fs::path message;  // 25 MB of text, then the 75 MB base64 attachment
    fs::path base64;   // the attachment's base64 text alone
};

// Both files are made from the same encoded string, so Base64Floor decodes exactly the
// attachment's text.
const BigMessage& Big() {
    static BigMessage m = [] {
        BigMessage b{orv::ProgramTempFolder() / "bench-mail-100mb.eml", orv::ProgramTempFolder() / "bench-mail.b64"};
        std::mt19937 rng(11);
        // 56 MB of random bytes become 78,293,676 base64 characters, and 1,030,180 newlines bring
        // that to about 75.6 MB.
        std::string blob(size_t(56) << 20, '\0');
        for (char& c : blob) c = char(rng());
        const std::string encoded = Base64Lines(blob);
        Save(b.base64, encoded);
        std::string text;
        text.reserve(size_t(25) << 20);
        while (text.size() < (size_t(25) << 20)) text += "A line of the message's text, as a mail body has them.\n";
        // A boundary must start its own line. The encoded text already ends in a newline, so the
        // closing boundary follows it directly, while the text part gets a newline in front of the
        // next one.
        Save(b.message,
             "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"=-bench-=\"\n\n"
             "--=-bench-=\nContent-Type: text/plain\n\n" +
                 text +
                 "\n--=-bench-=\nContent-Type: application/octet-stream\n"
                 "Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=big.bin\n\n" +
                 encoded + "--=-bench-=--\n");
        return b;
    }();
    return m;
}

const fs::path& ManyParts() {
    static fs::path p = [] {
        fs::path file = orv::ProgramTempFolder() / "bench-mail-10000.eml";
        std::string s = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
        // The count must agree with the index list in AllPartsOurs, which asks for parts 0 to
        // 9999.
        for (int i = 0; i < 10000; ++i)
            s += "--b\nContent-Type: application/octet-stream; name=p" + std::to_string(i) +
                 ".bin\nContent-Transfer-Encoding: base64\n\nQUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\n";
        Save(file, s + "--b--\n");
        return file;
    }();
    return p;
}

void ExtractOurs(benchmark::State& state) {
    const fs::path& in = Big().message;
    const fs::path out = orv::ProgramTempFolder() / "bench-mail-ours";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        ExtractBudget budget;
        std::string error;
        // Parts are counted from 0 without the multipart container: 0 is the text and 1 the
        // attachment.
        if (!mail::ExtractMimePart(in, 1, out, budget, nullptr, &error)) state.SkipWithError(error.c_str());
    }
}

void ListOurs(benchmark::State& state) {
    const fs::path& in = Big().message;
    for (auto _ : state) {
        std::vector<ZIPINFO> entries;
        // The two expected entries are the text part and the attachment.
        if (mail::ListMimeParts(in, entries) != 2) state.SkipWithError("listing failed");
    }
}

void Base64Floor(benchmark::State& state) {
    const fs::path& in = Big().base64;
    const fs::path out = orv::ProgramTempFolder() / "bench-mail-floor.bin";
    for (auto _ : state)
        orv::RunProcess({"/bin/sh", "-c", "/usr/bin/base64 -d '" + in.string() + "' > '" + out.string() + "'"});
}

void PythonReference(benchmark::State& state) {
    const fs::path& in = Big().message;
    const fs::path out = orv::ProgramTempFolder() / "bench-mail-python";
    // walk() yields the container first, as number 0, and the script skips it. The text part has
    // no file name and is saved as part1, and the attachment is saved as big.bin.
    const char* script =
        "import sys, os, email\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
        "for i, p in enumerate(m.walk()):\n"
        "    if not p.is_multipart():\n"
        "        open(os.path.join(sys.argv[2], p.get_filename() or 'part%d' % i), "
        "'wb').write(p.get_payload(decode=True))\n";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        orv::RunProcess({"/usr/bin/python3", "-c", script, in.string(), out.string()});
    }
}

void MunpackRun(benchmark::State& state, const fs::path& message, const char* folder) {
    const fs::path out = orv::ProgramTempFolder() / folder;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        orv::SpawnOptions o;
        // munpack writes into its current folder, so it is started in the output folder, which is
        // emptied before each run to avoid clashes with earlier files.
        o.workingFolder = out;
        o.searchPath = false;
        o.nullStdio = true;
        orv::RunProcess({"/usr/bin/munpack", "-q", message.string()}, o);
    }
}

void MunpackBig(benchmark::State& state) { MunpackRun(state, Big().message, "bench-mail-munpack"); }

void AllPartsOurs(benchmark::State& state) {
    const fs::path out = orv::ProgramTempFolder() / "bench-mail-many-ours";
    const fs::path& in = ManyParts();
    // The list of wanted parts is the same in each pass, so it is built before timing starts.
    std::vector<int> all(10000);
    for (int i = 0; i < 10000; ++i) all[size_t(i)] = i;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        ExtractBudget budget;
        std::vector<mail::ExtractedMimePart> results;
        std::string error;
        // All indices go into one call, so the message need not be opened again for each part.
        if (!mail::ExtractMimeParts(in, all, out, budget, results, &error)) state.SkipWithError(error.c_str());
    }
}

void MunpackMany(benchmark::State& state) { MunpackRun(state, ManyParts(), "bench-mail-many-munpack"); }

}  // namespace

// ExtractOurs appears in three pairs, so the same work is set against the plain base64 floor,
// Python and munpack.
ORV_BENCH_PAIR(MimeExtract100MBvsBase64, ExtractOurs, Base64Floor);
ORV_BENCH_PAIR(MimeList100MBvsBase64, ListOurs, Base64Floor);
ORV_BENCH_PAIR(MimeExtract100MBvsPython, ExtractOurs, PythonReference);
ORV_BENCH_PAIR(MimeExtract100MBvsMunpack, ExtractOurs, MunpackBig);
ORV_BENCH_PAIR(MimeAllParts10000vsMunpack, AllPartsOurs, MunpackMany);
