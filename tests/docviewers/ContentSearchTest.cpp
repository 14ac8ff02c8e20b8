/*
 * Runs ContentSearch over files with known bytes and checks its answer, 1 for a match and 0 for
 * none. A search takes two steps: Begin splits the option text into terms, then SearchFileContent
 * can be called for one file after another until End. Expected answers come from three sources:
 * rows written by hand, a plain scan of the same bytes in memory, and grep run over a generated
 * tree. The tests write their files below a temporary folder that the fixture makes before each
 * test and removes after it.
 */
#include "docviewers/textsearch/ContentSearch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "common/Process.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class ContentSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test programs that run at the same time out of
        // each other's folders.
        dir_ = fs::temp_directory_path() / ("orv_content_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by a run that died could still be here and add
        // files to this test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        // Names may hold a subfolder, such as "d1/f1.c" in the grep test, and an ofstream does not
        // create folders.
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes can be read once the path is returned. Opening truncates, so a second Write to
        // the same name replaces the content.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    static int Search(const fs::path& p, const std::string& text, bool matchCase, bool wholeWord,
                      size_t readSize = 8192) {
        ContentSearch cs(readSize);
        ContentSearchOptions o;
        o.text = text;
        o.matchCase = matchCase;
        o.wholeWord = wholeWord;
        // The result of Begin is dropped on purpose: a text without any term makes Begin fail, and
        // the search after it then answers 0, which is what the rows with empty texts expect.
        cs.Begin(o);
        return cs.SearchFileContent(p);
    }

    fs::path dir_;
};

