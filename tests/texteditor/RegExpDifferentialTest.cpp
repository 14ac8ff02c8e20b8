// Our regular expressions and plain search beside real peers on real text (system headers):
// libpcre2-8 on patterns translated into its syntax, and GNU grep -F -o for plain hit counts.
#include "texteditor/find/RegExp.h"
#include "texteditor/find/TextSearch.h"

#include "common/Process.h"
#include "tests/support/TestSupport.h"

// Must come before pcre2.h: the header uses it to map generic names such as pcre2_match to the
// functions of the 8-bit library, which fits the byte offsets our own matcher reports.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace orv;
namespace fs = std::filesystem;

namespace {

// About 400 KB of C headers, split into lines.
const std::vector<std::string>& HeaderLines() {
    // Built on the first call and then shared by the tests that need it, so the headers are read
    // once per run.
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        size_t total = 0;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator("/usr/include"))
            if (e.is_regular_file() && e.path().extension() == ".h") files.push_back(e.path());
        // The directory iterator gives no fixed order. Sorting makes the size limit below pick the
        // same files on each run over the same headers.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::string text = orv::test::ReadFile(f);
            size_t pos = 0;
            while (pos < text.size()) {
                size_t lf = text.find('\n', pos);
                // A last line without a line feed still counts. For "a\nb" the first pass stores
                // "a" and sets pos to 2, the second finds no line feed, takes lf = 3, stores "b"
                // and leaves pos at 4, which ends the loop.
                if (lf == std::string::npos) lf = text.size();
                out.emplace_back(text, pos, lf - pos);
                pos = lf + 1;
            }
            total += text.size();
            // Checked after a whole file has been added, so the total may pass the limit by part
            // of the last file, but no file is cut.
            if (total > (400u << 10)) break;
        }
        return out;
    }();
    return lines;
}

// One match as byte offsets into the line, with end one past the last byte. A group that took no
// part is stored as -1, -1 on both sides, so the default comparison works on it.
struct Hit {
    int start, end;
    std::vector<int> groups;  // start, end of each group when compared
    friend bool operator==(const Hit&, const Hit&) = default;
};

// Serves failure messages, and the random test also compares these strings directly, so it has to
// print every field that should count as a difference.
std::string Show(const std::vector<Hit>& hits) {
    std::string s;
    for (const Hit& h : hits) {
        s += "[" + std::to_string(h.start) + "," + std::to_string(h.end);
        for (int g : h.groups) s += " " + std::to_string(g);
        s += "]";
    }
    return s;
}

// Collects the hits of one line from left to right without overlap. PcreHits steps in exactly the
// same way, and the two loops must stay alike, or the lists differ for reasons that have nothing
// to do with matching.
std::vector<Hit> OurHits(const CompiledPattern* p, const std::string& line, bool matchCase, int groups) {
    std::vector<Hit> hits;
    PatternMatch m;
    // One budget covers all searches of the line. Any result but Match ends the loop, so running
    // out of steps gives a shorter list, which shows up as a mismatch if PCRE2 finds more.
    MatchBudget budget;
    budget.AddBytes(line.size());
    for (int s = 0; s <= int(line.size());) {
        if (ExecutePattern(p, line.data(), int(line.size()), s, m, matchCase, budget) != PatternResult::Match) break;
        Hit h{m.start[0], m.end[0], {}};
        for (int g = 1; g <= groups; ++g) h.groups.insert(h.groups.end(), {m.start[g], m.end[g]});
        hits.push_back(h);
        // An empty hit moves the search on by one byte, or the loop would find it forever. With
        // "x*" on "ab" the hits are [0,0], [1,1] and [2,2]; then s is 3 and the loop ends. The
        // bound is <= so that the empty hit at the line's end is tried too.
        s = h.end > h.start ? h.end : h.start + 1;
    }
    return hits;
}

