// Word 97 documents made by a real word processor at test time, read by the compound reader and
// the piece-table walk, against two independent text readers and two compound-file readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/CompoundFile.h"
#include "common/Process.h"
#include "docviewers/textsearch/DocumentText.h"
#include "tests/docviewers/DocTextFixtures.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace orv::doc;

namespace {

// kHead and kTail frame a flat OpenDocument file, a whole text document in a single XML file, so
// each source can be written as a plain stream. What goes between them must be well-formed body
// elements such as paragraphs and tables.
const char* kHead =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
)";
const char* kTail = "</office:text></office:body></office:document>\n";

// Filler words without digits, so that field results stand out.
std::string Filler(size_t words, size_t seed) {
    static const char* kWords[] = {"alpha", "bravo",   "charlie", "delta", "echo", "foxtrot",  "golf",  "hotel",
                                   "india", "juliett", "kilo",    "lima",  "mike", "november", "oscar", "papa"};
    std::string s;
    for (size_t i = 0; i < words; ++i) {
        if (i) s += ' ';
        // The step 7 shares no factor with 16, so 16 words in a row are all different, and the
        // seed shifts the starting point: Filler(3, 1) takes indices 1, 8 and 15, giving "bravo
        // india papa".
        s += kWords[(i * 7 + seed) % 16];
    }
    return s;
}

// One soffice run for every document, cached in the build tree.
class WordDocuments : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Every early return except the cache hit leaves
    // folder_ empty, which the tests read as a reason to skip rather than fail.
    static void SetUpTestSuite() {
        if (!orv::test::HaveTool("/usr/bin/soffice")) return;
        const fs::path cache = fs::path(ORV_TEST_BUILD_DIR) / "tests" / "lodocs-v1";
        // Taken before the look at the marker and held to the end of the function, so the check
        // and the conversion both happen under the lock.
        test::CacheLock lock(cache);
        // The marker is written last, so a folder left by a failed run lacks it and is converted
        // again. The marker knows nothing of the sources below: after a change to them, the cached
        // documents stay in use until the folder is renamed or removed.
        if (fs::exists(cache / "done")) {
            folder_ = cache;
            return;
        }
        fs::create_directories(cache);
        orv::test::ScratchDir work;
        {
            // The inner scope closes the stream, and so flushes the file, before soffice reads it.
            // The same holds for the other two sources.
            std::ofstream f(work / "languages.fodt");
            f << kHead << "<text:p>" << Filler(60, 1) << "</text:p>\n"
              << "<text:p>Western café naïve façade</text:p>\n"
              << "<text:p>Greek καλημέρα κόσμε</text:p>\n"
              << "<text:p>Cyrillic Привет мир</text:p>\n"
              << "<text:p>CJK 日本語の文章</text:p>\n"
              << "<text:p>" << Filler(60, 3) << "</text:p>\n"
              << kTail;
        }
        {
            std::ofstream f(work / "structure.fodt");
            // Holds the constructs that ReferenceWords has to even out: a footnote with its own
            // text, a page-number field showing "1", and a table row of two cells.
            f << kHead << "<text:p>" << Filler(80, 2) << "</text:p>\n"
              << "<text:p>Footnote here<text:note text:id=\"n1\" text:note-class=\"footnote\"><text:note-citation>"
                 "</text:note-citation><text:note-body><text:p>noteword</text:p></text:note-body></text:note> after"
                 "</text:p>\n"
              << "<text:p>Page <text:page-number text:select-page=\"current\">1</text:page-number> field</text:p>\n"
              << "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"2\"/>"
                 "<table:table-row><table:table-cell><text:p>cellone</text:p></table:table-cell>"
                 "<table:table-cell><text:p>celltwo</text:p></table:table-cell></table:table-row></table:table>\n"
              << "<text:p>" << Filler(80, 5) << "</text:p>\n"
              << kTail;
        }
        {
            std::ofstream f(work / "words100k.fodt");
            f << kHead;
            // 1000 paragraphs of 100 words give the 100000 words that the text test counts. The
            // seed moves with p, so neighbouring paragraphs differ.
            for (size_t p = 0; p < 1000; ++p) f << "<text:p>" << Filler(100, p) << "</text:p>\n";
            f << kTail;
        }
        // A profile of its own keeps this run apart from a soffice already open under the user's
        // default profile.
        const std::string profile = "-env:UserInstallation=file://" + (work / "profile").string();
        const int rc = orv::RunProcess({"/usr/bin/soffice", profile, "--headless", "--convert-to", "doc:MS Word 97",
                                        "--outdir", cache.string(), (work / "languages.fodt").string(),
                                        (work / "structure.fodt").string(), (work / "words100k.fodt").string()},
                                       {.nullStdio = true});
        // An exit code of zero is not taken as proof of output: the last document on the command
        // line must exist as well.
        if (rc != 0 || !fs::exists(cache / "words100k.doc")) return;
        orv::test::WriteFile(cache / "done", "");
        folder_ = cache;
    }

    // A failed tool is recorded as a test failure but does not stop the test; the caller goes on
    // with whatever was captured, or an empty string.
    static std::string Run(std::vector<std::string> argv) {
        int rc = -1;
        auto out = orv::RunProcessCapture(argv, &rc);
        EXPECT_TRUE(out && rc == 0) << argv[0];
        return out ? *out : std::string();
    }

    // Static because the suite set-up is static and each test gets a fresh fixture object.
    static inline fs::path folder_;
};