TEST_F(ContentSearchTest, CasesOfTermsCaseAndWholeWords) {
    struct Row {
        const char* name;
        std::string content;
        std::string text;
        bool matchCase, wholeWord;
        int expected;
    };
    // A separator is the quoted word with one blank on each side, so "x" + a + a + "z" puts an
    // empty term between two separators.
    const std::string a = " \"and\" ", o = " \"or\" ";
    // The two non-ASCII rows show that folding is one-sided. The search text C3 89 is lowered to
    // C3 A9 and so finds C3 A9 in the file, but a C3 89 in the file is left as it is and is missed
    // by C3 A9. In the "and wins" rows the second term is the whole string beta "or" gamma, quotes
    // included. The binary row passes its length, 10, because a plain literal would end at its
    // leading zero byte.
    const Row rows[] = {
        {"plain find", "hello world", "world", true, false, 1},
        {"absent", "hello world", "worlds", true, false, 0},
        {"case-sensitive misses other case", "Hello", "hello", true, false, 0},
        {"folding finds ABC", "xx ABC yy", "abc", false, false, 1},
        {"folding finds aBc", "aBc", "ABC", false, false, 1},
        {"whole word at file start and end", "cat", "cat", true, true, 1},
        {"whole word at start before blank", "cat sat", "cat", true, true, 1},
        {"whole word skips inner hit", "concatenate the cat", "cat", true, true, 1},
        {"whole word only inside words", "concatenate bobcat cats", "cat", true, true, 0},
        {"blank matches dash", "x a-b y", "a b", true, true, 1},
        {"blank matches dot", "a.b", "a b", true, true, 1},
        {"blank is plain without whole word", "a.b", "a b", true, false, 0},
        {"non-ascii capital folds to its lower case", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", false, false, 1},
        {"non-ascii byte not folded in the file", "\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9", false, false, 0},
        {"and needs all", "alpha beta gamma", "alpha" + a + "beta" + a + "gamma", true, false, 1},
        {"and fails on one missing", "alpha gamma", "alpha" + a + "beta" + a + "gamma", true, false, 0},
        {"or needs one", "only beta", "alpha" + o + "beta", true, false, 1},
        {"or fails on none", "delta", "alpha" + o + "beta", true, false, 0},
        {"and wins, or is plain text", "alpha beta" + o + "gamma", "alpha" + a + "beta" + o + "gamma", true, false, 1},
        {"and wins, or is plain text (missing)", "alpha beta gamma", "alpha" + a + "beta" + o + "gamma", true, false,
         0},
        {"upper-case separator works without case", "alpha beta", "alpha \"AND\" beta", false, false, 1},
        {"upper-case separator is text with case", "alpha beta", "alpha \"AND\" beta", true, false, 0},
        {"empty term skipped", "x only", "x" + a, true, false, 1},
        {"empty middle term skipped", "x and z", "x" + a + a + "z", true, false, 1},
        {"separators only match nothing", "anything \"and\" ", a + a, true, false, 0},
        {"empty text matches nothing", "anything", "", true, false, 0},
        {"binary file", std::string("\x00\x01needle\xff\x00", 10), "needle", true, false, 1},
        {"one-byte term", "xyz", "z", true, false, 1},
        {"repeated last char", "aaab", "aab", true, false, 1},
    };
    for (const Row& r : rows) {
        const fs::path p = Write("f.bin", r.content);
        EXPECT_EQ(Search(p, r.text, r.matchCase, r.wholeWord), r.expected) << r.name;
    }
}

// Every placement of a term around the edges of reads, against a plain scan of the whole file.
TEST_F(ContentSearchTest, TermsAcrossReadEdges) {
    // Small reads put several edges into a short file. The longest term is 254 + 1 = 255 bytes,
    // the most a term can hold, and so covers almost half a read.
    const size_t read = 512;
    const std::string terms[] = {"needle", "n", "nn", std::string(254, 'q') + "z"};
    for (bool whole : {false, true}) {
        for (const std::string& term : terms) {
            // endAt is the index of the term's last byte: 511 is the last byte of the first read
            // and 512 the first byte of the second, so at 512 a longer term is split with one byte
            // over the edge.
            for (size_t endAt : {read - 2, read - 1, read, read + 1, 2 * read - 1, 2 * read, 3 * read + 7}) {
                // This is unsigned and would wrap for a term longer than endAt + 1, so start must
                // not be used before the check on the next line.
                const size_t start = endAt + 1 - term.size();
                if (endAt + 1 < term.size()) continue;
                // The tail is 0, 1 or 2 bytes long: endAt 510 lets the term end the file, 511
                // leaves one byte after it and 512 leaves two.
                std::string content(endAt + 1 + (endAt % 3), 'x');
                content.replace(start, term.size(), term);
                // A non-word byte on both sides for the whole-word rows.
                if (start > 0) content[start - 1] = ' ';
                if (endAt + 1 < content.size()) content[endAt + 1] = '.';
                const fs::path p = Write("edge.bin", content);
                EXPECT_EQ(Search(p, term, true, whole, read), 1)
                    << "term of " << term.size() << " ending at " << endAt << " whole " << whole;
                // Glued to word bytes, the whole-word search must not find it.
                if (whole && start > 0) {
                    content[start - 1] = 'w';
                    // This overwrites the file that p already names, so the search below reads the
                    // glued form.
                    Write("edge.bin", content);
                    EXPECT_EQ(Search(p, term, true, true, read), 0) << "glued, ending at " << endAt;
                }
            }
        }
    }
}

TEST_F(ContentSearchTest, RandomFilesAgreeWithPlainScan) {
    // The fixed seed gives the same files on every run, so a failing round can be repeated.
    std::mt19937 rng(21);
    const std::string alphabet = "ab .";
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 1999, so there are empty files as well as files of up to four
        // reads of 512 bytes.
        std::string content(rng() % 2000, 'a');
        for (char& c : content) c = alphabet[rng() % alphabet.size()];
        std::string term(1 + rng() % 5, 'a');
        // A blank in a term would also match a dot in whole-word mode, which the plain scan below
        // does not model.
        for (char& c : term) c = alphabet[rng() % 2];  // word bytes only
        const bool whole = rng() % 2;
        const fs::path p = Write("r.bin", content);
        int expected = 0;
        // The first hit does not settle a whole-word search: in "abb ab" the term "ab" at 0 is
        // followed by 'b', and only the one at 4, which ends the file, counts.
        for (size_t at = content.find(term); at != std::string::npos; at = content.find(term, at + 1)) {
            // Blank and dot are the only non-word bytes in the alphabet, so these tests are enough
            // here. The start and end of the file count as word edges too.
            const bool before = at == 0 || content[at - 1] == ' ' || content[at - 1] == '.';
            const size_t after = at + term.size();
            const bool afterOk = after == content.size() || content[after] == ' ' || content[after] == '.';
            if (!whole || (before && afterOk)) {
                expected = 1;
                break;
            }
        }
        EXPECT_EQ(Search(p, term, true, whole, 512), expected) << "round " << round << " term " << term;
    }
}

TEST_F(ContentSearchTest, StopEndAndFilesThatAreNotSearched) {
    const fs::path p = Write("a.txt", "alpha beta");
    ContentSearch cs;
    ContentSearchOptions o;
    o.text = "alpha \"and\" beta";
    ASSERT_TRUE(cs.Begin(o));
    std::atomic<int> stop{0};
    EXPECT_EQ(cs.SearchFileContent(p, &stop), 1);
    // The file still matches, so the 0 below comes from the stop flag alone.
    stop = 1;
    EXPECT_EQ(cs.SearchFileContent(p, &stop), 0);
    cs.End();
    EXPECT_EQ(cs.SearchFileContent(p), 0);

    // A text of separators only leaves no term: Begin fails and nothing matches.
    o.text = " \"or\"  \"or\" ";
    EXPECT_FALSE(cs.Begin(o));
    EXPECT_EQ(cs.SearchFileContent(p), 0);

    // A FIFO is never opened (no hang), a symbolic link never followed, an empty file never matches.
    o.text = "alpha";
    ASSERT_TRUE(cs.Begin(o));
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here.
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(cs.SearchFileContent(fifo), 0);
    // The link points at a file that does contain "alpha", so a search that followed it would
    // answer 1.
    fs::create_symlink(p, dir_ / "link");
    EXPECT_EQ(cs.SearchFileContent(dir_ / "link"), 0);
    EXPECT_EQ(cs.SearchFileContent(Write("empty", "")), 0);
    EXPECT_EQ(cs.SearchFileContent(dir_ / "gone"), 0);
    // This device has no end and never yields "alpha", so a search that read it would not return.
    EXPECT_EQ(cs.SearchFileContent("/dev/zero"), 0);

    // Longer texts are cut to 255 bytes.
    o.text = std::string(300, 'k');
    ASSERT_TRUE(cs.Begin(o));
    EXPECT_EQ(cs.Terms().front().size(), kContentTermMax);
    // The file holds 255 letters, fewer than the 300 asked for, so it can match only after the
    // cut.
    EXPECT_EQ(cs.SearchFileContent(Write("k", std::string(255, 'k'))), 1);
}