std::vector<Hit> PcreHits(pcre2_code* code, pcre2_match_data* md, const std::string& line, int groups) {
    std::vector<Hit> hits;
    for (int s = 0; s <= int(line.size());) {
        // The whole line is passed with a start offset, not a cut-off tail, so "^" and the
        // lookbehinds of the word anchors still see the bytes before s.
        int rc =
            pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), PCRE2_SIZE(s), 0, md, nullptr);
        if (rc < 0) break;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        Hit h{int(ov[0]), int(ov[1]), {}};
        for (int g = 1; g <= groups; ++g) {
            // rc is one more than the highest group that was set, so groups from rc on took no
            // part, while a lower one may still be PCRE2_UNSET. For "e(?:(x)|(n))t" on "ent", rc
            // is 3, group 1 becomes -1, -1 and group 2 becomes 1, 2.
            bool set = g < rc && ov[2 * g] != PCRE2_UNSET;
            h.groups.insert(h.groups.end(), {set ? int(ov[2 * g]) : -1, set ? int(ov[2 * g + 1]) : -1});
        }
        hits.push_back(h);
        s = h.end > h.start ? h.end : h.start + 1;
    }
    return hits;
}

// Word anchors of our dialect in PCRE2 terms.
const std::string kWordStart = "(?:^(?!$)|(?<![A-Za-z0-9])(?=[A-Za-z0-9]))";
// Spelled out because "\b" in PCRE2 counts "_" as a word character and our dialect does not. The
// first branch accepts the end of a non-empty line even after a blank, the second the place
// between a letter or digit and any other byte.
const std::string kWordEnd = "(?:(?!^)$|(?<=[A-Za-z0-9])(?![A-Za-z0-9]))";

}  // namespace

// Each row runs over all header lines, and both matchers must give the same list of hits for each
// line.
TEST(RegExpDifferential, SameHitsAsPcre2OnTranslatedPatterns) {
    struct Row {
        std::string ours;
        std::string pcre;
        bool matchCase;
        bool compareGroups;  // false where a group sits in a loop (ours keep the first pass)
    } rows[] = {
        {"int", "int", true, true},
        {"INT", "INT", false, true},
        {"\\w+", "[A-Za-z0-9]+", true, true},
        {"\\(\\w*\\)", "\\([A-Za-z0-9]*\\)", true, true},
        {"\\#\\s*define\\s+(\\w+)", "#[ \\t\\n\\r]*define[ \\t\\n\\r]+([A-Za-z0-9]+)", true, true},
        {"/\\*.@\\*/", "/\\*.*?\\*/", true, true},
        {"(\\w+)\\s*=\\s*(\\w+)", "([A-Za-z0-9]+)[ \\t\\n\\r]*=[ \\t\\n\\r]*([A-Za-z0-9]+)", true, true},
        {"<[A-Z]\\w*>", kWordStart + "[A-Z][A-Za-z0-9]*" + kWordEnd, true, true},
        {"<\\d", kWordStart + "[0-9]", true, true},
        {"e(x)|(n)t", "e(?:(x)|(n))t", true, true},
        {"c(h)|(o)n", "c(?:(h)|(o))n", false, true},
        {"_#t", "_+?t", true, true},
        {"[a-z_]+_t", "[a-z_]+_t", true, true},
        {"\\d+", "[0-9]+", true, true},
        {"(\\w)+;", "([A-Za-z0-9])+;", true, false},
        {"{_\\w}@;", "(?:_[A-Za-z0-9])*?;", true, true},
        {"^\\s*\\#", "^[ \\t\\n\\r]*#", true, true},
        {";$", ";$", true, true},
        {"s?t", "s?t", true, true},
        {"[^ ]+ @\\(", "[^ ]+ *?\\(", true, true},
        {"(\\w+)?,", "([A-Za-z0-9]+)?,", true, true},
        {"\\W\\D\\S", "[^A-Za-z0-9][^0-9][^ \\t\\n\\r]", true, true},
        {"[\\U_]+", "[A-Z_]+", true, true},
        // After a repeat, "|" takes the construct's exit as its left element: the repeat leaves
        // through that exit, so the right element is always skipped.
        {"\\L+|\\d", "[a-z]+(?:|[0-9])", true, true},
        {"(\\w)+|(\\s)x", "([A-Za-z0-9])+x", true, false},
        {"((\\w)+(\\s))+", "(([A-Za-z0-9])+([ \\t\\n\\r]))+", true, false},
        {"\\x23\\N105\\o156", "#in", true, true},
        {"size_t|T", "size_(?:t|T)", false, true},
        {"a.@b", "a.*?b", false, true},
        {"\\Cst\\cRUCT", "st(?i)RUCT", true, true},
        // Required bytes, literal prefixes and leading loops.
        {"struct [a-z_]+", "struct [a-z_]+", true, true},
        {"(\\U+)_MAX", "([A-Z]+)_MAX", true, true},
        {".*;", ".*;", true, true},
        {"\\w@_t", "[A-Za-z0-9]*?_t", true, true},
        {"\\#define (\\w+)", "#define ([A-Za-z0-9]+)", true, true},
        {"[a-z]+(_t)?\\s", "[a-z]+(_t)?[ \\t\\n\\r]", true, true},
    };
    const auto& lines = HeaderLines();
    // Guards against a machine with hardly any headers, where agreement would prove little.
    ASSERT_GT(lines.size(), 1000u);
    // Room for 64 offset pairs: the whole match and 63 groups, the most our patterns may have. One
    // block serves all rows, since each match overwrites it.
    pcre2_match_data* md = pcre2_match_data_create(64, nullptr);
    for (const Row& r : rows) {
        PatternPtr ours = CompilePattern(r.ours);
        ASSERT_TRUE(ours) << r.ours;
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        // PCRE2_DOTALL lets "." take a line feed as ours does, and PCRE2_DOLLAR_ENDONLY ties "$"
        // to the very end of the text. Keep letter sets out of rows without case: our "[a-z]"
        // ignores the case flag, while PCRE2_CASELESS would make it match "A".
        uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | (r.matchCase ? 0 : PCRE2_CASELESS);
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(r.pcre.data()), r.pcre.size(), options,
                                         &errorCode, &errorOffset, nullptr);
        ASSERT_NE(code, nullptr) << r.pcre;
        // With 0 groups both helpers leave the group lists empty, and only the bounds of the whole
        // hit are compared.
        int groups = r.compareGroups ? PatternGroupCount(ours.get()) : 0;
        int hitsSeen = 0, mismatches = 0;
        for (const std::string& line : lines) {
            std::vector<Hit> a = OurHits(ours.get(), line, r.matchCase, groups);
            std::vector<Hit> b = PcreHits(code, md, line, groups);
            hitsSeen += int(a.size());
            // Counts every differing line but prints just the first three, so that one broken row
            // does not flood the log.
            if (a != b && ++mismatches <= 3)
                ADD_FAILURE() << r.ours << " vs " << r.pcre << " on '" << line << "': " << Show(a) << " vs " << Show(b);
        }
        EXPECT_EQ(mismatches, 0) << r.ours;
        EXPECT_GT(hitsSeen, 0) << r.ours << " found nothing: the row tests nothing";
        pcre2_code_free(code);
    }
    pcre2_match_data_free(md);
}