// The words of a reference reader's output without what the readers show and this decoder drops:
// a field's instruction and result, a footnote's reference mark, and the table rules and the
// footnote separator one reader draws.
std::vector<std::string> ReferenceWords(const std::string& text) {
    std::vector<std::string> words;
    for (std::string w : test::Words(text)) {
        // Rules go first, so "|cellone|" is compared as "cellone". A word made only of rules
        // becomes empty and is dropped by the dash check below, which finds no other character in
        // it.
        std::erase(w, '|');
        // Dropping a bare "1" loses no real text, since the source paragraphs contain no other
        // digits.
        if (w == "PAGE" || w == "1" || w == "[1]") continue;
        // A mark can be glued to the word before it: "here[1]" becomes "here".
        if (w.ends_with("[1]")) w.resize(w.size() - 3);
        if (w.find_first_not_of('-') == std::string::npos) continue;
        words.push_back(w);
    }
    return words;
}

}  // namespace

TEST_F(WordDocuments, TextMatchesAntiwordAndCatdoc) {
    if (folder_.empty()) ORV_SKIP_MISSING() << "soffice could not make the documents (libreoffice-writer-nogui)";
    if (!orv::test::HaveTool("/usr/bin/antiword") || !orv::test::HaveTool("/usr/bin/catdoc"))
        ORV_SKIP_MISSING() << "antiword or catdoc missing";
    for (const char* name : {"languages.doc", "structure.doc", "words100k.doc"}) {
        SCOPED_TRACE(name);
        const fs::path doc = folder_ / name;
        int rc = -1;
        auto ours = orv::RunProcessCapture({ORV_DOCTEXT, doc.string()}, &rc);
        ASSERT_TRUE(ours && rc == 0);
        // Our words are not filtered, so a field instruction or footnote mark that slipped through
        // would break the comparisons below.
        const std::vector<std::string> mine = test::Words(*ours);
        const auto catdoc = ReferenceWords(Run({"/usr/bin/catdoc", "-d", "utf-8", doc.string()}));
        const auto antiword = ReferenceWords(Run({"/usr/bin/antiword", "-m", "UTF-8.txt", doc.string()}));
        EXPECT_EQ(mine, catdoc);
        EXPECT_EQ(mine, antiword);
        // An absolute count, so that readers which all stop early at the same place cannot pass by
        // agreeing.
        if (std::string(name) == "words100k.doc") EXPECT_EQ(mine.size(), 100000u);
    }
    // The structure document: the field and the footnote mark are gone, table cells are apart.
    std::string text;
    // Called directly because the word lists above ignore spacing, which matters here.
    ASSERT_EQ(ImportDocumentText(folder_ / "structure.doc", text), TextResult::Ok);
    // Two spaces: the one before the field and the one after it both stay when the field between
    // them goes.
    EXPECT_NE(text.find("Page  field"), std::string::npos) << text;
    EXPECT_NE(text.find("cellone celltwo"), std::string::npos) << text;
    EXPECT_NE(text.find("noteword"), std::string::npos) << text;
    EXPECT_EQ(text.find("PAGE"), std::string::npos) << text;
}

TEST_F(WordDocuments, EveryStreamMatchesGsfAndOlefile) {
    if (folder_.empty()) ORV_SKIP_MISSING() << "soffice could not make the documents (libreoffice-writer-nogui)";
    if (!orv::test::HaveTool("/usr/bin/gsf")) ORV_SKIP_MISSING() << "gsf missing (libgsf-bin)";
    size_t small = 0, large = 0;
    for (const char* name : {"languages.doc", "words100k.doc"}) {
        SCOPED_TRACE(name);
        const fs::path doc = folder_ / name;
        const std::string bytes = orv::test::ReadFile(doc);
        orv::CompoundFile cf;
        // The reader is given a pointer into bytes, which is declared before cf and therefore
        // outlives it.
        ASSERT_EQ(cf.Open({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), orv::CompoundResult::Ok)
            << cf.Reason();
        // olefile lists every stream with its size; the root's own streams are compared.
        const std::string ole = Run({"/usr/bin/python3", "-c",
                                     "import sys, olefile\n"
                                     "o = olefile.OleFileIO(sys.argv[1])\n"
                                     "for p in o.listdir():\n"
                                     "    if len(p) == 1: print(p[0], len(o.openstream(p).read()))",
                                     doc.string()});
        // The script prints one line per root stream, so newlines count streams. Paths of more
        // than one part lie inside storages and are left out.
        size_t olefileStreams = std::count(ole.begin(), ole.end(), '\n');
        EXPECT_EQ(cf.RootStreams().size(), olefileStreams) << ole;
        for (uint32_t i : cf.RootStreams()) {
            const std::string& stream = cf.Entries()[i].name;
            std::vector<uint8_t> mine;
            ASSERT_EQ(cf.ReadStream(i, mine), orv::CompoundResult::Ok) << stream;
            const std::string ref = Run({"/usr/bin/gsf", "cat", doc.string(), stream});
            // Compared inside EXPECT_TRUE so that a mismatch prints the stream's name and not its
            // binary content.
            EXPECT_TRUE(std::string(mine.begin(), mine.end()) == ref) << stream;
            // The closing newline pins the whole size: without it, a size of 12 would also match a
            // listed 123.
            EXPECT_NE(ole.find(stream + " " + std::to_string(mine.size()) + "\n"), std::string::npos) << stream;
            (mine.size() < 4096 ? small : large)++;
        }
    }
    // Streams below and above the mini-stream cut-off were both compared.
    EXPECT_GT(small, 0u);
    // Without these two checks the loop could pass while covering only one way of storing streams.
    // A stream of 4095 bytes counts as small, one of 4096 as large.
    EXPECT_GT(large, 0u);
}