// A set makes the order in which grep walks the tree irrelevant, and the newline after the last
// path adds no empty entry.
std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.insert(line);
    return out;
}

// A generated tree searched by us and by grep: the sets of files found are equal.
TEST_F(ContentSearchTest, AgreesWithGrepOnATree) {
    std::mt19937 rng(7);
    // The list mixes the word in three spellings with near misses: "strlength" and "xstrlen"
    // contain "strlen" but are not whole-word hits.
    const char* words[] = {"strlen", "STRLEN", "Strlen", "strlength", "xstrlen", "memcpy", "size", "of", "a", "b"};
    std::vector<fs::path> files;
    for (int i = 0; i < 60; ++i) {
        std::string content;
        const size_t count = rng() % 3000;
        for (size_t w = 0; w < count; ++w) {
            content += words[rng() % std::size(words)];
            content += " \n,.()"[rng() % 6];
        }
        // Some files hold the word only across the 8 KiB edge.
        if (i % 10 == 0) content = std::string(8190, 'z') + " strlen ";
        files.push_back(Write("d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".c", content));
    }
    struct Row {
        const char* name;
        std::vector<std::string> grepArgs;
        std::string text;
        bool matchCase, wholeWord;
    };
    const Row rows[] = {
        {"fixed", {"-rlF", "strlen"}, "strlen", true, false},
        {"ignore case", {"-rliF", "strlen"}, "strlen", false, false},
        {"whole word", {"-rlwF", "strlen"}, "strlen", true, true},
        {"whole word ignore case", {"-rliwF", "StrLen"}, "StrLen", false, true},
        {"or", {"-rlF", "-e", "xstrlen", "-e", "memcpy"}, "xstrlen \"or\" memcpy", true, false},
    };
    for (const Row& r : rows) {
        // The C locale makes grep compare single bytes and fold ASCII letters only, whatever the
        // locale of the machine.
        std::vector<std::string> argv{"/usr/bin/env", "LC_ALL=C", "/bin/grep"};
        argv.insert(argv.end(), r.grepArgs.begin(), r.grepArgs.end());
        // grep prints each path with this folder in front, which makes its lines comparable with
        // f.string() below.
        argv.push_back(dir_.string());
        const auto out = RunProcessCapture(argv);
        ASSERT_TRUE(out.has_value());
        const std::set<std::string> expected = Lines(*out);
        ContentSearch cs;
        ContentSearchOptions o;
        o.text = r.text;
        o.matchCase = r.matchCase;
        o.wholeWord = r.wholeWord;
        ASSERT_TRUE(cs.Begin(o));
        std::set<std::string> found;
        for (const fs::path& f : files)
            if (cs.SearchFileContent(f)) found.insert(f.string());
        EXPECT_EQ(found, expected) << r.name;
        // Two empty sets would be equal as well, so this makes sure that the row really found
        // something.
        EXPECT_FALSE(found.empty()) << r.name;
    }
    // AND: the intersection of two grep runs.
    std::set<std::string> both;
    {
        const auto a =
            Lines(RunProcessCapture({"/usr/bin/env", "LC_ALL=C", "/bin/grep", "-rlF", "xstrlen", dir_.string()})
                      .value_or(""));
        const auto b = Lines(
            RunProcessCapture({"/usr/bin/env", "LC_ALL=C", "/bin/grep", "-rlF", "memcpy", dir_.string()}).value_or(""));
        // set_intersection needs sorted input, which iterating a std::set gives.
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.begin()));
    }
    ContentSearch cs;
    ContentSearchOptions o;
    o.text = "xstrlen \"and\" memcpy";
    // The two grep runs above have no -i, so case must count here too.
    o.matchCase = true;
    ASSERT_TRUE(cs.Begin(o));
    std::set<std::string> found;
    for (const fs::path& f : files)
        if (cs.SearchFileContent(f)) found.insert(f.string());
    EXPECT_EQ(found, both);
}

}  // namespace
}  // namespace orv