// Random patterns over a small alphabet: our matcher and PCRE2 agree on every hit, and on the
// groups where none sits in a loop.
TEST(RegExpDifferential, RandomPatternsAgreeWithPcre2) {
    // The fixed seed gives the same 3000 patterns on each run. Plain remainders are used below
    // because the standard fixes the output of mt19937 but not that of its distributions.
    std::mt19937 rng(26);
    // In each pair the first text is our syntax and the second its PCRE2 translation; the same
    // goes for the operators below.
    const char* atoms[][2] = {{"a", "a"}, {"b", "b"}, {".", "."}, {"[ab]", "[ab]"}, {"\\s", "[ \\t\\n\\r]"}};
    const char* ops[][2] = {{"", ""}, {"*", "*"}, {"+", "+"}, {"?", "?"}, {"@", "*?"}, {"#", "+?"}};
    std::vector<std::string> texts = {"", "a", "ab", "aab b", "ba ab  aaa", "bbbbaaaab", "a b a b"};
    pcre2_match_data* md = pcre2_match_data_create(64, nullptr);
    for (int round = 0; round < 3000; ++round) {
        std::string ours, pcre;
        bool groupInLoop = false;
        int elements = 1 + int(rng() % 4);
        for (int e = 0; e < elements; ++e) {
            std::string o, p;
            int a = int(rng() % 5), b = int(rng() % 5);
            // Kinds 3 to 7 all give a single atom, so about five elements in eight are plain.
            int kind = int(rng() % 8);
            if (kind == 0) {  // a plain group of two atoms
                o = std::string("{") + atoms[a][0] + atoms[b][0] + "}";
                p = std::string("(?:") + atoms[a][1] + atoms[b][1] + ")";
            } else if (kind == 1) {  // a capturing group of two atoms
                o = std::string("(") + atoms[a][0] + atoms[b][0] + ")";
                p = std::string("(") + atoms[a][1] + atoms[b][1] + ")";
            } else if (kind == 2) {  // one atom or another: no operator may follow
                // Our "|" joins only its two neighbours: "ab|cd" matches "abd" or "acd". PCRE2
                // would split the whole pattern there, hence the group around the choice.
                o = std::string(atoms[a][0]) + "|" + atoms[b][0];
                p = std::string("(?:") + atoms[a][1] + "|" + atoms[b][1] + ")";
                ours += o;
                pcre += p;
                // Skips the operator, which would repeat the whole group in PCRE2 but follow just
                // the right atom in ours.
                continue;
            } else {
                o = atoms[a][0];
                p = atoms[a][1];
            }
            int op = int(rng() % 6);
            // Operators 0 and 3 run the group at most once. Under the others ours keeps the first
            // pass and PCRE2 the last: "(a)*" on "aa" gives 0,1 against 1,2. One such group turns
            // off group comparison for the whole pattern.
            if (kind == 1 && op != 0 && op != 3) groupInLoop = true;
            ours += o + ops[op][0];
            pcre += p + ops[op][1];
        }
        PatternPtr p = CompilePattern(ours);
        ASSERT_TRUE(p) << ours;
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pcre.data()), pcre.size(), PCRE2_DOTALL,
                                         &errorCode, &errorOffset, nullptr);
        ASSERT_NE(code, nullptr) << pcre;
        int groups = groupInLoop ? 0 : PatternGroupCount(p.get());
        for (const std::string& t : texts) {
            std::vector<Hit> a = OurHits(p.get(), t, true, groups);
            std::vector<Hit> b = PcreHits(code, md, t, groups);
            ASSERT_EQ(Show(a), Show(b)) << ours << " vs " << pcre << " on '" << t << "'";
        }
        pcre2_code_free(code);
    }
    pcre2_match_data_free(md);
}

TEST(RegExpDifferential, PlainHitCountsMatchGrep) {
    ASSERT_TRUE(orv::test::HaveTool("/usr/bin/grep"));
    // The ASCII lines of the headers, loaded as a buffer and written for grep.
    std::string text;
    for (const std::string& line : HeaderLines()) {
        bool ascii = true;
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // pass as ASCII.
        for (char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80 && c != '\r';
        if (ascii) text += line + "\n";
    }
    orv::test::ScratchDir dir;
    fs::path file = dir / "headers.txt";
    orv::test::WriteFile(file, text);
    CCrystalTextBuffer buffer;
    ASSERT_TRUE(buffer.ReadTextFile(file.string()));
    BufferLineSource lines(buffer);

    for (const char* word : {"int", "define", "_t", "x", "Struct", "e", "__"}) {
        for (uint32_t flags : {uint32_t(SEARCH_MATCH_CASE), uint32_t(0), uint32_t(SEARCH_WHOLE_WORD),
                               uint32_t(SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD)}) {
            std::vector<std::string> argv = {"/usr/bin/grep", "-F", "-o"};
            // grep minds case by default, so a missing flag on our side becomes an extra option
            // here.
            if (!(flags & SEARCH_MATCH_CASE)) argv.push_back("-i");
            if (flags & SEARCH_WHOLE_WORD) argv.push_back("-w");
            argv.insert(argv.end(), {"-e", word, "--", file.string()});
            int exitCode = -1;
            std::optional<std::string> out = RunProcessCapture(argv, &exitCode);
            ASSERT_TRUE(out);
            // With -o grep prints each hit on a line of its own, so the line feeds are the hits.
            int grepCount = CountCharacter(*out, '\n');

            // Every hit by repeated forward searches from the end of the last one, without wrap.
            SearchState state;
            TextPos pos{0, 0}, hit;
            int ours = 0;
            // Wrapping has to stay off, or the search would return to the first hit and the loop
            // would not end.
            while (SearchText(lines, state, word, pos, flags, false, hit) == SearchResult::Found) {
                ++ours;
                // Going on from the end of the hit keeps hits from overlapping, as grep does:
                // "____" holds "__" twice, not three times.
                pos = HitEndPosition(lines, hit, state.lastMatchLength);
            }
            EXPECT_EQ(ours, grepCount) << word << " flags " << flags;
        }
    }
}
